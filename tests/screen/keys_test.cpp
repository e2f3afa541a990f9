// The keyboard: the key script's tokens and errors, ReadKey from a script with
// snapshots and exhaustion, the SDL key translation, and the back ends'
// start-up rules (display choice, the editor cycle, $CGAGRAPH).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/screen/display.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/keyscript.h"
#include "tests/support/e2e.h"

namespace {

// Flattens a parsed script into plain codes so that a whole script can be compared in one
// assertion. A snapshot entry has no key of its own and is shown as 0xDEAD, which keeps its place
// among the keys visible.
std::vector<unsigned> Keys(const std::string& script) {
  std::vector<ScriptEntry> entries;
  std::string error;
  // This is an EXPECT, not an ASSERT, so after a parse error the helper still returns whatever
  // entries it was given and the caller's comparison runs too.
  EXPECT_EQ(ParseKeyScript(script.data(), script.size(), &entries, &error), 0) << error;
  std::vector<unsigned> keys;
  for (const ScriptEntry& e : entries) keys.push_back(e.snap.empty() ? e.key : 0xDEAD);
  return keys;
}

TEST(KeyScript, Tokens) {
  // A code holds the scan code in its high byte and the character in its low byte: "a" is 0x1E61,
  // scan code 0x1E with 0x61. Keys without a character have a low byte of 0, such as F1 with
  // 0x3B00.
  const struct {
    const char* script;
    // Inside quotes a backslash escapes only a quote or another backslash. In c:\tmp\\x the first
    // one stays as it is (0x2B5C, then t as 0x1474), while the doubled one yields a single 0x2B5C.
    std::vector<unsigned> keys;
  } cases[] = {
      {"F1 F2 F9 F10", {0x3B00, 0x3C00, 0x4300, 0x4400}},
      {"Esc Enter Tab BackTab Space Backspace Del Ins",
       {0x011B, 0x1C0D, 0x0F09, 0x0F00, 0x3920, 0x0E08, 0x5300, 0x5200}},
      {"Up Down Left Right PgUp PgDn Home End", {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4900, 0x5100, 0x4700, 0x4F00}},
      {"KP8 KP2 KP4 KP6", {0x4838, 0x5032, 0x4B34, 0x4D36}},
      {"Zoom Menu Special", {0xD000, 0xC800, 0xFF00}},
      {"q Q 5 ; / ~ \\", {0x1071, 0x1051, 0x0635, 0x273B, 0x352F, 0x297E, 0x2B5C}},
      {"esc ENTER f10", {0x011B, 0x1C0D, 0x4400}},  // names in any case
      {"\"aZ 1\"", {0x1E61, 0x2C5A, 0x3920, 0x0231}},
      {"\"say \\\"hi\\\"\"", {0x1F73, 0x1E61, 0x1579, 0x3920, 0x2822, 0x2368, 0x1769, 0x2822}},
      {"\"c:\\tmp\\\\x\"", {0x2E63, 0x273A, 0x2B5C, 0x1474, 0x326D, 0x1970, 0x2B5C, 0x2D78}},
      {"\"# not a comment\"",
       {0x0423, 0x3920, 0x316E, 0x186F, 0x1474, 0x3920, 0x1E61, 0x3920, 0x2E63, 0x186F, 0x326D, 0x326D, 0x1265, 0x316E,
        0x1474}},
      {"\"\"", {}},
      {"Enter # the rest is a comment \"\nEsc#glued\n  # whole line\nTab", {0x1C0D, 0x011B, 0x0F09}},
      {"\xc3\xa9 \"\xc3\xa4\xe9\"", {0x00E9, 0x00E4, 0x00E9}},  // UTF-8 or Latin-1 text
      {"Enter snap:after_enter Esc snap:x", {0x1C0D, 0xDEAD, 0x011B, 0xDEAD}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.script), c.keys) << c.script;
}

TEST(KeyScript, ErrorsNameTheLine) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"Enter\nFoo", "line 2: unknown token 'Foo'"},
      {"F11", "line 1: unknown token 'F11'"},
      {"ab", "line 1: unknown token 'ab'"},
      {"snap:", "line 1: unknown token 'snap:'"},
      {"Esc\n\n\"open", "line 3: quoted text not closed"},
      {"\"one\nline\"", "line 1: quoted text not closed"},
      {"\"a\"b", "line 1: blank expected after quoted text"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptEntry> entries;
    std::string error;
    EXPECT_EQ(ParseKeyScript(c.script, strlen(c.script), &entries, &error), -1) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

// Feeds ReadKey from a real file in a temporary directory. Each test calls Script first, and
// TearDown takes the script away again so that later tests in the same process do not read from
// it.
class ScriptedKeys : public ::testing::Test {
 protected:
  TempDrive dir;
  // The environment has to be complete before KeyScriptRestart and GraphicsStart run. A failed
  // ASSERT_EQ in here returns from Script only; the calling test goes on.
  void Script(const std::string& text) {
    WriteFile(dir.Path("keys.txt"), text);
    setenv("TVK_DISPLAY", "headless", 1);
    setenv("TVK_KEYS", dir.Path("keys.txt").c_str(), 1);
    // Snapshots land in the same directory as the script, so "snap:first" is read back as
    // first.png below.
    setenv("TVK_SNAPS", dir.root.c_str(), 1);
    KeyScriptRestart();
    ASSERT_EQ(GraphicsStart(), 0);
  }
  void TearDown() override {
    GraphicsEnd();
    // The variable must be gone before the restart, or the next reader would find the old path
    // again.
    unsetenv("TVK_KEYS");
    KeyScriptRestart();
  }
};

TEST_F(ScriptedKeys, DeliversKeysAndTakesSnapshots) {
  Script("a snap:first\n\"b\" snap:second Enter");
  EXPECT_EQ(ReadKey(), 0x1E61u);
  // Drawn after the first key was delivered but before the next is asked for. The snapshot is due
  // only at the next ReadKey, so it must already contain this rectangle.
  ClearArea(0, 0, 9, 9, 1);
  EXPECT_EQ(ReadKey(), 0x3062u);  // the snapshot delivers no key
  // This call also takes the second snapshot on its way to Enter, which is why second.png can be
  // read afterwards.
  EXPECT_EQ(ReadKey(), 0x1C0Du);
  // A full frame, indexed row first; static keeps it off the stack.
  static unsigned char pixels[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot(dir.Path("first.png").c_str(), pixels), 0);
  EXPECT_EQ(pixels[5][5], 1);  // the screen as it was when the key was read
  ASSERT_EQ(ReadSnapshot(dir.Path("second.png").c_str(), pixels), 0);
  EXPECT_EQ(ReadKey(), 0x011Bu);  // used up: Esc
}

// An exhausted script yields Esc 200 times, enough for a program to back out of its menus, and the
// next read ends the process. This stops a program that ignores Esc from looping forever.
TEST_F(ScriptedKeys, ExhaustedScriptEndsWithStatus3) {
  Script("Enter");
  // The statement runs in a child process, so its exit does not end the test run. Statuses 10, 11
  // and 12 tell which step went wrong: the scripted key, one of the 200 Escs, or a ReadKey that
  // returned when it should have ended the process.
  EXPECT_EXIT(
      {
        if (ReadKey() != 0x1C0D) _exit(10);
        for (int i = 0; i < 200; i++)
          if (ReadKey() != 0x011B) _exit(11);
        ReadKey();
        _exit(12);
      },
      ::testing::ExitedWithCode(3), "key script exhausted");
}

TEST_F(ScriptedKeys, BadScriptEndsWithStatus2) {
  // Graphics mode still starts with a bad script, since the error comes up at the first ReadKey.
  // The valid Enter before "Bogus" is not delivered: the first read already ends the process.
  Script("Enter Bogus");
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(2), "keys.txt: line 1: unknown token 'Bogus'");
  setenv("TVK_KEYS", dir.Path("missing.txt").c_str(), 1);
  KeyScriptRestart();
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(2), "missing.txt: cannot read it");
}

// Shift and Caps Lock cancel each other for letters, so A with both is 0x1E61 again. Ctrl turns a
// letter into its control character (Q gives 0x11), and Alt clears the low byte. Num Lock decides
// whether keypad 8 carries a digit (0x4838) or is the plain arrow (0x4800). F11, F12 and Pause
// give the codes that the script calls Zoom, Menu and Special. A result of 0 means that the key
// alone produces nothing, as with Shift.
TEST(SdlKeys, Translation) {
  const struct {
    SDL_Scancode key;
    int mod;
    unsigned code;
  } cases[] = {
      {SDL_SCANCODE_A, 0, 0x1E61},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
      {SDL_SCANCODE_Q, KMOD_LCTRL, 0x1011},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_1, 0, 0x0231},
      {SDL_SCANCODE_1, KMOD_LSHIFT, 0x0221},
      {SDL_SCANCODE_APOSTROPHE, KMOD_SHIFT, 0x2822},
      {SDL_SCANCODE_SPACE, 0, 0x3920},
      {SDL_SCANCODE_RETURN, 0, 0x1C0D},
      {SDL_SCANCODE_KP_ENTER, 0, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, 0, 0x011B},
      {SDL_SCANCODE_TAB, 0, 0x0F09},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_BACKSPACE, 0, 0x0E08},
      {SDL_SCANCODE_F1, 0, 0x3B00},
      {SDL_SCANCODE_F10, 0, 0x4400},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400},
      {SDL_SCANCODE_F2, KMOD_LCTRL, 0x5F00},
      {SDL_SCANCODE_F3, KMOD_LALT, 0x6A00},
      {SDL_SCANCODE_F11, 0, 0xD000},
      {SDL_SCANCODE_F12, 0, 0xC800},
      {SDL_SCANCODE_F12, KMOD_LSHIFT, 0xFE00},
      {SDL_SCANCODE_APPLICATION, 0, 0xFE00},
      {SDL_SCANCODE_F12, KMOD_LCTRL, 0xFF00},
      {SDL_SCANCODE_PAUSE, 0, 0xFF00},
      {SDL_SCANCODE_UP, 0, 0x4800},
      {SDL_SCANCODE_PAGEDOWN, 0, 0x5100},
      {SDL_SCANCODE_DELETE, 0, 0x5300},
      {SDL_SCANCODE_INSERT, 0, 0x5200},
      {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x7300},
      {SDL_SCANCODE_HOME, KMOD_LCTRL, 0x7700},
      {SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838},
      {SDL_SCANCODE_KP_8, 0, 0x4800},
      {SDL_SCANCODE_KP_5, KMOD_NUM, 0x4C35},
      {SDL_SCANCODE_KP_PERIOD, 0, 0x5300},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
      {SDL_SCANCODE_KP_MINUS, 0, 0x4A2D},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0},
      {SDL_SCANCODE_CAPSLOCK, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SdlTranslateKey(c.key, c.mod), c.code) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
}

// Clears the variables that influence the choice of display, so a test sees only what it sets
// itself, whatever desktop it runs on. TearDown puts the earlier values back.
class DisplayChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"TVK_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY", "CGAGRAPH", "SDL_VIDEODRIVER"}) {
      const char* value = getenv(v);
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not stay valid once the environment changes.
      saved.push_back({v, value ? value : ""});
      unsetenv(v);
    }
  }
  void TearDown() override {
    // Leaves graphics mode while the test's own settings are still in force. With the order
    // reversed, a CGAGRAPH command from the user's environment could be run here.
    GraphicsEnd();
    for (const auto& [name, value] : saved) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(DisplayChoice, NoDisplayFailsWithAPlainMessage) {
  EXPECT_EQ(GraphicsStart(), -1);
  EXPECT_FALSE(GraphicsActive());
  std::string message = DisplayUnavailableMessage();
  EXPECT_NE(message.find("DISPLAY"), std::string::npos);
  EXPECT_NE(message.find("TVK_DISPLAY=headless"), std::string::npos);
  // An unknown name is an error of its own, and the message quotes the value.
  setenv("TVK_DISPLAY", "vga", 1);
  EXPECT_EQ(GraphicsStart(), -1);
  EXPECT_NE(std::string(DisplayUnavailableMessage()).find("\"vga\""), std::string::npos);
  setenv("TVK_DISPLAY", "headless", 1);
  // Earlier failed starts must not prevent a later one from succeeding.
  EXPECT_EQ(GraphicsStart(), 0);
  EXPECT_EQ(DisplayCurrent(), DISPLAY_HEADLESS);
}

TEST_F(DisplayChoice, CgagraphRunsEachTimeGraphicsModeIsLeft) {
  TempDrive dir;
  std::string log = dir.Path("cga.log");
  // The command appends, so the log gets one line for each run and counts them. The single quotes
  // keep the path in one piece for the shell.
  setenv("CGAGRAPH", ("echo left >> '" + log + "'").c_str(), 1);
  setenv("TVK_DISPLAY", "headless", 1);
  GraphicsEnd();  // not in graphics mode: nothing runs
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(GraphicsStart(), 0);
    ClearArea(0, 0, 9, 9, 1);
    ASSERT_EQ(GraphicsStart(), 0);  // already on: a fresh screen, nothing run
    EXPECT_EQ(GetPixel(5, 5), 0);
    GraphicsEnd();
  }
  // Two cycles give exactly two lines. A third would mean that the GraphicsEnd before the loop or
  // the repeated GraphicsStart had run the command as well.
  EXPECT_EQ(ReadFile(log), "left\nleft\n");
  ASSERT_EQ(GraphicsStart(), 0);
  EXPECT_EQ(GetPixel(5, 5), 0);  // a fresh start is a blank screen
}

// The window back end on SDL's dummy video driver (no X server needed): it
// opens, shows the frame, maps pushed key events, sends 0xFF on close, and
// survives leaving and entering graphics mode around an editor.
TEST_F(DisplayChoice, SdlWindowShowsTheFrameAndMapsKeys) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("TVK_DISPLAY", "sdl", 1);
  setenv("TVK_SCALE", "1", 1);
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(GraphicsStart(), 0) << DisplayUnavailableMessage();
    EXPECT_EQ(DisplayCurrent(), DISPLAY_SDL);
    DrawTitleLine("Window", nullptr);
    ClearArea(100, 100, 199, 149, 1);
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F11;
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again.
    SDL_PushEvent(&e);
    e.key.keysym.scancode = SDL_SCANCODE_B;
    e.key.keysym.mod = KMOD_LSHIFT;
    SDL_PushEvent(&e);
    EXPECT_EQ(ReadKey(), 0xD000u);
    EXPECT_EQ(ReadKey(), 0x3042u);
    static unsigned char shown[SCREEN_HEIGHT * SCREEN_WIDTH];
    ASSERT_EQ(SdlReadBack(shown), 0);
    // Differences are counted and checked once, so a wrong frame gives one failure instead of one
    // per pixel.
    int differ = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
      for (int x = 0; x < SCREEN_WIDTH; x++) differ += shown[y * SCREEN_WIDTH + x] != GetPixel(x, y);
    EXPECT_EQ(differ, 0);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Closing the window arrives as the same code as Ctrl+F12, so a program handles it as an
    // ordinary key.
    EXPECT_EQ(ReadKey(), 0xFF00u);
    GraphicsEnd();
  }
  // TVK_SCALE is not among the variables the fixture saves, so the test removes it itself.
  unsetenv("TVK_SCALE");
}

}  // namespace
