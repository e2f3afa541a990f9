// The transcript: the line format of each event the screen layer writes,
// texts recorded as passed even where the screen cuts them, and that the
// lines survive the program's end (exit line) or a SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/keyscript.h"
#include "kit/screen/transcript.h"
#include "tests/support/e2e.h"

namespace {

// Points the transcript at a file in a temporary drive, sets off drawing, key reading and program
// ends, and compares the file's lines with the expected ones. The variable has to be set before
// TranscriptRestart, and the restart comes before GraphicsStart, so that the new path is in use
// from the first event on. Tests that end the program do so in a child process, and its lines
// reach the parent through the file.
class TranscriptTest : public ::testing::Test {
 protected:
  TempDrive dir;
  std::string path;
  std::string previous;
  void SetUp() override {
    const char* old = getenv("TVK_TRANSCRIPT");
    previous = old ? old : "";
    path = dir.Path("transcript.tsv");
    setenv("TVK_TRANSCRIPT", path.c_str(), 1);
    setenv("TVK_DISPLAY", "headless", 1);
    TranscriptRestart();
    ASSERT_EQ(GraphicsStart(), 0);
  }
  void TearDown() override {
    GraphicsEnd();
    // An empty string stands for a variable that was not set, so one that was set but empty ends
    // up unset as well.
    if (previous.empty())
      unsetenv("TVK_TRANSCRIPT");
    else
      setenv("TVK_TRANSCRIPT", previous.c_str(), 1);
    TranscriptRestart();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(TranscriptTest, LineFormats) {
  EXPECT_TRUE(TranscriptActive());
  DrawTitleLine("Tolvek", "12:00");
  DrawTitleLine("Alone", nullptr);
  // A null label and an empty one both give an empty column, so the line keeps its ten columns.
  const char* labels[10] = {"Help", nullptr, "&Kill", "", "", "", "", "", "Cancel", "OK"};
  DrawKeyLabels(labels);
  // Tab, carriage return and line feed are each written as a blank, because a raw one would add a
  // column or split the line. "Hi there" therefore ends in two blanks.
  DrawText(5, 7, "Hi\tthere\r\n");
  DrawFontText(0, 190, MODE_XOR, FONT_SMALL, "Gr\xfc\xdf & more");
  DrawLabelText(0, 0, MODE_REPLACE, FONT_SMALL, "&Label");  // no line of its own
  // The nullptr ends the list of fields. With no field before it, as in the next call, the line is
  // the bare event name.
  TranscriptEvent("box", "Title", "|line|two", "  OK  | Cancel ", nullptr);
  TranscriptEvent("result", nullptr);
  std::vector<std::string> want = {
      "title\tTolvek\t12:00",
      "title\tAlone\t",
      "keys\tHelp\t\t&Kill\t\t\t\t\t\tCancel\tOK",
      "text\t5\t7\tHi there  ",
      "text\t0\t190\tGr\xfc\xdf & more",
      "box\tTitle\t|line|two\t  OK  | Cancel ",
      "result",
  };
  EXPECT_EQ(Lines(), want);
}

// Texts the title and key lines cut to fit are recorded as passed; on the
// screen the left title stops short of the right one.
TEST_F(TranscriptTest, CutTextsAreRecordedAsPassed) {
  std::string left(75, 'L'), right = " " + std::string(34, 'R');
  DrawTitleLine(left.c_str(), right.c_str());
  // The right text has 35 characters of 8 pixels, so it starts at 639 - 280 = 359. The left one
  // would need 600 pixels and has to be cut before that.
  int rightStart = 638 + 1 - 8 * 35, leftEnd = -1;
  for (int x = 0; x < rightStart; x++)
    for (int y = 0; y <= 9; y++)
      if (GetPixel(x, y) == 0) leftEnd = x;
  EXPECT_GT(leftEnd, rightStart - 16) << "the left text fills the room it has";
  // The right text begins with a blank, so its first column must stay solid ink from top to
  // bottom.
  for (int y = 0; y <= 9; y++) EXPECT_EQ(GetPixel(rightStart, y), 1) << "the texts do not run together";
  const char* labels[10] = {"Longer than seven", "       "};
  DrawKeyLabels(labels);
  std::vector<std::string> want = {"title\t" + left + "\t" + right, "keys\tLonger than seven\t       \t\t\t\t\t\t\t\t"};
  EXPECT_EQ(Lines(), want);
}

TEST_F(TranscriptTest, KeysAreWrittenInLowerCaseHex) {
  WriteFile(dir.Path("keys.txt"), "Enter Zoom \"\xe9\"");
  setenv("TVK_KEYS", dir.Path("keys.txt").c_str(), 1);
  KeyScriptRestart();
  ReadKey();
  ReadKey();
  ReadKey();
  ReadKey();  // used up: Esc
  unsetenv("TVK_KEYS");
  KeyScriptRestart();
  // Each line has the scan code, then the character: Enter is 1c and 0d, and a character typed by
  // its Latin-1 code has scan code 00.
  std::vector<std::string> want = {"key\t1c\t0d", "key\td0\t00", "key\t00\te9", "key\t01\t1b"};
  EXPECT_EQ(Lines(), want);
}

TEST_F(TranscriptTest, ExitLineEndsTheTranscript) {
  EXPECT_EXIT(
      {
        DrawTitleLine("Before", nullptr);
        KitExit(-1);
      },
      ::testing::ExitedWithCode(255), "");
  // An exit status keeps the low eight bits, so -1 becomes 255, and the transcript records that
  // value as well.
  std::vector<std::string> want = {"title\tBefore\t", "exit\t255"};
  EXPECT_EQ(Lines(), want);
  EXPECT_EXIT(
      {
        TranscriptRestart();
        DrawText(1, 2, "x");
        FatalError("MemFail: Out of memory !", 99);
      },
      ::testing::ExitedWithCode(99), "Fatal error: MemFail: Out of memory !");
  // The lines of the first child are gone, because TranscriptRestart in the second one begins the
  // file anew.
  want = {"text\t1\t2\tx", "exit\t99"};
  EXPECT_EQ(Lines(), want);
}

TEST_F(TranscriptTest, LinesSurviveAKill) {
  // SIGKILL cannot be caught and lets no exit handler or buffer flush run, so each line must have
  // left the process when its event was written. For the same reason no exit line follows.
  EXPECT_EXIT(
      {
        DrawText(1, 1, "one");
        DrawText(1, 2, "two");
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  std::vector<std::string> want = {"text\t1\t1\tone", "text\t1\t2\ttwo"};
  EXPECT_EQ(Lines(), want);
}

// Stands outside the fixture, whose SetUp would set the variable that has to be missing here.
TEST(TranscriptOff, NothingIsWrittenWithoutTheVariable) {
  const char* old = getenv("TVK_TRANSCRIPT");
  std::string previous = old ? old : "";
  unsetenv("TVK_TRANSCRIPT");
  TranscriptRestart();
  EXPECT_FALSE(TranscriptActive());
  TranscriptEvent("box", "x", nullptr);  // harmless
  if (!previous.empty()) setenv("TVK_TRANSCRIPT", previous.c_str(), 1);
  TranscriptRestart();
}

}  // namespace
