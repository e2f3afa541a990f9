// The reader in a terminal, used as a person would: tvk runs in tmux (a
// server of its own on a fresh socket name), keys are typed with send-keys
// and each screen read back with capture-pane, the cursor's cell included,
// and compared with the expected text screens under
// tests/fixtures/terminal (TVK_UPDATE_GOLDEN=1 rewrites them; the free
// memory figure is left out). The same key script then runs headless, and
// both transcripts must be the same, free memory figures aside. Every
// text must land on cells no other text holds ($TVK_CELL_CHECK stays empty).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"

namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Tokens of a key script (names, single characters, "quoted text", snap:NAME).
std::vector<std::string> Tokens(const std::string& script) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (isspace(static_cast<unsigned char>(c))) {
      i++;
    } else if (c == '#') {
      while (i < script.size() && script[i] != '\n') i++;
    } else if (c == '"') {
      size_t end = script.find('"', i + 1);
      out.push_back(script.substr(i, end + 1 - i));
      i = end + 1;
    } else {
      size_t start = i;
      while (i < script.size() && !isspace(static_cast<unsigned char>(script[i])) && script[i] != '#') i++;
      out.push_back(script.substr(start, i - start));
    }
  }
  return out;
}

// The send-keys arguments that type a key script token.
std::string SendKeysArgs(const std::string& token) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Esc", "Escape"},       {"Enter", "Enter"}, {"Tab", "Tab"},    {"BackTab", "BTab"}, {"Space", "Space"},
      {"Backspace", "BSpace"}, {"Del", "DC"},      {"Ins", "IC"},     {"Up", "Up"},        {"Down", "Down"},
      {"Left", "Left"},        {"Right", "Right"}, {"PgUp", "PPage"}, {"PgDn", "NPage"},   {"Home", "Home"},
      {"End", "End"},          {"Zoom", "F11"},    {"Menu", "F12"}};
  for (const auto& [name, key] : kNames)
    if (token == name) return key;
  if (token.size() >= 2 && token[0] == 'F' && isdigit(static_cast<unsigned char>(token[1]))) return token;
  if (token.front() == '"') return "-l " + Quote(token.substr(1, token.size() - 2));
  return "-l " + Quote(token);
}

struct TmuxReader {
  std::string socket;
  std::string tmux;
  std::string transcript;
  size_t typed = 0;  // keys typed so far

  TempDrive home;  // the server's configuration and the overlap check, off the reader's drive

  TmuxReader() {
    static int serial = 0;
    socket = "tvk_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    WriteFile(home.Path("tmux.conf"), "set -g status off\nset -g remain-on-exit on\nset -g default-terminal screen\n");
    // A UTF-8 terminal whatever the machine's locale, so screens read the same.
    tmux = "LC_ALL=C.UTF-8 tmux -L " + socket + " -f " + Quote(home.Path("tmux.conf"));
  }
  ~TmuxReader() { Run(tmux + " kill-server 2>/dev/null"); }

  void Start(const TempDrive& drive, const std::string& log, int rows) {
    transcript = log;
    std::string command = "cd " + Quote(drive.root) + " && exec env LC_ALL=C.UTF-8 TVK_DRIVE_C=" + Quote(drive.root) +
                          " TVK_DISPLAY=terminal TVK_TRANSCRIPT=" + Quote(transcript) +
                          " TVK_CELL_CHECK=" + Quote(home.Path("overlaps")) + " " + Quote(BinaryPath("tvk"));
    Run(tmux + " new-session -d -x 80 -y " + std::to_string(rows) + " " + Quote(command));
  }
  std::string Screen() {
    return Run(tmux + " capture-pane -p") + Run(tmux + " display -p 'cursor #{cursor_x},#{cursor_y}'");
  }
  size_t KeysRead() {
    std::string log = ReadFile(transcript);
    size_t n = log.rfind("key\t", 0) == 0;
    for (size_t at = log.find("\nkey\t"); at != std::string::npos; at = log.find("\nkey\t", at + 1)) n++;
    return n;
  }
  // The screen once the reader has read every key typed and the screen has
  // stopped changing (it waits for the next key).
  std::string SettledScreen() {
    for (int i = 0; i < 200 && KeysRead() < typed; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string last = Screen();
    int same = 0;
    for (int i = 0; i < 100 && same < 5; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string now = Screen();
      same = now == last ? same + 1 : 0;
      last = now;
    }
    return last;
  }
  // "resize:WxH" changes the terminal's size instead of typing.
  void Type(const std::string& token) {
    if (token.rfind("resize:", 0) == 0) {
      size_t x = token.find('x');
      Run(tmux + " resize-window -x " + token.substr(7, x - 7) + " -y " + token.substr(x + 1));
      return;
    }
    Run(tmux + " send-keys " + SendKeysArgs(token));
    typed += token.front() == '"' ? token.size() - 2 : 1;
    // Esc alone must not run into the next key (that would be Alt+key).
    std::this_thread::sleep_for(std::chrono::milliseconds(token == "Esc" ? 200 : 30));
  }
  bool Ended() { return Run(tmux + " display -p '#{pane_dead}'") == "1\n"; }
  bool WaitForEnd() {
    for (int i = 0; i < 100 && !Ended(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Ended();
  }
  void Signal(const char* name) { Run("kill -" + std::string(name) + " $(" + tmux + " display -p '#{pane_pid}')"); }
};

// The free memory figure counts the real sizes of blocks, which depend on the
// build (sanitizers) and on where the host's own allocations (the terminal
// library's) put them, so every figure is left out of the comparisons.
std::string WithoutFreeMem(std::string text) {
  for (size_t at = text.find("FreeMem:"); at != std::string::npos; at = text.find("FreeMem:", at + 8)) {
    size_t end = text.find_first_not_of("0123456789", at + 8);
    if (end == std::string::npos) end = text.size();
    text.replace(at + 8, end - at - 8, std::string(end - at - 8, '#'));
  }
  return text;
}

void CompareScreen(const std::string& name, const std::string& raw) {
  std::string screen = WithoutFreeMem(raw);
  std::string path = FixturePath("terminal/" + name + ".txt");
  const char* update = getenv("TVK_UPDATE_GOLDEN");
  if (update && *update == '1') {
    WriteFile(path, screen);
    return;
  }
  EXPECT_EQ(ReadFile(path), screen) << "screen " << name;
}

// The demo spool indexed on a fresh drive, with the stand-in editor and the
// key script (both runs leave the same files on the drive: the reader's
// memory figures depend on them).
struct Spool {
  std::string settings;  // more lines for the TVK section
  int moreMails = 0;     // mails added to the Inbox
};

void MakeSpool(const TempDrive& drive, const std::string& script, const Spool& spool) {
  WriteFile(drive.Path("keys"), script);
  MakeDir(drive.Path("spool"));
  MakeDir(drive.Path("folders"));
  std::string demo = std::string(TVK_SOURCE_DIR) + "/demo";
  for (const std::string& name : ListDir(demo + "/spool"))
    WriteFile(drive.Path("spool/" + name), ReadFile(demo + "/spool/" + name));
  drive.WriteConfig(
      "[TVK]\r\nuser=me\r\nhost=palmtop.example\r\nspool=c:\\spool\r\nfolder=c:\\folders\r\n"
      "inbox=Inbox\r\neditor=sh '" +
      demo + "/editor.sh'\r\nresume=0\r\n" + spool.settings);
  std::string mails;
  for (int i = 1; i <= spool.moreMails; i++)
    mails += "From note" + std::to_string(i) + "@example.org Mon Mar  3 09:00:00 2003\r\nFrom: Note Taker <note" +
             std::to_string(i) + "@example.org>\r\nSubject: Note " + std::to_string(i) + "\r\n\r\nText.\r\n\r\n";
  WriteFile(drive.Path("spool/incoming.mai"), ReadFile(drive.Path("spool/incoming.mai")) + mails);
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
}

bool TmuxAvailable() { return system("tmux -V >/dev/null 2>&1") == 0; }

// The settled screen; when it is not yet the expected one, the screen as it
// becomes that one within ten seconds (a reader on a busy machine may take a
// while to draw again, after a change of the terminal's size above all), or
// the last one seen.
std::string ExpectedScreenOrLast(TmuxReader* reader, const std::string& name) {
  std::string screen = reader->SettledScreen();
  std::string expected = ReadFile(FixturePath("terminal/" + name + ".txt"));
  for (int i = 0; i < 200 && WithoutFreeMem(screen) != expected; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = reader->Screen();
  }
  return screen;
}

// Runs the script in tmux, comparing a screen at each snap:NAME; returns the transcript.
std::string RunInTerminal(const std::string& script, const Spool& spool = {}, int rows = 25) {
  TempDrive drive;
  MakeSpool(drive, script, spool);
  TmuxReader reader;
  std::string transcript = drive.Path("screen.log");
  reader.Start(drive, transcript, rows);
  for (const std::string& token : Tokens(script)) {
    if (token.rfind("snap:", 0) == 0)
      CompareScreen(token.substr(5), ExpectedScreenOrLast(&reader, token.substr(5)));
    else
      reader.Type(token);
  }
  EXPECT_TRUE(reader.WaitForEnd()) << "tvk still runs after the script";
  EXPECT_EQ(ReadFile(reader.home.Path("overlaps")), "") << "texts on one another's cells";
  return ReadFile(transcript);
}

std::string RunHeadless(const std::string& script) {
  TempDrive drive;
  MakeSpool(drive, script, {});
  TempDrive snaps;
  RunResult r = RunProgram("tvk", {}, drive,
                           {{"TVK_DISPLAY", "headless"},
                            {"TVK_KEYS", drive.Path("keys")},
                            {"TVK_SNAPS", snaps.root},
                            {"TVK_TRANSCRIPT", drive.Path("screen.log")}});
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile(drive.Path("screen.log"));
}

// The main paths: group list, article list, viewer, a prompt, the folder
// chooser, the compose dialog with the stand-in editor, and the main screen.
const char kTour[] = R"(
snap:groups
Enter snap:articles
Enter snap:viewer
Esc snap:articles_read
s snap:folder_chooser Esc
Down F5 snap:compose F10
Esc Esc snap:main
Q
)";

TEST(ReaderTerminal, ScreensAsTypedAndTheSameTranscriptAsHeadless) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  std::string terminal = RunInTerminal(kTour);
  std::string headless = RunHeadless(kTour);
  EXPECT_NE(terminal.find("exit\t0"), std::string::npos);
  EXPECT_EQ(WithoutFreeMem(terminal), WithoutFreeMem(headless));
}

// With linegap=0 each list line has a row; a terminal of 30 rows gives the
// lists and the viewer 30 rows, the key line on the last.
TEST(ReaderTerminal, ATallTerminalGivesTheListsAndTheViewerEveryRow) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  std::string transcript = RunInTerminal(
      "snap:groups_tall Enter snap:articles_tall End snap:articles_tall_end "
      "Enter snap:viewer_tall Esc Esc Esc Q",
      Spool{"linegap=0\r\n", 30}, 30);
  EXPECT_NE(transcript.find("exit\t0"), std::string::npos);
}

// Smaller than the screen: a message until the terminal grows again.
TEST(ReaderTerminal, ASmallTerminalGetsAMessageUntilItGrows) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  RunInTerminal("resize:70x20 snap:too_small resize:80x25 snap:grown Q Q");
}

// Ctrl-C (SIGINT), SIGTERM and a hangup leave through the single exit path:
// the lists save on the way out, so the article just read is marked read.
TEST(ReaderTerminal, SignalsLeaveSavingWhatWasRead) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    TempDrive drive;
    MakeSpool(drive, "", {});
    TmuxReader reader;
    reader.Start(drive, drive.Path("screen.log"), 25);
    reader.SettledScreen();
    for (const char* key : {"Enter", "Enter", "Esc"}) reader.Type(key);
    reader.SettledScreen();
    reader.Signal(signal);
    ASSERT_TRUE(reader.WaitForEnd()) << signal;
    EXPECT_NE(ReadFile(drive.Path("screen.log")).find("exit\t0"), std::string::npos) << signal;
    std::string index = ReadFile(drive.Path("spool/incoming.tva"));
    EXPECT_EQ(index.rfind("Sailing on Saturday\r\nAnna Berg\r\n355 1 ", 0), 0u)
        << signal << ": " << index.substr(0, 60);
  }
}

// Latin-1 texts (decoded names and subjects, an ISO-8859-1 body) reach the
// terminal in its own charset.
TEST(ReaderTerminal, LatinOneTextsInTheTerminalsCharset) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  TempDrive drive;
  MakeDir(drive.Path("spool"));
  MakeDir(drive.Path("folders"));
  drive.WriteConfig("[TVK]\r\nuser=me\r\nhost=x.org\r\nspool=c:\\spool\r\nfolder=c:\\folders\r\n");
  WriteFile(drive.Path("spool/incoming.mai"),
            "From j@b.c Mon Mar  3 09:00:00 2003\r\nFrom: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <j@b.c>\r\n"
            "Subject: =?UTF-8?Q?Caf=C3=A9_=C3=A0_l=27=C3=AEle?=\r\n\r\nGr\xfc\xdf"
            "e aus K\xf6ln.\r\n\r\n");
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  TmuxReader reader;
  reader.Start(drive, drive.Path("screen.log"), 25);
  reader.SettledScreen();
  reader.Type("Enter");
  EXPECT_NE(reader.SettledScreen().find(" 1 J\u00f6rg M\u00fcller             Caf\u00e9 \u00e0 l'\u00eele"),
            std::string::npos);
  reader.Type("Enter");
  EXPECT_NE(reader.SettledScreen().find("\nGr\u00fc\u00dfe aus K\u00f6ln.\n"), std::string::npos);
  for (const char* key : {"Esc", "Esc", "Esc", "Q"}) reader.Type(key);
  EXPECT_TRUE(reader.WaitForEnd());
}

}  // namespace
