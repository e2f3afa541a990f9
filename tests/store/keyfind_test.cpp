// The one-pass key finder against the plain search it stands for: every key
// that occurs is found once, no other, with and without case folding, tuned
// to a sample or not; and the walk of a long text, which reports every
// occurrence of every key.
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
      std::string sample = text(2000);  // tuning changes which pieces are filed, never what is found
      ASSERT_EQ(KeyFinderTune(&finder, sample.c_str(), sample.size()), 0);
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

// Every (key, place) pair of a long text, by a plain search.
std::multiset<std::pair<intptr_t, size_t>> PlainOccurrences(const std::vector<std::string>& keys,
                                                            const std::string& text) {
  std::multiset<std::pair<intptr_t, size_t>> all;
  for (size_t k = 0; k < keys.size(); k++)
    for (size_t at = text.find(keys[k]); at != std::string::npos; at = text.find(keys[k], at + 1))
      all.insert({intptr_t(k), at});
  return all;
}

void NoteOccurrence(void* context, const void* owner, size_t at) {
  static_cast<std::multiset<std::pair<intptr_t, size_t>>*>(context)->insert({reinterpret_cast<intptr_t>(owner), at});
}

// Few short keys (found together by their first bytes), more short keys than
// that, and a set large enough for every position to be tested; texts whose
// lengths fall around the sixteen- and thirty-two-byte blocks, so that the
// last positions are compared apart; tuned to the text and not.
TEST(KeyFinder, FindAllReportsEveryOccurrenceOfEveryKey) {
  std::mt19937 random(11);
  const std::string alphabet = "abcAB \r\n\0";
  auto text = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; i++) s += alphabet[random() % alphabet.size()];
    return s;
  };
  struct Set {
    int keys;
    size_t shortest, longest;
  };
  for (Set set : {Set{6, 1, 12}, Set{20, 1, 5}, Set{30, 6, 40}, Set{5000, 3, 9}})
    for (bool tuned : {false, true}) {
      SCOPED_TRACE(std::to_string(set.keys) + (tuned ? " keys, tuned" : " keys"));
      std::vector<std::string> keys;
      for (int k = 0; k < set.keys; k++) {
        std::string key = text(set.shortest + random() % (set.longest - set.shortest + 1));
        for (char& c : key)
          if (c == '\0') c = 'a';  // keys are C strings
        keys.push_back(key);
      }
      KeyFinder finder;
      KeyFinderInit(&finder, false);
      for (size_t k = 0; k < keys.size(); k++)
        ASSERT_EQ(KeyFinderAdd(&finder, keys[k].c_str(), reinterpret_cast<const void*>(intptr_t(k))), 0);
      for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 34, 64, 65, 1000, 4099}) {
        std::string haystack = text(length);
        for (int planted = 0; planted < 12 && length > 0; planted++) {  // long keys occur too
          const std::string& key = keys[random() % keys.size()];
          if (key.size() <= length) haystack.replace(random() % (length - key.size() + 1), key.size(), key);
        }
        if (tuned) {
          ASSERT_EQ(KeyFinderTune(&finder, haystack.data(), haystack.size()), 0);
        }
        ASSERT_EQ(KeyFinderMakeReady(&finder), 0);
        std::multiset<std::pair<intptr_t, size_t>> found;
        // The text alone in its allocation, so that a read past it shows under ASan.
        std::vector<char> exact(haystack.begin(), haystack.end());
        KeyFinderFindAll(&finder, exact.data(), exact.size(), NoteOccurrence, &found);
        ASSERT_EQ(found, PlainOccurrences(keys, haystack)) << "length " << length;
      }
      KeyFinderFree(&finder);
    }
}

}  // namespace
