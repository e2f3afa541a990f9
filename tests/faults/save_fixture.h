// What the fault matrix and the power-cut test share: the drive's files as a
// map, the articles an index lists, and whether the next tvkix run finds
// every article a save keeps.
#pragma once

#include <set>

#include "tests/reader/store_fixture.h"

using FileSet = std::map<std::string, std::string>;  // path under drive C: -> bytes
using Texts = std::multiset<std::string>;            // group name (kMailKey for mail), NUL, article bytes

extern const std::string kSeparatorLine;
extern const std::string kMailKey;  // the group of every spool mail article, which tvkix sorts anew

class SaveFixture : public StoreTest {
 public:
  // Every file of drive C: but the test's own (configuration, keys, transcript, logs).
  FileSet Snapshot();
  // Removes every such file.
  void ClearDrive();
  // The articles not deleted that the group index file (tvgName in dir, a
  // path under drive C:) and its article indexes list, with their bytes.
  Texts IndexedTexts(const std::string& dir, const std::string& tvgName, bool folders);
  // The next tvkix run succeeds and indexes every article of kept.
  bool SpoolArticlesKept(const Texts& kept);
  // The next load of the folder area succeeds or refuses, and the folder
  // list's indexes then list every article of kept.
  bool FolderArticlesKept(const Texts& kept);
  static bool Contains(const Texts& all, const Texts& part);
  // A temporary file or journal of a save: tvk_*, incoming.unx, *.xx?, *.xr?, *~.
  static bool IsTemporary(const std::string& path);
};

// The sample spool with two articles marked deleted, and what a save keeps of it.
std::vector<FixtureGroup> MarkedSample();
Texts KeptTexts(const std::vector<FixtureGroup>& groups);
