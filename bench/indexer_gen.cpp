// Generator of large, realistic spools for timing tvkix.
//
//   indexer_gen mail DIR [COUNT] [SEED]   DIR/incoming.mai (mailbox format) and DIR/incoming.act
//   indexer_gen news DIR [COUNT] [GROUPS] [SEED]
//                                         DIR/incoming.nws (separator format), DIR/incoming.idx
//                                         and DIR/incoming.act
//
// Messages average about 4 KB: full headers (From in the three address forms,
// To, Subject, Date, Message-ID, Received lines for mail, Path, Newsgroups and
// References for news) and bodies of varying length with quoted text in
// replies. Subjects form threads: new threads, "Re:" replies in several
// spellings, subjects extended by words, and a few bare and empty subjects.
// The action file holds about 50 kill rules and nine move rules, most of
// which match. Output is deterministic for a seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t g_state = 88172645463325252ull;

uint32_t Next()
{
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return static_cast<uint32_t>(g_state >> 11);
}

uint32_t Below(uint32_t n) { return Next() % n; }

const char* const kFirstNames[] = {"Ann", "Bob", "Carla", "David", "Eva", "Frank", "Greta", "Hans", "Ingrid",
                                   "Jon", "Karin", "Lars", "Maria", "Nils", "Olga", "Peter", "Quentin", "Rosa",
                                   "Sven", "Tina", "Ulf", "Vera", "Walter", "Xenia", "Yusuf", "Zoe"};
const char* const kLastNames[] = {"Smith", "Jones", "Berg", "Novak", "Rossi", "Dubois", "Tanaka", "Kowalski",
                                  "Larsen", "Meyer", "Garcia", "Olsen", "Petrov", "Quinn", "Schmidt", "Virtanen",
                                  "Wong", "Young", "Andersson", "Brown", "Costa", "Horvath", "Ivanova", "Keller"};
const char* const kDomains[] = {"example.com", "mail.example.org", "uni.example.edu", "isp.example.net",
                                "lists.example.org", "corp.example.com"};
const char* const kWords[] = {
    "the", "and", "of", "to", "a", "in", "is", "it", "you", "that", "for", "on", "with", "as", "this", "was",
    "palmtop", "battery", "screen", "modem", "serial", "cable", "driver", "memory", "card", "flash", "backup",
    "meeting", "tomorrow", "question", "problem", "solution", "update", "release", "version", "beta", "patch",
    "news", "mail", "reader", "spool", "index", "thread", "subject", "offline", "online", "transfer", "sync",
    "kernel", "compiler", "editor", "macro", "script", "file", "folder", "archive", "disk", "format", "error",
    "weekend", "party", "dinner", "trip", "train", "flight", "hotel", "budget", "report", "draft", "review",
    "printer", "font", "display", "keyboard", "mouse", "port", "network", "server", "client", "proxy", "dns",
    "why", "how", "what", "when", "does", "anyone", "know", "help", "needed", "wanted", "sale", "free", "new",
    "old", "best", "cheap", "fast", "slow", "broken", "working", "again", "still", "finally", "really"};
const char* const kGroups[] = {"comp.sys.palmtops", "comp.os.msdos.misc", "rec.arts.sf.written",
                               "alt.folklore.computers",
                               "comp.lang.c", "sci.electronics.design", "rec.travel.europe", "comp.mail.misc",
                               "news.software.readers", "misc.forsale.computers", "rec.food.cooking",
                               "comp.sys.hp48", "alt.comp.shareware", "comp.std.c", "rec.music.classical",
                               "sci.physics", "comp.unix.shell", "soc.culture.nordic", "comp.arch",
                               "rec.photo.digital", "comp.protocols.tcp-ip", "alt.usage.english"};
const char* const kLists[] = {"hp100lx@lists.example.org", "palmtop-users@lists.example.org",
                              "tvk-users@lists.example.org"};

constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

struct Person {
  std::string name, address;
};

std::vector<Person> MakePeople(int count)
{
  std::vector<Person> people;
  for (int i = 0; i < count; i++) {
    const char* first = kFirstNames[Below(26)];
    const char* last = kLastNames[Below(24)];
    Person p;
    p.name = std::string(first) + " " + last;
    p.address = std::string(first) + "." + last + std::to_string(i % 97) + "@" + kDomains[Below(6)];
    for (char& c : p.address) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    people.push_back(p);
  }
  return people;
}

// A From value in one of the three usual forms.
std::string FromValue(const Person& p)
{
  switch (Below(3)) {
    case 0: return p.address + " (" + p.name + ")";
    case 1: return "\"" + p.name + "\" <" + p.address + ">";
    default: return p.name + " <" + p.address + ">";
  }
}

std::string Words(int count)
{
  std::string s;
  for (int i = 0; i < count; i++) {
    if (i) s += ' ';
    s += kWords[Below(kWordCount)];
  }
  return s;
}

// Thread subjects: new ones, replies to recent threads, and variants.
struct Threads {
  std::vector<std::string> bases;
  std::string Subject(bool* reply)
  {
    *reply = false;
    uint32_t r = Below(100);
    if (bases.empty() || r < 22) {
      std::string s = Words(2 + static_cast<int>(Below(6)));
      s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
      if (Below(40) == 0) s = "[tvk] " + s;
      bases.push_back(s);
      return s;
    }
    if (r < 23) return Below(2) ? "" : "(no subject)";
    // Replies favour recent threads.
    size_t span = bases.size() < 400 ? bases.size() : 400;
    size_t pick = bases.size() - 1 - (Below(static_cast<uint32_t>(span)) * Below(static_cast<uint32_t>(span)) / span);
    std::string base = bases[pick];
    *reply = true;
    if (r < 27) {
      base += " " + Words(1 + static_cast<int>(Below(2)));
      bases.push_back(base);
      return base;
    }
    static const char* const prefixes[] = {"Re: ", "Re: ", "Re: ", "Re: ", "RE: ", "re: ", "Re: Re: ", "Re:"};
    return prefixes[Below(8)] + base;
  }
};

void Line(std::string& out, const std::string& text) { out += text + "\r\n"; }

std::string Date(int i, char* stamp)
{
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 1 + (i / 3000) % 28, hour = (i / 120) % 24, minute = (i / 2) % 60, second = (i * 7) % 60;
  const char* month = months[(i / 84000) % 12];
  char buf[64];
  snprintf(buf, sizeof buf, "%s, %d %s 2026 %02d:%02d:%02d +0100", days[(day + 2) % 7], day, month, hour, minute,
           second);
  if (stamp)
    snprintf(stamp, 64, "%s %s %2d %02d:%02d:%02d 2026", days[(day + 2) % 7], month, day, hour, minute, second);
  return buf;
}

// Body lines of about 60 to 75 characters; replies start with quoted text.
void Body(std::string& out, bool reply, const Person& quoted)
{
  size_t target = 900 + Below(3400) + (Below(10) == 0 ? Below(12000) : 0);
  size_t start = out.size();
  if (reply) {
    Line(out, quoted.name + " wrote:");
    int quotedLines = 2 + static_cast<int>(Below(12));
    for (int i = 0; i < quotedLines; i++) Line(out, "> " + Words(9 + static_cast<int>(Below(4))));
    Line(out, "");
  }
  while (out.size() - start < target) {
    int lines = 1 + static_cast<int>(Below(6));
    for (int i = 0; i < lines; i++) Line(out, Words(10 + static_cast<int>(Below(4))));
    Line(out, "");
  }
  if (Below(3) == 0) {
    Line(out, "-- ");
    Line(out, quoted.name + ", somewhere on the net");
  }
}

void MailMessage(std::string& out, int i, const std::vector<Person>& people, Threads& threads, const char* user)
{
  const Person& from = people[Below(static_cast<uint32_t>(people.size()))];
  const Person& quoted = people[Below(static_cast<uint32_t>(people.size()))];
  char stamp[64];
  std::string date = Date(i, stamp);
  bool reply;
  std::string subject = threads.Subject(&reply);
  out += "From " + from.address + " " + stamp + "\r\n";
  Line(out, "Return-Path: <" + from.address + ">");
  Line(out, "Received: from mx" + std::to_string(i % 17) + ".example.net (mx.example.net [192.0.2." +
                std::to_string(i % 250) + "])");
  Line(out, "\tby mail.example.org with ESMTP id " + std::to_string(100000 + i) + "; " + date);
  Line(out, "Received: from localhost by mx.example.net; " + date);
  Line(out, "Date: " + date);
  Line(out, "From: " + FromValue(from));
  uint32_t to = Below(10);
  if (to < 3) Line(out, std::string("To: ") + kLists[to]);
  else if (to == 3) Line(out, std::string("To: Bench User <") + user + ">,\r\n\t" + people[i % people.size()].address);
  else Line(out, std::string("To: ") + user);
  if (!subject.empty() || Below(2)) Line(out, "Subject: " + subject);
  Line(out, "Message-ID: <" + std::to_string(i) + "." + std::to_string(Next()) + "@mail.example.org>");
  Line(out, "MIME-Version: 1.0");
  Line(out, "Content-Type: text/plain; charset=us-ascii");
  Line(out, "");
  Body(out, reply, quoted);
}

void NewsArticle(std::string& out, int i, const char* group, const std::vector<Person>& people, Threads& threads)
{
  const Person& from = people[Below(static_cast<uint32_t>(people.size()))];
  const Person& quoted = people[Below(static_cast<uint32_t>(people.size()))];
  std::string date = Date(i, nullptr);
  bool reply;
  std::string subject = threads.Subject(&reply);
  Line(out, "Path: news.example.net!feeder.example.org!not-for-mail");
  Line(out, "From: " + FromValue(from));
  Line(out, std::string("Newsgroups: ") + group);
  Line(out, "Subject: " + subject);
  Line(out, "Date: " + date);
  Line(out, "Organization: Example Net");
  Line(out, "Message-ID: <" + std::to_string(i) + "." + std::to_string(Next()) + "@news.example.net>");
  if (reply) Line(out, "References: <" + std::to_string(Next() % (i + 1)) + ".1@news.example.net>");
  Line(out, "Lines: " + std::to_string(20 + Below(80)));
  Line(out, "");
  Body(out, reply, quoted);
}

void WriteActionFile(const std::string& dir, const std::vector<Person>& people)
{
  std::string out = "; kill and move rules\r\n";
  for (int i = 0; i < 30; i++) out += std::string("K=S") + kWords[16 + (i * 7) % (kWordCount - 16)] + " " +
                                      kWords[16 + (i * 13) % (kWordCount - 16)] + "\r\n";
  for (int i = 0; i < 12; i++) out += "K=F" + people[static_cast<size_t>(i) * 37 % people.size()].address + "\r\n";
  out += "K=Sfree money\r\nK=Smake money fast\r\nK=SCHEAP\r\nK=Fspammer@\r\nK=S!!!\r\nkk=s[ad]\r\n";
  out += "K=Fnoreply@example\r\nK=Swinner\r\n";
  out += "M10Palmtop=Thp100lx@lists.example.org\r\nM20Palmtop=Tpalmtop-users@\r\n";
  out += "M05TVK=S[tvk]\r\nM30Family=FBerg\r\nKM90Old=Sversion beta\r\n";
  // Sorting by the sender's domain keeps every group of a large mailbox under
  // the index's limit of 99 999 articles.
  out += "M50Example=F@example.com\r\nM51University=F@uni.example.edu\r\n";
  out += "M52Provider=F@isp.example.net\r\nM53Work=F@corp.example.com\r\n";
  FILE* f = fopen((dir + "/incoming.act").c_str(), "wb");
  if (!f) {
    perror("incoming.act");
    exit(1);
  }
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

FILE* Create(const std::string& path)
{
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  return f;
}

void Flush(FILE* f, std::string& buffer, int64_t* written)
{
  if (fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) {
    perror("write");
    exit(1);
  }
  *written += static_cast<int64_t>(buffer.size());
  buffer.clear();
}

void GenerateMail(const std::string& dir, int count)
{
  std::vector<Person> people = MakePeople(3000);
  Threads threads;
  FILE* f = Create(dir + "/incoming.mai");
  std::string buffer;
  int64_t written = 0;
  for (int i = 0; i < count; i++) {
    MailMessage(buffer, i, people, threads, "bench@example.org");
    if (buffer.size() > (1 << 20)) Flush(f, buffer, &written);
  }
  Flush(f, buffer, &written);
  fclose(f);
  WriteActionFile(dir, people);
  fprintf(stderr, "%s/incoming.mai: %d messages, %lld bytes\n", dir.c_str(), count, static_cast<long long>(written));
}

void GenerateNews(const std::string& dir, int count, int groups)
{
  static const char kSeparator[] = "\x01\x01\x01\x01\r\n";
  std::vector<Person> people = MakePeople(5000);
  FILE* f = Create(dir + "/incoming.nws");
  FILE* idx = Create(dir + "/incoming.idx");
  std::string buffer;
  int64_t written = 0;
  // Group sizes vary: weights 1..groups, shuffled by the seed.
  std::vector<int> sizes(static_cast<size_t>(groups));
  int64_t weightSum = 0;
  for (int g = 0; g < groups; g++) weightSum += g + 1;
  int assigned = 0;
  for (int g = 0; g < groups; g++) {
    sizes[static_cast<size_t>(g)] = static_cast<int>(static_cast<int64_t>(count) * (g + 1) / weightSum);
    assigned += sizes[static_cast<size_t>(g)];
  }
  sizes[static_cast<size_t>(groups - 1)] += count - assigned;
  for (int g = groups - 1; g > 0; g--)
    std::swap(sizes[static_cast<size_t>(g)], sizes[Below(static_cast<uint32_t>(g + 1))]);
  int article = 0;
  for (int g = 0; g < groups; g++) {
    const char* name = kGroups[g % 22];
    Threads threads;
    for (int i = 0; i < sizes[static_cast<size_t>(g)]; i++, article++) {
      buffer += kSeparator;
      // The group's first article starts right after this separator line.
      long long first = static_cast<long long>(written) + static_cast<long long>(buffer.size());
      if (i == 0) fprintf(idx, "N %08lld %s\r\n", first, name);
      NewsArticle(buffer, article, name, people, threads);
      buffer += kSeparator;
      if (buffer.size() > (1 << 20)) Flush(f, buffer, &written);
    }
  }
  Flush(f, buffer, &written);
  fclose(f);
  fclose(idx);
  WriteActionFile(dir, people);
  fprintf(stderr, "%s/incoming.nws: %d articles in %d groups, %lld bytes\n", dir.c_str(), count, groups,
          static_cast<long long>(written));
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3 || (strcmp(argv[1], "mail") != 0 && strcmp(argv[1], "news") != 0)) {
    fprintf(stderr,
            "usage: indexer_gen mail DIR [COUNT] [SEED]\n"
            "       indexer_gen news DIR [COUNT] [GROUPS] [SEED]\n");
    return 1;
  }
  bool mail = strcmp(argv[1], "mail") == 0;
  int count = argc > 3 ? atoi(argv[3]) : 100000;
  int groups = !mail && argc > 4 ? atoi(argv[4]) : 20;
  const char* seed = mail ? (argc > 4 ? argv[4] : nullptr) : (argc > 5 ? argv[5] : nullptr);
  if (seed) g_state ^= strtoull(seed, nullptr, 10) * 0x9E3779B97F4A7C15ull;
  if (count < 1 || groups < 1 || groups > count) {
    fprintf(stderr, "indexer_gen: bad count or group count\n");
    return 1;
  }
  if (mail) GenerateMail(argv[2], count);
  else GenerateNews(argv[2], count, groups);
  return 0;
}
