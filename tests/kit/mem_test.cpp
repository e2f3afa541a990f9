// The allocator's budget, the out-of-memory handler and its retries, alloc
// fault injection, and the exit path (hooks, FatalError, KitExit).
#include "kit/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/kit/kit_test_util.h"

namespace {

class MemTest : public KitDriveTest {
 protected:
  void TearDown() override {
    unsetenv("TVK_HEAP");
    MemResetBudget();
    SetMemFailHandler(previous);
    KitDriveTest::TearDown();
  }
  void SetBudget(const char* text) {
    setenv("TVK_HEAP", text, 1);
    MemResetBudget();
  }
  size_t Budget() const { return MemFreeBytes() + MemUsedBytes(); }
  MemFailHandler previous = SetMemFailHandler(nullptr);
};

// A handler like the reader's: gives up its reserve block once, then refuses.
int g_handlerCalls = 0;
size_t g_handlerSize = 0;
void* g_reserve = nullptr;

int FreeReserveOnce(size_t size) {
  g_handlerCalls++;
  g_handlerSize = size;
  if (!g_reserve) return 0;
  MemFree(g_reserve);
  g_reserve = nullptr;
  return 1;
}

TEST_F(MemTest, BudgetFromTheEnvironment) {
  struct Case {
    const char* text;
    size_t budget;
  } cases[] = {
      {"100000", 100000},       {"64K", 64 << 10},       {"64k", 64 << 10},          {"3M", 3 << 20},
      {"1G", size_t{1} << 30},  {"", size_t{256} << 20}, {"12Q", size_t{256} << 20}, {"-5", size_t{256} << 20},
      {"0", size_t{256} << 20},
  };
  for (const Case& c : cases) {
    SetBudget(c.text);
    EXPECT_EQ(Budget(), c.budget) << "'" << c.text << "'";
  }
}

TEST_F(MemTest, BlocksAreCountedAtTheirRealSizeAndReturned) {
  size_t before = MemUsedBytes();
  char* big = static_cast<char*>(MemAlloc(1 << 20));  // not limited to 64 KB
  ASSERT_NE(big, nullptr);
  memset(big, 1, 1 << 20);
  EXPECT_GE(MemUsedBytes() - before, size_t{1} << 20);
  char* text = MemStrDup("hello");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  big = static_cast<char*>(MemRealloc(big, 16));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big[15], 1);
  EXPECT_LT(MemUsedBytes() - before, size_t{1} << 20);  // the shrink is counted
  MemFree(big);
  MemFree(text);
  MemFree(nullptr);
  EXPECT_EQ(MemUsedBytes(), before);
  void* empty = MemRealloc(nullptr, 0);  // a zero size still gives a block
  EXPECT_NE(empty, nullptr);
  MemFree(empty);
}

TEST_F(MemTest, OverBudgetCallsTheHandlerAndRetriesWhileItAsks) {
  SetBudget("1M");
  SetMemFailHandler(FreeReserveOnce);
  g_handlerCalls = 0;
  g_reserve = MemAlloc(600 << 10);
  ASSERT_NE(g_reserve, nullptr);
  void* block = MemAlloc(500 << 10);  // fits only once the reserve is gone
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_EQ(g_handlerSize, size_t{500} << 10);
  void* second = MemAlloc(800 << 10);  // nothing left to give
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(g_handlerCalls, 2);
  // A failed resize keeps the old block.
  void* grown = MemRealloc(block, 2 << 20);
  EXPECT_EQ(grown, nullptr);
  EXPECT_EQ(g_handlerCalls, 3);
  MemFree(block);
}

TEST_F(MemTest, InjectedFailureActsAsExhaustedMemory) {
  SetMemFailHandler(FreeReserveOnce);
  g_handlerCalls = 0;
  g_reserve = nullptr;
  SetFault("TVK_FAIL", "alloc:2");
  void* a = MemAlloc(10);
  char* b = MemStrDup("x");  // the second call fails; the handler refuses
  void* c = MemRealloc(nullptr, 10);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(g_handlerCalls, 1);
  MemFree(a);
  MemFree(c);
  // With a reserve the handler frees it and the retry succeeds.
  g_reserve = MemAlloc(100);
  SetFault("TVK_FAIL", "alloc:1");
  void* d = MemAlloc(10);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(g_handlerCalls, 2);
  MemFree(d);
}

using MemDeathTest = MemTest;

TEST_F(MemDeathTest, DefaultHandlerEndsTheProgramWithStatus99) {
  SetMemFailHandler(nullptr);  // back to the default
  EXPECT_EXIT(MemAlloc(size_t{1} << 40), ::testing::ExitedWithCode(99), "Fatal error: MemFail: Out of memory !");
}

void HookA(int status) { fprintf(stderr, "A%d,", status); }
void HookB(int status) { fprintf(stderr, "B%d,", status); }
void HookFatal(int) {
  fprintf(stderr, "F,");
  FatalError("again", 5);
}

TEST(ExitDeathTest, HooksRunNewestFirstOnceEachAndStatusKeeps8Bits) {
  EXPECT_EXIT(
      {
        KitOnExit(HookA);
        KitOnExit(HookB);
        KitExit(-1);
      },
      ::testing::ExitedWithCode(255), "^B-1,A-1,$");
  EXPECT_EXIT(
      {
        KitOnExit(HookA);
        KitOnExit(HookFatal);
        KitOnExit(HookB);
        FatalError("disk gone", 1);
      },
      ::testing::ExitedWithCode(1), "^B1,F,A1,Fatal error: disk gone\nFatal error: again\n$");
}

}  // namespace
