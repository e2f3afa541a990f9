// Threading of article lists: ThreadInsert must give exactly the order of the
// plain walk (ThreadInsertPlain) for every arrival sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "indexer/spool.h"
#include "indexer/thread.h"
#include "kit/fault.h"
#include "kit/mem.h"

namespace {

// Articles of one arrival sequence, threaded into one group.
struct Threaded {
  std::vector<std::string> subjects;
  std::vector<SpoolArticle> articles;
  SpoolGroup group{};
};

enum class Walk { Indexed, Plain };

// Threads subjects in arrival order; threadingOff[i] turns threading off for arrival i.
void Thread(Threaded& t, const std::vector<std::string>& subjects, Walk walk,
            const std::vector<bool>& threadingOff = {}) {
  t.subjects = subjects;
  t.articles.assign(subjects.size(), SpoolArticle{});
  for (size_t i = 0; i < subjects.size(); i++) {
    t.articles[i].subject = t.subjects[i].data();
    t.articles[i].offset = static_cast<int64_t>(i);
    bool threading = i >= threadingOff.size() || !threadingOff[i];
    if (walk == Walk::Indexed)
      ThreadInsert(&t.group, &t.articles[i], threading);
    else
      ThreadInsertPlain(&t.group, &t.articles[i], threading);
  }
}

// Arrival numbers in list order, after checking that the list ends at the
// group's last article.
std::vector<int> Order(const Threaded& t) {
  std::vector<int> order;
  const SpoolArticle* previous = nullptr;
  for (const SpoolArticle* a = t.group.list; a; a = a->next) {
    order.push_back(static_cast<int>(a->offset));
    previous = a;
  }
  EXPECT_EQ(t.group.last, previous);
  EXPECT_EQ(order.size(), t.articles.size());
  return order;
}

std::vector<std::string> SubjectsInOrder(const Threaded& t) {
  std::vector<std::string> out;
  for (int i : Order(t)) out.push_back(t.subjects[i]);
  return out;
}

// Threads subjects both ways and expects the same order; returns it.
std::vector<std::string> ThreadBothWays(const std::vector<std::string>& subjects,
                                        const std::vector<bool>& threadingOff = {}) {
  Threaded indexed, plain;
  Thread(indexed, subjects, Walk::Indexed, threadingOff);
  Thread(plain, subjects, Walk::Plain, threadingOff);
  EXPECT_EQ(Order(indexed), Order(plain));
  std::vector<std::string> result = SubjectsInOrder(indexed);
  ThreadRelease(&indexed.group);
  ThreadRelease(&plain.group);
  return result;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> arrivals;
  std::vector<std::string> threaded;
};

TEST(ThreadInsert, KnownOrders) {
  const std::vector<OrderCase> cases = {
      {"replies join the first run of their thread",
       {"A", "B", "Re: A", "C", "Re: B", "Re: A"},
       {"A", "Re: A", "Re: A", "B", "Re: B", "C"}},
      {"a longer subject joins the shorter one's thread",
       {"Meeting", "Other", "Meeting tomorrow"},
       {"Meeting", "Meeting tomorrow", "Other"}},
      {"a partial word is another thread",
       {"Meeting", "Meetings", "Re: meeting"},
       {"Meeting", "Re: meeting", "Meetings"}},
      {"case, stacked prefixes and white space",
       {"Plans", "x", "Re: re:RE: plans", "\tRe:  PLANS", "plans\tnow"},
       {"Plans", "Re: re:RE: plans", "\tRe:  PLANS", "plans\tnow", "x"}},
      {"siblings both match their parent only", {"A", "A x", "A y", "A x"}, {"A", "A x", "A y", "A x"}},
      {"the first run ends at a sibling", {"A", "A y", "A x", "A x"}, {"A", "A x", "A x", "A y"}},
      {"a run mixes the subjects of a thread", {"K", "A b", "A", "A b c", "A"}, {"K", "A b", "A", "A b c", "A"}},
      {"a trailing blank is part of the subject",
       {"Meeting ", "Other", "Meeting x", "Meeting"},
       {"Meeting ", "Meeting", "Other", "Meeting x"}},
      {"empty subjects thread only with each other", {"", "Re:", "A", " ", "Re: A"}, {"", "Re:", " ", "A", "Re: A"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThreadBothWays(c.arrivals), c.threaded);
  }
}

TEST(ThreadInsert, ThreadingOffKeepsArrivalOrder) {
  const std::vector<std::string> arrivals = {"A", "B", "Re: A", "C", "Re: B", "Re: A"};
  EXPECT_EQ(ThreadBothWays(arrivals, std::vector<bool>(arrivals.size(), true)), arrivals);
}

// Subjects from a small vocabulary, so that reply prefixes, case, tabs,
// trailing blanks, empty subjects, whole-word and partial-word prefixes and
// subjects that prefix everything all occur often.
std::vector<std::string> RandomSubjects(unsigned seed, size_t count, size_t words) {
  static const char* const prefixes[] = {"", "", "", "Re: ", "re:", "RE: Re: ", " Re:\t", "Re:Re:"};
  static const char* const vocabulary[] = {"Meeting", "meeting", "Meetings", "tomorrow", "X", "x",
                                           "Plans",   "plan",    "(no",      "subject)", "a", "b"};
  static const char* const gaps[] = {" ", " ", " ", " ", "\t", "  "};
  std::mt19937 random(seed);
  std::vector<std::string> subjects;
  for (size_t i = 0; i < count; i++) {
    std::string s = prefixes[random() % 8];
    size_t n = random() % (words + 1);
    for (size_t w = 0; w < n; w++) {
      if (w > 0) s += gaps[random() % 6];
      s += vocabulary[random() % 12];
    }
    if (random() % 16 == 0) s += " ";
    subjects.push_back(s);
  }
  return subjects;
}

TEST(ThreadInsert, RandomGroupsMatchThePlainWalk) {
  // The plain walk is quadratic: one large group, several smaller ones.
  ThreadBothWays(RandomSubjects(1, 12000, 3));
  for (unsigned seed = 2; seed <= 5; seed++) {
    SCOPED_TRACE(seed);
    ThreadBothWays(RandomSubjects(seed, 5000, seed % 2 ? 3 : 6));
  }
}

TEST(ThreadInsert, SurprisingShapesMatchThePlainWalk) {
  std::vector<std::string> same(3000, "Re: same"), distinct, underOne, chain;
  for (int i = 0; i < 3000; i++) distinct.push_back("subject " + std::to_string(i));
  for (int i = 0; i < 3000; i++) underOne.push_back(i % 3 == 0 ? "(no subject)" : "(no subject) " + std::to_string(i));
  for (int i = 0; i < 3000; i++) {
    std::string words = "a";
    for (int w = 0; w < i % 60; w++) words += (i % 7 == 0 && w == 30) ? " b" : " a";
    chain.push_back(words);
  }
  // A thread whose subject alternates with a longer one makes one long run of
  // short blocks; late in a large group, after many short runs.
  std::vector<std::string> alternating = RandomSubjects(11, 2000, 3);
  for (int i = 0; i < 2000; i++) {
    static const char* const variants[] = {"Meeting", "Re: Meeting tomorrow", "meeting", "Meeting tomorrow x"};
    alternating.push_back(variants[i % 4]);
    if (i % 50 == 0) alternating.push_back("Meeting other");
    if (i % 70 == 0) alternating.push_back("Zzz");
  }
  for (const auto* subjects : {&same, &distinct, &underOne, &chain, &alternating}) ThreadBothWays(*subjects);
}

TEST(ThreadInsert, ThreadingTurnedOnLaterAndIndexReleased) {
  std::vector<std::string> subjects = RandomSubjects(5, 3000, 3);
  std::vector<bool> off(subjects.size(), false);
  for (size_t i = 0; i < 500; i++) off[i] = true;         // the index is built from a list made without it
  for (size_t i = 1000; i < 3000; i += 7) off[i] = true;  // appends while the index exists
  ThreadBothWays(subjects, off);

  // Releasing the index midway: the next insert rebuilds it from the list.
  Threaded indexed, plain;
  Thread(plain, subjects, Walk::Plain);
  indexed.subjects = subjects;
  indexed.articles.assign(subjects.size(), SpoolArticle{});
  for (size_t i = 0; i < subjects.size(); i++) {
    indexed.articles[i].subject = indexed.subjects[i].data();
    indexed.articles[i].offset = static_cast<int64_t>(i);
    if (i % 1000 == 999) ThreadRelease(&indexed.group);
    ThreadInsert(&indexed.group, &indexed.articles[i], true);
  }
  EXPECT_EQ(Order(indexed), Order(plain));
  ThreadRelease(&indexed.group);
  EXPECT_EQ(indexed.group.threads, nullptr);
}

int RefuseMemory(size_t) { return 0; }

TEST(ThreadInsert, OutOfMemoryFallsBackToThePlainWalkAndFreesTheIndex) {
  std::vector<std::string> subjects = RandomSubjects(7, 2000, 4);
  size_t before = MemUsedBytes();
  for (const char* fail : {"alloc:1+", "alloc:2", "alloc:3", "alloc:5", "alloc:9", "alloc:20+", "alloc:40+"}) {
    SCOPED_TRACE(fail);
    MemFailHandler previous = SetMemFailHandler(RefuseMemory);
    setenv("TVK_FAIL", fail, 1);
    FaultReset();
    Threaded indexed;
    Thread(indexed, subjects, Walk::Indexed);
    unsetenv("TVK_FAIL");
    FaultReset();
    SetMemFailHandler(previous);
    Threaded plain;
    Thread(plain, subjects, Walk::Plain);
    EXPECT_EQ(Order(indexed), Order(plain));
    ThreadRelease(&indexed.group);
    EXPECT_EQ(MemUsedBytes(), before);
  }
}

TEST(ThreadInsert, SmallGroupsCostLittleIndexMemory) {
  // Spools with hundreds of small groups are common: each index starts small.
  std::vector<Threaded> groups(200);
  size_t before = MemUsedBytes();
  for (Threaded& g : groups) Thread(g, {"A", "Re: A", "B"}, Walk::Indexed);
  EXPECT_LT((MemUsedBytes() - before) / groups.size(), 4096u);
  for (Threaded& g : groups) ThreadRelease(&g.group);
  EXPECT_EQ(MemUsedBytes(), before);
}

}  // namespace
