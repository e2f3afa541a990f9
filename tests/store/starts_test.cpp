// Article starts in the plain spool formats: envelope and Path lines that
// header lines follow, and rnews batch lines.
#include "store/starts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how article starts are recognised, with tables of short texts run through
// ArticleStartsHere and RnewsBatchLine. Mailbox and bare news starts depend on the following line
// as well as the first, so most refusals differ from an accepted text in just one of the two.
// Batch lines are judged by the length and the byte count they report.
TEST(Starts, ArticleStartsHereCases) {
  struct Case {
    const char* name;
    std::string text;
    int format;
    bool starts;
  } cases[] = {
      {"envelope", "From a@x Mon Mar  3 09:00:00 2003\r\nFrom: a@x\r\n", START_MAILBOX, true},
      {"Python's envelope", "From MAILER-DAEMON Sun Jan  3 04:00:00 2027\nReturn-Path: <a@x>\n", START_MAILBOX, true},
      {"formail's envelope", "From a@x  Sun Jan  3 04:00:00 2027\nX-Long-Header-Name-Of-Some-Kind: v\n", START_MAILBOX,
       true},
      {"body line", "From the body of the message\r\nand more text\r\n", START_MAILBOX, false},
      {"body line before a blank line", "From here on: it works\r\n\r\nSubject: x\r\n", START_MAILBOX, false},
      {"no sender", "From  a@x Mon\r\nSubject: x\r\n", START_MAILBOX, false},
      {"nothing after", "From a@x Mon Mar  3 09:00:00 2003\r\n", START_MAILBOX, false},
      {"header, not envelope", "From: a@x\r\nSubject: x\r\n", START_MAILBOX, false},
      {"quoted", ">From a@x Mon\r\nSubject: x\r\n", START_MAILBOX, false},
      {"next line folded", "From a@x Mon\r\n folded: x\r\n", START_MAILBOX, false},
      {"news", "Path: a!b\r\nFrom: x\r\n", START_BARE_NEWS, true},
      {"Path in a body", "Path: is a word here\r\nand more text\r\n", START_BARE_NEWS, false},
      {"envelope in news", "From a@x Mon\r\nSubject: x\r\n", START_BARE_NEWS, false},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share one assertion.
    SCOPED_TRACE(c.name);
    // The size bounds what may be examined, so a start whose next line lies beyond the buffer is
    // not recognised, as in "nothing after".
    EXPECT_EQ(ArticleStartsHere(c.text.data(), c.text.size(), c.format), c.starts);
  }
}

TEST(Starts, RnewsBatchLineCases) {
  struct Case {
    std::string text;
    // Length of the whole line with its line end, or 0 for no batch line: "#! rnews 12\r\n" is 9 +
    // 2 + 2 = 13. A missing line end, a count of 0 or a word after the count gives 0.
    size_t length;
    int64_t count;
  } cases[] = {
      {"#! rnews 123\nPath: x\n", 13, 123},
      {"#! rnews 12\r\n", 13, 12},
      {"#! rnews 7 \n", 12, 7},
      {"#! rnews x\n", 0, 0},
      {"#! rnews 0\n", 0, 0},
      {"#! rnews 12", 0, 0},
      {"#! rnews 12 host\n", 0, 0},
      {"#!rnews 12\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t count = 0;
    EXPECT_EQ(RnewsBatchLine(c.text.data(), c.text.size(), &count), c.length);
    // The count has a meaning only when a line was recognised.
    if (c.length > 0) {
      EXPECT_EQ(count, c.count);
    }
  }
}

}  // namespace
