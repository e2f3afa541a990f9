// Golden pictures: a PNG snapshot of the real tvk (TVK_SNAPS) compared pixel
// for pixel with a committed picture under tests/fixtures.
// TVK_UPDATE_GOLDEN=1 rewrites the committed pictures instead.
#pragma once

#include <string>

// Adds a test failure naming the count of differing pixels when the snapshot
// at snap differs from tests/fixtures/<golden>; the differing picture is kept
// in the build tree as failed_<file name> for a look.
void CompareWithGolden(const std::string& snap, const std::string& golden);
