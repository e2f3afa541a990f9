// The indexer's settings: the configuration file's keys and the command
// line's options, and the usage text. Owns the global Indexer.
#include "indexer/settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/actions.h"
#include "indexer/exit.h"
#include "kit/config.h"
#include "kit/mem.h"
#include "store/names.h"
#include "store/records.h"

// Fills the global Indexer in three layers: built-in defaults, then the configuration file's keys,
// then the command line, so a later layer overrides or adds to an earlier one. ReadIndexerSettings
// drives the order and appends the backslash to the spool directory only once all layers are in.
// Wrong arguments, an overlong directory or a missing user or host end the run here.
IndexerSettings Indexer;

namespace {

const char kConfigPath[] = "c:\\_dat\\tvk.cfg";
const char kSection[] = "TVK";
const char kHomePage[] = "https://tolvek.example.org";
// Longest text kept, without its terminator: the 128-byte fields of Indexer hold exactly this plus
// the NUL.
enum { SETTING_MAX = 127 };

// Cuts longer text silently; out must have room for SETTING_MAX + 1 bytes.
void CopySettingText(char* out, const char* value) { snprintf(out, SETTING_MAX + 1, "%s", value); }

// A spool directory that does not fit would silently name another directory
// when cut, so it is refused.
void SetSpoolDirectory(const char* value) {
  if (strlen(value) > SETTING_MAX) IndexerExit("Spool directory too long (at most 127 characters)", -1);
  CopySettingText(Indexer.spoolDirectory, value);
}

// Steps 3 to 9 of the settings: the keys of section "TVK".
int ReadConfigKeys() {
  // Returns 2 only when both user and host are present; the caller relies on that count.
  ConfigLoad(kConfigPath);
  int found = 0;
  const char* user = ConfigString(kSection, "user", nullptr);
  if (user) {
    CopySettingText(Indexer.userAddress, user);
    found = 1;
  }
  const char* host = ConfigString(kSection, "host", nullptr);
  if (host) {
    size_t used = strlen(Indexer.userAddress);
    // Appends at the terminator, so user "ann" and host "box" give "ann@box"; an address that
    // outgrows the field is cut.
    snprintf(Indexer.userAddress + used, sizeof Indexer.userAddress - used, "@%s", host);
    found++;
  }
  const char* spool = ConfigString(kSection, "spool", nullptr);
  if (spool) SetSpoolDirectory(spool);
  // Must follow the host step, because the inbox name defaults to the complete address.
  CopySettingText(Indexer.inboxName, ConfigString(kSection, "inbox", Indexer.userAddress));
  Indexer.compress = ConfigNumber(kSection, "compress", 0) != 0;
  Indexer.nogrpsort = ConfigNumber(kSection, "nogrpsort", 0) != 0;
  Indexer.nomailthread = ConfigNumber(kSection, "nomailthread", 0) != 0;
  Indexer.nonewsthread = ConfigNumber(kSection, "nonewsthread", 0) != 0;
  Indexer.nomailsort = ConfigNumber(kSection, "nomailsort", 0) != 0;
  ConfigRelease();
  return found;
}

// Returns nullptr for anything that is not a plain switch, including -d, which ReadOptions handles
// itself.
bool* OptionFlag(const char* arg) {
  if (strcmp(arg, "-c") == 0) return &Indexer.compress;
  if (strcmp(arg, "-g") == 0) return &Indexer.nogrpsort;
  if (strcmp(arg, "-m") == 0) return &Indexer.nomailthread;
  if (strcmp(arg, "-n") == 0) return &Indexer.nonewsthread;
  if (strcmp(arg, "-s") == 0) return &Indexer.nomailsort;
  return nullptr;
}

void ReadOptions(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (bool* flag = OptionFlag(argv[i])) {
      *flag = true;
    } else if (strcmp(argv[i], "-d") == 0) {
      if (i + 1 >= argc) IndexerExit("Directory must follow -d", -1);
      // Stepping i past the directory keeps it from being read as an option; a repeated -d
      // replaces the earlier one.
      SetSpoolDirectory(argv[++i]);
    } else {
      fprintf(stderr, "Unknown argument %s\n", argv[i]);
      ShowUsage();
    }
  }
}

}  // namespace

void ShowUsage() {
  fprintf(stderr,
          "\nUsage: tvkix [-d spool] [-c] [-g] [-m] [-n]\n\n"
          "-d spool      Spool directory. Default is current directory.\n"
          "-c            Compress news & mail files and remove killed articles. By\n"
          "              default killed articles are simply tagged, and the news and\n"
          "              mail files are left as is.\n"
          "-g            Do not sort groups. Default is to sort alphabetically.\n"
          "-s            Do not sort mail. Default is to sort mail into groups.\n"
          "-m            Do not thread mail. Default is to thread mail.\n"
          "-n            Do not thread news. Default is to thread news.\n\n"
          "The above command line options may also be specified in the configuration\n"
          "file %s, via the settings user, spool, compress, nogrpsort,\n"
          "nomailsort, nomailthread and nonewsthread.\n",
          kConfigPath);
  IndexerExit(nullptr, 1);
}

void ReadIndexerSettings(int argc, char** argv) {
  fprintf(stderr, "TVKIX %s", kVersion);
  fprintf(stderr, " - Tolvek <%s>\n", kHomePage);
  // ReadConfigKeys measures this text to append the host, even when no user key was found.
  Indexer.userAddress[0] = '\0';
  strcpy(Indexer.spoolDirectory, ".");
  int found = ReadConfigKeys();
  ReadOptions(argc, argv);
  if (found < 2) {
    fprintf(stderr, "What is your username and host name?\n");
    ShowUsage();
  }
  // Fits at the limit: 127 characters, the backslash and the NUL take 129 of the field's 130
  // bytes.
  strcat(Indexer.spoolDirectory, "\\");
  fprintf(stderr, "Username...........[%s]\r\nSpool directory....[%s]\r\nCompress...........%s\r\n",
          Indexer.userAddress, Indexer.spoolDirectory, Indexer.compress ? "Yes" : "No");
}
