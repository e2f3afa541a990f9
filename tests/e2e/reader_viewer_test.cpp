// The article viewer run for real: spools indexed by tvkix, tvk driven headless
// by a key script, and what every key left on the screen read back from the
// transcript (page lines, title, key labels, menus and boxes). Where the viewer
// changes flags, the files tvk leaves are compared byte for byte with what
// those flags must give.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/reader_run.h"
#include "tests/support/spool_model.h"

namespace {

struct Article {
  std::string from, subject, body;  // body with CR LF line ends
};

std::string NewsText(const Article& a) {
  return "Path: news!x\r\nFrom: " + a.from + "\r\nSubject: " + a.subject + "\r\n\r\n" + a.body;
}

std::string MailText(const Article& a) {
  return "From " + a.from + " Mon Mar  3 09:00:00 2003\r\nFrom: " + a.from + "\r\nSubject: " + a.subject + "\r\n\r\n" +
         a.body;
}

// ---- The transcript, cut into what each key left on the screen -------------

// The events between one key and the next.
struct Screen {
  std::string title;               // left text of the last title drawn
  std::string titleRight;          // and its right text
  std::string labels;              // the last key label line, labels joined by '|'
  std::vector<std::string> lines;  // page lines drawn at x 0, as "y:text"
  std::vector<std::string> menus;  // menus opened, as "x,y"
  std::vector<std::string> boxes;  // box titles
  std::string First() const { return lines.empty() ? "" : lines.front(); }
  std::string Last() const { return lines.empty() ? "" : lines.back(); }
  bool Shows(const std::string& line) const {
    for (const std::string& l : lines)
      if (l.substr(l.find(':') + 1) == line) return true;
    return false;
  }
};

std::string JoinLabels(const Fields& e) {
  std::string joined;
  for (size_t i = 1; i < e.size(); i++) {
    std::string label = e[i];
    while (!label.empty() && label.back() == ' ') label.pop_back();
    joined += (i > 1 ? "|" : "") + label;
  }
  return joined;
}

struct TvkRun {
  RunResult result;
  std::vector<Screen> screens;  // [0] before the first key, [k] after the k-th key

  const Screen& After(size_t key) const {
    static const Screen none;
    return key < screens.size() ? screens[key] : none;
  }
};

TvkRun ParseTranscript(const std::string& transcript) {
  TvkRun run;
  run.screens.emplace_back();
  std::istringstream in(transcript);
  std::string line;
  while (std::getline(in, line)) {
    Fields e = SplitFields(line);
    if (e.empty()) continue;
    Screen& s = run.screens.back();
    if (e[0] == "key") {
      run.screens.emplace_back();
    } else if (e[0] == "title" && e.size() >= 2) {
      s.title = e[1];
      s.titleRight = e.size() >= 3 ? e[2] : "";
    } else if (e[0] == "keys") {
      s.labels = JoinLabels(e);
    } else if (e[0] == "text" && e.size() >= 4 && e[1] == "0") {
      s.lines.push_back(e[2] + ":" + e[3]);
    } else if (e[0] == "menu" && e.size() >= 3) {
      s.menus.push_back(e[1] + "," + e[2]);
    } else if (e[0] == "box" && e.size() >= 2) {
      s.boxes.push_back(e[1]);
    }
  }
  return run;
}

// Key labels of the viewer in the news area for article n of count.
std::string NewsLabels(bool prev, bool next, bool deleted, bool htmlOn, const std::string& number,
                       const std::string& below) {
  return std::string("Read|") + (prev ? "Prev" : "") + "|" + (next ? "Next" : "") + "|" +
         (deleted ? "UnDel" : "KilSub") + "|Reply|Save||" + (htmlOn ? "+HTML" : "-HTML") + "|" + number + "|" + below;
}

// ---- The fixture: one spool per test ---------------------------------------

struct ReaderViewer : ::testing::Test {
  TempDrive drive;
  Files before;

  std::string Spool(const std::string& name) const { return drive.Path("sp/" + name); }

  void Configure(const std::string& settings) {
    drive.WriteConfig("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n" + settings);
  }

  // Mail articles go into one mail group, news into alt.a (separator format),
  // then tvkix indexes them. settings adds to the configuration.
  void MakeSpool(const std::vector<Article>& news, const std::vector<Article>& mail = {},
                 const std::string& settings = "delreadnews=0\r\n") {
    Configure(settings);
    MakeDir(drive.Path("sp"));
    std::string mai, nws;
    for (const Article& a : mail) mai += MailText(a);
    for (const Article& a : news) nws += kSep + NewsText(a) + kSep;
    if (!mai.empty()) WriteFile(Spool("incoming.mai"), mai);
    WriteFile(Spool("incoming.nws"), nws);
    WriteFile(Spool("incoming.idx"), "N 00000006 alt.a\r\n");
    RunResult r = RunProgram("tvkix", {}, drive);
    ASSERT_EQ(r.status, 0) << r.err;
    before = SpoolFiles();
    ASSERT_EQ(ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records.size(), news.size() + mail.size());
  }

  // Rewrites the article index with the given change to each record.
  template <typename Change>
  void EditIndex(Change change) {
    SpoolIndex index = ReadIndex(before["incoming.tvg"], before["incoming.tva"]);
    for (size_t i = 0; i < index.records.size(); i++) change(i, index.records[i]);
    WriteFile(Spool("incoming.tva"), WriteRecords(index.records));
    before = SpoolFiles();
  }

  Files SpoolFiles() const {
    Files files;
    for (const char* name : kSpoolNames)
      if (FileExists(Spool(name))) files[name] = ReadFile(Spool(name));
    return files;
  }

  TvkRun Tvk(const std::string& keys, bool boxesExpected = false, std::map<std::string, std::string> env = {}) {
    ReaderRun reader = RunReader(drive, keys, env);
    EXPECT_EQ(reader.result.status, 0) << reader.result.err;
    TvkRun run = ParseTranscript(reader.transcript);
    EXPECT_EQ(PromptsUnderOtherKeys(reader.events), std::vector<std::string>{});
    run.result = reader.result;
    if (!boxesExpected) {
      for (const Screen& s : run.screens) EXPECT_TRUE(s.boxes.empty()) << "box: " << s.boxes.front();
    }
    return run;
  }

  void ExpectSpool(const std::vector<int>& flags, bool delreadnews = false) {
    EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, flags, delreadnews));
    for (const std::string& name : ListDir(drive.root)) EXPECT_NE(name.rfind("tvk_", 0), 0u) << name;
  }
};

// Numbered body lines "Line 01", "Line 02", ..., nine bytes each.
std::string NumberedLines(int count) {
  std::string body;
  for (int i = 1; i <= count; i++) {
    char line[24];  // room for any int, so no truncation warning
    snprintf(line, sizeof line, "Line %02d\r\n", i);
    body += line;
  }
  return body;
}

// ---- Opening, headers and Home ---------------------------------------------

struct ReaderViewerHeader : ReaderViewer, ::testing::WithParamInterface<int> {};

TEST_P(ReaderViewerHeader, OpensAtBodyOrHeadersAndTTogglesThemForTheRestOfTheRun) {
  // The body follows several empty lines: it opens at its first text line.
  MakeSpool({{"p@x", "Gap", "\r\n\r\nFirst body line.\r\nSecond.\r\n"}, {"q@x", "Next", "Next body.\r\n"}}, {},
            "delreadnews=0\r\nheader=" + std::to_string(GetParam()) + "\r\n");
  TvkRun run = Tvk("Enter Enter T T Home T N Esc Esc Esc Q");
  const std::vector<std::string> headers = {
      "11:Path: news!x", "21:From: p@x", "31:Subject: Gap", "41:", "51:", "61:", "71:First body line.", "81:Second."};
  const std::vector<std::string> body = {"11:First body line.", "21:Second."};
  const std::vector<std::string>& opened = GetParam() ? headers : body;
  const std::vector<std::string>& toggled = GetParam() ? body : headers;
  EXPECT_EQ(run.After(2).title, "Gap");
  EXPECT_EQ(run.After(2).lines, opened);
  EXPECT_EQ(run.After(3).lines, toggled);
  EXPECT_EQ(run.After(4).lines, opened);
  EXPECT_EQ(run.After(5).lines, headers);  // Home: the first header line whatever the setting
  EXPECT_EQ(run.After(5).labels, NewsLabels(false, true, false, false, "  1/  2", "End"));
  EXPECT_EQ(run.After(6).lines, toggled);
  // The next article opens as the toggle left it.
  EXPECT_EQ(run.After(7).title, "Next");
  EXPECT_EQ(run.After(7).First(), GetParam() ? "11:Next body." : "11:Path: news!x");
}

INSTANTIATE_TEST_SUITE_P(HeaderSetting, ReaderViewerHeader, ::testing::Values(0, 1));

// 75 characters of the subject and 34 of the author would take 110 cells of a
// line of 80: the subject gives way to the author.
TEST_F(ReaderViewer, ALongSubjectAndAuthorAreTitledAsPassed) {
  MakeSpool({{"Somebody With A Remarkably Long Name <somebody@example.org>",
              "A very long subject line that goes on and on well past the width of the title line", "Body.\r\n"}});
  TvkRun run = Tvk("Enter Enter Esc Esc Esc Q");
  // The transcript has what the viewer passes: 75 and 34 characters; the kit
  // cuts the left part on the screen where the right one begins.
  const Screen& viewer = run.After(2);
  EXPECT_EQ(
      viewer.title,
      std::string("A very long subject line that goes on and on well past the width of the title line").substr(0, 75));
  EXPECT_EQ(viewer.titleRight, " Somebody With A Remarkably Long Na");
}

// Labels the viewer leaves empty are passed as the blank label, and leaving
// the area after reading saves it under the usual two progress windows.
TEST_F(ReaderViewer, BlankLabelsAndTheSaveOnLeaving) {
  MakeSpool({}, {{"a@x", "Mail one", "Body.\r\n"}, {"b@x", "Mail two", "Body.\r\n"}});
  Tvk("Enter Enter Esc Esc Esc Q");
  std::string transcript = ReadFile(drive.Path("transcript.txt"));
  size_t viewer = transcript.find("keys\tRead\t");
  ASSERT_NE(viewer, std::string::npos);
  Fields labels = SplitFields(transcript.substr(viewer, transcript.find('\n', viewer) - viewer));
  ASSERT_EQ(labels.size(), 11u);
  for (int blank : {2, 7}) EXPECT_EQ(labels[size_t(blank)], "       ") << "F" << blank;
  // One blank between the word and the dots where no group is named.
  EXPECT_NE(transcript.find("progress\tLoading ...\n"), std::string::npos);
  std::vector<std::string> windows;
  for (size_t at = transcript.find("progress", viewer); at != std::string::npos;
       at = transcript.find("progress", at + 1))
    windows.push_back(SplitFields(transcript.substr(at, transcript.find('\n', at) - at))[1]);
  EXPECT_EQ(windows, (std::vector<std::string>{"Compacting ...", "Saving ..."}));
}

// ---- Paging ----------------------------------------------------------------

TEST_F(ReaderViewer, PagesThroughTheArticleOnToTheNextAndOutOfTheGroup) {
  MakeSpool({{"p@x", "Long", NumberedLines(40)}, {"q@x", "Short", "Short body.\r\n"}});
  TvkRun run = Tvk("Enter Enter Space PgUp PgDn Space Down Space Space Esc Esc Q");
  const Screen& first = run.After(2);
  EXPECT_EQ(first.title, "Long");
  EXPECT_EQ(first.First(), "11:Line 01");
  EXPECT_EQ(first.Last(), "171:Line 17");
  EXPECT_EQ(first.labels, NewsLabels(false, true, false, false, "  1/  2", "207"));  // 23 lines of 9 bytes below
  // Space scrolls the last line to the top and draws on below it.
  EXPECT_EQ(run.After(3).First(), "21:Line 18");
  EXPECT_EQ(run.After(3).Last(), "171:Line 33");
  EXPECT_EQ(run.After(3).labels, NewsLabels(false, true, false, false, "  1/  2", "63"));
  EXPECT_EQ(run.After(4).First(), "11:Line 01");  // PgUp: back to the first page
  EXPECT_EQ(run.After(4).lines.size(), 17u);
  EXPECT_EQ(run.After(5).First(), "21:Line 18");  // PgDn pages like Space
  EXPECT_EQ(run.After(6).First(), "21:Line 34");
  EXPECT_EQ(run.After(6).Last(), "81:Line 40");
  EXPECT_EQ(run.After(6).labels, NewsLabels(false, true, false, false, "  1/  2", "End"));
  EXPECT_TRUE(run.After(7).lines.empty());  // Down at the end: nothing
  EXPECT_EQ(run.After(8).title, "Short");   // Space on the last page: the next article
  EXPECT_EQ(run.After(8).lines, std::vector<std::string>{"11:Short body."});
  EXPECT_EQ(run.After(8).labels, NewsLabels(true, false, false, false, "  2/  2", "End"));
  EXPECT_EQ(run.After(9).title, "alt.a");  // and on the group's last article back to the list
  ExpectSpool({READ, READ});
}

TEST_F(ReaderViewer, EndShowsTheLastPageAndUpMovesOneLineBack) {
  MakeSpool({{"p@x", "Long", NumberedLines(40)}});
  TvkRun run = Tvk("Enter Enter End Up Down Esc Esc Esc Q");
  EXPECT_EQ(run.After(3).First(), "11:Line 24");
  EXPECT_EQ(run.After(3).Last(), "171:Line 40");
  EXPECT_EQ(run.After(4).First(), "11:Line 23");
  EXPECT_EQ(run.After(4).Last(), "171:Line 39");
  EXPECT_EQ(run.After(4).labels, NewsLabels(false, false, false, false, "  1/  1", "9"));
  EXPECT_EQ(run.After(5).First(), "171:Line 40");  // Down scrolls one line
  EXPECT_EQ(run.After(5).lines.size(), 1u);
}

// ---- The end marker ---------------------------------------------------------

// Ink at x, y of a snapshot, read through the system's libpng loaded at run
// time (this test program links no picture library). -1 when unreadable.
struct Snapshot {
  std::vector<png_byte> grey;
  bool Read(const std::string& path) {
    void* lib = dlopen("libpng16.so.16", RTLD_NOW);
    if (!lib) return false;
    auto begin =
        reinterpret_cast<decltype(&png_image_begin_read_from_file)>(dlsym(lib, "png_image_begin_read_from_file"));
    auto finish = reinterpret_cast<decltype(&png_image_finish_read)>(dlsym(lib, "png_image_finish_read"));
    auto release = reinterpret_cast<decltype(&png_image_free)>(dlsym(lib, "png_image_free"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = begin && finish && release && begin(&image, path.c_str()) && image.width == 640 && image.height == 200;
    if (ok) {
      image.format = PNG_FORMAT_GRAY;
      grey.resize(640 * 200);
      ok = finish(&image, nullptr, grey.data(), 0, nullptr) != 0;
    }
    if (release) release(&image);
    dlclose(lib);
    return ok;
  }
  // Pixels of ink in the rectangle.
  int Ink(int x1, int y1, int x2, int y2) const {
    int ink = 0;
    for (int y = y1; y <= y2; y++)
      for (int x = x1; x <= x2; x++) ink += grey[size_t(y) * 640 + size_t(x)] < 128;
    return ink;
  }
};

// The marker is drawn after the key labels, which paint the bottom line black.
TEST_F(ReaderViewer, TheEndMarkerIsWhiteWhileTextIsBelowThePageAndBlackAtItsEnd) {
  MakeSpool({{"p@x", "Long", NumberedLines(40)}});
  MakeDir(drive.Path("snaps"));
  WriteFile(drive.Path("keys.txt"), "Enter Enter snap:more End snap:end Esc Esc Esc Q\n");
  RunResult r = RunProgram(
      "tvk", {}, drive,
      {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(r.status, 0) << r.err;
  Snapshot more, end;
  if (!more.Read(drive.Path("snaps/more.png")) || !end.Read(drive.Path("snaps/end.png")))
    GTEST_SKIP() << "libpng16 not loadable";
  EXPECT_EQ(more.Ink(1, 191, 8, 198), 0);  // white square: more below
  EXPECT_EQ(end.Ink(1, 191, 8, 198), 64);  // black at the end
}

// ---- Moving between articles -----------------------------------------------

TEST_F(ReaderViewer, LowerCaseMovesSkipReadArticlesUpperCaseMovesToTheAdjacentOne) {
  MakeSpool({{"a@x", "A", "Body A.\r\n"},
             {"b@x", "B", "Body B.\r\n"},
             {"c@x", "C", "Body C.\r\n"},
             {"d@x", "D", "Body D.\r\n"},
             {"e@x", "E", "Body E.\r\n"}});
  EditIndex([](size_t i, Record& r) { r.flags = (i == 1 || i == 3) ? READ : 0; });  // B and D read
  const struct {
    const char* key;
    const char* title;  // article shown after the key
  } steps[] = {
      {"Enter", "alt.a"}, {"Enter", "A"}, {"n", "C"},                 // next unread skips B
      {"Right", "E"},                                                 // so does Right, skipping D
      {"p", "E"},                                                     // every earlier article is read now: nothing
      {"Left", "E"},      {"F2", "E"},    {"P", "D"},                 // adjacent, read or not
      {"P", "C"},         {"KP4", "B"},   {"KP6", "C"}, {"F3", "C"},  // D and E are read: nothing
      {"N", "D"},
  };
  std::string keys;
  for (const auto& s : steps) keys += std::string(s.key) + " ";
  TvkRun run = Tvk(keys + "Esc Esc Esc Q");
  for (size_t k = 0; k < std::size(steps); k++) EXPECT_EQ(run.After(k + 1).title, steps[k].title) << "key " << k + 1;
  EXPECT_EQ(run.After(2).labels, NewsLabels(false, true, false, false, "  1/  5", "End"));
  EXPECT_EQ(run.After(4).labels, NewsLabels(true, false, false, false, "  5/  5", "End"));
  ExpectSpool({READ, READ, READ, READ, READ});
}

// ---- Deleting and unmarking ------------------------------------------------

TEST_F(ReaderViewer, DeleteAndUnreadMoveOnAndLeaveTheirMarksInTheFiles) {
  MakeSpool({{"a@x", "A", "Body A.\r\n"}, {"b@x", "B", "Body B.\r\n"}, {"c@x", "C", "Body C.\r\n"}});
  // D deletes A and shows B; P back to A shows F4 "UnDel", which clears all
  // of A's marks and moves on to B; U clears B's read mark and moves on to C;
  // D on the group's last article deletes it and leaves the viewer.
  TvkRun run = Tvk("Enter Enter D P F4 U D Esc Esc Q");
  EXPECT_EQ(run.After(2).labels, NewsLabels(false, true, false, false, "  1/  3", "End"));
  EXPECT_EQ(run.After(3).title, "B");
  EXPECT_EQ(run.After(4).title, "A");
  EXPECT_EQ(run.After(4).labels, NewsLabels(false, true, true, false, "  1/  3", "End"));
  EXPECT_EQ(run.After(5).title, "B");
  EXPECT_EQ(run.After(6).title, "C");
  EXPECT_EQ(run.After(7).title, "alt.a");
  ExpectSpool({0, 0, READ | DELETED});
}

TEST_F(ReaderViewer, RepliesAreDeletedAndUndeletedFromTheViewer) {
  Configure("");
  MakeDir(drive.Path("sp"));
  WriteFile(Spool("outgoing.m01"), "To: bob@x\r\nSubject: Hi\r\n\r\nHello Bob.\r\n");
  WriteFile(Spool("outgoing.m02"), "To: cy@x\r\nSubject: Yo\r\n\r\nHello Cy.\r\n");
  // D deletes m01 and shows m02; P back to m01; the File menu's entry now
  // reads Undelete (hot letter u) and undeletes it, moving on to m02, which D
  // deletes, leaving the viewer. Leaving the area removes m02's file.
  TvkRun run = Tvk("F3 Enter Enter D P M f u D Esc Esc Q");
  const std::string own = "|Mail|Save|Edit|-HTML|";
  EXPECT_EQ(run.After(3).title, "bob@x");
  EXPECT_EQ(run.After(3).lines, std::vector<std::string>{"11:Hello Bob."});
  EXPECT_EQ(run.After(3).labels, "Read||Next|Delete" + own + "  1/  2|End");
  EXPECT_EQ(run.After(4).labels, "Read|Prev||Delete" + own + "  2/  2|End");
  EXPECT_EQ(run.After(5).labels, "Read||Next|UnDel" + own + "  1/  2|End");
  EXPECT_EQ(run.After(8).title, "cy@x");
  EXPECT_EQ(run.After(9).title, "Mail replies");
  EXPECT_EQ(ListDir(drive.Path("sp")), std::vector<std::string>{"outgoing.m01"});
}

// ---- Read marks on leaving the area ----------------------------------------

struct ReaderViewerReading : ReaderViewer, ::testing::WithParamInterface<bool> {};

TEST_P(ReaderViewerReading, ShownArticlesAreReadAndReadNewsIsDroppedWithDelreadnews) {
  // The mail article, then alt.a's first article and, by N, its second.
  MakeSpool({{"p@x", "One", "Body one.\r\n"}, {"q@x", "Two", "Body two.\r\n"}, {"r@x", "Three", "Body three.\r\n"}},
            {{"bob@x", "Hello", "Text of Hello.\r\n"}},
            std::string("delreadnews=") + (GetParam() ? "1" : "0") + "\r\n");
  TvkRun run = Tvk("Enter Enter Esc Esc Down Enter Enter N Esc Esc Esc Q");
  EXPECT_EQ(run.After(2).title, "Hello");
  EXPECT_EQ(run.After(8).title, "Two");
  ExpectSpool({READ, READ, READ, 0}, GetParam());
  EXPECT_EQ(SpoolFiles()["incoming.mai"], before["incoming.mai"]);  // read mail stays either way
}

INSTANTIATE_TEST_SUITE_P(DelReadNews, ReaderViewerReading, ::testing::Bool());

// ---- Line breaking and zoom ------------------------------------------------

TEST_F(ReaderViewer, LongLinesWrapAtBlanksInEveryFontSize) {
  std::string fox;
  for (int i = 0; i < 4; i++) fox += "The quick brown fox jumps over the lazy dog ";
  std::string digits;
  for (int i = 0; i < 8; i++) digits += "0123456789";
  MakeSpool({{"p@x", "Wrap", fox + "\r\n" + std::string(100, 'x') + "\r\na\tb\r\n" + digits + " next word\r\n"}});
  // Zoom keeps the page's end where it was: the medium font's page reaches
  // back to the headers, the large font's to the body's start.
  TvkRun run = Tvk("Enter Enter Zoom Zoom Zoom Esc Esc Esc Q");
  const std::string x80(80, 'x'), x64(64, 'x'), x40(40, 'x');
  EXPECT_EQ(
      run.After(2).lines,
      (std::vector<std::string>{"11:The quick brown fox jumps over the lazy dog The quick brown fox jumps over the ",
                                "21:lazy dog The quick brown fox jumps over the lazy dog The quick brown fox jumps ",
                                "31:over the lazy dog ", "41:" + x80, "51:" + std::string(20, 'x'), "61:a b",
                                "71:" + digits,  // exactly as wide as the line: broken after it
                                "81:next word"}));
  EXPECT_EQ(run.After(3).lines,
            (std::vector<std::string>{"11:Path: news!x", "24:From: p@x", "37:Subject: Wrap",
                                      "50:", "63:The quick brown fox jumps over the lazy dog The quick brown fox ",
                                      "76:jumps over the lazy dog The quick brown fox jumps over the lazy ",
                                      "89:dog The quick brown fox jumps over the lazy dog ", "102:" + x64,
                                      "115:" + std::string(36, 'x'), "128:a b",
                                      "141:" + digits.substr(0, 64),  // no blank to break at: cut hard
                                      "154:4567890123456789 next word"}));
  EXPECT_EQ(run.After(4).lines,
            (std::vector<std::string>{
                "11:The quick brown fox jumps over the lazy ", "25:dog The quick brown fox jumps over the ",
                "39:lazy dog The quick brown fox jumps over ", "53:the lazy dog The quick brown fox jumps ",
                "67:over the lazy dog ", "81:" + x40, "95:" + x40, "109:" + std::string(20, 'x'), "123:a b",
                "137:" + digits.substr(0, 40), "151:" + digits.substr(40, 40), "165:next word"}));
  EXPECT_EQ(run.After(5).First(), "11:Path: news!x");  // back to the small font: all of it fits
}

// ---- HTML filter -----------------------------------------------------------

TEST_F(ReaderViewer, HtmlFilterHidesTagsAcrossLineEndsAndIsClearedByAMove) {
  MakeSpool({{"p@x", "Html",
              "<html><body><p>Hello <b>bold</b> world</p>\r\n<a href=\"x\r\ny\">link</a> end\r\n"
              "</body></html>\r\n"},
             {"q@x", "Plain", "Plain body.\r\n"}});
  TvkRun run = Tvk("Enter Enter H F8 H N Esc Esc Esc Q");
  EXPECT_EQ(run.After(2).lines,
            std::vector<std::string>({"11:<html><body><p>Hello <b>bold</b> world</p>", "21:<a href=\"x",
                                      "31:y\">link</a> end", "41:</body></html>"}));
  // The page is drawn again so that it ends where it ended: from the headers.
  EXPECT_EQ(run.After(3).lines, std::vector<std::string>({"11:Path: news!x", "21:From: p@x", "31:Subject: Html",
                                                          "41:", "51:Hello bold world", "61:link end", "71:"}));
  EXPECT_EQ(run.After(3).labels, NewsLabels(false, true, false, true, "  1/  2", "End"));
  EXPECT_TRUE(run.After(4).Shows("<html><body><p>Hello <b>bold</b> world</p>"));  // F8: off again
  EXPECT_EQ(run.After(4).labels, NewsLabels(false, true, false, false, "  1/  2", "End"));
  EXPECT_TRUE(run.After(5).Shows("Hello bold world"));
  EXPECT_EQ(run.After(6).title, "Plain");
  EXPECT_EQ(run.After(6).labels, NewsLabels(true, false, false, false, "  2/  2", "End"));
}

// Paging back must count the lines as shown, also when a tag hidden by the
// filter spans a line end: End shows a full last page and Up moves it up.
TEST_F(ReaderViewer, PagingBackWithTheHtmlFilterCountsTheLinesShown) {
  std::string body;
  for (int i = 0; i < 30; i++) {
    char para[64];
    snprintf(para, sizeof para, "<p class=\"x\"\r\nid=\"n%02d\">Para %02d</p>\r\n", i, i);
    body += para;
  }
  MakeSpool({{"p@x", "Tags", body}});
  TvkRun run = Tvk("Enter Enter H End Up Esc Esc Esc Q");
  EXPECT_EQ(run.After(4).First(), "11:Para 13");
  EXPECT_EQ(run.After(4).Last(), "171:Para 29");
  EXPECT_EQ(run.After(5).First(), "11:Para 12");
  EXPECT_EQ(run.After(5).Last(), "171:Para 28");
}

// ---- The menu --------------------------------------------------------------

TEST_F(ReaderViewer, MenuOpensUnderTheTitleRunsACommandAndEscLeavesIt) {
  MakeSpool({{"a@x", "A", "Body A.\r\n"}, {"b@x", "B", "Body B.\r\n"}});
  // M and Esc: the bar opens and closes, A stays. M a n: Article, Next: B.
  // On B the Next entry is disabled: its hot letter does nothing, Esc goes
  // back to the bar, Esc leaves it, and Esc then leaves the viewer.
  TvkRun run = Tvk("Enter Enter M Esc M a n M a n Esc Esc Esc Esc Esc Q");
  EXPECT_EQ(run.After(3).menus, std::vector<std::string>{"0,10"});
  EXPECT_EQ(run.After(4).title, "A");
  EXPECT_TRUE(run.After(4).lines.empty());   // the screen under the bar is put back, not redrawn
  EXPECT_EQ(run.After(6).menus.size(), 1u);  // the Article pull-down
  EXPECT_EQ(run.After(7).title, "B");
  EXPECT_EQ(run.After(10).title, "");  // still in the pull-down
  EXPECT_EQ(run.After(12).title, "B");
  EXPECT_EQ(run.After(13).title, "alt.a");
}

// ---- Broken index entries and oversized articles ---------------------------

struct BrokenEntry {
  const char* name;
  long long offsetDelta;  // added to the second article's offset
  long long lengthDelta;  // added to its length
  bool atFirst;           // the first article's offset instead
};

void PrintTo(const BrokenEntry& entry, std::ostream* out) { *out << entry.name; }

struct ReaderViewerBrokenEntry : ReaderViewer, ::testing::WithParamInterface<BrokenEntry> {};

TEST_P(ReaderViewerBrokenEntry, ShowsALoadErrorAndTheOtherArticlesAsEver) {
  const BrokenEntry& c = GetParam();
  MakeSpool({{"a@x", "A", "Body A.\r\n"}, {"b@x", "B", "Body B.\r\n"}, {"c@x", "C", "Body C.\r\n"}});
  long long firstOffset = ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records[0].offset;
  EditIndex([&](size_t i, Record& r) {
    if (i != 1) return;
    r.offset = c.atFirst ? firstOffset : r.offset + c.offsetDelta;
    r.length += c.lengthDelta;
  });
  TvkRun run = Tvk("Enter Enter N N P P Esc Esc Esc Q");
  EXPECT_EQ(run.After(3).title, "B");
  EXPECT_EQ(run.After(3).lines, std::vector<std::string>{"11:[Load error!]"});
  EXPECT_EQ(run.After(3).labels, NewsLabels(true, true, false, false, "  2/  3", "End"));
  EXPECT_EQ(run.After(4).lines, std::vector<std::string>{"11:Body C."});
  EXPECT_EQ(run.After(5).lines, std::vector<std::string>{"11:[Load error!]"});
  EXPECT_EQ(run.After(6).lines, std::vector<std::string>{"11:Body A."});
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderViewerBrokenEntry,
                         ::testing::Values(BrokenEntry{"BeyondTheEnd", 1000000, 0, false},
                                           BrokenEntry{"LengthBeyondTheEnd", 0, 1000000, false},
                                           BrokenEntry{"InsideTheArticle", 20, -20, false},
                                           BrokenEntry{"AtAnotherArticle", 0, 0, true}),
                         [](const ::testing::TestParamInfo<BrokenEntry>& entry) { return entry.param.name; });

TEST_F(ReaderViewer, AnArticleWithoutABodyShowsALoadError) {
  Configure("delreadnews=0\r\n");
  MakeDir(drive.Path("sp"));
  WriteFile(Spool("incoming.nws"), kSep + "Path: news!x\r\nFrom: a@x\r\nSubject: Headless\r\n" + kSep);
  WriteFile(Spool("incoming.idx"), "N 00000006 alt.a\r\n");
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  TvkRun run = Tvk("Enter Enter Home Esc Esc Esc Q");
  EXPECT_EQ(run.After(2).lines, std::vector<std::string>{"11:[Load error!]"});
  EXPECT_EQ(run.After(3).lines, std::vector<std::string>{"11:[Load error!]"});
}

TEST_F(ReaderViewer, AnArticleOfMoreThan65535BytesIsCutAndEndsWithALoadError) {
  std::string body;
  for (int i = 0; i < 1100; i++) {
    char line[80];
    snprintf(line, sizeof line, "Big line %05d of the long article, padded out to sixty-some bytes.\r\n", i);
    body += line;  // 69 bytes each
  }
  MakeSpool({{"p@x", "Big", body}, {"q@x", "After", "Body after.\r\n"}});
  ASSERT_GT(ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records[0].length, 65535);
  // The question about writing it to a file comes first: n answers no.
  TvkRun run = Tvk("Enter Enter n End Space Esc Esc Esc Q", true);
  EXPECT_EQ(run.After(2).boxes, std::vector<std::string>{"Out of memory! Write article to disk for external reading?"});
  EXPECT_EQ(run.After(3).First(), "11:Big line 00000 of the long article, padded out to sixty-some bytes.");
  // 65535 bytes kept, 41 of them headers, 17 lines of 69 bytes on the page.
  EXPECT_EQ(run.After(3).labels, NewsLabels(false, true, false, false, "  1/  2", "64321"));
  // The marker takes the last 17 of the bytes kept: line 948 ends 65 bytes in.
  EXPECT_EQ(run.After(4).Last(), "171:[Load error!]");
  EXPECT_EQ(run.After(4).lines.at(15), "161:Big line 00948 of the long article, padded out to sixty-some byte");
  EXPECT_EQ(run.After(4).labels, NewsLabels(false, true, false, false, "  1/  2", "End"));
  EXPECT_EQ(run.After(5).title, "After");
  EXPECT_EQ(run.After(5).lines, std::vector<std::string>{"11:Body after."});
  ExpectSpool({READ, READ});  // the cut article itself stays whole in the files
}

// ---- Folders ---------------------------------------------------------------

TEST_F(ReaderViewer, KeypadTwoMovesAFolderArticleDownAndTheFolderIsRewrittenInTheNewOrder) {
  Configure("");
  MakeDir(drive.Path("fo"));
  std::string nws, tva;
  std::vector<std::string> texts;
  for (const char* name : {"X", "Y", "Z"}) {
    texts.push_back(NewsText({std::string(name) + "@y", name, std::string("Body ") + name + ".\r\n"}));
    tva +=
        WriteRecords({{name, std::string(name) + "@y", long(texts.back().size()), 0, long(nws.size() + kSep.size())}});
    nws += kSep + texts.back() + kSep;
  }
  WriteFile(drive.Path("fo/f1.nws"), nws);
  WriteFile(drive.Path("fo/f1.tva"), tva);
  WriteFile(drive.Path("fo/folders.tvg"), "00001\r\n00003 001 f1 Beta\r\n");
  TvkRun run = Tvk("F2 Enter Enter KP2 Esc Esc Esc Q");
  EXPECT_EQ(run.After(3).labels, "Read||Next|Delete|Reply|Save|Edit|-HTML|  1/  3|End");
  EXPECT_EQ(run.After(4).title, "X");
  EXPECT_EQ(run.After(4).labels, "Read|Prev|Next|Delete|Reply|Save|Edit|-HTML|  2/  3|End");
  const std::vector<int> order = {1, 0, 2};
  std::string wantNws, wantTva;
  for (int i : order) {
    std::string name(1, char('X' + i));
    wantTva +=
        WriteRecords({{name, name + "@y", long(texts[size_t(i)].size()), 0, long(wantNws.size() + kSep.size())}});
    wantNws += kSep + texts[size_t(i)] + kSep;
  }
  EXPECT_EQ(ReadFile(drive.Path("fo/f1.nws")), wantNws);
  EXPECT_EQ(ReadFile(drive.Path("fo/f1.tva")), wantTva);
  EXPECT_EQ(ReadFile(drive.Path("fo/folders.tvg")), "00001\r\n00003 001 f1 Beta\r\n");
}

// An article cut to fit the memory above the reserve leaves about the reserve
// free; the question box must still fit in it.
TEST_F(ReaderViewer, AnArticleLargerThanFreeMemoryIsCutAndTheQuestionAsked) {
  std::string body;
  for (int i = 0; i < 900; i++) body += "Mid line of the long article, padded out to sixty-some bytes each.\r\n";
  MakeSpool({{"p@x", "Mid", body}, {"q@x", "After", "Body after.\r\n"}});
  // About 64000 bytes free in the lists: less the reserve of 10000, the
  // article of 62000 bytes does not fit.
  TvkRun run = Tvk("Enter Enter n End Space Esc Esc Esc Q", true, {{"TVK_HEAP", "75000"}});
  EXPECT_EQ(run.After(2).boxes, std::vector<std::string>{"Out of memory! Write article to disk for external reading?"});
  EXPECT_EQ(run.After(4).Last(), "171:[Load error!]");
  EXPECT_EQ(run.After(5).title, "After");
}

// ---- Commands that hand over to other modules -----------------------------

TEST_F(ReaderViewer, KillBySubjectDeletesTheThreadAddsTheLineAndMovesOn) {
  MakeSpool({{"p@x", "Topic", "Body.\r\n"}, {"q@x", "Re: Topic", "Reply.\r\n"}, {"r@x", "Else", "Other.\r\n"}});
  TvkRun run = Tvk("Enter Enter F4 Enter Esc Esc Esc Q", true);
  EXPECT_EQ(run.After(3).boxes, std::vector<std::string>{"Kill Article"});
  EXPECT_EQ(run.After(4).title, "Re: Topic");
  EXPECT_EQ(run.After(4).labels, NewsLabels(true, true, true, false, "  2/  3", "End"));
  EXPECT_EQ(ReadFile(Spool("incoming.act")), "K=STopic\r\n");
  ExpectSpool({READ | DELETED, READ | DELETED, 0});
}

TEST_F(ReaderViewer, ACutArticleCanBeWrittenWholeToAFile) {
  std::string body;
  for (int i = 0; i < 1100; i++) body += "Sixty-nine bytes of text in every line of this long, long article.\r\n";
  MakeSpool({{"p@x", "Big", body}});
  TvkRun run = Tvk("Enter Enter y \"c:\\big.txt\" Enter Esc Esc Esc Q", true);
  EXPECT_EQ(run.After(3).boxes, std::vector<std::string>{"Write Article"});
  Record big = ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records[0];
  std::string written = ReadFile(drive.Path("big.txt"));
  EXPECT_TRUE(written == before["incoming.nws"].substr(size_t(big.offset), size_t(big.length)))
      << written.size() << " bytes written of " << big.length;
}

// Overwriting goes through a temporary file of the program's own: a backup
// the user's editor left at "<name>~" is neither needed nor touched, and a
// stop in the middle of an overwrite (which leaves only that temporary file)
// does not keep later overwrites from working.
TEST_F(ReaderViewer, OverwritingAFileWorksAfterAStopAndLeavesTheUsersBackupAlone) {
  MakeSpool({{"p@x", "Kept", "Body.\r\n"}});
  Record article = ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records[0];
  std::string text = before["incoming.nws"].substr(size_t(article.offset), size_t(article.length));
  WriteFile(drive.Path("out.txt"), "old\r\n");
  WriteFile(drive.Path("out.txt~"), "the user's backup\r\n");
  const std::string overwrite = "Enter Enter w Backspace \"c:\\out.txt\" Enter Enter Esc Esc Esc Q";
  // The stop comes at the rename that would put the new file in place.
  WriteFile(drive.Path("keys.txt"), overwrite + "\n");
  RunResult stopped = RunProgram(
      "tvk", {}, drive, {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_CRASH", "rename:1"}});
  EXPECT_EQ(stopped.status, 128 + 9);
  EXPECT_EQ(ReadFile(drive.Path("out.txt")), "old\r\n");
  std::vector<std::string> left;
  for (const std::string& name : ListDir(drive.root))
    if (name.rfind("tvk_", 0) == 0) left.push_back(name);
  EXPECT_EQ(left.size(), 1u);             // the stopped overwrite's temporary file
  std::remove(Spool("tvk.lck").c_str());  // as the user does after a crash
  for (int run = 0; run < 2; run++) {
    WriteFile(drive.Path("out.txt"), "old\r\n");
    TvkRun again = Tvk(overwrite, true);
    std::vector<std::string> boxes;
    for (const Screen& screen : again.screens) boxes.insert(boxes.end(), screen.boxes.begin(), screen.boxes.end());
    EXPECT_EQ(boxes, (std::vector<std::string>{"Write Article", "Write Article"}));  // the name, "already exists"
    EXPECT_TRUE(ReadFile(drive.Path("out.txt")) == text) << ReadFile(drive.Path("out.txt"));
    EXPECT_EQ(ReadFile(drive.Path("out.txt~")), "the user's backup\r\n");
  }
}

}  // namespace

// ---- Decoded mail ------------------------------------------------------------

namespace {

// A mail of today: MIME headers (carried in after the subject), a
// quoted-printable UTF-8 text part, a base64 attachment, mboxrd quoting.
const Article kMimeMail = {
    "p@x", "=?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"",
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Sch=C3=B6ne =E2=80=9CGr=C3=BC=C3=9Fe=E2=80=9D\r\n>From the mbox\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"../a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAEC/w==\r\n--b--\r\n"};

}  // namespace

TEST_F(ReaderViewer, MimeMailIsShownDecodedItsRawFormOneKeyAwayAndAPartSaved) {
  MakeSpool({}, {kMimeMail});
  TvkRun run = Tvk("Enter Enter V V x Down Enter Home \"c:\\\\\" Enter Esc Esc Esc Q", true);
  const std::vector<std::string> decoded = {
      "11:Sch\xF6ne \"Gr\xFC\xDF"
      "e\"",
      "21:From the mbox", "31:[Part 2: ../a.bin, application/octet-stream, 4 bytes]"};
  EXPECT_EQ(run.After(2).lines, decoded);
  EXPECT_EQ(run.After(3).First(), "11:--b");  // raw: the body as stored
  EXPECT_TRUE(run.After(3).Shows("Sch=C3=B6ne =E2=80=9CGr=C3=BC=C3=9Fe=E2=80=9D"));
  EXPECT_EQ(run.After(4).lines, decoded);
  EXPECT_EQ(run.After(5).menus.size(), 1u);  // the pick list of the parts
  EXPECT_EQ(run.After(7).boxes, std::vector<std::string>{"Write Article"});
  // The part's name without its directory was proposed; the file holds its bytes.
  EXPECT_EQ(ReadFile(drive.Path("a.bin")), std::string("\x00\x01\x02\xFF", 4));
  // The mail file keeps its bytes as they arrived; the index holds the decoded
  // subject, and the save's check of the article's place accepted it: the read
  // mark was saved.
  Files after = SpoolFiles();
  EXPECT_EQ(after["incoming.mai"], before["incoming.mai"]);
  std::vector<Record> records = ReadIndex(after["incoming.tvg"], after["incoming.tva"]).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subject,
            "Gr\xFC\xDF"
            "e");
  EXPECT_EQ(records[0].flags, READ);
  EXPECT_EQ(run.After(2).title,
            "Gr\xFC\xDF"
            "e");
}
