// Wildcard matching and find-first/next: ordinary files only, byte order,
// the find record's fields, and deleting files while searching.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "kit/dos.h"
#include "tests/kit/kit_test_util.h"

namespace {

// Checks DosWildcardMatch alone from a table, then runs searches over directories built on the
// host side. DosFindFirst fills a DosFindData with the first match, and the same record goes to
// DosFindNext until a call returns nonzero, so each running search has a record of its own.
// FindAll wraps that loop where only the names matter. The tests that delete files or interleave
// searches write the loop out, because they act between its steps.
TEST(DosWildcardMatch, DosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "incoming.nws", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "README", true},
      {"*", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"*.txt", "txt", false},
      {"outgoing.m??", "outgoing.m07", true},
      {"outgoing.m??", "outgoing.m7", false},
      {"outgoing.s*", "outgoing.s", true},
      {"outgoing.s*", "outgoing.sent1", true},
      {"outgoing.s*", "outgoing.m01", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"read.*", "read", true},
      {"read.*", "read.me", true},
      {"read.*", "reader", false},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"", "", true},
      {"", "a", false},
      {"\xe9*", "\xe9t\xe9", true},  // bytes above 127 compare exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

class FindTest : public KitDriveTest {
 protected:
  // A missing directory, an unknown drive and a pattern without matches all end the loop at once,
  // so each gives an empty list.
  std::vector<std::string> FindAll(const char* pattern) {
    std::vector<std::string> names;
    DosFindData data;
    for (int r = DosFindFirst(pattern, 0, &data); r == 0; r = DosFindNext(&data)) {
      names.push_back(data.name);
    }
    return names;
  }
};

TEST_F(FindTest, OrdinaryFilesInByteOrder) {
  MakeDir(Host("spool"));
  // Created out of order on purpose of the sort check: 'A' is a lower byte than 'b', so A.TXT
  // comes first. The dot file must stay out of the "*.*" result.
  for (const char* name : {"b.txt", "A.TXT", "c.dat", "noext", ".hidden", "outgoing.m01"}) {
    WriteFile(Host(std::string("spool/") + name), name);
  }
  // The directory's name fits "*.txt", so only its kind can keep it out. A link is judged by what
  // it points to: link.txt is listed, dirlink.txt is not.
  MakeDir(Host("spool/dir.txt"));
  symlink("b.txt", Host("spool/link.txt").c_str());
  symlink("dir.txt", Host("spool/dirlink.txt").c_str());
  using Names = std::vector<std::string>;
  EXPECT_EQ(FindAll("c:\\spool\\*.*"), (Names{"A.TXT", "b.txt", "c.dat", "link.txt", "noext", "outgoing.m01"}));
  EXPECT_EQ(FindAll("c:\\spool\\*.txt"), (Names{"A.TXT", "b.txt", "link.txt"}));
  // Without a drive letter, a path that starts with a separator is searched on C:.
  EXPECT_EQ(FindAll("\\spool\\outgoing.m??"), (Names{"outgoing.m01"}));
  EXPECT_EQ(FindAll("c:/spool/?.DAT"), (Names{"c.dat"}));
  EXPECT_EQ(FindAll("c:\\spool\\*.none"), Names{});
  EXPECT_EQ(FindAll("c:\\nodir\\*.*"), Names{});
  EXPECT_EQ(FindAll("q:\\*.*"), Names{});
  // Nothing follows the last separator, so there is no pattern to match and the directory itself
  // is not reported.
  EXPECT_EQ(FindAll("c:\\spool\\"), Names{});
  EXPECT_EQ(FindAll("c:*.*"), Names{});  // only _dat, a directory, at the root
}

TEST_F(FindTest, RecordCarriesSizeDateTimeAndAttributes) {
  WriteFile(Host("dated.txt"), "12345");
  struct tm when = {};
  when.tm_year = 2003 - 1900;
  // tm_mon counts from 0, so 2 is March, while the packed date below holds 3.
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 9;
  when.tm_min = 7;
  when.tm_sec = 2;
  // With -1 mktime works out daylight saving itself, so the local time stays 9:07:02.
  when.tm_isdst = -1;
  struct utimbuf times = {mktime(&when), mktime(&when)};
  ASSERT_EQ(utime(Host("dated.txt").c_str(), &times), 0);
  DosFindData data;
  ASSERT_EQ(DosFindFirst("c:\\DATED.TXT", 0, &data), 0);
  EXPECT_STREQ(data.name, "dated.txt");
  EXPECT_EQ(data.size, 5);
  // Years count from 1980 above bit 9, the month sits above bit 5 and the day below it: 11776 + 96
  // + 5 = 11877.
  EXPECT_EQ(data.date, ((2003 - 1980) << 9) | (3 << 5) | 5);
  // Seconds are stored in steps of two, so 2 becomes 1: 18432 + 224 + 1 = 18657.
  EXPECT_EQ(data.time, (9 << 11) | (7 << 5) | 1);
  EXPECT_EQ(data.attrib, DOS_ATTR_ARCHIVE);
  EXPECT_EQ(DosFindNext(&data), -1);
  chmod(Host("dated.txt").c_str(), 0444);
  ASSERT_EQ(DosFindFirst("c:\\*.txt", 0, &data), 0);
  EXPECT_EQ(data.attrib, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
}

TEST_F(FindTest, DeletingEachFileFoundDoesNotDisturbTheSearch) {
  MakeDir(Host("q"));
  std::vector<std::string> expected;
  for (int i = 0; i < 30; i++) {
    char name[32];
    // Two digits make byte order equal to number order; unpadded, m10 would come before m2.
    snprintf(name, sizeof name, "outgoing.m%02d", i);
    WriteFile(Host(std::string("q/") + name), "x");
    expected.push_back(name);
  }
  std::vector<std::string> seen;
  DosFindData data;
  for (int r = DosFindFirst("c:\\q\\outgoing.m*", 0, &data); r == 0; r = DosFindNext(&data)) {
    seen.push_back(data.name);
    std::string dosPath = std::string("c:\\q\\") + data.name;
    ASSERT_EQ(DosRemove(dosPath.c_str()), 0);
    // The tenth name is m09, so m20 vanishes before the search gets to it and must not be
    // reported.
    if (seen.size() == 10) DosRemove("c:\\q\\outgoing.m20");  // a later one goes too
  }
  // Names were added in number order, so index 20 is outgoing.m20, and 29 names remain.
  expected.erase(expected.begin() + 20);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(ListDir(Host("q")), std::vector<std::string>{});
}

// Searches taken in turn, more of them than the kit keeps listings for:
// each one still returns its own names in order, once each.
TEST_F(FindTest, InterleavedSearchesEachReturnTheirOwnNames) {
  const int kSearches = 6;
  std::vector<std::vector<std::string>> expected(kSearches), seen(kSearches);
  for (int s = 0; s < kSearches; s++) {
    std::string dir = "d" + std::to_string(s);
    MakeDir(Host(dir));
    for (int i = 0; i < 5; i++) {
      // The search's number is part of the name, f34.txt being file 4 of search 3, so a name from
      // another search's listing would show up in the comparison.
      std::string name = "f" + std::to_string(s) + std::to_string(i) + ".txt";
      WriteFile(Host(dir + "/" + name), "x");
      expected[s].push_back(name);
    }
  }
  std::vector<DosFindData> data(kSearches);
  std::vector<int> r(kSearches);
  for (int s = 0; s < kSearches; s++) {
    std::string pattern = "c:\\d" + std::to_string(s) + "\\*.txt";
    r[s] = DosFindFirst(pattern.c_str(), 0, &data[s]);
  }
  // Each round takes one name from every search still running. After five rounds all have ended,
  // and the sixth finds r nonzero throughout, leaves any false and stops the loop.
  for (bool any = true; any;) {
    any = false;
    for (int s = 0; s < kSearches; s++) {
      if (r[s] != 0) continue;
      any = true;
      seen[s].push_back(data[s].name);
      r[s] = DosFindNext(&data[s]);
    }
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
