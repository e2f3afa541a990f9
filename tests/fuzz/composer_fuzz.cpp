// Fuzz target: the composer's readers and writers of outside text. The input
// is cut at "\n#~#~\n" into a source article, the edited text, the [ALIAS]
// lines of the configuration and outgoing.seq; byte 0 chooses mail or news
// (bit 0), a reply (bit 1), the signature (bit 2) and the source attached as
// a message (bit 3). The fields are taken from the source with GetHeader,
// the recipients expanded by their aliases, the next queue name taken from
// outgoing.seq and the outgoing file written. Its header block must consist
// of the system's own header lines only (and encoded words folded onto lines
// of their own): no text from outside adds a line, and every byte is ASCII
// outside the addresses, group names and ids.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/mem.h"
#include "kit/screen/keyscript.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/fields.h"
#include "reader/writing/outgoing.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

char g_spool[] = "c:\\spool", g_folder[] = "c:\\folder", g_user[] = "me", g_host[] = "example.org", g_name[] = "Me",
     g_zone[] = "GMT";

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::DriveRoot();
  fuzz::UseSilentScreen();
  Settings.spool = g_spool;
  Settings.folder = g_folder;
  Settings.user = Settings.newsuser = g_user;
  Settings.host = g_host;
  Settings.name = Settings.newsname = g_name;
  Settings.timezone = g_zone;
}

void CheckField(const char* field, size_t maximum) {
  if (!field) return;
  if (strlen(field) > maximum || strpbrk(field, "\r\n")) abort();
}

void TakeFields(const std::string& source, ComposeFields* fields) {
  if (!GetHeader(source.c_str(), "Reply-To: ", &fields->to, TO_MAXIMUM))
    GetHeader(source.c_str(), "From: ", &fields->to, TO_MAXIMUM);
  GetHeader(source.c_str(), "Cc: ", &fields->cc, CC_MAXIMUM);
  GetHeader(source.c_str(), "Subject: ", &fields->subject, SUBJECT_MAXIMUM);
  CheckField(fields->to, TO_MAXIMUM);
  CheckField(fields->cc, CC_MAXIMUM);
  CheckField(fields->subject, SUBJECT_MAXIMUM);
  ExpandAliases(&fields->to, "c:\\_dat\\tvk.cfg");
  ExpandAliases(&fields->cc, "c:\\_dat\\tvk.cfg");
  CheckField(fields->to, TO_MAXIMUM);
  CheckField(fields->cc, CC_MAXIMUM);
}

bool OwnHeaderLine(const std::string& line) {
  static const char* const kNames[] = {
      "To: ",          "Newsgroups: ",   "Cc: ",           "From: ",         "Subject: ",
      "Reply-To: ",    "User-Agent: ",   "Message-Id: ",   "Message-ID: ",   "References: ",
      "In-Reply-To: ", "Mime-Version: ", "MIME-Version: ", "Content-Type: ", "Content-Transfer-Encoding: ",
      "Date: "};
  for (const char* name : kNames)
    if (line.compare(0, strlen(name), name) == 0) return true;
  return false;
}

// Lines whose 8-bit bytes, in an address, a group name or an id, stay as the
// user typed them or the source had them: no encoded word may stand there.
bool CarriesAddresses(const std::string& line) {
  for (const char* name : {"To: ", "Cc: ", "Newsgroups: ", "References: ", "In-Reply-To: "})
    if (line.compare(0, strlen(name), name) == 0) return true;
  return false;
}

// " =?UTF-8?B?...?=" and what follows it: an encoded word folded onto its own line.
bool FoldedEncodedWord(const std::string& line) {
  if (line.compare(0, 11, " =?UTF-8?B?") != 0) return false;
  size_t end = line.find("?=", 11);
  if (end == std::string::npos) return false;
  for (size_t i = 11; i < end; i++)
    if (!isalnum(static_cast<unsigned char>(line[i])) && !strchr("+/=", line[i])) return false;
  return true;
}

void CheckHeaderBlock(const std::string& file) {
  size_t end = file.find("\r\n\r\n");
  if (end == std::string::npos) abort();
  bool addresses = false;  // the current header carries addresses
  for (size_t start = 0; start < end + 2;) {
    size_t lineEnd = file.find("\r\n", start);
    std::string line = file.substr(start, lineEnd - start);
    bool folded = FoldedEncodedWord(line);
    if (!folded) addresses = CarriesAddresses(line);
    bool ascii = true;
    for (unsigned char c : line) ascii = ascii && c < 0x80;
    if (line.find_first_of("\r\n") != std::string::npos || !(ascii || addresses) || (!OwnHeaderLine(line) && !folded)) {
      fprintf(stderr, "outgoing header line not our own: %s\n", line.c_str());
      abort();
    }
    start = lineEnd + 2;
  }
}

struct ComposeRun {
  int options;
  std::string source;
};

void WriteOne(void* context) {
  const ComposeRun* run = static_cast<const ComposeRun*>(context);
  ComposeFields fields = {};
  TakeFields(run->source, &fields);
  char path[PATH_SIZE];
  bool mail = (run->options & 1) != 0;
  DosFile* edited = DosOpen("c:\\spool\\edited", "rb");
  DosFile* source = DosOpen("c:\\spool\\source", "rb");
  if (NextOutgoingName(path, mail) == 0 && edited) {
    OutgoingMessage message = {&fields,
                               mail,
                               (run->options & 2) != 0,
                               (run->options & 4) != 0,
                               (run->options & 8) != 0,
                               run->source.c_str(),
                               source,
                               0,
                               static_cast<int64_t>(run->source.size()),
                               false,
                               "c:\\spool\\edited",
                               "c:\\spool\\source"};
    if (WriteOutgoingFile(&message, edited, path) == 0) {
      std::string name = path + strlen(g_spool) + 1;
      CheckHeaderBlock(fuzz::ReadHostFile("spool/" + name));
    }
  }
  if (edited) DosClose(edited);
  if (source) DosClose(source);
  FreeComposeFields(&fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Prepare();
  std::vector<std::string> parts = fuzz::SplitInput(data + 1, size - 1, 4);
  fuzz::ClearHostDir("spool");
  fuzz::ClearHostDir("folder");
  fuzz::WriteHostFile("spool/source", parts[0]);
  fuzz::WriteHostFile("spool/edited", parts[1]);
  fuzz::WriteHostFile("_dat/tvk.cfg", "[ALIAS]\r\n" + parts[2]);
  if (!parts[3].empty()) fuzz::WriteHostFile("folder/outgoing.seq", parts[3]);
  KeyScriptRestart();
  ResetStore();
  Store.area = AreaNews;
  ComposeRun run{data[0], std::string(parts[0].c_str())};  // the header text as the reader holds it
  fuzz::RunCatchingExit(WriteOne, &run);
  return 0;
}
