// tvksync end to end with stand-in transport commands (shell lines that play
// fetchmail, slrnpull, sendmail and inews over local folders): the lock,
// mail appended as mailbox messages, news merged into the separator-format
// spool with its index, the queue sent or refused, tvkix run, and a second
// run that brings and sends nothing again.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/indexer_support.h"

namespace {

using ix::Crlf;
using ix::kSep;

// A drive whose [TVKSYNC] commands fetch from src/ and send into sent/.
struct SyncDrive {
  ix::SpoolDrive spool;
  std::string src, sent;
  explicit SyncDrive(const std::string& newsPost = "cat > \"$SENT/news.$$\"") {
    src = spool.drive.Path("src");
    sent = spool.drive.Path("sent");
    for (const char* dir : {"src", "src/mail", "src/news", "sent"}) MakeDir(spool.drive.Path(dir));
    std::string deliver = "'" + BinaryPath("tvksync") + "' -deliver";
    spool.drive.WriteConfig(
        Crlf("[TVK]\nuser=ann\nhost=example.org\nspool=c:\\spool\nfolder=c:\\folders\ninbox=Inbox\n"
             "[TVKSYNC]\n"
             "mailfetch=for f in \"$SRC\"/mail/*; do [ -f \"$f\" ] || continue; " +
             deliver +
             " < \"$f\" && rm \"$f\"; done\n"
             "newsfetch=mkdir -p \"$TVKSYNC_NEWS/news\" && cp -r \"$SRC/news/.\" \"$TVKSYNC_NEWS/news/\" && rm -rf "
             "\"$SRC\"/news/*\n"
             "mailsend=cat > \"$SENT/mail.$$\"\n"
             "newspost=" +
             newsPost + "\n"));
  }
  RunResult Run() const { return RunProgram("tvksync", {}, spool.drive, {{"SRC", src}, {"SENT", sent}}); }
  void Mail(const std::string& name, const std::string& text) const { WriteFile(src + "/mail/" + name, text); }
  void News(const std::string& group, const std::string& number, const std::string& text) const {
    std::string dir = src + "/news";
    std::string path = group;
    for (char& c : path)
      if (c == '.') c = '/';
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      dir += "/" + path.substr(start, slash - start);
      MakeDir(dir);
      start = slash + 1;
    }
    WriteFile(dir + "/" + number, text);
  }
  std::vector<std::string> Sent() const { return ListDir(sent); }
};

// What a user does after a stopped run: tvk would ask and go on; here the file is removed.
void DosRemoveLock(const SyncDrive& d) { std::remove(d.spool.Path("tvk.lck").c_str()); }

const char kMailOne[] =
    "Return-Path: <bo@example.net>\nFrom: Bo <bo@example.net>\nSubject: Boat\n\n"
    "From the harbour.\n>From the pier.\nBye\n";
const char kArticle[] =
    "Path: news!x\nFrom: Cy <cy@example.net>\nNewsgroups: comp.misc\nSubject: Sails\n"
    "Message-ID: <1@example.net>\n\nNew sails.\n";

TEST(Sync, RefusesWhileTheReaderHoldsTheLock) {
  SyncDrive d;
  d.Mail("1", kMailOne);
  d.spool.Put("tvk.lck", "");
  RunResult r = d.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tvk.lck exists"), std::string::npos) << r.err;
  EXPECT_TRUE(FileExists(d.src + "/mail/1"));  // nothing was fetched
  EXPECT_FALSE(d.spool.Has("incoming.mai"));
  EXPECT_TRUE(d.spool.Has("tvk.lck"));  // the reader's lock stays
}

TEST(Sync, FetchesSendsIndexesAndThenHasNothingLeftToDo) {
  SyncDrive d("echo 'posting refused: no such group' >&2; exit 3");
  d.Mail("1", kMailOne);
  d.News("comp.misc", "7", kArticle);
  d.spool.Put("incoming.jn", "comp.misc\n# not this one\nalt.test\n");
  d.spool.Put("outgoing.m03", Crlf("To: dee@example.org\nSubject: Hello\n\nText.\n"));
  d.spool.Put("outgoing.n04", Crlf("Newsgroups: comp.misc\nSubject: Post\n\nText.\n"));
  RunResult r = d.Run();
  EXPECT_EQ(r.status, 2) << r.err;  // one refusal
  EXPECT_NE(r.out.find("tvksync: fetched 1 mail and 1 news; sent 1, refused 1"), std::string::npos) << r.out;

  // The mail: a "From " line of its own, the body's From lines quoted, CR LF, an empty line after it.
  std::string mail = d.spool.Get("incoming.mai");
  ASSERT_EQ(mail.rfind("From bo@example.net ", 0), 0u) << mail;
  EXPECT_EQ(mail.substr(mail.find("\r\n") + 2),
            Crlf("Return-Path: <bo@example.net>\nFrom: Bo <bo@example.net>\nSubject: Boat\n\n"
                 ">From the harbour.\n>>From the pier.\nBye\n\n"));
  // The news: separator format with its index line.
  EXPECT_EQ(d.spool.Get("incoming.nws"), ix::Separated({Crlf(kArticle)}));
  EXPECT_EQ(d.spool.Get("incoming.idx"), "N 00000006 comp.misc\r\n");
  // tvkix ran: both arrived in the index.
  std::vector<ix::IndexedArticle> index = ix::ReadIndex(d.spool);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].subject, "Boat");
  EXPECT_EQ(index[1].subject, "Sails");
  // The mail went out with LF lines and became a sent reply; the refused post stayed with its reason.
  ASSERT_EQ(d.Sent().size(), 1u);
  EXPECT_EQ(ReadFile(d.sent + "/" + d.Sent()[0]), "To: dee@example.org\nSubject: Hello\n\nText.\n");
  EXPECT_FALSE(d.spool.Has("outgoing.m03"));
  EXPECT_TRUE(d.spool.Has("outgoing.s03"));
  EXPECT_TRUE(d.spool.Has("outgoing.n04"));
  EXPECT_NE(d.spool.Get("outgoing.r04").find("Exit status: 3\r\n\r\nposting refused: no such group\r\n"),
            std::string::npos)
      << d.spool.Get("outgoing.r04");
  EXPECT_NE(r.err.find("posting refused"), std::string::npos);
  EXPECT_FALSE(d.spool.Has("tvk.lck"));

  // A second run: nothing new, nothing sent again, the refusal tried once more.
  std::string tva = d.spool.Get("incoming.tva");
  RunResult again = d.Run();
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.out.find("fetched 0 mail and 0 news; sent 0, refused 1"), std::string::npos) << again.out;
  EXPECT_EQ(d.spool.Get("incoming.mai"), mail);
  EXPECT_EQ(d.spool.Get("incoming.tva"), tva);
  EXPECT_EQ(d.Sent().size(), 1u);
  // The user deletes the refused post in the replies area: its refusal goes with it.
  std::remove(d.spool.Path("outgoing.n04").c_str());
  EXPECT_EQ(d.Run().status, 0);
  EXPECT_FALSE(d.spool.Has("outgoing.r04"));
}

TEST(Sync, MergesNewsBehindEachGroupAndAppendsMailToAnOldMailbox) {
  SyncDrive d;
  std::string oldA = Crlf("Path: a\nSubject: Old one\n\nx\n"), oldB = Crlf("Path: b\nSubject: Old two\n\ny\n");
  std::string oldNews = ix::Separated({oldA}) + ix::Separated({oldB});
  d.spool.Put("incoming.nws", oldNews);
  d.spool.Put("incoming.idx", "N 00000006 comp.misc\r\nN " + std::string("000000") +
                                  std::to_string(6 + oldA.size() + 12) + " rec.boats\r\n");
  std::string oldMail = ix::Mail("al@example.org", "Earlier");
  oldMail.resize(oldMail.size() - 2);  // the last line has lost its line end
  d.spool.Put("incoming.mai", oldMail);
  d.spool.Put("incoming.jn", "rec.boats\ncomp.misc\nalt.new\n");
  d.News("comp.misc", "12", "Path: c\nSubject: New misc\n\nz\n");
  d.News("comp.misc", "9", "Path: c\nSubject: Newer misc\n\nz\n");  // numbers, not names, give the order
  d.News("alt.new", "1", "Path: d\nSubject: New group\n\nw\n");
  d.News("alt.other", "1", "Path: e\nSubject: Not subscribed\n\nv\n");
  d.Mail("1", "From: Bo <bo@example.net>\nSubject: Later\n\nHi\n");
  RunResult r = d.Run();
  EXPECT_EQ(r.status, 0) << r.err;

  std::string misc =
      ix::Separated({oldA, Crlf("Path: c\nSubject: Newer misc\n\nz\n"), Crlf("Path: c\nSubject: New misc\n\nz\n")});
  std::string boats = ix::Separated({oldB}), alt = ix::Separated({Crlf("Path: d\nSubject: New group\n\nw\n")});
  EXPECT_EQ(d.spool.Get("incoming.nws"), misc + boats + alt);
  char index[200];
  snprintf(index, sizeof index, "N %08zu comp.misc\r\nN %08zu rec.boats\r\nN %08zu alt.new\r\n", size_t{6},
           misc.size() + 6, misc.size() + boats.size() + 6);
  EXPECT_EQ(d.spool.Get("incoming.idx"), index);
  EXPECT_TRUE(FileExists(d.spool.drive.Path("spool/slrnpull/news/alt/other/1")));  // left alone

  std::string mail = d.spool.Get("incoming.mai");
  ASSERT_EQ(mail.rfind(oldMail + "\r\nFrom MAILER-DAEMON ", 0), 0u) << mail;
  std::vector<ix::IndexedArticle> articles = ix::ReadIndex(d.spool);
  EXPECT_EQ(articles.size(), 7u);  // two mail, five news
}

// A stop (SIGKILL) at every call of the file services during the news merge,
// then a run to the end: every article arrives once, and the files stand whole.
TEST(Sync, AStopAnywhereInTheNewsMergeLosesNothingAndDoublesNothing) {
  const std::string oldA = Crlf("Path: a\nSubject: Old one\n\nx\n");
  const std::string fresh = "Path: c\nSubject: New one\n\nz\n";
  const std::string expectedNews = ix::Separated({oldA, Crlf(fresh)});
  for (const char* service : {"open", "read", "write", "close", "rename", "remove"}) {
    bool through = false;
    for (int n = 1; n <= 400 && !through; n++) {
      SCOPED_TRACE(std::string(service) + ":" + std::to_string(n));
      SyncDrive d;
      d.spool.Put("incoming.nws", ix::Separated({oldA}));
      d.spool.Put("incoming.idx", "N 00000006 comp.misc\r\n");
      d.spool.Put("incoming.jn", "comp.misc\n");
      d.News("comp.misc", "3", fresh);
      RunResult stopped =
          RunProgram("tvksync", {}, d.spool.drive,
                     {{"SRC", d.src}, {"SENT", d.sent}, {"TVK_CRASH", std::string(service) + ":" + std::to_string(n)}});
      through = stopped.status != 128 + 9 && d.spool.Has("incoming.tvg");  // no more points to stop at
      if (through) break;
      if (d.spool.Has("tvk.lck")) DosRemoveLock(d);
      RunResult finished = d.Run();
      EXPECT_NE(finished.status, 1) << finished.err;
      EXPECT_EQ(d.spool.Get("incoming.nws"), expectedNews);
      EXPECT_EQ(d.spool.Get("incoming.idx"), "N 00000006 comp.misc\r\n");
      EXPECT_FALSE(FileExists(d.spool.drive.Path("spool/slrnpull/news/comp/misc/3")));
      EXPECT_FALSE(d.spool.Has("incoming.xsn"));
    }
    EXPECT_TRUE(through) << service;
  }
}

TEST(Sync, LeavesNewsInBareFormatAloneAndKeepsTheArticles) {
  SyncDrive d;
  d.spool.Put("incoming.nws", Crlf("Path: a\nSubject: Bare\n\nx\n"));
  d.spool.Put("incoming.jn", "comp.misc\n");
  d.News("comp.misc", "1", kArticle);
  RunResult r = d.Run();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run tvkix -c once"), std::string::npos) << r.err;
  EXPECT_EQ(d.spool.Get("incoming.nws"), Crlf("Path: a\nSubject: Bare\n\nx\n"));
  EXPECT_TRUE(FileExists(d.spool.drive.Path("spool/slrnpull/news/comp/misc/1")));
}

TEST(Sync, WritesAFirstConfigurationOnlyWhenThereIsNone) {
  TempDrive drive;
  // Without fetchmail and slrnpull on the PATH their steps are written commented out.
  const std::map<std::string, std::string> bare = {{"PATH", "/nonexistent"}};
  RunResult r =
      RunProgram("tvksync", {}, drive, {{"VISUAL", "my-editor -w"}, {"EDITOR", ""}, {"PATH", "/nonexistent"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("wrote a first configuration"), std::string::npos) << r.out;
  std::string config = ReadFile(drive.Path("_dat/tvk.cfg"));
  for (const char* line :
       {"[TVK]\r\n", "\r\nspool=c:\\spool\r\n", "\r\nfolder=c:\\folders\r\n", "\r\neditor=my-editor -w\r\n",
        "\r\n[TVKSYNC]\r\n", "\r\n; mailfetch (fetchmail is not installed)\r\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line << " in\n" << config;
  // The reader and tvksync can work with it as it is.
  RunResult run = RunProgram("tvksync", {}, drive, bare);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("fetched 0 mail and 0 news; sent 0, refused 0"), std::string::npos) << run.out;
  RunResult init = RunProgram("tvksync", {"-init"}, drive);
  EXPECT_EQ(init.status, 0);
  EXPECT_EQ(ReadFile(drive.Path("_dat/tvk.cfg")), config);
}

}  // namespace
