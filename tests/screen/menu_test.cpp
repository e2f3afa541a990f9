// MenuRun: the bar and its pull-downs, moving keys, hot letters, separators
// and disabled entries, sub-menus, Left/Right between pull-downs, the
// remembered selection, the transcript and the screen coming back.
#include <string>

#include "kit/screen/graphics.h"
#include "kit/screen/menu.h"
#include "tests/screen/ui_support.h"

using ui_test::UiScreen;

namespace {

// The reader's main menu.
struct MainMenu {
  // The letter after & is the hot letter, and the number is what MenuRun returns when the entry is
  // chosen. In "D&el. replies" it is the e, which leaves d to "&Del. news".
  MenuItem fileItems[7] = {
      {"&News/mail      F1", ITEM_COMMAND, 27, nullptr}, {"&Folder         F2", ITEM_COMMAND, 26, nullptr},
      {"&Replies        F3", ITEM_COMMAND, 6, nullptr},  {"&Import         F9", ITEM_COMMAND, 33, nullptr},
      {"&Del. news", ITEM_COMMAND, 34, nullptr},         {"D&el. replies", ITEM_COMMAND, 35, nullptr},
      {"E&xit           F10", ITEM_COMMAND, 1, nullptr},
  };
  MenuItem messageItems[2] = {
      {"&Mail message   F5", ITEM_COMMAND, 18, nullptr},
      {"&Post article   F6", ITEM_COMMAND, 19, nullptr},
  };
  // After the flags come the selected entry, the first visible entry, the number of visible
  // entries and the total number, so 7, 7 shows all entries without scrolling.
  Menu file = {MENU_LEFTRIGHT, 0, 0, 7, 7, fileItems};
  Menu message = {MENU_LEFTRIGHT, 0, 0, 2, 2, messageItems};
  // The bar points at the members of this very object. A copy of the struct would still open the
  // pull-downs of the original, so build a new one instead.
  MenuItem barItems[4] = {
      {"&File", ITEM_SUBMENU, 0, &file},
      {"M&essage", ITEM_SUBMENU, 0, &message},
      {"&About", ITEM_COMMAND, 32, nullptr},
      {"&Quit", ITEM_COMMAND, 1, nullptr},
  };
  Menu bar = {MENU_HORIZONTAL | MENU_STRETCH, 0, 0, 4, 4, barItems};
};

// One run of a menu: the keys in key script notation and the result expected from MenuRun, where
// -1 means left without choosing.
struct MenuCase {
  const char* name;
  const char* keys;
  int code;
};

TEST(MenuRun, MainMenuNavigation) {
  // Left and Right in an open pull-down move along the bar. In "Enter Left Enter", File opens,
  // Left wraps to Quit, which has no pull-down, and Enter chooses it: 1. With all seven entries
  // visible, PgDn is held at the last one, Exit.
  const MenuCase cases[] = {
      {"esc on the bar", "Esc", -1},
      {"enter opens, enter chooses", "Enter Enter", 27},
      {"down opens, down moves", "Down Down Enter", 26},
      {"hot letters", "f x", 1},
      {"hot letters in upper case", "F E", 35},
      {"right on the bar", "Right Enter Enter", 18},
      {"left wraps on the bar", "Left Enter", 1},
      {"right passes to the next pull-down", "Enter Right Down Enter", 19},
      {"left from the first pull-down reaches a command", "Enter Left Enter", 1},
      {"right from the last pull-down goes on to About", "Right Enter Right Enter", 32},
      {"esc leaves the pull-down for the bar", "Enter Esc Right Enter Enter", 18},
      {"esc twice leaves", "Enter Down Esc Esc", -1},
      {"up wraps", "Enter Up Enter", 1},
      {"end and home", "Enter End Home Enter", 27},
      {"pgdn goes to the last", "Enter PgDn Enter", 1},
      {"pgup goes to the first", "Enter End PgUp Enter", 27},
      {"keypad arrows move", "Enter KP2 KP2 Enter", 6},
      {"a command on the bar", "a", 32},
      {"down does not choose a command", "Left Down Esc", -1},
      {"the menu key leaves", "Enter Menu", -1},
      {"letters without an entry are ignored", "z Enter z Enter", 27},
  };
  for (const MenuCase& c : cases) {
    // A new menu for each case, because MenuRun writes the selection back and the next case would
    // start where the last one ended.
    MainMenu m;
    UiScreen screen(c.keys);
    EXPECT_EQ(MenuRun(&m.bar, 0, 10), c.code) << c.name;
  }
}

TEST(MenuRun, SeparatorsAndDisabledEntriesAreSkipped) {
  // Only Alpha (1) and Delta (4) can be chosen here; a greyed entry is passed over just like a
  // disabled one. In "b c Enter" neither hot letter moves the selection, so Enter still chooses
  // Alpha.
  MenuItem items[] = {
      {"&Alpha", ITEM_COMMAND, 1, nullptr},
      {"", ITEM_SEPARATOR, 0, nullptr},
      {"&Beta", ITEM_COMMAND | ITEM_DISABLED, 2, nullptr},
      {"&Copy", ITEM_COMMAND | ITEM_GREYED, 3, nullptr},
      {"&Delta", ITEM_COMMAND, 4, nullptr},
  };
  const MenuCase cases[] = {
      {"down skips to the next enabled", "Down Enter", 4},
      {"up wraps past them", "Up Enter", 4},
      {"hot letter of a disabled entry is ignored", "b c Enter", 1},
      {"end", "End Enter", 4},
      {"esc leaves a pull-down run alone", "Esc", -1},
      {"left and right do nothing without a bar", "Left Right Enter", 1},
  };
  for (const MenuCase& c : cases) {
    Menu menu = {MENU_LEFTRIGHT, 0, 0, 5, 5, items};
    UiScreen screen(c.keys);
    EXPECT_EQ(MenuRun(&menu, 100, 30), c.code) << c.name;
  }
  // The selection starts at index 2, the disabled Beta. MenuRun must move it to an entry that can
  // be chosen, and Enter gives Alpha's 1.
  Menu startsOnDisabled = {0, 2, 0, 5, 5, items};
  UiScreen screen("Enter");
  EXPECT_EQ(MenuRun(&startsOnDisabled, 100, 30), 1) << "a remembered disabled entry is not selected";
}

// A sub-menu's choice ends the outer menu as well, and an ITEM_FUNCTION entry returns its number
// like a command. Without a bar, Left closes the sub-menu: in "m Left Up Enter" it goes back to
// More, Up reaches One, and the result is 1.
TEST(MenuRun, SubMenusReturnTheirCommandThroughTheOuterCall) {
  MenuItem deepItems[] = {{"&Deep", ITEM_COMMAND, 77, nullptr}, {"&Other", ITEM_FUNCTION, 78, nullptr}};
  Menu deep = {0, 0, 0, 2, 2, deepItems};
  MenuItem items[] = {{"&One", ITEM_COMMAND, 1, nullptr}, {"&More", ITEM_SUBMENU, 0, &deep}};
  const MenuCase cases[] = {
      {"hot letters into the sub-menu", "m d", 77},
      {"right opens a sub-menu", "Down Right Down Enter", 78},
      {"esc goes back to the parent", "Down Enter Esc Up Enter", 1},
      {"left goes back to the parent", "m Left Up Enter", 1},
  };
  for (const MenuCase& c : cases) {
    Menu menu = {0, 0, 0, 2, 2, items};
    // The sub-menu is shared by all cases through items, and the second case leaves it on "Other",
    // so its selection is reset by hand.
    deep.selected = 0;
    UiScreen screen(c.keys);
    EXPECT_EQ(MenuRun(&menu, 0, 10), c.code) << c.name;
  }
}

TEST(MenuRun, RemembersTheSelection) {
  MainMenu m;
  {
    // The inner block ends this screen before the second one with its own script is set up.
    UiScreen screen("Right Enter Down Enter");
    EXPECT_EQ(MenuRun(&m.bar, 0, 10), 19);
  }
  // Index 1 on the bar is Message, and index 1 in its pull-down is Post article. Both menus
  // remember their place separately, so two Enters are enough to get 19 again.
  EXPECT_EQ(m.bar.selected, 1);
  EXPECT_EQ(m.message.selected, 1);
  UiScreen screen("Enter Enter");
  EXPECT_EQ(MenuRun(&m.bar, 0, 10), 19) << "opens where the user left it";
}

TEST(MenuRun, ScrollsWhenFewerEntriesAreVisible) {
  MenuItem items[] = {
      {"&1", ITEM_COMMAND, 1, nullptr}, {"&2", ITEM_COMMAND, 2, nullptr}, {"&3", ITEM_COMMAND, 3, nullptr},
      {"&4", ITEM_COMMAND, 4, nullptr}, {"&5", ITEM_COMMAND, 5, nullptr}, {"&6", ITEM_COMMAND, 6, nullptr},
  };
  // A page is three entries. For "PgDn PgDn PgUp" the index goes from 0 to 3, then to 5 as the
  // last entry instead of 6, and back to 2, which is entry 3.
  const MenuCase cases[] = {
      {"pgdn moves by a page", "PgDn Enter", 4},
      {"pgdn then pgup", "PgDn PgDn PgUp Enter", 3},
      {"down past the page", "Down Down Down Down Enter", 5},
      {"end", "End Enter", 6},
  };
  for (const MenuCase& c : cases) {
    Menu menu = {0, 0, 0, 3, 6, items};
    UiScreen screen(c.keys);
    EXPECT_EQ(MenuRun(&menu, 50, 50), c.code) << c.name;
    // The selected entry must lie within the three visible ones: first <= selected < first + 3.
    EXPECT_LE(menu.first, menu.selected) << c.name;
    EXPECT_GT(menu.first + 3, menu.selected) << c.name << ": the selection is on the page";
  }
}

// Three menus are opened: the bar, File, and Message through Right. Returning to the bar with Esc
// must not add a fourth event.
TEST(MenuRun, TranscriptNamesEveryMenuOpened) {
  MainMenu m;
  UiScreen screen("Enter Right Esc Esc");
  MenuRun(&m.bar, 0, 10);
  auto menus = screen.Events("menu");
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[0], (std::vector<std::string>{"0", "10"}));
  EXPECT_EQ(menus[1], (std::vector<std::string>{"0", "24"})) << "the pull-down hangs under the bar, at its edge";
  // Compared as numbers, since as strings "104" would sort before "24".
  EXPECT_GT(std::stoi(menus[2][0]), std::stoi(menus[1][0])) << "Message lies right of File";
}

TEST(MenuRun, ScreenAndDrawingStateComeBack) {
  MainMenu m;
  UiScreen screen("Enter Right Down Esc Esc");
  // Stripes on every third line put a pattern under the menus. On a blank screen, a menu that
  // merely cleared its area would look as if it had restored it.
  for (int y = 10; y < 190; y += 3) ClearArea(0, y, SCREEN_WIDTH - 1, y, 1);
  // Font and mode are set before the run so that the checks at the end can tell whether MenuRun
  // put them back after drawing with its own.
  SelectFont(FONT_SMALL);
  SetDrawMode(MODE_TRANSPARENT);
  ui_test::Frame before = ui_test::CopyFrame();
  EXPECT_EQ(MenuRun(&m.bar, 0, 10), -1);
  EXPECT_EQ(ui_test::CopyFrame(), before);
  EXPECT_EQ(GetDrawState().font, FONT_SMALL);
  EXPECT_EQ(GetDrawState().mode, MODE_TRANSPARENT);
}

TEST(MenuRun, GoldenOpenMenu) {
  MenuItem fileItems[] = {
      {"&Save article  s", ITEM_COMMAND, 20, nullptr},
      {"&Write to file w", ITEM_COMMAND, 12, nullptr},
      {"&Import file   i", ITEM_COMMAND, 33, nullptr},
      {"&Delete msg.   d", ITEM_COMMAND, 25, nullptr},
      {"&Edit          e", ITEM_COMMAND | ITEM_DISABLED, 31, nullptr},
      {"&Copy          c", ITEM_COMMAND | ITEM_DISABLED, 36, nullptr},
      {"", ITEM_SEPARATOR, 0, nullptr},
      {"E&xit          q", ITEM_COMMAND, 1, nullptr},
  };
  Menu file = {MENU_LEFTRIGHT, 0, 0, 8, 8, fileItems};
  MenuItem barItems[] = {
      {"&File", ITEM_SUBMENU, 0, &file},      {"&Move", ITEM_COMMAND, 2, nullptr},
      {"&Article", ITEM_COMMAND, 3, nullptr}, {"M&essage", ITEM_COMMAND, 4, nullptr},
      {"&Quit", ITEM_COMMAND, 1, nullptr},
  };
  Menu bar = {MENU_HORIZONTAL | MENU_STRETCH, 0, 0, 5, 5, barItems};
  // The snapshot is taken after the two Downs, with File open and "Import file" selected. The two
  // Escs then close the pull-down and the bar, hence the -1 below.
  UiScreen screen("Enter Down Down snap:menu_open Esc Esc");
  DrawTitleLine("Re: Plans for the weekend", "Ann Example");
  const char* labels[10] = {"Read", "Prev", "Next", "KilSub", "Reply", "Save", nullptr, "-HTML", " 3/ 12", "812"};
  DrawKeyLabels(labels);
  // Text lines fill the area behind the menu, so the picture also shows how the open pull-down
  // covers what lies under it.
  for (int i = 0; i < 12; i++) DrawFontText(0, 12 + i * 14, MODE_REPLACE, FONT_MEDIUM, "> quoted article text line");
  EXPECT_EQ(MenuRun(&bar, 0, 10), -1);
  ui_test::ExpectGolden(screen, "menu_open");
}

}  // namespace
