// The one-pass key finder against the plain search it stands for: every key
// that occurs is found once, no other, with and without case folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/keyfind.h"

namespace {

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The keys found, by their places in the finder (each key's owner is its place).
std::set<intptr_t> Found(KeyFinder* finder, const std::string& value) {
  std::vector<const void*> found(static_cast<size_t>(finder->count));
  int count = 0;
  std::string text = value;
  if (finder->foldCase) FoldAscii(value.c_str(), value.size(), text.data());
  EXPECT_EQ(KeyFinderFind(finder, text.c_str(), text.size(), found.data(), &count, finder->count), 0);
  std::set<intptr_t> places;
  for (int i = 0; i < count; i++) places.insert(reinterpret_cast<intptr_t>(found[size_t(i)]));
  return places;
}

// Keys and values over a small alphabet, so that keys overlap, share starts
// and occur often; short keys among them, and a key set large enough for the
// finder to test every position.
TEST(KeyFinder, FindsWhatAPlainSearchFinds) {
  std::mt19937 random(7);
  const std::string alphabet = "abAB \xe9";
  auto text = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; i++) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int keyCount : {40, 5000})
    for (bool fold : {false, true}) {
      SCOPED_TRACE(std::string(fold ? "folding " : "exact ") + std::to_string(keyCount));
      std::vector<std::string> keys, stored;
      KeyFinder finder;
      KeyFinderInit(&finder, fold);
      for (int k = 0; k < keyCount; k++) keys.push_back(text(1 + random() % 10));
      stored.reserve(keys.size());
      for (size_t k = 0; k < keys.size(); k++) {
        stored.push_back(fold ? Lowered(keys[k]) : keys[k]);
        ASSERT_EQ(KeyFinderAdd(&finder, stored.back().c_str(), reinterpret_cast<const void*>(intptr_t(k))), 0);
      }
      for (int v = 0; v < 300; v++) {
        std::string value = text(random() % 40);
        std::set<intptr_t> expected;
        for (size_t k = 0; k < keys.size(); k++) {
          const std::string hay = fold ? Lowered(value) : value;
          if (hay.find(stored[k]) != std::string::npos) expected.insert(intptr_t(k));
        }
        ASSERT_EQ(Found(&finder, value), expected) << value;
      }
      KeyFinderFree(&finder);
    }
}

TEST(KeyFinder, StopsWhenTheFoundListIsFull) {
  KeyFinder finder;
  KeyFinderInit(&finder, false);
  const char* keys[] = {"a", "ab", "abc", "bc"};
  for (int k = 0; k < 4; k++) ASSERT_EQ(KeyFinderAdd(&finder, keys[k], keys[k]), 0);
  const void* found[2];
  int count = 0;
  EXPECT_EQ(KeyFinderFind(&finder, "xabc", 4, found, &count, 2), -1);
  EXPECT_EQ(count, 2);
  count = 0;
  EXPECT_EQ(KeyFinderFind(&finder, "xyz", 3, found, &count, 2), 0);
  EXPECT_EQ(count, 0);
  KeyFinderFree(&finder);
}

}  // namespace
