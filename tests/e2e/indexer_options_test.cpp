// tvkix settings, options, messages and exit statuses.
#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

// The two ends of the usage text. Matching the start anywhere and the end as a suffix leaves the
// option list in between free to change.
const char kUsageStart[] = "\nUsage: tvkix [-d spool] [-c] [-g] [-m] [-n]\n\n";
const char kUsageEnd[] =
    "file c:\\_dat\\tvk.cfg, via the settings user, spool, compress, nogrpsort,\n"
    "nomailsort, nomailthread and nonewsthread.\n";

// One run of the indexer: its configuration, arguments and spool files, then the exit status and a
// piece of the error text it must give.
struct ExitCase {
  const char* name;
  std::string config;  // "" leaves no configuration file
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // spool files
  int status;
  std::string errPart;
};

const std::string kConfig = "[TVK]\r\nuser=ann\r\nhost=example.org\r\nspool=c:\\spool\r\n";

// Status 1 goes with the usage text, for missing user or host settings and unknown arguments. Exit
// codes -1 and -2 reach the caller as their low eight bits, 255 and 254, and come without the
// usage text.
TEST(IndexerOptions, ExitStatusesAndMessages) {
  const std::string mail = Mail("bob@x", "Hi");
  const std::vector<ExitCase> cases = {
      {"no configuration", "", {"-c"}, {{"incoming.mai", mail}}, 1, "What is your username and host name?\n"},
      {"user without host", "[TVK]\r\nuser=ann\r\n", {}, {{"incoming.mai", mail}}, 1, "host name?\n"},
      {"host without user", "[TVK]\r\nhost=example.org\r\n", {}, {{"incoming.mai", mail}}, 1, "host name?\n"},
      {"unknown argument", kConfig, {"-x"}, {{"incoming.mai", mail}}, 1, "Unknown argument -x\n"},
      {"joined options", kConfig, {"-cg"}, {{"incoming.mai", mail}}, 1, "Unknown argument -cg\n"},
      {"options are case-sensitive", kConfig, {"-C"}, {{"incoming.mai", mail}}, 1, "Unknown argument -C\n"},
      {"-d last", kConfig, {"-c", "-d"}, {}, 255, "\r\nDirectory must follow -d\r\nExit code=-1\r\n"},
      {"no spool files",
       kConfig,
       {},
       {},
       255,
       "\r\nCannot open mail or news files, or no news & mail\r\nExit code=-1\r\n"},
      {"empty news, no mail", kConfig, {}, {{"incoming.nws", ""}}, 255, "or no news & mail\r\nExit code=-1"},
      {"separator news without incoming.idx",
       kConfig,
       {},
       {{"incoming.nws", Separated({News("a@b", "x")})}},
       255,
       "\r\nCannot open index file\r\nExit code=-1\r\n"},
      {"short index line and no mail",
       kConfig,
       {},
       {{"incoming.nws", Separated({News("a@b", "x")})}, {"incoming.idx", "N 0000006\r\n"}},
       254,
       "\r\nNo groups!?\r\nExit code=-2\r\n"},
      {"spool directory too long",
       kConfig,
       {"-d", "c:\\" + std::string(130, 'd')},
       {},
       255,
       "Spool directory too long"},
      {"normal run", kConfig, {}, {{"incoming.mai", mail}}, 0, "Creating articles index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolDrive spool;
    // SpoolDrive sets up a working configuration by itself, so the file has to be deleted for this
    // case; an empty one would be a different test.
    if (c.config.empty()) {
      std::remove(spool.drive.Path("_dat/tvk.cfg").c_str());
    } else {
      spool.drive.WriteConfig(c.config);
    }
    for (const auto& [name, content] : c.files) spool.Put(name, content);
    RunResult r = spool.Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    bool usage = c.status == 1;
    // Comparing the two flags checks both directions: the usage text must appear with status 1 and
    // must be absent with any other status.
    EXPECT_EQ(r.err.find(kUsageStart) != std::string::npos, usage) << r.err;
    if (usage) {
      EXPECT_EQ(r.err.substr(r.err.size() - strlen(kUsageEnd)), kUsageEnd);
    }
    // Standard output carries the summary of a finished run, so a failed one must leave it empty.
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(IndexerOptions, BannerSettingsAndSummary) {
  SpoolDrive spool;
  spool.Put("incoming.mai", Mail("bob@x", "One") + Mail("cy@x", "Two"));
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match nowhere but at the start, so this fixes the first bytes of the
  // error stream, including the mix of line ends. A change to the banner, the settings list or the
  // progress text has to be made here too.
  EXPECT_EQ(r.err.rfind("TVKIX 4.3b2 - Tolvek <https://tolvek.example.org>\n"
                        "Username...........[ann@example.org]\r\n"
                        "Spool directory....[c:\\spool\\]\r\n"
                        "Compress...........No\r\n"
                        "Action File........c:\\spool\\incoming.act\n"
                        "\n\rCreating articles index (Subscribed to 1 group)...\n\r"
                        " 1) ann@example.org...UNIX Mailbox format...2 articles (0 killed)\n\r",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.out, "Total number of articles: 2 in 1 mail groups and 0 news groups\n");
}

TEST(IndexerOptions, OptionsAddToTheConfigurationAndDirectoryOverrides) {
  // compress=0 is there to be overridden by -c, and inbox replaces the address as the name of the
  // mail group.
  SpoolDrive spool("inbox=Private mail\ncompress=0\n");
  MakeDir(spool.drive.Path("other"));
  WriteFile(spool.drive.Path("other/incoming.mai"), Mail("bob@x", "One"));
  // A directory that already ends in a backslash still gets one appended.
  RunResult r = spool.Run({"-c", "-d", "c:\\other\\"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Spool directory....[c:\\other\\\\]\r\nCompress...........Yes\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(spool.drive.Path("other/incoming.tvg")), "00001\r\n00001 002 incoming Private mail\r\n");
  // The configured spool directory must get no index when -d names another.
  EXPECT_FALSE(spool.Has("incoming.tvg"));
}

TEST(IndexerOptions, ConfigurationFlagsCannotBeTurnedOffAndWarnAboveThreeHundredFifty) {
  // 350 is the largest count without the warning and 351 the smallest with it.
  for (int n : {350, 351}) {
    SCOPED_TRACE(n);
    SpoolDrive spool("nomailthread=1\n");
    std::string mails;
    // Neighbouring articles get different subjects, so threading would gather the Even ones and
    // articles[1] would then be Even instead of Odd.
    for (int i = 0; i < n; i++) mails += Mail("bob@x", i % 2 ? "Odd" : "Even");
    spool.Put("incoming.mai", mails);
    RunResult r = spool.Run({"-m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Total number of articles: " + std::to_string(n) + " in 1 mail groups and 0 news groups\n");
    bool warned = r.err.find("WARNING! There are probably too many articles for TVK!\n") != std::string::npos;
    EXPECT_EQ(warned, n == 351);
    // Threading stays off: subjects alternate in arrival order.
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), static_cast<size_t>(n));
    EXPECT_EQ(articles[0].subject, "Even");
    EXPECT_EQ(articles[1].subject, "Odd");
  }
}

}  // namespace
