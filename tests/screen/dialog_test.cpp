// Dialogs: the folder chooser and the compose dialog as the reader defines
// them, driven by key scripts: editing, the pick list, Esc restoring a field,
// check boxes, focus moves, hot letters, results, reading items back, the
// transcript, and the screen and drawing state coming back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/screen/dialog.h"
#include "kit/screen/graphics.h"
#include "tests/screen/ui_support.h"

using ui_test::UiScreen;

namespace {

// Plays key scripts into two sample dialogs and checks what comes back: the result code, the item
// values, the focus, the transcript and the screen. A UiScreen holding the script is made first;
// then Run opens the dialog, fills it, sets the focus, shows it and loops until a key ends it. The
// dialog stays open after Run, so tests read its items first and call DialogClose last. Results of
// 0 and up are item indexes, -1 is F10 and -2 is a cancel with no item chosen.
const int kDialogTitleHeight = 13;  // the title bar above a dialog's items

// The folder chooser: static text, a Name field with a pick list, OK (default)
// and Cancel (cancel item).
struct FolderChooser {
  // Positions in this array are the item numbers used in calls and results: 1 is Name, 2 is OK, 3
  // is Cancel. Reordering it changes the expected results below.
  DialogItem items[4] = {
      {16, 5, 300, 10, 0, DITEM_TEXT, "Save articles in which folder?"},
      {16, 25, 380, 14, 0, DITEM_EDIT, "&Name: ", FONT_MEDIUM, nullptr, 79, "alpha|beta|gamma|Work"},
      {95, 50, 80, 25, DITEM_DEFAULT, DITEM_BUTTON, "  OK  "},
      {241, 50, 80, 25, DITEM_CANCEL, DITEM_BUTTON, " Cancel "},
  };
  // Points into this object's own items, so a copied chooser would still use the items of the
  // original.
  Dialog dialog = {418, 100, 0, 1, 4, items};

  // Opens, sets the name, shows and runs; the dialog stays open.
  int Run(const char* name) {
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; after a failed
    // open the remaining calls still run.
    EXPECT_EQ(DialogOpen(&dialog), 0);
    DialogSetItem(&dialog, 1, name, 0);
    DialogSetFocus(&dialog, 1);
    DialogShow(&dialog, -1, -1, "Save Article");
    return DialogRun(&dialog);
  }
  std::string Name() {
    // Room for the field's 79 characters and the terminator.
    char text[80];
    DialogGetItem(&dialog, 1, text, sizeof text);
    return text;
  }
};

// The compose dialog: four edit fields in the small font, three check boxes,
// OK and Cancel, no default and no cancel item.
struct ComposeDialog {
  // Items 0 to 3 are fields, 4 to 6 check boxes, 7 OK and 8 Cancel. The trailing 1 ticks "Add
  // signature" at the start, hence {1, 0, 0} in cases that toggle nothing.
  DialogItem items[9] = {
      {7, 7, 610, 14, 0, DITEM_EDIT, "&To:", FONT_SMALL, nullptr, 512},
      {7, 27, 610, 14, 0, DITEM_EDIT, "&Cc:", FONT_SMALL, nullptr, 512},
      {7, 47, 610, 14, 0, DITEM_EDIT, "&Subject:", FONT_SMALL, nullptr, 128},
      {7, 67, 610, 14, 0, DITEM_EDIT, "Attach &file(s):", FONT_SMALL, nullptr, 32},
      {227, 96, 15, 15, 0, DITEM_CHECK, "&Add signature?", 0, nullptr, 0, nullptr, 1},
      {227, 116, 15, 15, 0, DITEM_CHECK, "Quote &Message?"},
      {227, 136, 15, 15, 0, DITEM_CHECK, "Attach Messa&ge?"},
      {49, 119, 100, 25, 0, DITEM_BUTTON, "OK"},
      {479, 119, 100, 25, 0, DITEM_BUTTON, "Cancel"},
  };
  Dialog dialog = {635, 167, 0, 0, 9, items};

  // The default address is 15 characters long, a length ItemsReadBack relies on.
  int Run(int focus, const char* to = "ann@example.org") {
    EXPECT_EQ(DialogOpen(&dialog), 0);
    // Cc and the attachment field are not set here, so tests can see what an untouched field
    // holds.
    DialogSetItem(&dialog, 0, to, 0);
    DialogSetItem(&dialog, 2, "Plans", 0);
    DialogSetFocus(&dialog, focus);
    DialogShow(&dialog, -1, -1, "Mail");
    return DialogRun(&dialog);
  }
  std::string Field(int index) {
    // Larger than the longest field, 512 characters, so a read is not cut short.
    char text[600];
    DialogGetItem(&dialog, index, text, sizeof text);
    return text;
  }
  // With no buffer the return value alone carries the state: 1 ticked, 0 clear.
  int Check(int index) { return DialogGetItem(&dialog, index, nullptr, 0); }
};

struct FieldCase {
  const char* name;
  // Words separated by spaces are single keys; text in quotes is typed character by character.
  const char* keys;
  int result;
  const char* text;  // the Name field afterwards
};

TEST(Dialog, FolderChooserFieldAndPickList) {
  // In "insert and overwrite", Home X gives "Xwork", Ins switches to overwriting, and Y replaces
  // the w: "XYork". In the list cases the first Enter only picks and closes the list; the second
  // reaches the default button. BackTab twice from Name goes to Cancel and then OK, giving 2; if
  // the static text took focus, it would end on Cancel and give 3.
  const FieldCase cases[] = {
      {"enter chooses the default button", "Enter", 2, "work"},
      {"typing and backspace", "Backspace \"ld\" Enter", 2, "world"},
      {"insert and overwrite", "Home X Ins Y Enter", 2, "XYork"},
      {"left and right move the cursor", "Left Left Right Del Enter", 2, "wor"},
      {"first esc restores the entry text", "Backspace Backspace Esc Enter", 2, "work"},
      {"second esc chooses the cancel item", "x Esc Esc", 3, "work"},
      {"esc on unchanged text cancels", "Esc", 3, "work"},
      {"f9 cancels without the cancel item", "x F9", -2, "workx"},
      {"f10 accepts", "x F10", -1, "workx"},
      {"f2 opens the pick list at the current name", "F2 Up Enter Enter", 2, "gamma"},
      {"down opens the pick list", "Down Home Enter F10", -1, "alpha"},
      {"a letter jumps in the list", "F2 b Enter Enter", 2, "beta"},
      {"the list stops at its ends", "F2 Down Down PgDn End Enter Enter", 2, "Work"},
      {"esc closes the list unchanged", "F2 Down Esc Enter", 2, "work"},
      {"a picked name can be edited", "F2 Home Enter \"2\" Enter", 2, "alpha2"},
      {"tab to OK, enter", "Tab Enter", 2, "work"},
      {"tab to Cancel, enter", "Tab Tab Enter", 3, "work"},
      {"space chooses a button", "Tab Tab Space", 3, "work"},
      {"static text is never focused", "BackTab BackTab Enter", 2, "work"},
      {"letters are typed, not hot", "n Enter", 2, "workn"},
      {"right on a button moves on", "Tab Right Enter", 3, "work"},
  };
  for (const FieldCase& c : cases) {
    // A new screen and chooser for each case, so neither unread keys nor edited text carry over.
    UiScreen screen(c.keys);
    FolderChooser chooser;
    EXPECT_EQ(chooser.Run("work"), c.result) << c.name;
    EXPECT_EQ(chooser.Name(), c.text) << c.name;
    DialogClose(&chooser.dialog);
  }
}

TEST(Dialog, FieldAcceptsAtMostItsMaximum) {
  // "toolongtext" is cut to "toolo", and the seven letters are dropped because the field is full.
  // After Ins, z replaces the t, which works in a full field since the length stays 5.
  UiScreen screen("\"abcdefg\" Home Ins z Enter");
  FolderChooser chooser;
  chooser.items[1].maxLength = 5;
  EXPECT_EQ(chooser.Run("toolongtext"), 2);
  EXPECT_EQ(chooser.Name(), "zoolo") << "cut to 5 on entry, typing beyond it ignored";
  DialogClose(&chooser.dialog);
}

TEST(Dialog, LongFieldScrollsAndKeepsEveryCharacter) {
  // With the b and c this makes 302 characters: below the limit of 512, but at 8 pixels each far
  // wider than the 610-pixel field.
  std::string typed(300, 'a');
  UiScreen screen("\"" + typed + "\" Home \"b\" End \"c\" F10");
  ComposeDialog compose;
  EXPECT_EQ(compose.Run(0, ""), -1);
  EXPECT_EQ(compose.Field(0), "b" + typed + "c");
  DialogClose(&compose.dialog);
}

struct ComposeCase {
  const char* name;
  int focus;
  const char* keys;
  int result;
  int checks[3];  // the three check boxes afterwards
};

TEST(Dialog, ComposeFocusCheckBoxesAndButtons) {
  // Four Enters from To reach item 4, where Space clears the tick. Up from item 0 wraps to 8,
  // Cancel. A hot letter here only moves the focus, so "g" and "m" each need a Space to tick their
  // box. Cancelling does not undo a toggle, as the window-closing case shows.
  const ComposeCase cases[] = {
      {"esc without a cancel item", 0, "Esc", -2, {1, 0, 0}},
      {"f9", 0, "F9", -2, {1, 0, 0}},
      {"closing the window cancels", 4, "Space Special", -2, {0, 0, 0}},
      {"f10", 0, "F10", -1, {1, 0, 0}},
      {"enter moves on when nothing is default", 0, "Enter Enter Enter Enter Space F10", -1, {0, 0, 0}},
      {"enter on a focused button chooses it", 7, "Enter", 7, {1, 0, 0}},
      {"tab goes forward", 0, "Tab Tab Tab Tab Tab Space F10", -1, {1, 1, 0}},
      {"up goes back and wraps", 0, "Up Enter", 8, {1, 0, 0}},
      {"shift-tab goes back", 7, "BackTab Space F10", -1, {1, 0, 1}},
      {"down and right move past check boxes", 4, "Down Right Space F10", -1, {1, 0, 1}},
      {"left goes back from a check box", 5, "Left Space F10", -1, {0, 0, 0}},
      {"space toggles twice", 4, "Space Space F10", -1, {1, 0, 0}},
      {"hot letter moves the focus", 4, "g Space m Space F10", -1, {1, 1, 1}},
      {"hot letter is upper case too", 7, "G Space F10", -1, {1, 0, 1}},
      {"hot letter of a field, then type", 4, "s \"!\" F10", -1, {1, 0, 0}},
      {"esc in a changed field restores it", 2, "x Esc Tab Esc", -2, {1, 0, 0}},
  };
  for (const ComposeCase& c : cases) {
    UiScreen screen(c.keys);
    ComposeDialog compose;
    EXPECT_EQ(compose.Run(c.focus), c.result) << c.name;
    for (int i = 0; i < 3; i++) EXPECT_EQ(compose.Check(4 + i), c.checks[i]) << c.name << " check " << i;
    DialogClose(&compose.dialog);
  }
}

TEST(Dialog, KeysInsideFieldsEditRatherThanMove) {
  // The cursor starts after "ab", so Left puts it between the letters. In the empty Cc, Home and
  // Del change nothing, and s is typed although it is the hot letter of Subject.
  UiScreen screen("Left x KP8 Tab Home Del s F10");
  ComposeDialog compose;
  EXPECT_EQ(compose.Run(0, "ab"), -1);
  EXPECT_EQ(compose.Field(0), "ax8b") << "Left moved the cursor; x and the keypad's 8 were typed";
  EXPECT_EQ(compose.Field(1), "s") << "Tab went to Cc, where keys edit";
  DialogClose(&compose.dialog);
}

TEST(Dialog, HotKeyItemIsActivatedByItsLetter) {
  UiScreen screen("o");
  ComposeDialog compose;
  compose.items[7].label = "&OK";
  // The flag makes the letter choose the button instead of just focusing it. Focus starts on a
  // check box because a field would take the "o" as text.
  compose.items[7].flags = DITEM_HOTKEY;
  EXPECT_EQ(compose.Run(4), 7);
  DialogClose(&compose.dialog);
}

TEST(Dialog, HotLetterOfStaticTextFocusesTheItemAfterIt) {
  // Tab leaves the Name field first; otherwise the w would be typed into it.
  UiScreen screen("Tab w x Enter");
  FolderChooser chooser;
  chooser.items[0].label = "Save articles in &which folder?";
  EXPECT_EQ(chooser.Run("work"), 2);
  EXPECT_EQ(chooser.Name(), "workx");
  DialogClose(&chooser.dialog);
}

TEST(Dialog, ItemsReadBack) {
  UiScreen screen("F10");
  ComposeDialog compose;
  compose.Run(0);
  char small[4];
  EXPECT_EQ(DialogGetItem(&compose.dialog, 0, nullptr, 0), 15) << "length first";
  EXPECT_EQ(DialogGetItem(&compose.dialog, 0, small, sizeof small), 15);
  EXPECT_STREQ(small, "ann") << "cut to the buffer";
  EXPECT_EQ(compose.Field(1), "") << "an untouched field is empty";
  EXPECT_EQ(DialogGetItem(&compose.dialog, 4, nullptr, 0), 1);
  EXPECT_EQ(DialogGetItem(&compose.dialog, 7, nullptr, 0), -1) << "a button has no value";
  // Index 9 is one past the last item.
  EXPECT_EQ(DialogGetItem(&compose.dialog, 9, nullptr, 0), -1);
  EXPECT_EQ(DialogSetItem(&compose.dialog, 7, "x", 0), -1);
  EXPECT_EQ(DialogSetFocus(&compose.dialog, -1), -1);
  // The refused DialogSetFocus above must leave the focus where it was.
  EXPECT_EQ(DialogFocusedItem(&compose.dialog), 0);
  DialogClose(&compose.dialog);
  EXPECT_EQ(DialogGetItem(&compose.dialog, 0, nullptr, 0), -1) << "closed";
}

TEST(Dialog, FocusedItemFollowsTheUser) {
  UiScreen screen("Tab Tab F10");
  ComposeDialog compose;
  compose.Run(0);
  EXPECT_EQ(DialogFocusedItem(&compose.dialog), 2);
  DialogClose(&compose.dialog);
}

TEST(Dialog, TranscriptListsTheItemsAndTheResult) {
  UiScreen screen("Enter");
  FolderChooser chooser;
  chooser.Run("work");
  DialogClose(&chooser.dialog);
  auto dialogs = screen.Events("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], std::vector<std::string>{"Save Article"});
  auto items = screen.Events("item");
  ASSERT_EQ(items.size(), 4u);
  // Labels are recorded as defined, with their "&" and spaces; items without a value give an empty
  // string.
  EXPECT_EQ(items[0], (std::vector<std::string>{"0", "Save articles in which folder?", ""}));
  EXPECT_EQ(items[1], (std::vector<std::string>{"1", "&Name: ", "work"}));
  EXPECT_EQ(items[3], (std::vector<std::string>{"3", " Cancel ", ""}));
  auto results = screen.Events("result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::vector<std::string>{"2"});

  UiScreen compose("F10");
  ComposeDialog c;
  c.Run(0);
  DialogClose(&c.dialog);
  auto checks = compose.Events("item");
  // Nine and not thirteen: the second screen's events must not include the chooser's four.
  ASSERT_EQ(checks.size(), 9u);
  EXPECT_EQ(checks[4], (std::vector<std::string>{"4", "&Add signature?", "1"}));
  EXPECT_EQ(checks[5], (std::vector<std::string>{"5", "Quote &Message?", "0"}));
}

TEST(Dialog, ShownAgainAndClosedPutsTheScreenBack) {
  UiScreen screen("Backspace Backspace Backspace Backspace Enter \"news\" Enter");
  // Stripes two pixels wide in every five, so a background put back in the wrong place would show.
  for (int x = 0; x < SCREEN_WIDTH; x += 5) ClearArea(x, 0, x + 1, SCREEN_HEIGHT - 1, 1);
  // Font and colour are set away from their start-up values, so a dialog that merely reset them to
  // defaults would fail.
  SelectFont(FONT_LARGE);
  SetColour(0);
  ui_test::Frame before = ui_test::CopyFrame();
  FolderChooser chooser;
  EXPECT_EQ(chooser.Run("work"), 2);
  EXPECT_EQ(chooser.Name(), "");
  // The folder chooser asks again while the name is empty, moving the dialog.
  DialogShow(&chooser.dialog, 20, 30, "Save Article");
  EXPECT_EQ(DialogRun(&chooser.dialog), 2);
  EXPECT_EQ(chooser.Name(), "news");
  DialogClose(&chooser.dialog);
  // Compares the whole screen, so it covers both the first position and the one at 20, 30.
  EXPECT_EQ(ui_test::CopyFrame(), before);
  EXPECT_EQ(GetDrawState().font, FONT_LARGE);
  EXPECT_EQ(GetDrawState().colour, 0);
}

TEST(Dialog, BadDefinitionsAreRefused) {
  Dialog empty = {100, 50, 0, 0, 0, nullptr};
  EXPECT_EQ(DialogOpen(&empty), -1);
  EXPECT_EQ(DialogOpen(nullptr), -1);
  EXPECT_EQ(DialogShow(&empty, -1, -1, "x"), -1);
  // Running a dialog that did not open reports the same -2 as a cancel.
  EXPECT_EQ(DialogRun(&empty), -2);
  DialogClose(&empty);
}

int RefuseMemory(size_t) { return 0; }

TEST(Dialog, OpenWithoutMemoryFailsAndFreesWhatItTook) {
  MemFailHandler previous = SetMemFailHandler(RefuseMemory);
  // Taken before any open, as the level that each failed open must return to.
  size_t used = MemUsedBytes();
  // Failing the first allocation leaves nothing to free; failing the fourth tests the release of
  // those that succeeded before it.
  for (const char* fail : {"alloc:1", "alloc:4"}) {
    ComposeDialog compose;
    setenv("TVK_FAIL", fail, 1);
    // Needed after each change of TVK_FAIL, so that the new setting applies and counting starts
    // afresh.
    FaultReset();
    EXPECT_EQ(DialogOpen(&compose.dialog), -1) << fail;
    EXPECT_EQ(MemUsedBytes(), used) << fail;
    EXPECT_EQ(DialogSetItem(&compose.dialog, 0, "x", 0), -1) << fail << ": not open";
    DialogClose(&compose.dialog);
  }
  // The environment and the handler belong to the whole process, so both are put back for later
  // tests.
  unsetenv("TVK_FAIL");
  FaultReset();
  SetMemFailHandler(previous);
}

TEST(Dialog, GoldenComposeDialog) {
  // From Cc, Tab reaches Subject, where the text is added after "Plans". Three more Tabs reach
  // "Quote Message", which Space ticks. The picture is taken while the dialog is still open; Esc
  // then cancels it.
  UiScreen screen("Tab \"Weekend plans\" Tab Tab Tab Space snap:dialog_compose Esc");
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  ComposeDialog compose;
  compose.Run(1);
  DialogClose(&compose.dialog);
  ui_test::ExpectGolden(screen, "dialog_compose");
}

// A pick list shorter than the buttons under its field covers them to their
// bottom: no edge of a button shows below the list.
TEST(Dialog, AShortPickListHidesTheButtonsItOverlaps) {
  UiScreen screen("F2 snap:short_list Esc Esc Esc");
  FolderChooser chooser;
  // One choice makes a list of one line, too short to cover the buttons by its own height.
  chooser.items[1].choices = "alpha";
  chooser.Run("alpha");
  DialogClose(&chooser.dialog);
  static unsigned char shot[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot((screen.Dir() + "/short_list.png").c_str(), shot), 0);
  // The OK button's inside, below the one line of the list: the list's paper,
  // not the button's edges.
  const DialogItem& ok = chooser.items[2];
  // Item positions count from inside the one-pixel frame and below the title bar, so OK starts 1 +
  // 13 + 50 = 64 rows below the dialog's top. The position is read after DialogClose, so closing
  // must leave x and y in place.
  int left = chooser.dialog.x + 1 + ok.x, top = chooser.dialog.y + 1 + kDialogTitleHeight + ok.y;
  int ink = 0;
  // Covers rows 6 to 23 of the 25-row button over its full width of 80: 1440 pixels, of which none
  // may be ink.
  for (int y = top + 6; y < top + ok.height - 1; y++)
    for (int x = left; x < left + ok.width; x++) ink += shot[y][x];
  EXPECT_EQ(ink, 0);
}

TEST(Dialog, GoldenFolderChooserWithPickList) {
  // The list opens on "Work", its last entry, so Down leaves the highlight there. The first Esc
  // closes the list and the next cancels the dialog.
  UiScreen screen("F2 Down snap:dialog_picklist Esc Esc Esc");
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  FolderChooser chooser;
  chooser.Run("work");
  DialogClose(&chooser.dialog);
  ui_test::ExpectGolden(screen, "dialog_picklist");
}

}  // namespace
