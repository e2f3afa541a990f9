// Generator of large spools for timing tvkix.
//
//   indexer_gen mail DIR [COUNT] [SEED]   DIR/incoming.mai (mailbox format) and DIR/incoming.act
//   indexer_gen news DIR [COUNT] [GROUPS] [SEED]
//                                         DIR/incoming.nws (separator format), DIR/incoming.idx
//                                         and DIR/incoming.act
//   indexer_gen simple-mail ..., simple-news ...   the same files in the simpler corpus
//
// "mail" and "news" look like real spools:
// several folded Received lines, DKIM signatures, folded To and Cc headers
// with several addresses, mailing-list headers, 8-bit bodies and names,
// subjects with "Re:", "AW:", "Fwd:" and list tags in threads of varied depth,
// and an action file of about 60 rules of every kind.
//
// The simpler corpus averages about 4 KB a message too: full headers (From in
// the three address forms, To, Subject, Date, Message-ID, Received lines for
// mail, Path, Newsgroups and References for news) and bodies of varying length
// with quoted text in replies. Subjects form threads: new threads, "Re:"
// replies in several spellings, subjects extended by words, and a few bare and
// empty subjects. Its action file holds about 50 kill rules and nine move
// rules, most of which match. Output is deterministic for a seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The single generator state behind both corpora. Each draw moves it on, so adding, removing or
// reordering one draw changes everything generated after it, not just the value at hand.
uint64_t g_state = 88172645463325252ull;

// An xorshift generator: three shift-and-xor steps permute the 64-bit state, and bits 11 to 42 of
// it are returned. A zero state would stay zero for good, so the start value has to be nonzero.
uint32_t Next() {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return static_cast<uint32_t>(g_state >> 11);
}

// Gives 0 to n - 1. n must not be 0, since the remainder would then divide by zero; callers that
// pass a container's size rely on it being non-empty.
uint32_t Below(uint32_t n) { return Next() % n; }

// MakePeople draws from these three tables with the literal sizes 26, 24 and 6, so a name or
// domain added here is not picked until the matching number changes too.
const char* const kFirstNames[] = {"Ann",  "Bob",   "Carla", "David", "Eva",    "Frank", "Greta", "Hans",    "Ingrid",
                                   "Jon",  "Karin", "Lars",  "Maria", "Nils",   "Olga",  "Peter", "Quentin", "Rosa",
                                   "Sven", "Tina",  "Ulf",   "Vera",  "Walter", "Xenia", "Yusuf", "Zoe"};
const char* const kLastNames[] = {"Smith",  "Jones", "Berg",      "Novak", "Rossi",  "Dubois",  "Tanaka",  "Kowalski",
                                  "Larsen", "Meyer", "Garcia",    "Olsen", "Petrov", "Quinn",   "Schmidt", "Virtanen",
                                  "Wong",   "Young", "Andersson", "Brown", "Costa",  "Horvath", "Ivanova", "Keller"};
const char* const kDomains[] = {"example.com",     "mail.example.org",  "uni.example.edu",
                                "isp.example.net", "lists.example.org", "corp.example.com"};
// The first 16 entries are small filler words and the topic words begin with "palmtop" at index
// 16. WriteActionFile builds its subject rules from index 16 on, so new filler words must not push
// that boundary.
const char* const kWords[] = {
    "the",     "and",      "of",      "to",       "a",       "in",      "is",       "it",      "you",      "that",
    "for",     "on",       "with",    "as",       "this",    "was",     "palmtop",  "battery", "screen",   "modem",
    "serial",  "cable",    "driver",  "memory",   "card",    "flash",   "backup",   "meeting", "tomorrow", "question",
    "problem", "solution", "update",  "release",  "version", "beta",    "patch",    "news",    "mail",     "reader",
    "spool",   "index",    "thread",  "subject",  "offline", "online",  "transfer", "sync",    "kernel",   "compiler",
    "editor",  "macro",    "script",  "file",     "folder",  "archive", "disk",     "format",  "error",    "weekend",
    "party",   "dinner",   "trip",    "train",    "flight",  "hotel",   "budget",   "report",  "draft",    "review",
    "printer", "font",     "display", "keyboard", "mouse",   "port",    "network",  "server",  "client",   "proxy",
    "dns",     "why",      "how",     "what",     "when",    "does",    "anyone",   "know",    "help",     "needed",
    "wanted",  "sale",     "free",    "new",      "old",     "best",    "cheap",    "fast",    "slow",     "broken",
    "working", "again",    "still",   "finally",  "really"};
// GenerateNews maps a group number to a name with a literal 22, the length of this table. Keep the
// two in step.
const char* const kGroups[] = {"comp.sys.palmtops",
                               "comp.os.msdos.misc",
                               "rec.arts.sf.written",
                               "alt.folklore.computers",
                               "comp.lang.c",
                               "sci.electronics.design",
                               "rec.travel.europe",
                               "comp.mail.misc",
                               "news.software.readers",
                               "misc.forsale.computers",
                               "rec.food.cooking",
                               "comp.sys.hp48",
                               "alt.comp.shareware",
                               "comp.std.c",
                               "rec.music.classical",
                               "sci.physics",
                               "comp.unix.shell",
                               "soc.culture.nordic",
                               "comp.arch",
                               "rec.photo.digital",
                               "comp.protocols.tcp-ip",
                               "alt.usage.english"};
// MailMessage indexes this table directly with a draw below 3, so it needs at least three entries.
const char* const kLists[] = {"hp100lx@lists.example.org", "palmtop-users@lists.example.org",
                              "tvk-users@lists.example.org"};

constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

struct Person {
  std::string name, address;
};

// Builds the pool from which senders and quoted authors are taken. It runs before the first
// message, so changing count shifts the draws for the whole spool. Nothing checks for duplicates:
// two people may share a name or even an address.
std::vector<Person> MakePeople(int count) {
  std::vector<Person> people;
  for (int i = 0; i < count; i++) {
    const char* first = kFirstNames[Below(26)];
    const char* last = kLastNames[Below(24)];
    Person p;
    p.name = std::string(first) + " " + last;
    p.address = std::string(first) + "." + last + std::to_string(i % 97) + "@" + kDomains[Below(6)];
    // The name tables are plain ASCII, so adding 32 to the capitals is enough to lower the whole
    // address.
    for (char& c : p.address) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    people.push_back(p);
  }
  return people;
}

// A From value in one of the three usual forms.
std::string FromValue(const Person& p) {
  // The forms are equally likely: address with the name in parentheses, quoted name with the
  // address in angle brackets, and the same without quotes.
  switch (Below(3)) {
    case 0: return p.address + " (" + p.name + ")";
    case 1: return "\"" + p.name + "\" <" + p.address + ">";
    default: return p.name + " <" + p.address + ">";
  }
}

// Joins count random words with single blanks and no blank at the end. A count of 0 gives an empty
// string, which callers that touch the first letter must avoid.
std::string Words(int count) {
  std::string s;
  for (int i = 0; i < count; i++) {
    if (i) s += ' ';
    s += kWords[Below(kWordCount)];
  }
  return s;
}

// Thread subjects: new ones, replies to recent threads, and variants.
struct Threads {
  // Subjects without reply prefixes, oldest first. Subject counts back from the end to find recent
  // ones, so entries must be appended in order.
  std::vector<std::string> bases;
  // One roll from 0 to 99 decides the kind: below 22 a new thread, 22 a bare or empty subject, 23
  // to 26 an extended one, the rest a prefixed reply. reply is set on every path and tells the
  // caller whether the body should quote somebody.
  std::string Subject(bool* reply) {
    *reply = false;
    uint32_t r = Below(100);
    // An empty list forces a new thread whatever the roll. The code below depends on that, because
    // it takes a draw below the number of bases.
    if (bases.empty() || r < 22) {
      std::string s = Words(2 + static_cast<int>(Below(6)));
      // Two to seven words were drawn, so s is not empty and its first letter can be changed in
      // place.
      s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
      // The tag goes in front after the capital is set and is stored with the base, so later
      // replies read "Re: [tvk] Some words".
      if (Below(40) == 0) s = "[tvk] " + s;
      bases.push_back(s);
      return s;
    }
    // Nothing is stored here, so no later message replies to a bare or empty subject.
    if (r < 23) return Below(2) ? "" : "(no subject)";
    // Replies favour recent threads.
    size_t span = bases.size() < 400 ? bases.size() : 400;
    // The product of two draws divided by the span leans towards 0, that is, towards the newest
    // entry. With 400 or more bases, draws of 100 and 200 step back 50 places. The result stays
    // below span, so pick cannot run below the first base.
    size_t pick = bases.size() - 1 - (Below(static_cast<uint32_t>(span)) * Below(static_cast<uint32_t>(span)) / span);
    std::string base = bases[pick];
    *reply = true;
    if (r < 27) {
      base += " " + Words(1 + static_cast<int>(Below(2)));
      // The extended subject becomes a base of its own beside the old one, and both can be
      // answered later. It is returned without a prefix although reply is true, so the body still
      // quotes.
      bases.push_back(base);
      return base;
    }
    // Repeated entries act as weights: plain "Re: " fills four of the eight places and so makes up
    // half of the replies. The last entry has no blank, which yields "Re:Word". The draw below
    // must match the number of entries.
    static const char* const prefixes[] = {"Re: ", "Re: ", "Re: ", "Re: ", "RE: ", "re: ", "Re: Re: ", "Re:"};
    return prefixes[Below(8)] + base;
  }
};

// Ends each line with CR LF explicitly. The output files are opened in binary mode, so these bytes
// reach the disk unchanged.
void Line(std::string& out, const std::string& text) { out += text + "\r\n"; }

// Derives the time from the message number without a random draw. For i = 6250 the day is 3, the
// hour 52 % 24 = 4, the minute 5 and the second 10, giving "Sat, 3 Jan 2026 04:05:10 +0100". stamp
// may be null; otherwise it must hold 64 bytes and receives the same time in the layout of a
// mailbox "From " line.
std::string Date(int i, char* stamp) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The weekday further down comes from the day of the month alone, so day 1 is a Thursday in each
  // month.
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
void Body(std::string& out, bool reply, const Person& quoted) {
  // A body aims at 900 to 4299 bytes, and one in ten gets up to 11999 more. This tail provides the
  // occasional long message.
  size_t target = 900 + Below(3400) + (Below(10) == 0 ? Below(12000) : 0);
  // out already holds the headers and often earlier messages, so the length of this body has to be
  // measured from here.
  size_t start = out.size();
  if (reply) {
    Line(out, quoted.name + " wrote:");
    int quotedLines = 2 + static_cast<int>(Below(12));
    for (int i = 0; i < quotedLines; i++) Line(out, "> " + Words(9 + static_cast<int>(Below(4))));
    Line(out, "");
  }
  // Quoted text counts towards the target. Paragraphs are added whole, so a body may end somewhat
  // above it.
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

// Appends one message to out and must not clear it, since the buffer still holds unwritten
// messages. The subject is settled before any header is written because its reply flag also steers
// Body. The sender and the quoted person are drawn separately and can be the same.
void MailMessage(std::string& out, int i, const std::vector<Person>& people, Threads& threads, const char* user) {
  const Person& from = people[Below(static_cast<uint32_t>(people.size()))];
  const Person& quoted = people[Below(static_cast<uint32_t>(people.size()))];
  char stamp[64];
  std::string date = Date(i, stamp);
  bool reply;
  std::string subject = threads.Subject(&reply);
  // This envelope line marks where a message starts in the mailbox. No body line begins with "From
  // ", as neither the word list nor the names contain that word, so the bodies need no escaping
  // here.
  out += "From " + from.address + " " + stamp + "\r\n";
  Line(out, "Return-Path: <" + from.address + ">");
  Line(out, "Received: from mx" + std::to_string(i % 17) + ".example.net (mx.example.net [192.0.2." +
                std::to_string(i % 250) + "])");
  // The leading tab makes this a continuation of the Received header above; without it the line
  // would be read as a new header.
  Line(out, "\tby mail.example.org with ESMTP id " + std::to_string(100000 + i) + "; " + date);
  Line(out, "Received: from localhost by mx.example.net; " + date);
  Line(out, "Date: " + date);
  Line(out, "From: " + FromValue(from));
  // One roll picks the recipient: 0 to 2 select the mailing list with that index, 3 writes the
  // user plus a second address on a folded line, and 4 to 9 the user alone.
  uint32_t to = Below(10);
  if (to < 3)
    Line(out, std::string("To: ") + kLists[to]);
  else if (to == 3)
    Line(out, std::string("To: Bench User <") + user + ">,\r\n\t" + people[i % people.size()].address);
  else
    Line(out, std::string("To: ") + user);
  // With an empty subject, half of the messages carry an empty Subject header and the other half
  // have none. The second draw happens just for empty subjects.
  if (!subject.empty() || Below(2)) Line(out, "Subject: " + subject);
  // The message number keeps the IDs distinct within a run; the random part is not needed for
  // that.
  Line(out, "Message-ID: <" + std::to_string(i) + "." + std::to_string(Next()) + "@mail.example.org>");
  Line(out, "MIME-Version: 1.0");
  Line(out, "Content-Type: text/plain; charset=us-ascii");
  Line(out, "");
  Body(out, reply, quoted);
}

// Appends one article without its separators, which WriteSeparatedNews puts around it. Unlike
// MailMessage it writes the Subject header even when the subject is empty.
void NewsArticle(std::string& out, int i, const char* group, const std::vector<Person>& people, Threads& threads) {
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
  // The reference has the form of an ID but is not looked up among earlier articles. Taking the
  // remainder by i + 1 keeps the number between 0 and i and avoids a division by zero for the
  // first article.
  if (reply) Line(out, "References: <" + std::to_string(Next() % (i + 1)) + ".1@news.example.net>");
  // The figure is drawn from 20 to 99 before the body exists and does not depend on its real
  // length.
  Line(out, "Lines: " + std::to_string(20 + Below(80)));
  Line(out, "");
  Body(out, reply, quoted);
}

// Takes the same people as the messages, so the sender rules name addresses that can occur in the
// spool. It draws nothing from the generator and leaves the random sequence alone.
void WriteActionFile(const std::string& dir, const std::vector<Person>& people) {
  std::string out = "; kill and move rules\r\n";
  // Each rule joins two topic words chosen by fixed steps of 7 and 13 through the 89 words from
  // index 16 on. For i = 1 these are entries 23 and 29, which gives "K=Smemory question".
  for (int i = 0; i < 30; i++)
    out += std::string("K=S") + kWords[16 + (i * 7) % (kWordCount - 16)] + " " +
           kWords[16 + (i * 13) % (kWordCount - 16)] + "\r\n";
  // Steps of 37 spread the twelve senders over the pool: people 0, 37, 74 and so on up to 407. The
  // remainder matters just for pools smaller than that.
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
  // The file is built in memory and written in one go.
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

// Returns an open file or ends the program, so callers do not test for null. An existing file is
// overwritten, but a missing directory is not created and counts as an error. Binary mode matters
// for the news index, whose offsets must equal the bytes on disk.
FILE* Create(const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  return f;
}

// Writes the buffer out, adds its size to written and empties it for reuse. A short write ends the
// program. written must stay the exact number of bytes in the file, because WriteSeparatedNews
// computes article offsets from it. An empty buffer is harmless.
void Flush(FILE* f, std::string& buffer, int64_t* written) {
  if (fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) {
    perror("write");
    exit(1);
  }
  *written += static_cast<int64_t>(buffer.size());
  buffer.clear();
}

// Group sizes vary: weights 1..groups, shuffled by the seed.
std::vector<int> GroupSizes(int count, int groups) {
  // groups must be at least 1, since the last element is used below without a check.
  std::vector<int> sizes(static_cast<size_t>(groups));
  int64_t weightSum = 0;
  for (int g = 0; g < groups; g++) weightSum += g + 1;
  int assigned = 0;
  for (int g = 0; g < groups; g++) {
    // Group g gets a share of (g + 1) / weightSum, rounded down. For 20 articles in 3 groups the
    // weights sum to 6 and the shares are 3, 6 and 10. The product is formed in 64 bits because
    // count times the weight can exceed an int. With few articles a share can be 0.
    sizes[static_cast<size_t>(g)] = static_cast<int>(static_cast<int64_t>(count) * (g + 1) / weightSum);
    assigned += sizes[static_cast<size_t>(g)];
  }
  // Rounding down leaves some articles over, and the last group takes them so that the sizes add
  // up to count. In the example 19 are assigned and the last group grows from 10 to 11.
  sizes[static_cast<size_t>(groups - 1)] += count - assigned;
  // A Fisher-Yates shuffle from the end, so that size does not follow the group number. It uses
  // groups - 1 draws before the first article is made.
  for (int g = groups - 1; g > 0; g--)
    std::swap(sizes[static_cast<size_t>(g)], sizes[Below(static_cast<uint32_t>(g + 1))]);
  return sizes;
}

// Writes count messages into DIR/incoming.mai, each made by message(buffer, i).
template <typename MakeMessage>
void WriteMailbox(const std::string& dir, int count, MakeMessage message) {
  // Messages gather in one buffer to avoid a write for each. The callback has to append, because
  // the buffer is emptied just after a flush and not before each message.
  FILE* f = Create(dir + "/incoming.mai");
  std::string buffer;
  int64_t written = 0;
  for (int i = 0; i < count; i++) {
    message(buffer, i);
    // The size is checked between messages, so the buffer can pass 1 MiB by up to one message and
    // each message goes out whole.
    if (buffer.size() > (1 << 20)) Flush(f, buffer, &written);
  }
  // Writes what is left below the threshold. Without it the end of the mailbox would be lost.
  Flush(f, buffer, &written);
  fclose(f);
  fprintf(stderr, "%s/incoming.mai: %d messages, %lld bytes\n", dir.c_str(), count, static_cast<long long>(written));
}

// Writes count articles in groups of varied sizes into DIR/incoming.nws in
// separator format, with DIR/incoming.idx; article(buffer, number, group,
// place in group) makes each, and groupName(group) names the groups.
template <typename MakeArticle, typename GroupName>
void WriteSeparatedNews(const std::string& dir, int count, int groups, MakeArticle article, GroupName groupName) {
  // Six bytes in all. The array is appended as a C string, so it must not contain a zero byte.
  static const char kSeparator[] = "\x01\x01\x01\x01\r\n";
  FILE* f = Create(dir + "/incoming.nws");
  FILE* idx = Create(dir + "/incoming.idx");
  std::string buffer;
  int64_t written = 0;
  // The sizes are drawn before any article, so changing the number of groups also changes the
  // articles' contents.
  std::vector<int> sizes = GroupSizes(count, groups);
  int number = 0;
  for (int g = 0; g < groups; g++) {
    // number runs on through all groups and feeds IDs and dates, while i restarts at 0 in each
    // group. A group of size 0 skips this loop and gets no index line.
    for (int i = 0; i < sizes[static_cast<size_t>(g)]; i++, number++) {
      // Every article has a separator on both sides, so two of them stand between neighbours.
      buffer += kSeparator;
      // The group's first article starts right after this separator line.
      long long first = static_cast<long long>(written) + static_cast<long long>(buffer.size());
      if (i == 0) fprintf(idx, "N %08lld %s\r\n", first, groupName(g));
      article(buffer, number, g, i);
      buffer += kSeparator;
      // Flushing here, after the closing separator, moves bytes from buffer to written without
      // changing their sum, so the next offset stays right.
      if (buffer.size() > (1 << 20)) Flush(f, buffer, &written);
    }
  }
  Flush(f, buffer, &written);
  fclose(f);
  fclose(idx);
  fprintf(stderr, "%s/incoming.nws: %d articles in %d groups, %lld bytes\n", dir.c_str(), count, groups,
          static_cast<long long>(written));
}

// The people come first because both the messages and the action file use them. One Threads object
// serves the whole mailbox, so a reply can answer any recent subject. The callback holds
// references to both, which is fine as it runs just within WriteMailbox.
void GenerateMail(const std::string& dir, int count) {
  std::vector<Person> people = MakePeople(3000);
  Threads threads;
  WriteMailbox(dir, count, [&](std::string& out, int i) { MailMessage(out, i, people, threads, "bench@example.org"); });
  WriteActionFile(dir, people);
}

void GenerateNews(const std::string& dir, int count, int groups) {
  std::vector<Person> people = MakePeople(5000);
  Threads threads;
  WriteSeparatedNews(
      dir, count, groups,
      [&](std::string& out, int number, int group, int place) {
        // Each group starts with no threads, so replies do not pick up subjects from another
        // group. The first article of a group is therefore a new thread.
        if (place == 0) threads = Threads{};
        // Beyond 22 groups the names repeat: group 22 is comp.sys.palmtops again. This expression
        // and the one that names the groups for the index must agree, or index and Newsgroups
        // header would differ.
        NewsArticle(out, number, kGroups[group % 22], people, threads);
      },
      [](int group) { return kGroups[group % 22]; });
  WriteActionFile(dir, people);
}

// ---- The realistic corpus ----------------------------------------------------

namespace real {

// Non-ASCII letters are spelled as UTF-8 bytes, so the result does not depend on the encoding of
// the source. No name here or in kLast may contain a blank, because DisplayName splits the full
// name at the first one.
const char* const kFirst[] = {"Ann",          "Bob",           "Carla",
                              "David",        "Eva",           "Frank",
                              "Greta",        "Hans",          "Ingrid",
                              "Jon",          "Karin",         "Lars",
                              "Maria",        "Nils",          "Olga",
                              "Peter",        "Rosa",          "Sven",
                              "Tina",         "Ulf",           "Vera",
                              "Walter",       "Xenia",         "Yusuf",
                              "Zoe",          "J\xc3\xbcrgen", "Fran\xc3\xa7ois",
                              "S\xc3\xb8ren", "Ren\xc3\xa9",   "Bj\xc3\xb6rn",
                              "Zo\xc3\xab",   "Mika"};
// Some names are split into two literals because a \x escape swallows all hex digits that follow:
// without the split, the "e" after \x9f would become part of the escape.
const char* const kLast[] = {"Smith",
                             "Jones",
                             "Berg",
                             "Novak",
                             "Rossi",
                             "Dubois",
                             "Tanaka",
                             "Kowalski",
                             "Larsen",
                             "Meyer",
                             "Garcia",
                             "Olsen",
                             "Petrov",
                             "Quinn",
                             "Schmidt",
                             "Virtanen",
                             "Wong",
                             "Young",
                             "Andersson",
                             "Brown",
                             "M\xc3\xbcller",
                             "H\xc3\xa4nninen",
                             "Jensen",
                             "Keller",
                             "Stra\xc3\x9f"
                             "er",
                             "Nu\xc3\xb1"
                             "ez",
                             "Lef\xc3\xa8vre",
                             "Costa"};
// Senders' domains; the first four have Move rules by From.
const char* const kDomains[] = {"corp.example.com",   "uni.example.edu", "isp.example.net", "family.example.org",
                                "mail.example.de",    "example.fr",      "post.example.se", "free.example.net",
                                "dept.example.ac.uk", "home.example.nl", "web.example.it",  "box.example.fi"};
// People also relies on the order of the table: index 4 is the German domain, and low indices are
// drawn more often.
constexpr int kDomainCount = sizeof(kDomains) / sizeof(kDomains[0]);
// As in kWords, the first 16 entries are filler and WriteActionFile takes its subject words from
// index 16, "palmtop", on. Literals are split wherever a letter from a to f or a digit follows a
// \x escape.
const char* const kText[] = {"the",
                             "and",
                             "of",
                             "to",
                             "a",
                             "in",
                             "is",
                             "it",
                             "you",
                             "that",
                             "for",
                             "on",
                             "with",
                             "as",
                             "this",
                             "was",
                             "palmtop",
                             "battery",
                             "screen",
                             "modem",
                             "serial",
                             "cable",
                             "driver",
                             "memory",
                             "card",
                             "flash",
                             "backup",
                             "meeting",
                             "tomorrow",
                             "question",
                             "problem",
                             "solution",
                             "update",
                             "release",
                             "version",
                             "beta",
                             "patch",
                             "news",
                             "mail",
                             "reader",
                             "spool",
                             "index",
                             "thread",
                             "subject",
                             "offline",
                             "online",
                             "transfer",
                             "sync",
                             "kernel",
                             "compiler",
                             "editor",
                             "macro",
                             "script",
                             "file",
                             "folder",
                             "archive",
                             "disk",
                             "format",
                             "error",
                             "weekend",
                             "party",
                             "dinner",
                             "trip",
                             "train",
                             "flight",
                             "hotel",
                             "budget",
                             "report",
                             "draft",
                             "review",
                             "printer",
                             "font",
                             "display",
                             "keyboard",
                             "port",
                             "network",
                             "server",
                             "client",
                             "proxy",
                             "why",
                             "how",
                             "what",
                             "when",
                             "does",
                             "anyone",
                             "know",
                             "help",
                             "needed",
                             "sale",
                             "new",
                             "old",
                             "best",
                             "fast",
                             "slow",
                             "broken",
                             "working",
                             "again",
                             "still",
                             "finally",
                             "really",
                             "Gr\xc3\xbc\xc3\x9f"
                             "e",
                             "\xc3\x84nderung",
                             "Gr\xc3\xb6\xc3\x9f"
                             "e",
                             "caf\xc3\xa9",
                             "na\xc3\xafve",
                             "f\xc3\xbcr",
                             "\xc3\xbc"
                             "ber",
                             "sch\xc3\xb6n",
                             "d\xc3\xa9j\xc3\xa0",
                             "M\xc3\xa4rz",
                             "k\xc3\xb8"
                             "benhavn",
                             "\xe2\x82\xac"
                             "100",
                             "r\xc3\xa9sum\xc3\xa9"};
// Words draws from the whole table, so entries can be added at the end without touching other
// code.
constexpr int kTextCount = sizeof(kText) / sizeof(kText[0]);

// The subject tag is not stored in a thread's text. ReplySubject and NewSubject add it when a
// message is made, which lets tagFirst decide its place next to the reply prefix.
struct List {
  const char* address;
  const char* tag;  // subject tag, or nullptr
  bool tagFirst;    // "[tag] Re: x" rather than "Re: [tag] x"
  int weight;       // share of all mail, per mille
};
// Every list has a Move rule by To; the largest keeps its group under 99 999
// articles in a mailbox of 300 000 messages.
const List kMailLists[] = {
    {"hp100lx@lists.example.org", "[hp100lx]", true, 80},  {"palmtop-users@lists.example.org", nullptr, false, 60},
    {"tvk-users@lists.example.org", "[tvk]", false, 50},   {"debian-user@lists.example.org", nullptr, false, 45},
    {"linux-kernel@vger.example.org", nullptr, false, 40}, {"cooking@lists.example.net", "[cook]", true, 25},
    {"travel@lists.example.net", "[travel]", true, 25},    {"photo@lists.example.com", nullptr, false, 20},
    {"jazz-fans@lists.example.com", "[jazz]", false, 15},  {"announce@lists.example.org", nullptr, false, 15},
    {"sf-books@lists.example.net", "[sf]", true, 15},      {"club@lists.example.de", "[Club]", false, 10}};
// Names repeat for group numbers from 22 on, through the remainder by kNewsGroupCount.
const char* const kNewsGroups[] = {"comp.sys.palmtops",     "comp.os.msdos.misc",
                                   "rec.arts.sf.written",   "alt.folklore.computers",
                                   "comp.lang.c",           "sci.electronics.design",
                                   "rec.travel.europe",     "comp.mail.misc",
                                   "news.software.readers", "misc.forsale.computers",
                                   "rec.food.cooking",      "comp.sys.hp48",
                                   "de.comp.hardware",      "comp.std.c",
                                   "rec.music.classical",   "sci.physics",
                                   "comp.unix.shell",       "soc.culture.nordic",
                                   "de.rec.reisen",         "rec.photo.digital",
                                   "comp.protocols.tcp-ip", "alt.usage.english"};
constexpr int kNewsGroupCount = sizeof(kNewsGroups) / sizeof(kNewsGroups[0]);
// The order matters: mail uses the first eight entries and news all eleven, so the newsreaders at
// the end stay out of mail headers.
const char* const kAgents[] = {"Mutt/2.2.12 (2023-09-09)",
                               "Mozilla Thunderbird 115.6.0",
                               "Microsoft Outlook 16.0",
                               "Evolution 3.50.2",
                               "Claws Mail 4.2.0",
                               "Gnus/5.13 (Gnus v5.13)",
                               "Apple Mail (2.3774.300.61.1.2)",
                               "Sylpheed 3.7.0",
                               "40tude_Dialog/2.0.15.1",
                               "slrn/1.0.3 (Linux)",
                               "tin/2.6.2-20221225 (UNIX) (Linux/6.1.0 (x86_64))"};

// Inside this namespace the name hides the outer Person, as Words, Threads, Date, Line and Body
// hide theirs. The generator, Create and the two spool writers are shared with the simple corpus.
struct Person {
  std::string name, address;
  bool german;  // writes "AW:" replies and "WG:" forwards
};

// Same role as MakePeople, with 8-bit names and an uneven spread of domains. Here too, addresses
// may repeat.
std::vector<Person> People(int count) {
  std::vector<Person> people;
  for (int i = 0; i < count; i++) {
    Person p;
    std::string first = kFirst[Below(sizeof kFirst / sizeof kFirst[0])];
    std::string last = kLast[Below(sizeof kLast / sizeof kLast[0])];
    p.name = first + " " + last;
    // Weighted towards the first domains, as a real address book is.
    int domain = static_cast<int>(Below(kDomainCount) * Below(kDomainCount) / kDomainCount);
    std::string local;
    // Bytes from 0x80 up are dropped to keep addresses in ASCII, so "Jürgen Müller" as person 90
    // becomes jrgen.mller1. The cast is needed because plain char may be signed, and such bytes
    // would then compare as negative.
    for (char c : first + "." + last)
      if (static_cast<unsigned char>(c) < 0x80) local += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    p.address = local + std::to_string(i % 89) + "@" + kDomains[domain];
    // About one person in six is marked, plus everybody at index 4, mail.example.de. Moving that
    // domain in the table means changing the 4 here.
    p.german = Below(6) == 0 || domain == 4;
    people.push_back(p);
  }
  return people;
}

// count is in words, not bytes; 8-bit words take more bytes than letters.
std::string Words(int count) {
  std::string s;
  for (int i = 0; i < count; i++) {
    if (i) s += ' ';
    s += kText[Below(kTextCount)];
  }
  return s;
}

// The array has a 65th element, the terminating zero, which a draw below 64 cannot reach.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Random characters of the alphabet, not an encoding of any data. Callers add "=" padding
// themselves where the form asks for it.
std::string Base64(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += kBase64[Below(64)];
  return s;
}

std::string Hex(int digits) {
  std::string s;
  for (int i = 0; i < digits; i++) s += "0123456789ABCDEF"[Below(16)];
  return s;
}

// A display name as mail clients write it: plain, quoted ("Last, First" or
// with 8-bit letters), or RFC 2047 encoded.
std::string DisplayName(const Person& p) {
  // Out of ten names, two are written "Last, First" in quotes, one encoded, two quoted as they are
  // and five plain.
  uint32_t r = Below(10);
  if (r < 2) {
    size_t blank = p.name.find(' ');
    // The quotes are required here: a bare comma would split the name into two addresses in a To
    // or Cc header.
    return "\"" + p.name.substr(blank + 1) + ", " + p.name.substr(0, blank) + "\"";
  }
  if (r < 3) {
    std::string encoded = "=?UTF-8?Q?";
    // c is unsigned so that 8-bit bytes compare as 0x80 and above and print as two hex digits.
    // Blanks turn into underscores and ASCII letters stay, so "René Berg" becomes
    // =?UTF-8?Q?Ren=C3=A9_Berg?=.
    for (unsigned char c : p.name) {
      // Exactly room for "=", two hex digits and the terminating zero.
      char hex[4];
      snprintf(hex, sizeof hex, "=%02X", c);
      encoded += c == ' ' ? std::string("_") : c >= 0x80 ? std::string(hex) : std::string(1, static_cast<char>(c));
    }
    return encoded + "?=";
  }
  if (r < 5) return "\"" + p.name + "\"";
  return p.name;
}

// One in six is a bare address and one in six has the name in parentheses after it. The remaining
// four go through DisplayName, which draws again for its style.
std::string Mailbox(const Person& p) {
  switch (Below(6)) {
    case 0: return p.address;
    case 1: return p.address + " (" + p.name + ")";
    default: return DisplayName(p) + " <" + p.address + ">";
  }
}

// A header of several addresses, folded after a comma when a line grows long.
std::string AddressHeader(const char* key, std::vector<std::string> addresses) {
  std::string out = std::string(key) + ": ";
  // Index in out at which the current line begins, so that the length test looks at this line and
  // not at the whole header.
  size_t lineStart = 0;
  for (size_t i = 0; i < addresses.size(); i++) {
    if (i) {
      out += ",";
      // The comma is already added, so it stays at the end of the old line. After "To: " with a
      // 40-character address and its comma the line has 45 characters; a next address of 30 makes
      // 75, above 72, and is folded. Addresses are not broken, so a long one can still exceed the
      // limit.
      if (out.size() - lineStart + addresses[i].size() > 72) {
        out += "\r\n";
        lineStart = out.size();
        // A continuation line has to begin with white space. Both a tab and four blanks occur, so
        // a reader of the spool meets either style.
        out += Below(2) ? "\t" : "    ";
      } else {
        out += " ";
      }
    }
    out += addresses[i];
  }
  return out + "\r\n";
}

// One thread: its subject and how deep its replies have gone.
struct Thread {
  std::string base;
  // The deepest reply made so far, 0 for a thread without replies. Subject raises it and uses it
  // to limit how deep the next reply can go.
  int depth;
  int list;  // mailing list, or -1
  // The number of the message that began the thread. Replies pass it on as the first entry of
  // their References header.
  int64_t firstId;
};

struct Threads {
  std::vector<Thread> all;

  // Adds a thread and returns a reference into the vector. The reference, like any older one, is
  // valid just until the next thread is added, as the vector may move its elements.
  Thread& Start(int list, int64_t id) {
    std::string s = Words(2 + static_cast<int>(Below(6)));
    // A word may start with a multi-byte letter; such a first byte is left alone, since changing
    // it would break the UTF-8 sequence.
    if (static_cast<unsigned char>(s[0]) < 0x80 && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    // One subject in 30 is replaced by an encoded-word in another character set, where =FC stands
    // for "ü" and underscores for blanks.
    if (Below(30) == 0) s = "=?ISO-8859-1?Q?" + Words(1) + "_=FCber_" + Words(1) + "?=";
    if (Below(25) == 0) s += "?";
    all.push_back(Thread{s, 0, list, id});
    return all.back();
  }

  // A recent thread more often than an old one.
  Thread& Pick() {
    // Must not be called without threads, because the draws below span would divide by zero.
    // Subject makes sure of that. The window is the last 600 threads; draws of 300 and 60 step
    // back 30.
    size_t span = all.size() < 600 ? all.size() : 600;
    size_t back = Below(static_cast<uint32_t>(span)) * Below(static_cast<uint32_t>(span)) / span;
    return all[all.size() - 1 - back];
  }
};

// The subject a reply at depth carries, in the style of its sender.
std::string ReplySubject(const Thread& t, int depth, const Person& from) {
  std::string prefix;
  // Senders marked german write an "AW:" form for rolls below 60 and "Re: " otherwise. For the
  // others, rolls below 28 give the rarer spellings and the remaining 72 in 100 plain "Re: ". The
  // tests form a chain, so each range starts where the one before it ends.
  uint32_t r = Below(100);
  if (from.german && r < 60)
    prefix = depth > 1 && Below(2) ? "AW: AW: " : "AW: ";
  else if (r < 8)
    prefix = "Fwd: ";
  else if (r < 10)
    prefix = from.german ? "WG: " : "Fw: ";
  else if (r < 16)
    for (int i = 0; i < (depth < 4 ? depth : 4); i++) prefix += "Re: ";
  else if (r < 20)
    prefix = "RE: ";
  else if (r < 22)
    prefix = "re: ";
  else if (r < 24)
    prefix = "Re:";
  else if (r < 26)
    prefix = "Re[" + std::to_string(depth + 1) + "]: ";
  else if (r < 28)
    prefix = "Re: AW: ";
  else
    prefix = "Re: ";
  // Personal mail, news and lists without a tag need just the prefix. The list test must come
  // first, since -1 is not a valid index.
  if (t.list < 0 || !kMailLists[t.list].tag) return prefix + t.base;
  std::string tag = kMailLists[t.list].tag;
  // The two orders look like "[hp100lx] Re: x" and "Re: [tvk] x".
  return kMailLists[t.list].tagFirst ? tag + " " + prefix + t.base : prefix + tag + " " + t.base;
}

std::string NewSubject(const Thread& t) {
  if (t.list < 0 || !kMailLists[t.list].tag) return t.base;
  return std::string(kMailLists[t.list].tag) + " " + t.base;
}

// The subject of the next message: a new thread, a reply at some depth, a
// changed subject, or none.
std::string Subject(Threads& threads, int list, const Person& from, int64_t id, int* depth, int64_t* parent) {
  // The roll splits 20 in 100 new threads, 1 bare or empty subject, 2 changed subjects, 3 extended
  // ones and 74 plain replies. depth 0 and parent -1, set next, tell Body and References that
  // there is nothing to quote or refer to.
  uint32_t r = Below(100);
  *depth = 0;
  *parent = -1;
  // Starts a thread whenever none exists, which is what makes the call of Pick below valid. list
  // matters just here: a reply takes the tag of the thread it answers.
  if (threads.all.empty() || r < 20) return NewSubject(threads.Start(list, id));
  if (r < 21) return Below(2) ? "" : "(no subject)";
  Thread& t = threads.Pick();
  *depth = 1 + static_cast<int>(Below(static_cast<uint32_t>(t.depth + 1)));
  if (*depth > t.depth) t.depth = *depth;
  *parent = t.firstId;
  if (r < 23) {  // the subject changes, the old one kept in brackets
    // Built before Start is called, because Start can move the vector's elements and leave t
    // dangling.
    std::string was = " (was: " + t.base + ")";
    Thread& changed = threads.Start(t.list, id);  // t may move
    changed.base += was;
    // The new subject has no reply prefix, but depth and parent still describe the old thread, so
    // the message quotes and refers back to it.
    return NewSubject(changed);
  }
  if (r < 26) {  // a thread extended by a word or two
    // A copy, so that the original thread keeps its subject and push_back cannot invalidate what
    // is read afterwards. The copy keeps the list, depth and first message of the original.
    Thread copy = t;
    copy.base += " " + Words(1 + static_cast<int>(Below(2)));
    threads.all.push_back(copy);
    return ReplySubject(copy, *depth, from);
  }
  return ReplySubject(t, *depth, from);
}

std::string Date(int64_t i, char* envelope) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Messages are 97 seconds apart. Message 1000 falls at 97000 seconds: day 2, 02:56:40, "Fri, 2
  // Jan 2026". Months have 28 days here and the year is fixed, so the dates start over after about
  // 299 000 messages. The 64-bit type keeps the product from overflowing.
  int64_t seconds = i * 97;
  int day = 1 + static_cast<int>((seconds / 86400) % 28), hour = static_cast<int>((seconds / 3600) % 24);
  int minute = static_cast<int>((seconds / 60) % 60), second = static_cast<int>(seconds % 60);
  const char* month = months[(seconds / (86400 * 28)) % 12];
  const char* weekday = days[(day + 2) % 7];
  char buf[80];
  // The time zone is drawn, so unlike the simple Date each call uses up one random number. "-0500
  // (EST)" adds a trailing comment of the kind a date parser has to skip.
  snprintf(buf, sizeof buf, "%s, %d %s 2026 %02d:%02d:%02d %s", weekday, day, month, hour, minute, second,
           Below(3) ? "+0100" : "-0500 (EST)");
  if (envelope) snprintf(envelope, 64, "%s %s %2d %02d:%02d:%02d 2026", weekday, month, day, hour, minute, second);
  return buf;
}

void Line(std::string& out, const std::string& text) { out += text + "\r\n"; }

// Text lines of 8-bit words; replies quote the message they answer, some at
// two levels; a mailbox body may hold an escaped ">From " line.
void Body(std::string& out, int depth, const Person& quoted, bool mailbox) {
  // A body aims at 500 to 2699 bytes, and one in 25 gets another 3000 to 22999.
  size_t target = 500 + Below(2200) + (Below(25) == 0 ? 3000 + Below(20000) : 0);
  size_t start = out.size();
  if (depth > 0) {
    Line(out, (Below(2) ? "On " + Date(Below(100000), nullptr) + ", " : std::string()) + quoted.name + " wrote:");
    int quotedLines = 2 + static_cast<int>(Below(14));
    for (int i = 0; i < quotedLines; i++)
      Line(out, (depth > 1 && i < quotedLines / 3 ? "> > " : "> ") + Words(8 + static_cast<int>(Below(5))));
    Line(out, "");
  }
  while (out.size() - start < target) {
    int lines = 1 + static_cast<int>(Below(7));
    for (int i = 0; i < lines; i++) {
      std::string text = Words(9 + static_cast<int>(Below(5)));
      // In a mailbox a line starting with "From " would begin a new message, hence the usual ">"
      // in front. The unescaped text cannot start that way, because kText lacks the word. Articles
      // pass mailbox as false and skip the draw.
      if (mailbox && Below(400) == 0) text = ">From " + text;
      Line(out, text);
    }
    Line(out, "");
  }
  if (Below(2) == 0) {
    Line(out, "-- ");
    Line(out, quoted.name);
    if (Below(2)) Line(out, Words(4) + " | " + quoted.address);
  }
}

void Received(std::string& out, int64_t i, const std::string& date, const char* user) {
  // Three or four hops, each a header of its own with two lines, all with the date of the message.
  int hops = 3 + static_cast<int>(Below(2));
  for (int h = 0; h < hops; h++) {
    // The first number stays within 1 to 223 and the last within 1 to 254, which leaves out
    // multicast addresses and the usual network and broadcast endings.
    unsigned a = Below(223) + 1, b = Below(256), c = Below(256), d = Below(254) + 1;
    char ip[32];
    snprintf(ip, sizeof ip, "%u.%u.%u.%u", a, b, c, d);
    std::string host = "mail-" + std::to_string(Below(90)) + ".relay" + std::to_string(h) + ".example.net";
    out += "Received: from " + host + " (" + host + " [" + ip + "])\r\n";
    out += "\tby mx" + std::to_string(h + 1) + ".example.org (Postfix) with ESMTPS id " + Hex(11) + "\r\n";
    // The topmost header belongs to the last hop, the delivery, and is the one that names the
    // recipient.
    if (h == 0)
      out += "\tfor <" + std::string(user) + ">; " + date + "\r\n";
    else
      out += "\t(version=TLS1_3 cipher=TLS_AES_256_GCM_SHA384); " + date + "\r\n";
    (void)i;
  }
}

// Has the shape of a signature but nothing is computed, so it cannot be verified. What counts is
// its bulk and its folded lines. domain is the part of the sender's address after "@".
void Dkim(std::string& out, const std::string& domain) {
  out += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + domain + "; s=s" + std::to_string(Below(9)) +
         ";\r\n";
  out += "\th=from:to:cc:subject:date:message-id:mime-version:content-type;\r\n";
  // 43 characters and one "=" have the length of a SHA-256 hash in Base64.
  out += "\tbh=" + Base64(43) + "=;\r\n";
  out += "\tb=" + Base64(70) + "\r\n\t " + Base64(70) + "\r\n\t " + Base64(30) + "==\r\n";
}

// id makes the result distinct within a run. The IDs written by References follow a simpler
// pattern, with ".1" in place of the random digits.
std::string MessageId(int64_t id, const char* host) {
  return "<" + std::to_string(id) + "." + Hex(8) + "@" + host + ">";
}

// References of a reply: the thread's start and, deeper, some messages between.
void References(std::string& out, int depth, int64_t parent, int64_t id, const char* host) {
  // New threads and bare subjects have parent -1 and get neither header.
  if (parent < 0) return;
  std::string refs = "References: <" + std::to_string(parent) + ".1@" + host + ">";
  // Adds one ID for each level between the start and this reply, at most seven, so very deep
  // threads do not grow the header further. For parent 100, depth 3 and id 204 the numbers are
  // 100, 111 and 118.
  for (int k = 1; k < depth && k < 8; k++)
    refs += "\r\n\t<" + std::to_string(parent + k * 7 + (id % 5)) + ".1@" + host + ">";
  Line(out, refs);
  // At depth 1 this is the start of the thread itself; each further level adds 7.
  Line(out, "In-Reply-To: <" + std::to_string(parent + (depth - 1) * 7) + ".1@" + host + ">");
}

// Appends one message to out. Subject runs before the headers because its depth and parent are
// needed further down, by References and Body. The order of the calls also fixes the order of the
// draws.
void MailMessage(std::string& out, int64_t i, const std::vector<Person>& people, Threads& threads, const char* user) {
  const Person& from = people[Below(static_cast<uint32_t>(people.size()))];
  const Person& quoted = people[Below(static_cast<uint32_t>(people.size()))];
  // A list message, or personal mail to the user and perhaps others.
  int list = -1;
  // The weights are added up until the sum passes the draw: 0 to 79 is the first list, 80 to 139
  // the second. They total 400 of 1000, so the other 60 percent leave list at -1 and become
  // personal mail. A total above 1000 would cut off the last lists.
  uint32_t pick = Below(1000), sum = 0;
  for (int l = 0; l < static_cast<int>(sizeof kMailLists / sizeof kMailLists[0]); l++) {
    sum += static_cast<uint32_t>(kMailLists[l].weight);
    if (pick < sum) {
      list = l;
      break;
    }
  }
  // Date writes up to 64 bytes here, so the array must not be smaller.
  char envelope[64];
  std::string date = Date(i, envelope);
  int depth;
  int64_t parent;
  std::string subject = Subject(threads, list, from, i, &depth, &parent);
  // List mail names the list's bounce address in the envelope, while Return-Path and From keep the
  // author.
  out += "From " + (list >= 0 ? std::string("bounce-") + kMailLists[list].address : from.address) + " " + envelope +
         "\r\n";
  Line(out, "Return-Path: <" + from.address + ">");
  Line(out, "X-Original-To: " + std::string(user));
  Line(out, "Delivered-To: " + std::string(user));
  Received(out, i, date, user);
  if (Below(2)) Dkim(out, from.address.substr(from.address.find('@') + 1));
  Line(out, "Date: " + date);
  Line(out, "From: " + Mailbox(from));
  std::vector<std::string> to, cc;
  if (list >= 0) {
    // One list message in four repeats the address as a quoted display name. In either form the
    // address stays in To, where the Move rules for lists look for it.
    to.push_back(Below(4) ? std::string(kMailLists[list].address)
                          : "\"" + std::string(kMailLists[list].address) + "\" <" + kMailLists[list].address + ">");
    if (Below(5) == 0) to.push_back(Mailbox(people[Below(static_cast<uint32_t>(people.size()))]));
  } else {
    to.push_back(Below(2) ? "Bench User <" + std::string(user) + ">" : std::string(user));
    int others = Below(3) == 0 ? 1 + static_cast<int>(Below(6)) : 0;
    for (int k = 0; k < others; k++) to.push_back(Mailbox(people[Below(static_cast<uint32_t>(people.size()))]));
    // Moves the user to the end now and then, so the user's address is not always first. Without
    // other recipients the element is swapped with itself.
    if (Below(4) == 0) std::swap(to[0], to[to.size() - 1]);
  }
  int ccCount = Below(3) == 0 ? 1 + static_cast<int>(Below(5)) : 0;
  for (int k = 0; k < ccCount; k++) cc.push_back(Mailbox(people[Below(static_cast<uint32_t>(people.size()))]));
  out += AddressHeader("To", to);
  if (!cc.empty()) out += AddressHeader("Cc", cc);
  if (!subject.empty() || Below(2)) Line(out, "Subject: " + subject);
  Line(out, "Message-ID: " + MessageId(i, "mail.example.org"));
  References(out, depth, parent, i, "mail.example.org");
  // Below(8) limits the choice to the mail programs at the start of kAgents.
  Line(out, (Below(2) ? "User-Agent: " : "X-Mailer: ") + std::string(kAgents[Below(8)]));
  if (list >= 0) {
    // Takes the characters before the "@". Every address in kMailLists must contain one, since the
    // result of strchr is used unchecked as the end of the range.
    std::string name(kMailLists[list].address, strchr(kMailLists[list].address, '@'));
    Line(out, "List-Id: <" + name + ".lists.example.org>");
    Line(out, "List-Unsubscribe: <mailto:" + name + "-request@lists.example.org?subject=unsubscribe>");
    Line(out, "Precedence: list");
  }
  Line(out, "MIME-Version: 1.0");
  Line(out, std::string("Content-Type: text/plain; charset=") + (Below(2) ? "UTF-8" : "ISO-8859-1") +
                (Below(3) ? "; format=flowed" : ""));
  Line(out, "Content-Transfer-Encoding: 8bit");
  Line(out, "X-Spam-Status: No, score=-" + std::to_string(Below(5)) + "." + std::to_string(Below(10)) +
                " required=5.0 tests=BAYES_00,DKIM_SIGNED,DKIM_VALID autolearn=ham");
  Line(out, "");
  Body(out, depth, quoted, true);
}

// Appends one article without separators. i is the number across all groups, while group just
// selects the name. Threads are started with list -1, so news subjects get no list tag.
void NewsArticle(std::string& out, int64_t i, int group, const std::vector<Person>& people, Threads& threads) {
  const Person& from = people[Below(static_cast<uint32_t>(people.size()))];
  const Person& quoted = people[Below(static_cast<uint32_t>(people.size()))];
  std::string date = Date(i, nullptr);
  int depth;
  int64_t parent;
  std::string subject = Subject(threads, -1, from, i, &depth, &parent);
  const char* name = kNewsGroups[group % kNewsGroupCount];
  Line(out, "Path: news.example.net!feed" + std::to_string(Below(4)) + ".example.org!peer.example.com!" +
                (Below(2) ? "news.example.de!" : "") + "not-for-mail");
  Line(out, "From: " + Mailbox(from));
  std::string groups = name;
  // About one article in twelve is posted to a second group. The article is still stored once,
  // under the group it was made for, and Xref names just that group.
  if (Below(12) == 0) groups += std::string(",") + kNewsGroups[Below(kNewsGroupCount)];
  Line(out, "Newsgroups: " + groups);
  if (!subject.empty() || Below(2)) Line(out, "Subject: " + subject);
  Line(out, "Date: " + date);
  Line(out, "Organization: " + std::string(Below(2) ? "Example Net" : "Universit\xc3\xa4t Example"));
  Line(out, "Lines: " + std::to_string(15 + Below(90)));
  Line(out, "Message-ID: " + MessageId(i, "news.example.net"));
  References(out, depth, parent, i, "news.example.net");
  Line(out, "NNTP-Posting-Host: p" + Hex(8) + ".dip.example.net");
  Line(out, "Mime-Version: 1.0");
  Line(out, "Content-Type: text/plain; charset=ISO-8859-15");
  Line(out, "Content-Transfer-Encoding: 8bit");
  Line(out, "X-Trace: news.example.net " + std::to_string(1700000000 + i) + " " + std::to_string(Below(30000)) +
                " 192.0.2." + std::to_string(Below(250)) + " (" + date + ")");
  Line(out, "X-Complaints-To: abuse@example.net");
  Line(out, "NNTP-Posting-Date: " + date);
  // News may use all eleven agents, including the newsreaders at the end of the table.
  Line(out, "User-Agent: " + std::string(kAgents[Below(11)]));
  // The article number follows i and therefore does not restart with each group.
  Line(out, "Xref: news.example.net " + std::string(name) + ":" + std::to_string(10000 + i));
  Line(out, "");
  Body(out, depth, quoted, false);
}

// About 60 rules of every kind: kills by subject, sender and recipient, moves
// by To (each list), From (domains) and Subject, a kill-and-move and two
// writes. Most rules match rarely; the moves sort most of the mail.
void WriteActionFile(const std::string& dir, const std::vector<Person>& people) {
  std::string out = "; Tolvek action file\r\n;\r\n; kills\r\n";
  const char* const spam[] = {"free money", "make money fast", "viagra",         "WINNER", "lottery",   "!!!",
                              "casino",     "cheap meds",      "work from home", "crypto", "unclaimed", "urgent reply"};
  for (const char* s : spam) out += std::string("K=S") + s + "\r\n";
  // Pairs topic words by fixed steps of 11 and 17 through the 97 entries from index 16 on. For i =
  // 1 these are entries 27 and 33, "meeting release".
  for (int i = 0; i < 10; i++)
    out += std::string("K=S") + kText[16 + (i * 11) % (kTextCount - 16)] + " " +
           kText[16 + (i * 17) % (kTextCount - 16)] + "\r\n";
  // Ten senders 41 places apart, from person 0 to person 369, so their addresses can really turn
  // up in the spool.
  for (int i = 0; i < 10; i++) out += "K=F" + people[static_cast<size_t>(i) * 41 % people.size()].address + "\r\n";
  out +=
      "K=Fnoreply@\r\nK=Fmailer-daemon\r\nK=F"
      "Spammer\r\nk = s[ad]  ; lower case and blanks\r\n";
  out += "K=Tundisclosed-recipients\r\nK=Tmarketing@\r\nK=Tall-staff@corp.example.com\r\n";
  out += "\r\n; lists\r\n";
  for (size_t l = 0; l < sizeof kMailLists / sizeof kMailLists[0]; l++) {
    std::string address = kMailLists[l].address;
    std::string name = address.substr(0, address.find('@'));
    // Subtracting 32 makes a capital only from a lower-case ASCII letter, so list addresses have
    // to start with one.
    name[0] = static_cast<char>(name[0] - 32);
    out += "M" + std::string(l < 10 ? "1" : "2") + std::to_string(l % 10) + name + "=T" + address + "\r\n";
  }
  out += "\r\n; people\r\n";
  // These four domains are the first four of kDomains, the ones drawn most often. Reordering that
  // table changes how much mail the rules move.
  out += "M40Work=F@corp.example.com\r\nM41University=F@uni.example.edu\r\n";
  out += "M42Provider=F@isp.example.net\r\nM43Family=F@family.example.org\r\n";
  out += "M05Urgent=SURGENT\r\nM06TVK=Stolvek\r\nM30Travel=Sflight\r\nM31Travel=Shotel\r\n";
  out += "KM90Old=Sversion beta\r\n";
  out +=
      "Wc:\\saved.txt=Sarchive disk format\r\nWc:\\palmtop.txt=S"
      "battery modem\r\n";
  FILE* f = Create(dir + "/incoming.act");
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

// Same sequence as the simple version: people, then messages, then rules that refer to those
// people.
void GenerateMail(const std::string& dir, int count) {
  std::vector<Person> people = People(4000);
  Threads threads;
  WriteMailbox(dir, count, [&](std::string& out, int i) { MailMessage(out, i, people, threads, "bench@example.org"); });
  WriteActionFile(dir, people);
}

void GenerateNews(const std::string& dir, int count, int groups) {
  std::vector<Person> people = People(6000);
  Threads threads;
  WriteSeparatedNews(
      dir, count, groups,
      [&](std::string& out, int number, int group, int place) {
        // Clears the threads when a group begins, so subjects and parents stay within one group.
        if (place == 0) threads = Threads{};
        NewsArticle(out, number, group, people, threads);
      },
      [](int group) { return kNewsGroups[group % kNewsGroupCount]; });
  WriteActionFile(dir, people);
}

}  // namespace real

}  // namespace

int main(int argc, char** argv) {
  // With fewer than two arguments kind stays empty and falls through to the usage text, so argv[2]
  // is valid wherever it is used below.
  std::string kind = argc >= 3 ? argv[1] : "";
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test. The 7 below is the length of "simple-".
  bool simple = kind.rfind("simple-", 0) == 0;
  if (simple) kind = kind.substr(7);
  if (kind != "mail" && kind != "news") {
    fprintf(stderr,
            "usage: indexer_gen [simple-]mail DIR [COUNT] [SEED]\n"
            "       indexer_gen [simple-]news DIR [COUNT] [GROUPS] [SEED]\n");
    return 1;
  }
  bool mail = kind == "mail";
  int count = argc > 3 ? atoi(argv[3]) : 100000;
  // The fourth argument is the group count for news but the seed for mail, so mail keeps the
  // default of 20 groups.
  int groups = !mail && argc > 4 ? atoi(argv[4]) : 20;
  const char* seed = mail ? (argc > 4 ? argv[4] : nullptr) : (argc > 5 ? argv[5] : nullptr);
  // The multiplication spreads small seeds such as 1 and 2 over all 64 bits, so that nearby seeds
  // start far apart. Without a seed the built-in state is used, and 0 or text that is not a number
  // gives that same sequence.
  if (seed) g_state ^= strtoull(seed, nullptr, 10) * 0x9E3779B97F4A7C15ull;
  // atoi returns 0 for text that is not a number, so such counts are rejected here as well. The
  // test has to come before generation, which divides by sums and remainders based on these
  // values.
  if (count < 1 || groups < 1 || groups > count) {
    fprintf(stderr, "indexer_gen: bad count or group count\n");
    return 1;
  }
  // Errors while writing end the program inside Create or Flush, so reaching the return means the
  // spool was written.
  if (mail)
    simple ? GenerateMail(argv[2], count) : real::GenerateMail(argv[2], count);
  else
    simple ? GenerateNews(argv[2], count, groups) : real::GenerateNews(argv[2], count, groups);
  return 0;
}
