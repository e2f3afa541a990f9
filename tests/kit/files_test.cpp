// Files and directories by DOS path: create-exclusive, rename, remove, mkdir,
// sizes, durable replacement, temporary names and running programs.
#include <set>
#include <string>

#include "kit/dos.h"
#include "tests/kit/kit_test_util.h"

namespace {

// Runs the kit's path-based calls on a scratch drive C: and checks them by return value and by
// looking at the host files behind the drive. Host() gives the host path of a name on C:, so most
// files are set up and inspected without the calls under test. Failures come from missing names,
// from drive q:, which has no root, and from SetFault, which the fixture clears after each test.
// TempNameShape is shared by the two temporary-name tests.
class FilesTest : public KitDriveTest {};

// "c:\tvk_" followed by six lower-case letters or digits.
bool TempNameShape(const std::string& name) {
  // The prefix is 7 characters and the tail 6, hence 13. Checking the size first keeps the loop's
  // indexes 7 to 12 in range.
  if (name.size() != 13 || name.compare(0, 7, "c:\\tvk_") != 0) return false;
  for (size_t i = 7; i < 13; i++) {
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  }
  return true;
}

TEST_F(FilesTest, TruncateCutsAFileAndFailsForAMissingOne) {
  WriteFile(Host("a.txt"), "0123456789");
  EXPECT_EQ(DosTruncate("c:\\a.txt", 4), 0);
  EXPECT_EQ(ReadFile(Host("a.txt")), "0123");
  EXPECT_EQ(DosTruncate("c:\\missing.txt", 0), -1);
}

TEST_F(FilesTest, CreateNewOnlyWhenAbsent) {
  EXPECT_EQ(DosCreateNew("c:\\tvk.lck"), 0);
  EXPECT_TRUE(FileExists(Host("tvk.lck")));
  EXPECT_EQ(ReadFile(Host("tvk.lck")), "");
  // Three different causes, a taken name, a missing directory and a drive without a root, all give
  // -1, so the result alone does not tell a caller which one it was.
  EXPECT_EQ(DosCreateNew("c:\\tvk.lck"), -1);
  EXPECT_EQ(DosCreateNew("c:\\nodir\\tvk.lck"), -1);
  EXPECT_EQ(DosCreateNew("q:\\tvk.lck"), -1);
}

TEST_F(FilesTest, RenameRemoveMkdirAndSizes) {
  WriteFile(Host("a.txt"), "aaa");
  WriteFile(Host("b.txt"), "bbbbb");
  EXPECT_EQ(DosPathSize("c:\\b.txt"), 5);
  EXPECT_EQ(DosRename("c:\\a.txt", "c:\\b.txt"), 0);  // replaces the target
  EXPECT_FALSE(FileExists(Host("a.txt")));
  EXPECT_EQ(ReadFile(Host("b.txt")), "aaa");
  // The first rename took a.txt away, so this one fails for want of a source.
  EXPECT_EQ(DosRename("c:\\a.txt", "c:\\c.txt"), -1);
  EXPECT_EQ(DosMkdir("c:\\sub"), 0);
  EXPECT_EQ(DosMkdir("c:\\sub"), -1);
  EXPECT_EQ(DosMkdir("c:\\x\\y"), -1);  // one level only
  EXPECT_EQ(DosIsFile("c:\\b.txt"), 1);
  EXPECT_EQ(DosIsFile("c:\\sub"), 0);
  EXPECT_EQ(DosIsFile("c:\\none"), 0);
  // Only files have a size here; -1 keeps a directory or a missing name apart from an empty file,
  // whose size is 0.
  EXPECT_EQ(DosPathSize("c:\\sub"), -1);
  EXPECT_EQ(DosPathSize("c:\\none"), -1);
  EXPECT_EQ(DosRemove("c:\\b.txt"), 0);
  EXPECT_EQ(DosRemove("c:\\b.txt"), -1);
  EXPECT_EQ(DosIsFile("c:\\b.txt"), 0);
}

TEST_F(FilesTest, ReplaceTakesTheTargetsNameOrChangesNothing) {
  WriteFile(Host("incoming.tva"), "old");
  WriteFile(Host("tvk_new"), "new");
  EXPECT_EQ(DosReplace("c:\\tvk_new", "c:\\incoming.tva"), 0);
  EXPECT_EQ(ReadFile(Host("incoming.tva")), "new");
  EXPECT_FALSE(FileExists(Host("tvk_new")));
  // A missing source must fail without harming the target, which the next line reads back.
  EXPECT_EQ(DosReplace("c:\\tvk_gone", "c:\\incoming.tva"), -1);
  EXPECT_EQ(ReadFile(Host("incoming.tva")), "new");
  // A target that does not exist yet is simply created.
  WriteFile(Host("tvk_two"), "two");
  EXPECT_EQ(DosReplace("c:\\tvk_two", "c:\\fresh.tvg"), 0);
  EXPECT_EQ(ReadFile(Host("fresh.tvg")), "two");
  // An injected rename failure leaves both files as they were.
  WriteFile(Host("tvk_three"), "three");
  // SetFault also resets the fault state, so "rename:1" hits the next rename and the earlier
  // DosReplace calls do not use it up.
  SetFault("TVK_FAIL", "rename:1");
  EXPECT_EQ(DosReplace("c:\\tvk_three", "c:\\fresh.tvg"), -1);
  EXPECT_EQ(ReadFile(Host("fresh.tvg")), "two");
  EXPECT_EQ(ReadFile(Host("tvk_three")), "three");
}

TEST_F(FilesTest, TempNamesAreUniqueOnTheirDrive) {
  std::set<std::string> names;
  for (int i = 0; i < 200; i++) {
    char name[32];
    ASSERT_EQ(DosMakeTempName('c', name, sizeof name), 0);
    EXPECT_TRUE(TempNameShape(name)) << name;
    EXPECT_FALSE(DosIsFile(name)) << name;
    ASSERT_EQ(DosCreateNew(name), 0) << name;  // taken names must not come back
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 200u);
  char name[32] = "junk";
  EXPECT_EQ(DosMakeTempName('q', name, sizeof name), -1);  // no such drive
  // The buffer held "junk", so an empty string proves that the failed call cleared it.
  EXPECT_STREQ(name, "");
  char small[8] = "junk";
  // A name needs 13 characters and a terminator, 14 bytes, and small has 8.
  EXPECT_EQ(DosMakeTempName('c', small, sizeof small), -1);
  EXPECT_STREQ(small, "");
}

// A temporary file beside a target is a new file of the same family in the
// target's own directory, never one that exists.
TEST_F(FilesTest, TempFilesBesideATargetAreNewFilesInItsDirectory) {
  MakeDir(Host("docs"));
  std::set<std::string> names;
  for (int i = 0; i < 50; i++) {
    char name[64];
    DosFile* f = DosCreateTempBeside("c:\\docs\\a.txt", name, sizeof name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(name).rfind("c:\\docs\\tvk_", 0), 0u) << name;
    // Cutting "c:\docs" off and putting "c:" back turns c:\docs\tvk_a1b2c3 into c:\tvk_a1b2c3, the
    // form TempNameShape expects.
    EXPECT_TRUE(TempNameShape("c:" + std::string(name + strlen("c:\\docs")))) << name;
    EXPECT_EQ(DosClose(f), 0);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
  char name[64] = "junk";
  EXPECT_EQ(DosCreateTempBeside("c:\\nodir\\a.txt", name, sizeof name), nullptr);
  EXPECT_STREQ(name, "");
  char relative[64];
  // A target without a directory gives a bare name. Only the name is made, as a relative path is
  // not mapped to C: and a file would land in the working directory.
  ASSERT_EQ(DosMakeTempNameBeside("a.txt", relative, sizeof relative), 0);
  EXPECT_EQ(std::string(relative).rfind("tvk_", 0), 0u) << relative;
}

TEST_F(FilesTest, SystemReturnsTheExitStatusAndQuotedPathsSurvive) {
  EXPECT_EQ(DosSystem("exit 0"), 0);
  EXPECT_EQ(DosSystem("exit 3"), 3);
  // $$ is the shell's own process id, so the shell dies by signal 9; a death by signal is reported
  // as 128 plus its number, here 137.
  EXPECT_EQ(DosSystem("kill -9 $$"), 128 + 9);
  // Unquoted, the apostrophe would open a string that never closes, the spaces would split the
  // name and $file would be expanded.
  std::string path = Host("it's a $file");
  char quoted[512];
  ASSERT_EQ(DosShellQuote(path.c_str(), quoted, sizeof quoted), 0);
  std::string command = std::string("printf done > ") + quoted;
  EXPECT_EQ(DosSystem(command.c_str()), 0);
  EXPECT_EQ(ReadFile(path), "done");
}

}  // namespace
