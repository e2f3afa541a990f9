// The key tables of the main screen, the two lists and the viewer, each
// checked key by key against the scan codes and command numbers the reader
// answers to (numbers written out here, not taken from the code's names).
#include <gtest/gtest.h>

#include "reader/reading/lists.h"
#include "reader/reading/viewer.h"
#include "reader/shell/mainmenu.h"

namespace {

// Checks three functions that turn a keypress into a command number by running them over fixed
// tables of expected answers. A KeyCase row holds one keypress, the circumstances it is pressed in
// and the command wanted. Each test gives the circumstance bits or special results short local
// names, lists its rows and passes them one by one to the function under test. Describe words the
// row for the failure message. The tests set up no store or screen and share no state, so rows and
// tests can be added or reordered freely.
struct KeyCase {
  int scan;
  int character;
  // A set of bits that tells the function under test what is current; it decides between commands
  // where one key has several meanings.
  unsigned facts;
  // 0 means that the key has no command here.
  int command;
};

// The row is put into words because the failure message would otherwise show only two command
// numbers. The first row for 'q' reads "scan 0x10 character 0x71 facts 0". With 32-bit numbers the
// longest text is 53 characters and its end mark, so 64 is enough, and snprintf would cut a longer
// one.
std::string Describe(const KeyCase& c) {
  char text[64];
  snprintf(text, sizeof text, "scan 0x%02X character 0x%02X facts %u", c.scan, c.character, c.facts);
  return text;
}

TEST(KeyTables, MainScreen) {
  // These two results are compared by name, unlike the plain command numbers in the other rows.
  const int MENU = MAIN_KEY_MENU, AT_ONCE = MAIN_KEY_LEAVE_AT_ONCE;
  const KeyCase cases[] = {
      {0x3B, 0, 0, 27},
      {0x3C, 0, 0, 26},
      {0x3D, 0, 0, 6},
      {0x3E, 0, 0, 7},
      {0x3F, 0, 0, 18},
      {0x40, 0, 0, 19},
      {0x41, 0, 0, 32},
      {0x43, 0, 0, 33},
      {0x44, 0, 0, 1},
      {0x01, 0x1B, 0, 1},
      {0x10, 'q', 0, 1},
      {0x10, 'Q', 0, 1},
      // The menu keys: two characters pick a command, every other one opens the bar.
      {0x32, 'm', 0, MENU},
      {0x32, 'M', 0, MENU},
      {0x32, 0x1E, 0, 32},
      {0x32, 0x10, 0, 1},
      {0xC8, 0, 0, MENU},
      {0xC8, 0x1E, 0, 32},
      {0xFE, 0, 0, MENU},
      {0xFE, 0x10, 0, 1},
      {0xD0, 0, 0, 16},
      {0xFF, 0, 0, AT_ONCE},
      // Keys without a command.
      {0x42, 0, 0, 0},
      {0x00, 0, 0, 0},
      {0x1E, 'a', 0, 0},
      {0x1C, 0x0D, 0, 0},
  };
  // MainKeyCommand takes no facts, so that column stays 0 in this table. EXPECT lets the loop go
  // on after a mismatch, so one run reports every wrong row.
  for (const KeyCase& c : cases) EXPECT_EQ(MainKeyCommand(c.scan, c.character), c.command) << Describe(c);
}

TEST(KeyTables, Lists) {
  // G and A tell which list is in front, and each row sets exactly one of them. N and C are added
  // where the answer may depend on them.
  const unsigned G = LIST_FACT_GROUPS, A = LIST_FACT_ARTICLES, N = LIST_FACT_NEWS, C = LIST_FACT_CAN_CHOOSE;
  // Rows with the same scan code show what decides. Scan 59 gives 24 with C and 10 without it;
  // scan 62 gives 37 with N and 25 without it, in both lists. Scan codes stand in decimal and in
  // hex, so 68 is the 0x44 of the other tables. The last row adds 0x80 to scan 62 and must give 0,
  // not the answer for 62.
  const KeyCase cases[] = {
      {0xFF, 0, G | N, 1},
      {0x01, 0x1B, A, 1},
      {0x10, 'q', G, 1},
      {0x10, 'Q', A | N, 1},
      {68, 0, G, 1},
      {0, 0, A, 28},
      {28, 0x0D, A | C, 24},
      {57, ' ', G | C | N, 24},
      {59, 0, A | C, 24},
      {28, 0x0D, A, 10},
      {57, ' ', G, 10},
      {59, 0, G | N, 10},
      {20, 't', A, 512},
      {60, 0, A | N, 512},
      {20, 'T', G | N, 0},
      {60, 0, G, 0},
      {75, 0, A, 9},
      {75, 0, G, 11},
      {77, 0, A | N, 8},
      {77, 0, G | N, 10},
      {22, 'u', G, 17},
      {61, 0, A, 17},
      {62, 0, G | N, 37},
      {62, 0, A | N, 37},
      {62, 0, G, 25},
      {62, 0, A, 25},
      {32, 'd', G, 25},
      {83, 0, A | N, 25},
      {46, 'c', A, 37},
      {46, 'C', G | N, 37},
      {19, 'r', A, 19},
      {63, 0, G, 19},
      {24, 'o', A, 20},
      {31, 's', G, 20},
      {64, 0, A | N, 20},
      {18, 'e', G, 31},
      {65, 0, A, 31},
      {66, 0, G | N, 516},
      {66, 0, A | N, 0},
      {66, 0, G, 0},
      {208, 0, A, 16},
      {23, 'i', G, 33},
      {67, 0, A, 33},
      {72, 0, A, 11},
      {72, '8', A, 38},
      {80, 0, G, 10},
      {80, '2', G, 39},
      {49, 'n', A, 10},
      {25, 'p', G, 11},
      {12, '-', A, 2},
      {73, 0, G, 2},
      {13, '=', G, 3},
      {81, 0, A, 3},
      {71, 0, A, 4},
      {79, 0, G, 5},
      {37, 'k', A | N, 14},
      {37, 'k', G | N, 14},
      {37, 'k', A, 0},
      {30, 'a', G | N, 13},
      {30, 'A', A | N, 13},
      {30, 'a', G, 0},
      // Unlisted keys.
      {0x15, 'y', G | N, 0},
      {0x11, 'w', A | N, 0},
      {0x23, 'h', A, 0},
      {0x3E + 0x80, 0, G, 0},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(ListCommandForKey(c.scan, c.character, c.facts), c.command) << Describe(c);
}

TEST(KeyTables, Viewer) {
  // G alone decides what 'r' and 0x3F give: 22 with it and 21 without it, whether or not N is set.
  const unsigned N = VIEWER_FACT_NEWS, G = VIEWER_FACT_NEWS_GROUP, D = VIEWER_FACT_DELETED;
  const int MENU = VIEWER_MENU;
  // The character can change the answer for one scan code: 0x19 gives 9 with 'P' but 30 with 'p',
  // and 0x4B gives 9 with '4' but 30 with none. For 0x3E the facts are ranked: D gives 17 even
  // when N is set, N alone gives 14, and neither gives 25.
  const KeyCase cases[] = {
      {0x00, 0, 0, 23},
      {0x01, 0x1B, 0, 1},
      {0x10, 'q', N, 1},
      {0x44, 0, 0, 1},
      {0xFF, 0, 0, 1},
      {0x0C, '-', 0, 2},
      {0x49, 0, 0, 2},
      {0x0D, '=', 0, 3},
      {0x39, ' ', 0, 3},
      {0x3B, 0, 0, 3},
      {0x51, 0, 0, 3},
      {0x11, 'w', 0, 12},
      {0x12, 'e', 0, 31},
      {0x41, 0, 0, 31},
      {0x13, 'r', N | G, 22},
      {0x3F, 0, G, 22},
      {0x13, 'r', N, 21},
      {0x3F, 0, 0, 21},
      {0x14, 't', 0, 512},
      {0x16, 'u', 0, 17},
      {0x17, 'i', 0, 33},
      {0x43, 0, 0, 33},
      {0x18, 'o', 0, 20},
      {0x1F, 's', 0, 20},
      {0x40, 0, 0, 20},
      {0x19, 'P', 0, 9},
      {0x4B, '4', 0, 9},
      {0x3C, 'P', 0, 9},
      {0x19, 'p', 0, 30},
      {0x3C, 0, 0, 30},
      {0x4B, 0, 0, 30},
      {0x31, 'N', 0, 8},
      {0x4D, '6', 0, 8},
      {0x3D, 'N', 0, 8},
      {0x31, 'n', 0, 29},
      {0x3D, 0, 0, 29},
      {0x4D, 0, 0, 29},
      {0x1C, 0x0D, 0, 10},
      {0x50, 0, 0, 10},
      {0x50, '2', 0, 39},
      {0x1C, '2', 0, 39},
      {0x48, 0, 0, 11},
      {0x48, '8', 0, 38},
      {0x1E, 'a', N, 13},
      {0x1E, 'a', G, 0},
      {0x25, 'k', N, 14},
      {0x25, 'K', 0, 0},
      {0x20, 'd', 0, 25},
      {0x53, 0, N, 25},
      {0x23, 'h', 0, 40},
      {0x42, 0, 0, 40},
      {0x2E, 'c', 0, 36},
      {0xD4, 0, 0, 36},
      {0xD5, 0, 0, 36},
      {0x32, 'm', 0, MENU},
      {0xC8, 0, 0, MENU},
      {0xFE, 0, 0, MENU},
      {0x32, 0x10, 0, 1},
      {0xFE, 0x10, 0, 1},
      {0x3E, 0, D, 17},
      {0x3E, 0, D | N, 17},
      {0x3E, 0, N, 14},
      {0x3E, 0, 0, 25},
      {0x47, 0, 0, 4},
      {0x4F, 0, 0, 5},
      {0xD0, 0, 0, 16},
      {0x2F, 'v', N, 41},
      {0x2D, 'x', 0, 42},
      // Keys the viewer ignores.
      {0x15, 'y', 0, 0},
      {0x22, 'g', N, 0},
      {0x52, 0, 0, 0},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(ViewerCommandForKey(c.scan, c.character, c.facts), c.command) << Describe(c);
}

}  // namespace
