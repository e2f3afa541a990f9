// The reader's shell run for real, headless: start-up with good and bad
// configurations, the lock, the main screen's keys and menu, zoom and fonts,
// the About box, the editor, Del. news, memory exhaustion and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/reader_run.h"
#include "tests/support/spool_model.h"

namespace {

// Each test writes a configuration such as this one to a temporary drive, runs the reader with a
// key script through Tvk, and checks what the run leaves behind: exit status, transcript events,
// and files on the drive. TvkRun turns the transcript into boxes and drawing positions. The
// address built from user and host is drawn on the main screen, so finding that text tells a test
// that the main screen was reached, and counting it tells how often it was drawn. Runs within one
// test share the drive, so a lock, configuration or spool file left by one run is met by the next.
const char CONFIG[] = "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n";
// In box texts '|' separates the lines, so these strings must match the reader's wording, line
// breaks and blank lines exactly.
const char MISSING_KEYS[] =
    "c:\\_dat\\tvk.cfg must contain|settings for user, host, folder and spool|under the section [TVK]|";
const char FONT_MESSAGE[] = "|Cannot load specified font. An|internal font will be used.|";

// Queries over the recorded events. Field 0 of an event is its kind, so the arguments start at
// index 1.
struct TvkRun : ReaderRun {
  // Boxes shown, as "title|text|buttons" strings without the kind.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const auto& e : Events("box")) {
      std::string text;
      // The fields are joined with a tab, because '|' already occurs inside a box's text. An OK
      // box thus reads as title, tab, text, tab, button label.
      for (size_t i = 1; i < e.size(); i++) text += (i > 1 ? "\t" : "") + e[i];
      boxes.push_back(text);
    }
    return boxes;
  }
  // Title and text must match exactly, while the buttons are ignored. Other boxes may have been
  // shown too, so tests that allow just one also check the number of boxes.
  bool HasBox(const std::string& title, const std::string& text) const {
    for (const auto& e : Events("box"))
      if (e.size() >= 3 && e[1] == title && e[2] == text) return true;
    return false;
  }
  // Positions where the text was drawn, as "x,y".
  std::vector<std::string> Drawn(const std::string& text) const {
    std::vector<std::string> at;
    for (const auto& e : Events("text"))
      if (e.size() >= 4 && e[3] == text) at.push_back(e[1] + "," + e[2]);
    return at;
  }
};

// GoogleTest builds a new fixture for each test, so files never carry over from one test to
// another, only between runs of the same test.
struct ReaderShell : ::testing::Test {
  TempDrive drive;

  // The exit status is left to the caller, since many scripts are meant to end in failure. The
  // environment is taken by value so that a variable can be added to it.
  TvkRun Tvk(const std::string& keys, std::map<std::string, std::string> env = {}) {
    // emplace does not replace an existing entry, so a test may pass its own TVK_SNAPS.
    env.emplace("TVK_SNAPS", drive.Path("snaps"));
    TvkRun run{RunReader(drive, keys, env)};
    EXPECT_EQ(PromptsUnderOtherKeys(run.events), std::vector<std::string>{});
    return run;
  }
  std::string Lock() const { return drive.Path("sp/tvk.lck"); }
  // Writes one mail group with two unread articles. An index record is subject, author, then
  // length, flags and offset: the 20 bytes of mail text split into 10 bytes at offset 0 and 10 at
  // offset 10. Changing the text means changing these numbers as well.
  void WriteMailSpool() const {
    WriteFile(drive.Path("sp/incoming.tvg"), "00001\r\n00002 002 incoming mail\r\n");
    WriteFile(drive.Path("sp/incoming.tva"), "Hello\r\nBob\r\n10 0 0\r\nAgain\r\nBob\r\n10 0 10\r\n");
    WriteFile(drive.Path("sp/incoming.mai"), "0123456789abcdefghij");
  }
};

// Gives the code of the last exit event. A transcript without one yields "(none)", so a comparison
// fails with a readable value instead of indexing past the end.
std::string LastExit(const TvkRun& run) {
  auto exits = run.Events("exit");
  return exits.empty() || exits.back().size() < 2 ? "(none)" : exits.back()[1];
}

TEST_F(ReaderShell, WithoutConfigurationFileAsksForTheFourSettings) {
  TvkRun run = Tvk("Enter");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(LastExit(run), "1");
  EXPECT_TRUE(run.HasBox("c:\\_dat\\tvk.cfg", MISSING_KEYS));
  // The spool directory must not appear, because the reader has to stop before it makes any
  // directory.
  EXPECT_FALSE(FileExists(drive.Path("sp")));
}

TEST_F(ReaderShell, IncompleteConfigurationExitsWithOneAndLeavesALockAlone) {
  // All four rows leave a required setting unfound. Rows two and three differ from a good file
  // only in letter case, so section and key names are case-sensitive; in the last, the keys come
  // before their section header and must not count.
  const char* configs[] = {
      "[TVK]\r\nuser=ann\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n",            // no host
      "[tvk]\r\nuser=ann\r\nhost=h\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n",  // other section
      "[TVK]\r\nUser=ann\r\nhost=h\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n",  // other key
      "user=ann\r\nhost=h\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n[TVK]\r\n",  // before the section
  };
  for (size_t i = 0; i < std::size(configs); i++) {
    drive.WriteConfig(configs[i]);
    // Stands for a lock held by another program. A start that fails on its configuration never
    // took the lock, so it must not remove it.
    WriteFile(Lock(), "");
    TvkRun run = Tvk("Enter");
    EXPECT_EQ(run.result.status, 1) << "case " << i;
    EXPECT_TRUE(run.HasBox("c:\\_dat\\tvk.cfg", MISSING_KEYS)) << "case " << i;
    EXPECT_TRUE(FileExists(Lock())) << "case " << i;
  }
}

TEST_F(ReaderShell, DirectoryTooLongForThePathsIsRefused) {
  // With the drive prefix the directory is 73 characters long, before any file name is added to
  // it.
  drive.WriteConfig(std::string("[TVK]\r\nuser=a\r\nhost=h\r\nfolder=c:\\fo\r\nspool=c:\\") + std::string(70, 's') +
                    "\r\n");
  TvkRun run = Tvk("Enter");
  EXPECT_EQ(run.result.status, 1);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_NE(run.Boxes()[0].find("spool directory is too long"), std::string::npos);
}

TEST_F(ReaderShell, StartsMakesDirectoriesShowsTheMainScreenAndQuits) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(LastExit(run), "0");
  EXPECT_TRUE(FileExists(drive.Path("fo")));
  EXPECT_TRUE(FileExists(drive.Path("sp")));
  EXPECT_FALSE(FileExists(Lock()));
  EXPECT_TRUE(run.Boxes().empty());  // no index files: silent at start-up
  // "ann@example.org" in the 8x8 font: 120 pixels wide, pitch 10.
  EXPECT_EQ(run.Drawn("ann@example.org"), std::vector<std::string>{"259,94"});

  auto titles = run.Events("title");
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.front()[1], "Tolvek - Version 4.3b2");
  ASSERT_GE(titles.back().size(), 3u);
  // Only the prefix is compared, since the amount of free memory that follows may differ between
  // runs.
  EXPECT_EQ(titles.back()[2].rfind("  FreeMem:", 0), 0u);

  auto keys = run.Events("keys");
  ASSERT_FALSE(keys.empty());
  // The last label line belongs to the main screen. With the kind in field 0, the index equals the
  // function key's number: main[1] is F1 and main[10] is F10. F8 is not compared.
  Fields main = keys.back();
  ASSERT_GE(main.size(), 11u);
  const char* labels[] = {"News", "Folders", "Replies", "EditAct", "Mail", "Post", "About"};
  for (int i = 0; i < 7; i++) EXPECT_EQ(main[1 + i], labels[i]);
  EXPECT_EQ(main[9], "Import");
  EXPECT_EQ(main[10], "Exit");
}

TEST_F(ReaderShell, StartUpShowsTheGroupListBeforeTheMainScreen) {
  drive.WriteConfig(CONFIG);
  WriteMailSpool();
  TvkRun run = Tvk("Esc Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(run.Boxes().empty());
  // Zero means not found yet, so the first match is kept, and the two checks below also fail if
  // either screen is absent.
  size_t groupList = 0, mainScreen = 0;
  for (size_t i = 0; i < run.events.size(); i++) {
    const Fields& e = run.events[i];
    if (!groupList && e[0] == "title" && e.size() > 1 && e[1] == "Select Group") groupList = i;
    if (!mainScreen && e[0] == "text" && e.size() > 3 && e[3] == "ann@example.org") mainScreen = i;
  }
  EXPECT_GT(groupList, 0u);
  EXPECT_GT(mainScreen, groupList);
}

TEST_F(ReaderShell, EveryExitKeyEndsWithZeroAndReleasesTheLock) {
  drive.WriteConfig(CONFIG);
  const char* scripts[] = {"Q", "q", "Esc", "F10", "Special", "m q", "Menu q", "m f x"};
  for (const char* keys : scripts) {
    TvkRun run = Tvk(keys);
    EXPECT_EQ(run.result.status, 0) << keys;
    EXPECT_FALSE(FileExists(Lock())) << keys;
    // A menu event must appear exactly for the scripts that begin with the menu key, 'm' or
    // "Menu"; the direct exit keys must not open it.
    EXPECT_EQ(run.Events("menu").empty(), keys[0] != 'm' && keys[0] != 'M') << keys;
  }
}

TEST_F(ReaderShell, KeysWithoutCommandAndMenuLeftWithEscChangeNothing) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("F8 a Tab Enter m Esc Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(run.Boxes().empty());
  // The count is one drawing at the start, four after F8, a, Tab and Enter, and one after the menu
  // is left with Esc.
  EXPECT_EQ(run.Drawn("ann@example.org").size(), 6u);  // one main screen per key
}

TEST_F(ReaderShell, LockPromptAnsweredBothWays) {
  drive.WriteConfig(CONFIG);
  struct Case {
    const char* keys;
    int status;
    bool lockKept;
  };
  // Refusing ends with 255, leaves the other program's lock and never reaches the main screen.
  // Accepting takes the lock over, so the normal exit removes it.
  const Case cases[] = {{"Esc", 255, true}, {"F9", 255, true}, {"Enter Q", 0, false}, {"F10 Q", 0, false}};
  for (const auto& c : cases) {
    // Written again for each case, because a run that accepts the prompt deletes it.
    WriteFile(Lock(), "");
    TvkRun run = Tvk(c.keys);
    EXPECT_EQ(run.result.status, c.status) << c.keys;
    EXPECT_EQ(FileExists(Lock()), c.lockKept) << c.keys;
    EXPECT_TRUE(run.HasBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?"))
        << c.keys;
    EXPECT_EQ(run.Drawn("ann@example.org").empty(), c.status != 0) << c.keys;
  }
}

TEST_F(ReaderShell, DirectoriesThatCannotBeMadeAreNotAnErrorButTheLockAsks) {
  drive.WriteConfig(CONFIG);
  // "mkdir:1+" makes directory creation fail from the first call on. Without a spool directory no
  // lock file can be created, and the reader asks as if the lock were held; Enter continues.
  TvkRun run = Tvk("Enter Q", {{"TVK_FAIL", "mkdir:1+"}});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_FALSE(FileExists(drive.Path("sp")));
  EXPECT_EQ(run.Events("box").size(), 1u);
  EXPECT_TRUE(run.HasBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?"));
  EXPECT_EQ(run.Drawn("ann@example.org").size(), 1u);
}

TEST_F(ReaderShell, ZoomKeyCyclesTheFontAndMovesTheAddress) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("Zoom Zoom Zoom Q");
  // 8x8 (pitch 10), 10x11 (pitch 13), 16x12 (pitch 14), back to 8x8.
  std::vector<std::string> expected = {"259,94", "244,93", "199,92", "259,94"};
  EXPECT_EQ(run.Drawn("ann@example.org"), expected);

  // The setting counts from 0, so 2 starts in the largest font and a single Zoom wraps round to
  // the smallest.
  drive.WriteConfig(std::string(CONFIG) + "zoom=2\r\n");
  run = Tvk("Zoom Q");
  expected = {"199,92", "259,94"};
  EXPECT_EQ(run.Drawn("ann@example.org"), expected);

  // A value outside 0 to 2 falls back to the smallest font, without refusing the configuration.
  drive.WriteConfig(std::string(CONFIG) + "zoom=5\r\n");
  run = Tvk("Q");
  EXPECT_EQ(run.Drawn("ann@example.org"), std::vector<std::string>{"259,94"});
}

TEST_F(ReaderShell, FontThatCannotBeLoadedIsReportedOncePerSize) {
  // Three ways to fail: a file that is no font, a font cut off halfway, and a file that does not
  // exist.
  drive.WriteConfig(std::string(CONFIG) +
                    "fontdir=c:\\fonts\r\nsmallfont=bad.bdf\r\nmediumfont=short.bdf\r\n"
                    "largefont=none.bdf\r\n");
  std::string font = ReadFile(FixturePath("shell/tiny.bdf"));
  // An empty fixture would leave short.bdf empty too, and the truncated font would go untested.
  ASSERT_FALSE(font.empty());
  // The explicit length of 15 keeps the leading zero byte, which would otherwise end the string at
  // once.
  WriteFile(drive.Path("fonts/bad.bdf"), std::string("\x00\xff\x01 not a font\n", 15));
  WriteFile(drive.Path("fonts/short.bdf"), font.substr(0, font.size() / 2));
  // The small font fails at start-up and the other two at the first two Zooms. The last two Zooms
  // return to small and medium, where a repeated box would break the expected list.
  TvkRun run = Tvk("Enter Zoom Enter Zoom Enter Zoom Zoom Q");  // Enter closes each box
  EXPECT_EQ(run.result.status, 0);
  std::vector<std::string> expected = {"c:\\fonts\\bad.bdf\t" + std::string(FONT_MESSAGE) + "\t  OK  ",
                                       "c:\\fonts\\short.bdf\t" + std::string(FONT_MESSAGE) + "\t  OK  ",
                                       "c:\\fonts\\none.bdf\t" + std::string(FONT_MESSAGE) + "\t  OK  "};
  EXPECT_EQ(run.Boxes(), expected);
  // The positions equal those of the built-in fonts, which shows that the fallback keeps the cell
  // size of the zoom step.
  expected = {"259,94", "244,93", "199,92", "259,94", "244,93"};
  EXPECT_EQ(run.Drawn("ann@example.org"), expected);
}

TEST_F(ReaderShell, FontFileThatLoadsIsUsedWithoutMessage) {
  drive.WriteConfig(std::string(CONFIG) + "fontdir=c:\\fonts\r\nmediumfont=tiny.bdf\r\n");
  WriteFile(drive.Path("fonts/tiny.bdf"), ReadFile(FixturePath("shell/tiny.bdf")));
  TvkRun run = Tvk("Zoom Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(run.Boxes().empty());
  auto at = run.Drawn("ann@example.org");
  ASSERT_EQ(at.size(), 2u);
  // 15 characters of 6 pixels are 90 wide, and (638 - 90) / 2 = 274.
  EXPECT_EQ(at[1], "274,94");  // the file's 6 x 9 cells, not the built-in 10 x 11
}

TEST_F(ReaderShell, AboutBoxFromF7AndFromTheMenu) {
  drive.WriteConfig(CONFIG);
  for (const char* keys : {"F7 Enter Q", "m a Enter Q"}) {
    TvkRun run = Tvk(keys);
    EXPECT_EQ(run.result.status, 0) << keys;
    auto boxes = run.Events("box");
    ASSERT_EQ(boxes.size(), 1u) << keys;
    EXPECT_EQ(boxes[0][1], "Tolvek - Version 4.3b2");
    EXPECT_NE(boxes[0][2].find("Copyright"), std::string::npos);
    EXPECT_NE(boxes[0][2].find("NO WARRANTY"), std::string::npos);
    EXPECT_EQ(boxes[0][3], " OK ");
  }
}

TEST_F(ReaderShell, EditActWithoutEditorSaysSo) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("F4 Enter Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(run.HasBox("Editor", "|Editor variable not set|in configuration file.|"));
}

TEST_F(ReaderShell, EditActRunsTheEditorOnTheQuotedHostPathWithResume) {
  std::string log = drive.Path("editor.log");
  // Logs the file it was given and whether the lock is held meanwhile.
  WriteFile(drive.Path("editor.sh"), "printf '%s\\n' \"$1\" >> " + log +
                                         "\n"
                                         "[ -e \"$(dirname \"$1\")/tvk.lck\" ] && echo locked >> " +
                                         log + "\n");
  // The spool directory's name holds a blank and quotes, so the path must be quoted.
  std::string config =
      "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\n"
      "spool=c:\\my 'sp'\r\neditor=sh " +
      drive.Path("editor.sh") + "\r\n";
  // Unquoted, the shell would split this path at the blank and the script would log only its first
  // part.
  std::string act = drive.Path("my 'sp'/incoming.act");

  // With resume=0 the editor runs once and no question follows.
  drive.WriteConfig(config + "resume=0\r\n");
  TvkRun once = Tvk("F4 Q");
  EXPECT_EQ(once.result.status, 0);
  EXPECT_EQ(ReadFile(log), act + "\nlocked\n");
  EXPECT_TRUE(once.Boxes().empty());

  // The script appends, so the log is emptied before the second run.
  WriteFile(log, "");
  drive.WriteConfig(config);
  // Without the resume setting the question follows each editing: y starts the editor again and n
  // ends it, which makes two runs and two boxes.
  TvkRun twice = Tvk("F4 y n Q");
  EXPECT_EQ(twice.result.status, 0);
  EXPECT_EQ(ReadFile(log), act + "\nlocked\n" + act + "\nlocked\n");
  EXPECT_EQ(twice.Boxes().size(), 2u);
  EXPECT_TRUE(twice.HasBox("Resume editing?", " "));
}

TEST_F(ReaderShell, DelNewsAskedAndAnswered) {
  drive.WriteConfig(CONFIG);
  const char* files[] = {"incoming.tva", "incoming.tvg", "incoming.nws", "incoming.mai", "incoming.idx"};
  // Not an index, so start-up goes straight to the main screen.
  struct Case {
    const char* keys;
    bool deleted;
  };
  const Case cases[] = {
      {"m f d n Q", false}, {"m f d Esc Q", false}, {"m f d F9 Q", false}, {"m f d y Q", true}, {"m f d F10 Q", true}};
  for (const auto& c : cases) {
    // Restored for each case, since an accepted deletion removes all five.
    for (const char* f : files) WriteFile(drive.Path(std::string("sp/") + f), "junk");
    TvkRun run = Tvk(c.keys);
    EXPECT_EQ(run.result.status, 0) << c.keys;
    EXPECT_TRUE(run.HasBox("Delete news ?", " ")) << c.keys;
    for (const char* f : files)
      EXPECT_EQ(FileExists(drive.Path(std::string("sp/") + f)), !c.deleted) << c.keys << " " << f;
  }
  // The last case has already deleted the files, so this script starts without them, and F1 must
  // then report that there is no news.
  TvkRun after = Tvk("m f d y F1 Enter Q");
  EXPECT_TRUE(after.HasBox("News", "|No news is good news.|"));
}

TEST_F(ReaderShell, AreaKeysAndMenuItemsOpenTheirAreas) {
  drive.WriteConfig(CONFIG);
  struct Case {
    const char* keys;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {"F1 Enter Q", "News", "|No news is good news.|"},       {"F2 Enter Q", "Folders", "|There are no folders.|"},
      {"F3 Enter Q", "Replies", "|There are no replies.|"},    {"m f n Enter Q", "News", "|No news is good news.|"},
      {"m f f Enter Q", "Folders", "|There are no folders.|"}, {"m f r Enter Q", "Replies", "|There are no replies.|"},
  };
  for (const auto& c : cases) {
    TvkRun run = Tvk(c.keys);
    EXPECT_EQ(run.result.status, 0) << c.keys;
    // Comparing the whole list also proves that no second box appeared. A missing index, silent at
    // start-up, is reported once the area is asked for.
    EXPECT_EQ(run.Boxes(), std::vector<std::string>{std::string(c.title) + "\t" + c.text + "\t  OK  "}) << c.keys;
  }
}

TEST_F(ReaderShell, DelRepliesAskedAndAnswered) {
  drive.WriteConfig(CONFIG);
  for (const char* answer : {"n", "y"}) {
    // One mail reply and one news reply: a single answer decides for both.
    WriteFile(drive.Path("sp/outgoing.m01"), "To: x\r\n\r\nhi\r\n");
    WriteFile(drive.Path("sp/outgoing.n02"), "Newsgroups: y\r\n\r\nho\r\n");
    TvkRun run = Tvk(std::string("m f e ") + answer + " Q");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(run.HasBox("Delete all replies in your spool directory?", " "));
    bool kept = answer[0] == 'n';
    EXPECT_EQ(FileExists(drive.Path("sp/outgoing.m01")), kept) << answer;
    EXPECT_EQ(FileExists(drive.Path("sp/outgoing.n02")), kept) << answer;
  }
}

TEST_F(ReaderShell, BadConfigurationBytesAreSurvived) {
  // The four settings come after an overlong key and a line of binary bytes, so they are found
  // only if reading goes on past both. The last setting has no line end and must still count.
  std::string config = std::string("[TVK]\r\n") + std::string(10000, 'x') + "=long\r\n" +
                       std::string(
                           "\x00\x01\xff\xfe=\x00"
                           "binary\r\n",
                           14) +
                       "user=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp";  // no final line end
  drive.WriteConfig(config);
  TvkRun run = Tvk("Q");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(run.Boxes().empty());
  EXPECT_EQ(run.Drawn("ann@example.org").size(), 1u);
}

TEST_F(ReaderShell, KeyScriptWithUnknownTokenGivesAClearMessage) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("Frobnicate Q");
  // Shells report death by a signal as 128 plus its number, so a lower non-zero status is a
  // deliberate exit.
  EXPECT_LT(run.result.status, 128);  // no crash
  EXPECT_NE(run.result.status, 0);
  EXPECT_NE(run.result.err.find("Frobnicate"), std::string::npos) << run.result.err;
}

TEST_F(ReaderShell, WithoutAnyDisplaySaysHowToRunIt) {
  drive.WriteConfig(CONFIG);
  TvkRun run = Tvk("Q", {{"TVK_DISPLAY", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out.rfind("\r\nFATAL:\r\nHPx00LX? CGAGRAPH.COM?\r\n", 0), 0u) << run.result.out;
  EXPECT_NE(run.result.out.find("TVK_DISPLAY=headless"), std::string::npos) << run.result.out;
  // The display is tried before the directories are made, so a failure there leaves the drive
  // without a spool.
  EXPECT_FALSE(FileExists(drive.Path("sp")));

  run = Tvk("Q", {{"TVK_DISPLAY", "bogus"}});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find("HPx00LX? CGAGRAPH.COM?"), std::string::npos) << run.result.out;
  EXPECT_NE(run.result.out.find("bogus"), std::string::npos) << run.result.out;
}

TEST_F(ReaderShell, NoReserveAtStartUpEndsThroughTheKitWith99) {
  // The reserve is larger than the whole heap allowed below, so its allocation cannot succeed.
  drive.WriteConfig(std::string(CONFIG) + "reserve=60000\r\n");
  TvkRun run = Tvk("Q", {{"TVK_HEAP", "50000"}});
  EXPECT_EQ(run.result.status, 99);
  EXPECT_NE(run.result.err.find("MemFail: Out of memory !"), std::string::npos) << run.result.err;
}

// The n-th allocation fails, alone or with every later one: whichever n, the
// reader ends with the kit's 99 before its handler is in place, or offers the
// save and ends with 1 and "Out of memory" after it, or is not reached at all;
// it never crashes and the spool files stay as they were.
TEST_F(ReaderShell, MemoryExhaustionAtAnyAllocation) {
  drive.WriteConfig(CONFIG);
  for (const char* every : {"", "+"}) {
    int offered = 0;
    // n moves the failure one allocation further on, until a run ends with 0 and the loop stops.
    for (int n = 1; n <= 100; n++) {
      WriteMailSpool();
      std::string index = ReadFile(drive.Path("sp/incoming.tva"));
      // A lock left behind would bring up the lock prompt in the next run and use up its first
      // key. Removing a file that does not exist is no error here.
      std::filesystem::remove(Lock());  // the kit's exit 99 leaves it behind
      std::string fail = "alloc:" + std::to_string(n) + every;
      // Without a failure, Enter and three Escs go into the group, back out and quit; the fourth
      // Esc is there for a box shown on the way.
      TvkRun run = Tvk("Enter Esc Esc Esc Esc", {{"TVK_FAIL", fail}});
      int status = run.result.status;
      ASSERT_TRUE(status == 0 || status == 1 || status == 99) << fail << " status " << status;
      // No article is opened by this script, so the index has nothing new to save at any point of
      // failure.
      EXPECT_EQ(ReadFile(drive.Path("sp/incoming.tva")), index) << fail;
      if (status == 1) {
        EXPECT_NE(run.result.out.find("\r\nFATAL:\r\nOut of memory\r\n"), std::string::npos) << fail;
        EXPECT_FALSE(FileExists(Lock())) << fail;
        // Status 1 alone does not prove that the save was offered, so only runs that showed the
        // box are counted.
        if (run.HasBox("Critical Error", "Out of memory!|Save?")) offered++;
      }
      if (status == 99) {
        EXPECT_NE(run.result.err.find("MemFail"), std::string::npos) << fail;
      }
      if (status == 0) break;
    }
    // Guards against a loop that passes without ever reaching the handler.
    EXPECT_GT(offered, 0) << every;
  }
}

// An article is read, and the n-th allocation fails (while the area is open or
// while it is saved on leaving): the save offered in the box writes the read
// mark, and the article index is wholly old or wholly new.
TEST_F(ReaderShell, SaveAfterRunningOutOfMemoryKeepsTheReadMark) {
  drive.WriteConfig(CONFIG);
  WriteMailSpool();
  std::string old = ReadFile(drive.Path("sp/incoming.tva"));
  // Reading the first article changes its flags from 0 to 1; the second record stays the same.
  std::string read = "Hello\r\nBob\r\n10 1 0\r\nAgain\r\nBob\r\n10 0 10\r\n";
  int savedByHandler = 0;
  for (int n = 1; n <= 200; n++) {
    WriteMailSpool();
    std::filesystem::remove(Lock());
    std::string fail = "alloc:" + std::to_string(n);
    // group, article, back to the list, to the groups, leave (saves); Enter answers "Save?"
    TvkRun run = Tvk("Enter Enter Esc Esc Esc Enter Esc Esc Esc", {{"TVK_FAIL", fail}});
    int status = run.result.status;
    ASSERT_TRUE(status == 0 || status == 1 || status == 99) << fail << " status " << status;
    std::string index = ReadFile(drive.Path("sp/incoming.tva"));
    // A partly written index would equal neither string.
    EXPECT_TRUE(index == old || index == read) << fail << ": " << index;
    // Counts only runs where the mark was saved although memory ran out; a later normal exit would
    // give status 0.
    if (status == 1 && index == read && run.HasBox("Critical Error", "Out of memory!|Save?")) savedByHandler++;
    // The n-th allocation was not reached or did no harm, so the ordinary save on leaving must
    // have written the mark.
    if (status == 0) {
      EXPECT_EQ(index, read);
      break;
    }
  }
  EXPECT_GT(savedByHandler, 0);
}

}  // namespace
