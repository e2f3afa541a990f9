// PromptBox: button parsing and answers, function-key tags, text lines, the
// edit field, what the transcript records, and that the screen and the
// caller's drawing state come back.
#include <cstring>
#include <string>
#include <vector>

#include "kit/screen/graphics.h"
#include "kit/screen/prompt.h"
#include "tests/screen/ui_support.h"

using ui_test::UiScreen;

namespace {

// Plays scripted keys into PromptBox and checks what comes out: the return value, the edit buffer,
// the transcript events and the pixels. Two tables run many short cases through one loop each,
// with a new UiScreen per row. The call returns once a key answers the box, so the scripts end in
// such a key. A "snap:" word earlier in a script saves a picture while the box is still open, and
// the layout and golden tests read that picture after the call has returned.
struct AnswerCase {
  const char* name;
  const char* buttons;
  const char* keys;
  // The chosen button counted from 0, or -1 for F10 and -2 for Esc, F9 or a closed window. A
  // button whose tag names F9 or F10 takes that key over and gives its own index.
  int result;
};

TEST(PromptBox, AnswersForKeysAndButtonStrings) {
  // Focus starts at the button marked '!', or else at the first, and wraps at both ends. "Right
  // Right Left" on two buttons goes 0, 1, 0, 1; without wrapping it would end at 0. In the row
  // with six buttons, BackTab from 0 lands on 4 because the sixth is dropped.
  const AnswerCase cases[] = {
      {"enter chooses the first button", "  OK  | Cancel ", "Enter", 0},
      {"tab moves the focus", "  OK  | Cancel ", "Tab Enter", 1},
      {"shift-tab wraps to the last", "  OK  | Cancel ", "BackTab Enter", 1},
      {"right and left move the focus", " &No | &Yes ", "Right Right Left Enter", 1},
      {"hot letter", " &No | &Yes ", "y", 1},
      {"hot letter upper case", " &No | &Yes ", "Y", 1},
      {"hot letter of the first", " &No | &Yes ", "N", 0},
      {"other keys are ignored", " &No | &Yes ", "x 5 Space Down Enter", 0},
      {"'!' marks the default", "A|!B|C", "Enter", 1},
      {"focus starts at the default", "A|!B|C", "Tab Enter", 2},
      {"esc", "  OK  | Cancel ", "Tab Esc", -2},
      {"f10 is ok", "  OK  | Cancel ", "Tab F10", -1},
      {"f9 is cancel", "  OK  | Cancel ", "F9", -2},
      {"closing the window cancels", "  OK  | Cancel ", "Special", -2},
      {"unbound function keys do nothing", "  OK  | Cancel ", "F1 F8 Tab Enter", 1},
      {"tag binds f8", "CANCEL[F8]|! Mail [F9]| News [F10]", "F8", 0},
      {"tag overrides f9", "CANCEL[F8]|! Mail [F9]| News [F10]", "F9", 1},
      {"tag overrides f10", "CANCEL[F8]|! Mail [F9]| News [F10]", "F10", 2},
      {"default with tags", "CANCEL[F8]|! Mail [F9]| News [F10]", "Enter", 1},
      {"esc with tags", "CANCEL[F8]|! Mail [F9]| News [F10]", "Esc", -2},
      {"tag with a label", "One[F9:Mail]|Two", "F9", 0},
      {"f10 still ok beside a tag", "One[F9:Mail]|Two", "F10", -1},
      {"not a tag: kept as text", "A[F11]|B[x]", "F10", -1},
      {"at most five buttons", "a|b|c|d|e|f", "BackTab Enter", 4},
      {"hot letter in a tagged button", "&Skip[F3]|&Go", "g", 1},
      {"no buttons gives one OK", "", "Enter", 0},
  };
  for (const AnswerCase& c : cases) {
    UiScreen screen(c.keys);
    // Without an edit buffer there is no field to type into, so letters act as hot letters here.
    EXPECT_EQ(PromptBox("Title", "Question?", nullptr, c.buttons), c.result) << c.name;
  }
}

TEST(PromptBox, TranscriptRecordsTheBoxAndTheAnswer) {
  UiScreen screen("Tab Enter");
  char edit[80] = "";
  // With an edit buffer, the last '|' part of the filled-in text becomes the field's starting
  // content. "Hello world" therefore comes back in the answer although no character is typed, and
  // the empty string in the buffer plays no part.
  EXPECT_EQ(
      PromptBox("Kill Article", "Add %s?|%s|Subject: |%s", edit, "  OK  | Cancel ", "entry", "   ", "Hello world"), 1);
  auto boxes = screen.Events("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            (std::vector<std::string>{"Kill Article", "Add entry?|   |Subject: |Hello world", "  OK  | Cancel "}));
  auto answers = screen.Events("answer");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (std::vector<std::string>{"1", "Hello world"}));
}

TEST(PromptBox, AnswerWithoutFieldHasOneValue) {
  UiScreen screen("Esc");
  EXPECT_EQ(PromptBox("Editor", "|Editor variable not set|in configuration file.|", nullptr, "  OK  "), -2);
  auto answers = screen.Events("answer");
  ASSERT_EQ(answers.size(), 1u);
  // The answer event carries the field's text as a second value when there is a field; here it
  // holds just the result.
  EXPECT_EQ(answers[0], std::vector<std::string>{"-2"});
}

TEST(PromptBox, BoundKeysShowTheirLabelsWhileOpen) {
  UiScreen screen("Esc");
  const char* labels[10] = {"News", "Folders", "Replies", nullptr, nullptr, nullptr, nullptr, nullptr, "Cancel", "OK"};
  DrawKeyLabels(labels);
  ui_test::Frame before = ui_test::CopyFrame();
  PromptBox("Editor", "Which Signature File?", nullptr, "CANCEL[F8]|! &Mail [F9]| News [F10:Nws]");
  auto keys = screen.Events("keys");
  // The first event is the test's own DrawKeyLabels and the second is the box's. Putting the old
  // key line back on closing adds no third one.
  ASSERT_EQ(keys.size(), 2u);
  // Index 7 is F8. A tagged button lends its text to the key line without blanks, '!' or '&',
  // unless the tag brings its own label after a colon, as in "[F10:Nws]".
  EXPECT_EQ(keys[1][7], "CANCEL");
  EXPECT_EQ(keys[1][8], "Mail");
  EXPECT_EQ(keys[1][9], "Nws");
  EXPECT_EQ(ui_test::CopyFrame(), before) << "key line and screen are put back";
}

TEST(PromptBox, UnboundKeyLabelsStayWhileOpen) {
  UiScreen screen("snap:open Enter");
  const char* labels[10] = {"News", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Cancel", "OK"};
  DrawKeyLabels(labels);
  ui_test::Frame before = ui_test::CopyFrame();
  PromptBox("T", "x", nullptr, "A[F3]|B");
  static unsigned char shown[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot((screen.Dir() + "/open.png").c_str(), shown), 0);
  int changedF1 = 0, changedF3 = 0;
  // Rows 190 to 199 hold the key line. Labels lie 60 pixels apart, so F1's area starts at x 31 and
  // F3's at 31 + 2 * 60 = 151.
  for (int y = 190; y < 200; y++)
    for (int x = 0; x < 57; x++) {
      changedF1 += shown[y][31 + x] != before[y][31 + x];
      changedF3 += shown[y][151 + x] != before[y][151 + x];
    }
  EXPECT_EQ(changedF1, 0) << "F1's label is kept";
  EXPECT_GT(changedF3, 0) << "F3 shows the button's label";
}

// Widths and heights of boxes, read from snapshots taken while they are open.
ui_test::Extent BoxShape(const char* text, const char* buttons, char* edit = nullptr) {
  // The snapshot has to come before Enter, while the box is on the screen. The text goes in
  // through "%s", so a percent sign in it would not be read as a format, and the one-letter title
  // leaves the width to the text and buttons.
  UiScreen screen("snap:box Enter");
  PromptBox("T", "%s", edit, buttons, text);
  return ui_test::BoxExtent(screen, "box");
}

TEST(PromptBox, ButtonsAndLinesShapeTheBox) {
  const char* wide = "   One   |   Two   |   Three   |   Four   |   Five   ";
  EXPECT_GT(BoxShape("x", wide).Width(), BoxShape("x", "One|Two|Three|Four|Five").Width()) << "blanks widen buttons";
  EXPECT_EQ(BoxShape("x", "One|Two|Three|Four|Five[F5:Fifth]").Width(),
            BoxShape("x", "One|Two|Three|Four|Five").Width())
      << "a tag is not shown";
  EXPECT_EQ(BoxShape("x", "!&One|Two|Three|Four|Five").Width(), BoxShape("x", "One|Two|Three|Four|Five").Width())
      << "'!' and '&' take no room";
  EXPECT_EQ(BoxShape("x", "1|2|3|4|5|a very very long sixth button").Width(), BoxShape("x", "1|2|3|4|5").Width())
      << "a sixth button is dropped";
  EXPECT_EQ(BoxShape("|a", "OK").Height(), BoxShape("b|a", "OK").Height()) << "leading '|' is a blank line";
  EXPECT_GT(BoxShape("a|", "OK").Height(), BoxShape("a", "OK").Height()) << "trailing '|' adds an empty line";
  EXPECT_EQ(BoxShape("1|2|3|4|5|6|7|8|9|10|11|12", "OK").Height(), BoxShape("1|2|3|4|5|6|7|8|9|10", "OK").Height())
      << "at most ten lines";
  // Shows that the tenth line still counts. The check above would also pass if the limit were
  // lower than ten.
  EXPECT_GT(BoxShape("1|2|3|4|5|6|7|8|9|10", "OK").Height(), BoxShape("1|2|3|4|5|6|7|8|9", "OK").Height());
  std::string tooLong(300, 'w');
  EXPECT_LE(BoxShape(tooLong.c_str(), "OK").Width(), SCREEN_WIDTH) << "a long line is cut to the screen";
}

// The last line of a text that ends in text keeps at least the room from the
// buttons that the first line has from the title bar ("Tvk Locked!").
TEST(PromptBox, TheLastLineDoesNotSitOnTheButtons) {
  UiScreen screen("snap:box Enter");
  PromptBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?", nullptr,
            "  OK  | Cancel ");
  static unsigned char shot[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot((screen.Dir() + "/box.png").c_str(), shot), 0);
  // Rows of the box's middle (text and buttons, inside the frame) that hold ink.
  const int left = 260, right = 380;
  // Counts the inked pixels of one row between the two columns. A count of 121, right - left + 1,
  // means a solid row such as the title bar, and 0 means a blank one.
  auto inked = [&](int y) {
    int n = 0;
    for (int x = left; x <= right; x++) n += shot[y][x];
    return n;
  };
  int titleEnd = 10;
  while (titleEnd < SCREEN_HEIGHT && inked(titleEnd) < right - left + 1) titleEnd++;   // into the title bar
  while (titleEnd < SCREEN_HEIGHT && inked(titleEnd) == right - left + 1) titleEnd++;  // past it
  int firstInk = titleEnd;
  while (firstInk < SCREEN_HEIGHT && inked(firstInk) == 0) firstInk++;
  // Runs of inked rows below: the text lines, then the buttons.
  std::vector<std::pair<int, int>> runs;
  // Stops at row 190 to leave the key line out. A row directly below the last run extends it, and
  // a gap starts a new one: inked rows 60, 61, 62 and 70 give the runs 60 to 62 and 70 to 70.
  for (int y = firstInk; y < 190; y++) {
    if (inked(y) == 0) continue;
    if (runs.empty() || runs.back().second != y - 1)
      runs.push_back({y, y});
    else
      runs.back().second = y;
  }
  // The indexes size - 2 and size - 3 below need at least three runs.
  ASSERT_GE(runs.size(), 3u);
  int buttonsTop = runs[runs.size() - 2].first;  // the last run is the box's bottom frame
  int lastLineEnd = runs[runs.size() - 3].second;
  // Both sides count blank rows. Text ending at row 100 above buttons starting at row 106 leaves
  // 106 - 100 - 1 = 5. titleEnd is already the first row past the bar, so the right side needs no
  // - 1.
  EXPECT_GE(buttonsTop - lastLineEnd - 1, firstInk - titleEnd);
}

// One editing session: the field starts with `field`, the keys are played, and both the buffer and
// the return value are checked.
struct EditCase {
  const char* name;
  const char* field;  // the last line of the text
  const char* keys;
  const char* text;  // the buffer afterwards
  int result;
};

TEST(PromptBox, EditFieldEditing) {
  // The cursor starts behind the last character and typing inserts until Ins switches to
  // overwriting. In "Left Left Ins z" it moves from 3 to 1 and z replaces the b, giving "azc".
  // Keys that would pass either end do nothing, so the fourth Backspace on "abc" leaves the field
  // empty.
  const EditCase cases[] = {
      {"trailing blanks cut", "abc   ", "Enter", "abc", 0},
      {"typing appends", "abc", "d e Enter", "abcde", 0},
      {"blank and quoted text", "abc", "Space \"x y\" Enter", "abc x y", 0},
      {"backspace", "abc", "Backspace Enter", "ab", 0},
      {"home then insert", "abc", "Home x Enter", "xabc", 0},
      {"del at the start", "abc", "Home Del Enter", "bc", 0},
      {"del at the end does nothing", "abc", "Del Enter", "abc", 0},
      {"backspace at the start does nothing", "abc", "Home Backspace Enter", "abc", 0},
      {"left then insert", "abc", "Left z Enter", "abzc", 0},
      {"overwrite", "abc", "Left Left Ins z Enter", "azc", 0},
      {"overwrite at the end appends", "abc", "Ins z Enter", "abcz", 0},
      {"ins toggles back", "abc", "Home Ins Ins z Enter", "zabc", 0},
      {"right stops at the end", "abc", "Home Right Right Right Right y Enter", "abcy", 0},
      {"end after home", "abc", "Home End q Enter", "abcq", 0},
      {"clearing the field", "abc", "Backspace Backspace Backspace Backspace Enter", "", 0},
      {"keypad digit types", "abc", "KP4 Enter", "abc4", 0},
      {"letters go to the field, not hot", "abc", "y n Enter", "abcyn", 0},
      {"tab moves to the next button", "abc", "Tab Enter", "abc", 1},
      {"esc still copies the text back", "abc", "q Esc", "abcq", -2},
      {"f10 copies the text back", "", "\"new\" F10", "new", -1},
  };
  for (const EditCase& c : cases) {
    UiScreen screen(c.keys);
    // The buffer starts with a text that no case expects, so a box that failed to write it back,
    // or took its starting text from it, would be noticed.
    char edit[80] = "unchanged";
    // The buttons have the hot letters n and y on purpose: with a field open, "y n" must be typed
    // into it instead of choosing a button.
    int result = PromptBox("Kill Article", "Add kill entry to act file?|%s|Subject: |%s", edit, " &No | &Yes ",
                           "                                             ", c.field);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_STREQ(edit, c.text) << c.name;
  }
}

TEST(PromptBox, FieldHoldsAsManyCharactersAsFitAndNoMore) {
  // 120 characters are more than the 79 and a terminating zero that fit into the buffer, so the
  // field itself has to stop taking input.
  std::string keys = "\"" + std::string(120, 'k') + "\" Enter";
  UiScreen screen(keys);
  char edit[80];
  PromptBox("Rename", "New name?|Name: |", edit, "  OK  ");
  EXPECT_GE(strlen(edit), 60u);
  EXPECT_LE(strlen(edit), 79u) << "an 80-byte buffer always holds the field";

  UiScreen again("Enter");
  // The limit must hold for the starting text too, where no typing is involved that could be
  // refused.
  std::string initial(150, 'i');
  PromptBox("Rename", "New name?|Name: |%s", edit, "  OK  ", initial.c_str());
  EXPECT_GE(strlen(edit), 60u);
  EXPECT_LE(strlen(edit), 79u) << "a long initial text is cut";
}

TEST(PromptBox, FieldWithoutLabelLine) {
  UiScreen screen("x Enter");
  char edit[80];
  // A text without '|' has one line, which is also the last, so "only" itself becomes the field's
  // content and the typed x follows it.
  EXPECT_EQ(PromptBox("T", "only", edit, "  OK  "), 0);
  EXPECT_STREQ(edit, "onlyx");
}

TEST(PromptBox, ScreenAndDrawingStateComeBack) {
  UiScreen screen("Tab Esc");
  DrawTitleLine("Tolvek", nullptr);
  // Stripes across the area under the box reveal pixels that are not put back, whether they are
  // left inked or left blank.
  for (int x = 0; x < SCREEN_WIDTH; x += 7) ClearArea(x, 20, x + 2, 180, 1);
  // Font, colour and mode are set just before the call, as PromptBox needs its own settings to
  // draw and must hand these back.
  SelectFont(FONT_LARGE);
  SetColour(0);
  SetDrawMode(MODE_XOR);
  ui_test::Frame before = ui_test::CopyFrame();
  DrawState state = GetDrawState();
  char edit[80] = "";
  PromptBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?|x", edit,
            "  OK  | Cancel ");
  EXPECT_EQ(ui_test::CopyFrame(), before);
  DrawState after = GetDrawState();
  EXPECT_EQ(after.font, state.font);
  EXPECT_EQ(after.colour, state.colour);
  EXPECT_EQ(after.mode, state.mode);
}

TEST(PromptBox, GoldenBoxWithEditField) {
  // The '!' is typed before the snapshot, so the picture shows the field after an edit. The name
  // after "snap:" must match the one given to ExpectGolden.
  UiScreen screen("\"!\" snap:prompt_edit Enter");
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  const char* labels[10] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Cancel", "OK"};
  DrawKeyLabels(labels);
  char edit[256];
  PromptBox("Kill Article", "Add kill entry to act file?|%s|Subject: |%s", edit, "  OK  | Cancel ",
            "                                             ", "Free offer for &all readers");
  ui_test::ExpectGolden(screen, "prompt_edit");
}

TEST(PromptBox, GoldenYesNoQuestion) {
  // Right moves the focus to the second button before the picture is taken, and Enter then returns
  // its index, 1.
  UiScreen screen("Right snap:prompt_yesno Enter");
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  EXPECT_EQ(PromptBox("Delete news ?", " ", nullptr, " &No | &Yes "), 1);
  ui_test::ExpectGolden(screen, "prompt_yesno");
}

}  // namespace
