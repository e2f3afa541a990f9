// The composer run for real: tvk under a frozen clock (faketime) with a
// stand-in editor that appends a line, driven by key scripts from the main
// menu, the lists, the viewer and the replies area; the outgoing files it
// queues are compared byte for byte and parsed by Python's email package
// (strict policy), and every failure is shown to lose neither a queued
// message nor the user's text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/reader_run.h"
#include "tests/support/spool_model.h"

namespace {

const char kDate[] = "Date: Wed, 5 Mar 2003 09:07:02 +0000\r\n";
// The labels of a plain message whose text has 8-bit bytes.
const char kLabel8bit[] =
    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n";

// "<...>" for outgoing file number nn written at the frozen time.
std::string MessageId(const std::string& nn) { return "200302050907.TVK002" + nn + "@example.org"; }

std::string MailHeaders(const std::string& to, const std::string& subject, const std::string& nn,
                        const std::string& extra = "", const std::string& cc = "") {
  return "To: " + to + "\r\n" + (cc.empty() ? "" : "Cc: " + cc + "\r\n") +
         "From: Me <ann@example.org>\r\nSubject: " + subject +
         "\r\nReply-To: ann@example.org\r\nUser-Agent: TVK/4.3b2 (Tolvek)\r\nMessage-Id: <" + MessageId(nn) + ">\r\n" +
         extra + kDate + "\r\n";
}

// Same layout for a post, but the sender comes from newsuser and newsname, and the id header is
// spelled Message-ID instead of Message-Id. The mail copy of a post with Cc is expected with this
// block too, not with MailHeaders.
std::string NewsHeaders(const std::string& groups, const std::string& cc, const std::string& subject,
                        const std::string& nn, const std::string& extra = "") {
  return "Newsgroups: " + groups + "\r\n" + (cc.empty() ? "" : "Cc: " + cc + "\r\n") +
         "From: Ann News <annews@example.org>\r\nSubject: " + subject +
         "\r\nReply-To: annews@example.org\r\nUser-Agent: TVK/4.3b2 (Tolvek)\r\nMessage-ID: <" + MessageId(nn) +
         ">\r\n" + extra + kDate + "\r\n";
}

// tvk under faketime, whose library is preloaded ahead of the sanitizer's
// runtime; the sanitizer is told to accept that order.
// tvk under faketime, the variables it needs added to env.
std::map<std::string, std::string> FrozenTimeEnv(std::map<std::string, std::string> env) {
  const char* asan = getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  if (!env.count("TZ")) env["TZ"] = "UTC";
  return env;
}

std::vector<std::string> FrozenTimeCommand() {
  return {"/usr/bin/faketime", "-f", "2003-03-05 09:07:02", BinaryPath("tvk")};
}

RunResult TvkAtFrozenTime(const TempDrive& drive, std::map<std::string, std::string> env) {
  std::vector<std::string> command = FrozenTimeCommand();
  return RunProgram(command[0], {command.begin() + 1, command.end()}, drive, FrozenTimeEnv(env));
}

struct Composer : ::testing::Test {
  TempDrive drive;
  std::string transcript;

  std::string Spool(const std::string& name) const { return drive.Path("sp/" + name); }
  std::string Folder(const std::string& name) const { return drive.Path("fo/" + name); }

  void SetUp() override {
    MakeDir(drive.Path("sp"));
    MakeDir(drive.Path("fo"));
    std::string editor = drive.Path("edit.sh");
    // The editor keeps a copy of the file it got ("edit_copy"), then appends
    // the file "typed" when there is one, else a line.
    WriteFile(editor, "#!/bin/sh\ncp \"$1\" '" + drive.Path("edit_copy") + "'\nif [ -f '" + drive.Path("typed") +
                          "' ]; then cat '" + drive.Path("typed") +
                          "' >> \"$1\"; else printf 'Typed line.\\n' >> \"$1\"; fi\necho ran >> '" +
                          drive.Path("editor_ran") + "'\n");
    chmod(editor.c_str(), 0755);
    Configure("");
  }

  void Configure(const std::string& settings, bool withEditor = true, const std::string& aliases = "") {
    drive.WriteConfig(
        "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
        "newsuser=annews\r\nnewsname=Ann News\r\nresume=0\r\ndelreadnews=0\r\n" +
        (withEditor ? "editor=" + drive.Path("edit.sh") + "\r\n" : std::string()) + settings +
        "[ALIAS]\r\nbob=Bob <bob@example.org>\r\n" + aliases);
  }

  // A spool with these mail messages and news articles (group alt.a), indexed.
  void MakeSpool(const std::vector<std::string>& mail, const std::vector<std::string>& news = {}) {
    // Mail messages are joined as they are, so each must start with its own "From " line; articles
    // get a separator line on both sides here. An empty list writes no file and leaves one from an
    // earlier call in place.
    std::string mai, nws;
    for (const std::string& m : mail) mai += m;
    for (const std::string& n : news) nws += kSep + n + kSep;
    if (!mai.empty()) WriteFile(Spool("incoming.mai"), mai);
    if (!nws.empty()) {
      WriteFile(Spool("incoming.nws"), nws);
      WriteFile(Spool("incoming.idx"), "N 00000006 alt.a\r\n");
    }
    RunResult r = RunProgram("tvkix", {}, drive);
    // A failed ASSERT leaves only this helper, not the calling test, which carries on and is still
    // marked as failed.
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // tvk on a key script, at the frozen time unless frozen is false.
  RunResult Tvk(const std::string& keys, std::map<std::string, std::string> env = {}, bool frozen = true) {
    ReaderRun run =
        frozen ? RunReader(drive, keys, FrozenTimeEnv(env), FrozenTimeCommand()) : RunReader(drive, keys, env);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    transcript = run.transcript;
    EXPECT_EQ(PromptsUnderOtherKeys(run.events), std::vector<std::string>{});
    return run.result;
  }

  // The outgoing files and outgoing.seq. Every queued file must pass the
  // parser's checks.
  std::map<std::string, std::string> Queue() const {
    std::map<std::string, std::string> files;
    std::vector<std::string> queued;
    for (const std::string& name : ListDir(drive.Path("sp"))) {
      if (name.rfind("outgoing.", 0) == 0 || name.rfind("tvk_", 0) == 0) files[name] = ReadFile(Spool(name));
      if (name.rfind("outgoing.", 0) == 0 && ReadFile(Spool(name)) != "queued") queued.push_back(Spool(name));
    }
    if (FileExists(Folder("outgoing.seq"))) files["outgoing.seq"] = ReadFile(Folder("outgoing.seq"));
    if (!queued.empty()) {
      RunResult r = Parsed(queued);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    return files;
  }

  // The parser's lines for one queued file, without its path.
  std::vector<std::string> Decoded(const std::string& name) const {
    RunResult r = Parsed({Spool(name)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = r.out.substr(start, end - start);
      lines.push_back(line.substr(line.find('\t') + 1));
    }
    return lines;
  }

  // The parser's view of the files: one line per leaf part, "path TAB type
  // TAB filename TAB payload in hex".
  RunResult Parsed(const std::vector<std::string>& paths) const {
    std::vector<std::string> args = {std::string(TVK_SOURCE_DIR) + "/tests/support/check_outgoing.py"};
    args.insert(args.end(), paths.begin(), paths.end());
    return RunProgram("/usr/bin/python3", args, drive);
  }

  // Edit files left in the root of drive C:.
  std::vector<std::string> EditFiles() const {
    // Only the contents are returned, since tests care whether the text survived and not under
    // which name.
    std::vector<std::string> found;
    for (const std::string& name : ListDir(drive.root))
      if (name.rfind("tvk_", 0) == 0) found.push_back(ReadFile(drive.Path(name)));
    return found;
  }

  // The transcript's box lines ("title\ttext").
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const Fields& f : ReadTranscript(drive.Path("transcript.txt")))
      if (f.size() >= 3 && f[0] == "box") boxes.push_back(f[1] + "\t" + f[2]);
    return boxes;
  }
  // The items of the last dialog shown, "index label value" each.
  std::vector<std::string> DialogItems() const {
    std::vector<std::string> items;
    for (const Fields& f : ReadTranscript(drive.Path("transcript.txt"))) {
      // A new dialog line restarts the list, so only the last dialog remains. The title takes
      // place 0, which puts item n at place n + 1.
      if (f.size() >= 2 && f[0] == "dialog") items = {"title " + f[1]};
      // An item without a value keeps the space after its label, as in "7 OK ". Check boxes show 1
      // or 0.
      if (f.size() >= 3 && f[0] == "item") items.push_back(f[1] + " " + f[2] + " " + (f.size() > 3 ? f[3] : ""));
    }
    return items;
  }
};

const char kMail[] =
    "From carol@example.org Mon Mar  3 09:00:00 2003\r\n"
    "From: Carol <carol@example.org>\r\n"
    "Reply-To: lists@example.org\r\n"
    "Subject: Plans\r\n"
    "Message-ID: <p1@example.org>\r\n"
    "References: <p0@example.org>\r\n"
    "\t<p00@example.org>\r\n"
    "\r\n"
    "Body one.\r\n"
    "Body two.\r\n";

const char kNews[] =
    "Path: news!x\r\n"
    "From: Dave <dave@example.org>\r\n"
    "Newsgroups: alt.a,alt.b\r\n"
    "Followup-To: alt.b\r\n"
    "Subject: RE: Chess\r\n"
    "Message-ID: <n1@example.org>\r\n"
    "\r\n"
    "Move one.\r\n";

// ---- New messages from the main menu ---------------------------------------

TEST_F(Composer, NewMailWithAliasesAndSignature) {
  WriteFile(Folder("mail.sig"), "-- \nAnn\n");
  WriteFile(Spool("tvk_m03.tmp"), "half a message a crash left");  // removed, never sent
  WriteFile(Folder("tvk_seq.tmp"), "4");
  Tvk("F5 \" bob , dan@example.org\" Tab Tab \"Lunch\" F10 Q");
  EXPECT_EQ(DialogItems(),
            (std::vector<std::string>{
                "title Mail", "0 &To: ", "1 &Cc: ", "2 &Subject: ", "3 Attach &file(s): ", "4 &Add signature? 1",
                "5 Quote &Message? 0", "6 Attach Messa&ge? 0", "7 OK ", "8 Cancel "}));
  EXPECT_EQ(Queue(), (std::map<std::string, std::string>{
                         {"outgoing.m00", MailHeaders("Bob <bob@example.org>,dan@example.org", "Lunch", "00") +
                                              "Typed line.\r\n\r\n-- \r\nAnn\r\n"},
                         {"outgoing.seq", "01"}}));
  EXPECT_TRUE(EditFiles().empty());
  EXPECT_EQ(ListDir(drive.Path("fo")), (std::vector<std::string>{"mail.sig", "outgoing.seq"}));
}

TEST_F(Composer, NewPostWithoutSignatureAndWithCcIsQueuedTwice) {
  WriteFile(Folder("news.sig"), "not wanted\r\n");
  // A post with Cc takes two numbers in a row: 41 for the news file, 42 for the mail copy, and 43
  // is stored as the next. Both files hold the same bytes, so the copy carries the message id made
  // from 41.
  WriteFile(Folder("outgoing.seq"), "41");
  // Two Tabs from the subject lead past the attachments to the signature box, and Space clears it;
  // otherwise news.sig would be appended.
  Tvk("F6 \"alt.test\" Tab \"bob\" Tab \"Hello\" Tab Tab Space F10 Q");
  EXPECT_EQ(DialogItems()[0], "title News");
  EXPECT_EQ(DialogItems()[1], "0 &Newsgroup(s): ");
  std::string post = NewsHeaders("alt.test", "Bob <bob@example.org>", "Hello", "41") + "Typed line.\r\n";
  EXPECT_EQ(Queue(), (std::map<std::string, std::string>{
                         {"outgoing.n41", post}, {"outgoing.m42", post}, {"outgoing.seq", "43"}}));
}

TEST_F(Composer, CancelledDialogWritesNothing) {
  // The last script starts on item 0; eight Tabs reach item 8, Cancel, and Enter presses it.
  for (const char* keys : {"F5 \"bob\" Esc Esc Q", "F5 F9 Q", "F6 Tab Tab Tab Tab Tab Tab Tab Tab Enter Q"}) {
    Tvk(keys);
    EXPECT_TRUE(Queue().empty()) << keys;
    EXPECT_TRUE(EditFiles().empty()) << keys;
  }
}

// ---- Replies and follow-ups ------------------------------------------------

TEST_F(Composer, ReplyByMailTakesReplyToQuotesAndRefers) {
  MakeSpool({kMail});
  // Group list, article list, viewer; R replies by mail in a mail group.
  Tvk("Enter Enter R F10 Esc Esc Esc Q");
  EXPECT_EQ(Queue(),
            (std::map<std::string, std::string>{
                {"outgoing.m00", MailHeaders("lists@example.org", "Re: Plans", "00",
                                             "References: <p0@example.org><p00@example.org> <p1@example.org>\r\n"
                                             "In-Reply-To: <p1@example.org>\r\n") +
                                     "Carol writes:\r\n> Body one.\r\n> Body two.\r\nTyped line.\r\n"},
                {"outgoing.seq", "01"}}));
}

TEST_F(Composer, FollowUpFromTheArticleListWithOwnPrefixOrTheArticleAttached) {
  Configure("prefix=': '\r\n");
  MakeSpool({}, {kNews});
  // R in the article list follows up a news article. The second time the
  // quote is cleared and the article goes along as a message part.
  Tvk("Enter R F10 Esc Esc Q");
  Tvk("Enter R Tab Tab Tab Tab Space Tab Space F10 Esc Esc Q");
  const std::string boundary = MessageId("01");
  EXPECT_EQ(Queue(),
            (std::map<std::string, std::string>{
                {"outgoing.n00", NewsHeaders("alt.b", "", "RE: Chess", "00", "References: <n1@example.org>\r\n") +
                                     "Dave writes:\r\n: Move one.\r\nTyped line.\r\n"},
                {"outgoing.n01", NewsHeaders("alt.b", "", "RE: Chess", "01",
                                             "References: <n1@example.org>\r\nMime-Version: 1.0\r\n"
                                             "Content-Type: multipart/mixed;boundary=\"" +
                                                 boundary + "\"\r\n") +
                                     "\r\n--" + boundary +
                                     "\r\n\r\nTyped line.\r\n"
                                     "\r\n--" +
                                     boundary +
                                     "\r\nContent-Type: message/rfc822\r\n"
                                     "Content-Description: Chess\r\n\r\n" +
                                     kNews + "\r\n--" + boundary + "--\r\n"},
                {"outgoing.seq", "02"}}));
}

TEST_F(Composer, NewPostFromTheGroupListGoesToTheSelectedGroup) {
  MakeSpool({kMail}, {kNews});
  // Down selects alt.a below the mail group; R there writes a new post.
  Tvk("Down R Tab \"Hi\" F10 Esc Q");
  EXPECT_EQ(Queue(),
            (std::map<std::string, std::string>{
                {"outgoing.n00", NewsHeaders("alt.a", "", "Hi", "00") + "Typed line.\r\n"}, {"outgoing.seq", "01"}}));
}

TEST_F(Composer, CraftedSourceHeadersCannotAddHeaderLines) {
  MakeSpool(
      {"From eve@example.org Mon Mar  3 09:00:00 2003\r\n"
       "From: Eve <eve@example.org>\r\n"
       "Reply-To: eve@example.org\rBcc: victim@example.org\r\n"
       "Subject: Trap\r\n"
       "Message-ID: <e1@example.org>\nX-Injected: yes\r\n"
       "\r\n"
       "Body.\r\n"});
  Tvk("Enter Enter R Tab Tab Tab Tab Space F10 Esc Esc Esc Q");
  EXPECT_EQ(Queue()["outgoing.m00"], MailHeaders("eve@example.org", "Re: Trap", "00",
                                                 "References: <e1@example.org>\r\nIn-Reply-To: <e1@example.org>\r\n") +
                                         "Typed line.\r\n");
}

TEST_F(Composer, ReSendOfAnOwnMessageFromTheRepliesArea) {
  const std::string own =
      "To: carol@example.org\r\nCc: Bob <bob@example.org>\r\nFrom: Me <ann@example.org>\r\n"
      "Subject: Plans\r\nMessage-Id: <old@example.org>\r\n\r\nMy text.\r\n\r\n-- \r\nAnn\r\n";
  WriteFile(Spool("outgoing.m05"), own);
  WriteFile(Folder("mail.sig"), "-- \r\nAnn\r\n");
  // F3 opens the replies area; R in its article list sends the message again.
  Tvk("F3 Enter R F10 Esc Esc Q");
  EXPECT_EQ(DialogItems(),
            (std::vector<std::string>{"title Mail", "0 &To: carol@example.org", "1 &Cc: Bob <bob@example.org>",
                                      "2 &Subject: Plans", "3 Attach &file(s): ", "4 &Add signature? 0",
                                      "5 Use Original &Message? 1", "6 Attach Messa&ge? 0", "7 OK ", "8 Cancel "}));
  EXPECT_EQ(Queue(), (std::map<std::string, std::string>{
                         {"outgoing.m05", own},
                         {"outgoing.m00", MailHeaders("carol@example.org", "Plans", "00",
                                                      "References: <old@example.org>\r\n", "Bob <bob@example.org>") +
                                              "My text.\r\n\r\n-- \r\nAnn\r\nTyped line.\r\n"},
                         {"outgoing.seq", "01"}}));
}

TEST_F(Composer, LongSubjectKeepsItsFirst122CharactersAfterRe) {
  // Of the 200 characters 122 remain, so the new subject is 126 long with "Re: ". The source has
  // no Message-ID, so no References line is expected either.
  const std::string subject(200, 's');
  MakeSpool({"From x@example.org Mon Mar  3 09:00:00 2003\r\nFrom: x@example.org\r\nSubject: " + subject +
             "\r\n\r\nBody.\r\n"});
  Tvk("Enter R Tab Tab Tab Tab Space F10 Esc Esc Q");
  EXPECT_EQ(Queue()["outgoing.m00"],
            MailHeaders("x@example.org", "Re: " + subject.substr(0, 122), "00") + "Typed line.\r\n");
}

// A source article with a header line of 20 000 characters and binary bytes
// is answered like any other; one without an end of its header cannot be
// loaded, so nothing is offered and nothing breaks.
TEST_F(Composer, ArticleWithLongLinesBinaryBytesOrNoHeaderEnd) {
  const std::string head =
      "From eve@example.org Mon Mar  3 09:00:00 2003\r\nFrom: Eve <eve@example.org>\r\n"
      "Subject: Odd\r\nX-Long: " +
      std::string(20000, 'a') + "\r\n";
  const std::string binary("Bin: \x00\xff\x01\r\n", 10);
  MakeSpool({head + binary});
  Tvk("Enter R Esc Esc Esc Q");
  EXPECT_TRUE(Queue().empty());
  MakeSpool({head + "\r\n" + binary});
  Tvk("Enter R F10 Esc Esc Q", {{"LC_ALL", "C.UTF-8"}});
  std::string sent = Queue()["outgoing.m00"];
  std::string headers = MailHeaders("Eve <eve@example.org>", "Re: Odd", "00", kLabel8bit);
  ASSERT_GT(sent.size(), headers.size());
  EXPECT_EQ(sent.substr(0, headers.size()), headers);
  // The quote is the text as shown: the NUL a blank, the 8-bit byte Latin-1
  // in the host's UTF-8.
  EXPECT_EQ(sent.substr(headers.size()), "Eve writes:\r\n> Bin:  \xC3\xBF\x01\r\nTyped line.\r\n");
}

// A reply quotes what the viewer showed: the decoded text and the decoded
// author, in the charset of the host's locale; the message then carries the
// text in UTF-8 whatever the host's charset.
struct ComposerQuote : Composer, ::testing::WithParamInterface<int> {};

TEST_P(ComposerQuote, ReplyQuotesTheDecodedTextInTheHostCharset) {
  const std::string mail =
      "From eve@example.org Mon Mar  3 09:00:00 2003\r\nFrom: =?utf-8?q?J=C3=BCrgen?= <j@example.org>\r\n"
      "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Gr=C3=BC=C3=9Fe =E2=80=93 a long=\r\n line\r\n";
  const struct {
    const char* locale;
    std::string quote;
  } cases[] = {
      {"C.UTF-8",
       "J\xC3\xBCrgen writes:\r\n> Gr\xC3\xBC\xC3\x9F"
       "e - a long line\r\n"},
      {"C",
       "J\xFCrgen writes:\r\n> Gr\xFC\xDF"
       "e - a long line\r\n"},
  };
  const auto& c = cases[GetParam()];
  MakeSpool({mail});
  Tvk("Enter R F10 Esc Esc Q", {{"LC_ALL", c.locale}});
  std::string sent = Queue()["outgoing.m00"];
  size_t body = sent.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos) << sent;
  EXPECT_EQ(ReadFile(drive.Path("edit_copy")), c.quote);
  EXPECT_EQ(sent.substr(body + 4), std::string(cases[0].quote) + "Typed line.\r\n");
  EXPECT_NE(sent.find(kLabel8bit), std::string::npos) << sent;
  // The subject comes from the decoded index, not from the encoded header.
  EXPECT_EQ(sent.find("Re: =?utf-8?q?"), std::string::npos) << sent;
}

INSTANTIATE_TEST_SUITE_P(Locales, ComposerQuote, ::testing::Values(0, 1));

TEST_F(Composer, AttachedArticleWithAShortSubjectHasNoDescription) {
  MakeSpool({}, {kNews});
  Tvk("Enter R Tab Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace "
      "\"Hey\" Tab Tab Tab Space Tab Space F10 Esc Esc Q");
  const std::string b = MessageId("00");
  EXPECT_EQ(Queue()["outgoing.n00"], NewsHeaders("alt.b", "", "Hey", "00",
                                                 "References: <n1@example.org>\r\nMime-Version: 1.0\r\n"
                                                 "Content-Type: multipart/mixed;boundary=\"" +
                                                     b + "\"\r\n") +
                                         "\r\n--" + b + "\r\n\r\nTyped line.\r\n\r\n--" + b +
                                         "\r\nContent-Type: message/rfc822\r\n\r\n" + kNews + "\r\n--" + b + "--\r\n");
}

TEST_F(Composer, MessageMenusOfTheMainScreenAndTheViewer) {
  MakeSpool({kMail});
  // Main screen: M, Message, Mail message. Viewer: M, Message, Reply by mail.
  Tvk("Esc M e m \"bob\" Tab Tab \"One\" F10 F1 Enter Enter M e e F10 Esc Esc Esc Q");
  EXPECT_EQ(Queue(),
            (std::map<std::string, std::string>{
                {"outgoing.m00", MailHeaders("Bob <bob@example.org>", "One", "00") + "Typed line.\r\n"},
                {"outgoing.m01", MailHeaders("lists@example.org", "Re: Plans", "01",
                                             "References: <p0@example.org><p00@example.org> <p1@example.org>\r\n"
                                             "In-Reply-To: <p1@example.org>\r\n") +
                                     "Carol writes:\r\n> Body one.\r\n> Body two.\r\nTyped line.\r\n"},
                {"outgoing.seq", "02"}}));
}

// ---- Attachments -------------------------------------------------------------

std::string Part(const std::string& boundary, const std::string& type, const std::string& name,
                 const std::string& base64) {
  return "\r\n--" + boundary + "\r\nContent-Type: " + type + "; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: inline; filename=\"" + name + "\"\r\n\r\n" +
         base64 + "\r\n\r\n";
}

TEST_F(Composer, EveryMatchingFileIsAttachedWithItsTypeAfterThePreamble) {
  MakeDir(drive.Path("att"));
  MakeDir(drive.Path("att/sub.gif"));  // directories never match
  WriteFile(drive.Path("att/a.gif"), "GIF89a");
  WriteFile(drive.Path("att/b.jpg"), std::string("\xFF\xD8\xFF\xE0", 4));
  WriteFile(drive.Path("att/c.mpg"), std::string("\x00\x00\x01\xB3", 4));
  WriteFile(drive.Path("att/d.ps"), "%!PS");
  WriteFile(drive.Path("att/e \"x\".bin"), "%");
  WriteFile(drive.Path("att/f.txt"), "");
  WriteFile(Folder("tvkmime.txt"), "This is a MIME message.\n");
  // Attach message is cleared for a message that replies to nothing.
  Tvk("F5 \"bob\" Tab Tab \"Pics\" Tab \"c:\\att\\*.*\" Tab Tab Tab Space F10 Q");
  const std::string b = MessageId("00");
  EXPECT_EQ(Queue()["outgoing.m00"],
            MailHeaders("Bob <bob@example.org>", "Pics", "00",
                        "Mime-Version: 1.0\r\nContent-Type: multipart/mixed;boundary=\"" + b + "\"\r\n") +
                "This is a MIME message.\r\n\r\n--" + b + "\r\n\r\nTyped line.\r\n" +
                Part(b, "image/gif", "a.gif", "R0lGODlh") + Part(b, "image/jpeg", "b.jpg", "/9j/4A==") +
                Part(b, "video/mpeg", "c.mpg", "AAABsw==") + Part(b, "application/postscript", "d.ps", "JSFQUw==") +
                Part(b, "application/octet-stream", "e \\\"x\\\".bin", "JQ==") + "\r\n--" + b +
                "\r\nContent-Type: application/octet-stream; name=\"f.txt\"\r\n"
                "Content-Transfer-Encoding: base64\r\nContent-Disposition: inline; filename=\"f.txt\"\r\n\r\n\r\n" +
                "\r\n--" + b + "--\r\n");
}

TEST_F(Composer, UnreadableAttachmentAsksToEnterItAgain) {
  // No: the message goes without attachments. Yes: the dialog comes back
  // with every field kept, and a pattern that matches is attached.
  WriteFile(drive.Path("one.txt"), "Man");
  // After "n" the message has no Mime-Version line and no boundary at all, just as if nothing had
  // been asked for.
  Tvk("F5 \"bob\" Tab Tab \"A\" Tab \"c:\\none\\*.*\" F10 n Q");
  EXPECT_EQ(Queue()["outgoing.m00"], MailHeaders("Bob <bob@example.org>", "A", "00") + "Typed line.\r\n");
  // The dialog returns with the focus on the attachment field. Seven Backspaces remove "no*.txt"
  // and leave "c:\", to which "one.txt" is added.
  Tvk("F5 \"bob\" Tab Tab \"B\" Tab \"c:\\no*.txt\" F10 y Backspace Backspace Backspace Backspace "
      "Backspace Backspace Backspace \"one.txt\" F10 Q");
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot read file attachment? Re-enter?\t ");
  // These are the values when the dialog came back, before the correction. To still reads "bob" as
  // typed, so the alias is not yet expanded in the field.
  EXPECT_EQ(DialogItems()[4], "3 Attach &file(s): c:\\no*.txt");
  EXPECT_EQ(DialogItems()[1], "0 &To: bob");
  const std::string b = MessageId("01");
  EXPECT_EQ(Queue()["outgoing.m01"],
            MailHeaders("Bob <bob@example.org>", "B", "01",
                        "Mime-Version: 1.0\r\nContent-Type: multipart/mixed;boundary=\"" + b + "\"\r\n") +
                "\r\n--" + b + "\r\n\r\nTyped line.\r\n" + Part(b, "application/octet-stream", "one.txt", "TWFu") +
                "\r\n--" + b + "--\r\n");
}

// A match whose full path is too long for the reader is never dropped from
// the message unsaid: it is named, and the attachment is asked for again.
TEST_F(Composer, AMatchWhosePathIsTooLongIsNamedAndAskedForAgain) {
  MakeDir(drive.Path("att"));
  WriteFile(drive.Path("att/a.txt"), "Man");
  std::string longName = std::string(72, 'n') + ".txt";  // c:\att\ + 76 characters: 83
  WriteFile(drive.Path("att/" + longName), "Lost");
  Tvk("F5 \"bob\" Tab Tab \"A\" Tab \"c:\\att\\*.txt\" F10 Enter n Q");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"File Error\t|Cannot open file:||" + longName + "|(name too long)|",
                                               "Cannot read file attachment? Re-enter?\t "}));
  EXPECT_EQ(Queue()["outgoing.m00"], MailHeaders("Bob <bob@example.org>", "A", "00") + "Typed line.\r\n");
}

// Attaching every file of the spool directory must not attach the message
// being written there: read while it grows, it would fill the disk. tvk runs
// with a cap on the size of a file, so a fault ends it at once.
TEST_F(Composer, PatternMatchingTheFileBeingWrittenLeavesItOut) {
  WriteFile(Spool("a.bin"), std::string(20000, 'x'));
  WriteFile(drive.Path("keys.txt"), "F5 \"bob\" Tab Tab \"S\" Tab \"c:\\sp\\*.*\" F10 Q\n");
  // tvk runs here without the frozen clock, so date and id vary and the checks below look for
  // pieces instead of comparing the whole message.
  RunResult r = RunProgram("/usr/bin/prlimit", {"--fsize=4000000", BinaryPath("tvk")}, drive,
                           {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string sent = Queue()["outgoing.m00"];
  EXPECT_NE(sent.find("name=\"a.bin\""), std::string::npos);
  EXPECT_EQ(sent.find("tvk_"), std::string::npos);
  // 20000 bytes make 6667 groups of three, or 26668 characters of base64. The limit leaves room
  // for headers and line ends, but not for a second copy.
  EXPECT_LT(sent.size(), 30000u);
}

// An attachment that cannot be opened while the message is written is
// reported and left out; the rest of the message goes.
TEST_F(Composer, AttachmentThatCannotBeOpenedIsLeftOut) {
  MakeDir(drive.Path("att"));
  WriteFile(drive.Path("att/a.txt"), "Man");
  WriteFile(drive.Path("att/b.txt"), "Ma");
  const std::string b = MessageId("00");
  const std::string without =
      MailHeaders("Bob <bob@example.org>", "S", "00",
                  "Mime-Version: 1.0\r\nContent-Type: multipart/mixed;boundary=\"" + b + "\"\r\n") +
      "\r\n--" + b + "\r\n\r\nTyped line.\r\n" + Part(b, "application/octet-stream", "a.txt", "TWFu") + "\r\n--" + b +
      "--\r\n";
  bool seen = false;
  for (int n = 1; n <= 20 && !seen; n++) {
    for (const std::string& name : ListDir(drive.Path("sp"))) std::remove(Spool(name).c_str());
    std::remove(Folder("outgoing.seq").c_str());
    WriteFile(drive.Path("keys.txt"), "F5 \"bob\" Tab Tab \"S\" Tab \"c:\\att\\*.txt\" F10 Enter Q\n");
    TvkAtFrozenTime(drive, {{"TVK_DISPLAY", "headless"},
                            {"TVK_KEYS", drive.Path("keys.txt")},
                            {"TVK_TRANSCRIPT", drive.Path("transcript.txt")},
                            {"TVK_FAIL", "open:" + std::to_string(n)}});
    seen = Boxes() == std::vector<std::string>{"File Error\t|Cannot open file:||c:\\att\\b.txt|"};
    if (seen) {
      EXPECT_EQ(Queue()["outgoing.m00"], without) << "open:" << n;
    }
  }
  EXPECT_TRUE(seen);
}

// ---- Charsets, encoded headers, dates and ids ---------------------------------

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

// UTF-8 from the editor goes as it is and a Latin-1 signature is converted;
// a line too long for 8bit sends the text in quoted-printable; the text part
// of a multipart message carries the same labels.
TEST_F(Composer, EightBitTextIsLabelledAsUtf8) {
  WriteFile(drive.Path("typed"),
            "Gr\xC3\xBC\xC3\x9F"
            "e\n");
  WriteFile(Folder("mail.sig"), "-- \nJ\xFCrgen\n");
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e\r\n\r\n-- \r\nJ\xC3\xBCrgen\r\n";
  Tvk("F5 \"bob\" Tab Tab \"Hi\" F10 Q");
  EXPECT_EQ(Queue()["outgoing.m00"], MailHeaders("Bob <bob@example.org>", "Hi", "00", kLabel8bit) + text);

  const std::string line = std::string(1000, 'a') + " \xC3\xA9=x \t";
  WriteFile(drive.Path("typed"), line + "\n");
  Tvk("F5 \"bob\" Tab Tab \"Long\" F10 Q");
  std::string sent = Queue()["outgoing.m01"];
  EXPECT_NE(sent.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  for (size_t start = sent.find("\r\n\r\n") + 4, end; (end = sent.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    EXPECT_LE(end - start, 76u) << sent.substr(start, end - start);
  EXPECT_EQ(Decoded("outgoing.m01").back(), "text/plain\t\t" + Hex(line + "\r\n\r\n-- \r\nJ\xC3\xBCrgen\r\n"));

  WriteFile(drive.Path("typed"),
            "Gr\xC3\xBC\xC3\x9F"
            "e\n");
  WriteFile(drive.Path("one.txt"), "Man");
  Tvk("F5 \"bob\" Tab Tab \"Att\" Tab \"c:\\one.txt\" F10 Q");
  const std::string b = MessageId("02");
  EXPECT_EQ(Queue()["outgoing.m02"],
            MailHeaders("Bob <bob@example.org>", "Att", "02",
                        "Mime-Version: 1.0\r\nContent-Type: multipart/mixed;boundary=\"" + b + "\"\r\n") +
                "\r\n--" + b +
                "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text +
                Part(b, "application/octet-stream", "one.txt", "TWFu") + "\r\n--" + b + "--\r\n");
}

// A typed subject (Latin-1, the screen's charset) and alias names in UTF-8
// go as encoded words; names with a comma as quoted strings; a file name
// with non-ASCII characters as name*= beside the quoted form.
TEST_F(Composer, HeaderTextIsEncodedAndNamesQuoted) {
  Configure("name=Berg, Ann\r\n", true,
            "carl=Berg, Carl <carl@example.org>\r\njo=J\xC3\xBCrgen \xC3\x96l <jo@example.org>\r\n");
  MakeDir(drive.Path("att"));
  WriteFile(drive.Path("att/caf\xC3\xA9.txt"), "Man");
  Tvk("F5 \"carl , jo\" Tab \"Dr. Who <who@example.org>\" Tab \"Caf\xC3\xA9 au lait\" Tab \"c:\\att\\*.*\" F10 Q");
  std::string sent = Queue()["outgoing.m00"];
  const std::string b = MessageId("00");
  EXPECT_EQ(sent.substr(0, sent.find("Reply-To:")),
            "To: \"Berg, Carl\" <carl@example.org>,=?UTF-8?B?SsO8cmdlbiDDlmw=?= <jo@example.org>\r\n"
            "Cc: \"Dr. Who\" <who@example.org>\r\n"
            "From: \"Berg, Ann\" <ann@example.org>\r\n"
            "Subject: =?UTF-8?B?Q2Fmw6k=?= au lait\r\n");
  EXPECT_NE(sent.find("Content-Type: application/octet-stream; name*=UTF-8''caf%C3%A9.txt; name=\"caf_.txt\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: inline; filename*=UTF-8''caf%C3%A9.txt; filename=\"caf_.txt\"\r\n"),
            std::string::npos)
      << sent;
  EXPECT_EQ(
      Decoded("outgoing.m00"),
      (std::vector<std::string>{
          "header\tFrom\t\"Berg, Ann\" <ann@example.org>",
          "header\tTo\t\"Berg, Carl\" <carl@example.org>, J\xC3\xBCrgen \xC3\x96l <jo@example.org>",
          "header\tCc\t\"Dr. Who\" <who@example.org>", "header\tSubject\tCaf\xC3\xA9 au lait",
          "text/plain\t\t" + Hex("Typed line.\r\n"), "application/octet-stream\tcaf\xC3\xA9.txt\t" + Hex("Man")}));
}

const char kPosterNews[] =
    "Path: news!x\r\n"
    "From: Dave <dave@example.org>\r\n"
    "Newsgroups: alt.a\r\n"
    "Followup-To: Poster\r\n"
    "Subject: Chess\r\n"
    "Message-ID: <n2@example.org>\r\n"
    "\r\n"
    "Move two.\r\n";

// "Followup-To: poster" asks for answers by mail: the follow-up is a reply by
// mail to the author, and the dialog's title says so.
TEST_F(Composer, FollowUpToPosterGoesByMailToTheAuthor) {
  MakeSpool({}, {kPosterNews});
  Tvk("Enter R F10 Esc Esc Q");
  std::vector<std::string> items = DialogItems();
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], "title Mail - the poster asks for answers by mail");
  EXPECT_EQ(items[1], "0 &To: Dave <dave@example.org>");
  EXPECT_EQ(Queue(),
            (std::map<std::string, std::string>{
                {"outgoing.m00", MailHeaders("Dave <dave@example.org>", "Re: Chess", "00",
                                             "References: <n2@example.org>\r\nIn-Reply-To: <n2@example.org>\r\n") +
                                     "Dave writes:\r\n> Move two.\r\nTyped line.\r\n"},
                {"outgoing.seq", "01"}}));
}

// Without the timezone setting the Date carries the host's offset; a set
// value is used when it is an offset or a zone name a Date may carry. These
// runs use the real clock (faketime and a sanitizer's allocator can deadlock
// while a zone is loaded) in zones without summer time; a numeric zone must
// give the true moment.
TEST_F(Composer, DateCarriesATrueZone) {
  struct Case {
    const char* tz;
    const char* setting;
    const char* zone;
    bool hostOffset;  // the host's offset, so the Date is the true moment
  };
  const Case cases[] = {
      {"Asia/Kolkata", "", "+0530", true},
      {"America/Regina", "", "-0600", true},
      {"Asia/Tokyo", "timezone=CET\r\n", "+0900", true},
      {"UTC", "timezone=EST\r\n", "EST", false},
      {"UTC", "timezone=-0330\r\n", "-0330", false},
      {"UTC", "timezone=GMT\r\n", "GMT", false},
  };
  for (const Case& c : cases) {
    Configure(c.setting);
    std::remove(Spool("outgoing.m00").c_str());
    std::remove(Folder("outgoing.seq").c_str());
    time_t before = time(nullptr);
    Tvk("F5 \"bob\" Tab Tab \"D\" F10 Q", {{"TZ", c.tz}}, false);
    time_t after = time(nullptr);
    std::string sent = Queue()["outgoing.m00"];
    size_t at = sent.find("\r\nDate: ");
    ASSERT_NE(at, std::string::npos) << sent;
    std::string date = sent.substr(at + 8, sent.find("\r\n", at + 8) - at - 8);
    char day[4], month[4], zone[16];
    struct tm fields = {};
    ASSERT_EQ(sscanf(date.c_str(), "%3s, %d %3s %d %d:%d:%d %15s", day, &fields.tm_mday, month, &fields.tm_year,
                     &fields.tm_hour, &fields.tm_min, &fields.tm_sec, zone),
              8)
        << date;
    EXPECT_STREQ(zone, c.zone) << c.tz << " " << c.setting;
    if (!c.hostOffset) continue;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    fields.tm_mon = static_cast<int>(months.find(month) / 3);
    fields.tm_year -= 1900;
    int offset = atoi(zone + 1);
    long seconds = (offset / 100 * 60 + offset % 100) * 60 * (zone[0] == '-' ? -1 : 1);
    time_t moment = timegm(&fields) - seconds;
    EXPECT_GE(moment, before - 1) << date;
    EXPECT_LE(moment, after + 1) << date;
  }
}

// Long References lose whole ids from the front, keeping the first; a long
// parent id is kept whole; no id is ever cut.
TEST_F(Composer, ReferencesKeepWholeIds) {
  std::vector<std::string> ids;
  for (int i = 0; i < 30; i++) {
    char id[64];
    snprintf(id, sizeof id, "<thread-%02d.abcdefghijklmnopqrst@example.org>", i);  // 46 characters
    ids.push_back(id);
  }
  std::string references;
  for (const std::string& id : ids) references += (references.empty() ? "" : "\r\n ") + id;
  const std::string parent = "<" + std::string(200, 'p') + "@example.org>";
  MakeSpool(
      {"From x@example.org Mon Mar  3 09:00:00 2003\r\nFrom: x@example.org\r\nSubject: Deep\r\n"
       "Message-ID: " +
       parent + "\r\nReferences: " + references + "\r\n\r\nBody.\r\n"});
  Tvk("Enter R Tab Tab Tab Tab Space F10 Esc Esc Q");
  // The first id and the last ten fit in 512 characters.
  std::string kept = ids[0];
  for (int i = 20; i < 30; i++) kept += " " + ids[i];
  EXPECT_EQ(Queue()["outgoing.m00"],
            MailHeaders("x@example.org", "Re: Deep", "00",
                        "References: " + kept + " " + parent + "\r\nIn-Reply-To: " + parent + "\r\n") +
                "Typed line.\r\n");
}

// An attached mail is the message alone: no mailbox envelope line, and the
// ">From " quoting undone.
TEST_F(Composer, AttachedMailIsTheMessageAlone) {
  const std::string message =
      "From: Carol <carol@example.org>\r\nSubject: Plans\r\n\r\n"
      ">From the start.\r\n>>From a quote.\r\nFrom: not a header\r\n";
  MakeSpool({"From carol@example.org Mon Mar  3 09:00:00 2003\r\n" + message});
  Tvk("Enter R Tab Tab Tab Tab Space Tab Space F10 Esc Esc Q");
  std::vector<std::string> parts = Decoded("outgoing.m00");
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.back(), "message/rfc822\t\t" + Hex("From: Carol <carol@example.org>\r\nSubject: Plans\r\n\r\n"
                                                     "From the start.\r\n>From a quote.\r\nFrom: not a header\r\n"));
}

// A read error in the text, the signature, an attachment or the source
// article (quoted or attached) queues nothing: "File Error" names the file,
// and the edited text stays in its edit file. Every read after the start-up
// fails once in turn (the reads of a cancelled run are the start-up's, once
// the article has been read and leaving saves nothing).
TEST_F(Composer, UnreadablePartsQueueNothing) {
  // A source longer than a stream's buffer, so that quoting it reads the file.
  std::string body, quote;
  for (int i = 0; i < 2000; i++) {  // about 34 kB, within what the viewer holds
    body += "Body line " + std::to_string(i) + ".\r\n";
    quote += "> Body line " + std::to_string(i) + ".\r\n";
  }
  MakeSpool(
      {"From carol@example.org Mon Mar  3 09:00:00 2003\r\nFrom: Carol <carol@example.org>\r\n"
       "Subject: Plans\r\nMessage-ID: <p1@example.org>\r\n\r\n" +
       body});
  const std::string quoted = "Carol writes:\r\n" + quote + "Typed line.\n";
  WriteFile(Folder("mail.sig"), "-- \nAnn\n");
  WriteFile(drive.Path("big.bin"), std::string(100000, 'x'));
  struct Case {
    const char* keys;
    const char* cancelled;              // the same start-up, the dialog cancelled
    std::string edited;                 // the text the edit file holds after the editor
    std::vector<std::string> reported;  // every file some run must report
  };
  const Case cases[] = {
      {"F5 \"bob\" Tab Tab \"S\" Tab \"c:\\big.bin\" F10 Enter Q",
       "F5 F9 Q",
       "Typed line.\n",
       {"c:\\big.bin", "c:\\fo\\mail.sig", "edit file"}},
      {"Enter Enter R Tab Tab Tab Tab Tab Space F10 Enter Esc Esc Esc Q",
       "Enter Enter R F9 Esc Esc Esc Q",
       quoted,
       {"c:\\sp\\incoming.mai"}},
  };
  auto clean = [&] {
    for (const std::string& name : ListDir(drive.Path("sp")))
      if (name.rfind("outgoing.", 0) == 0) std::remove(Spool(name).c_str());
    std::remove(Folder("outgoing.seq").c_str());
    for (const std::string& name : ListDir(drive.root))
      if (name.rfind("tvk_", 0) == 0 || name == "editor_ran") std::remove(drive.Path(name).c_str());
  };
  auto reads = [&](const char* keys) {
    clean();
    Tvk(keys, {{"TVK_FAULT_REPORT", drive.Path("counts")}});
    std::string counts = ReadFile(drive.Path("counts"));
    size_t at = counts.find("read ");
    return at == std::string::npos ? 0 : std::stoi(counts.substr(at + 5));
  };
  for (const Case& c : cases) {
    reads(c.cancelled);  // the source article is read then, so no run saves the area at its end
    const int before = reads(c.cancelled);
    const int all = reads(c.keys);
    const std::string good = Queue()["outgoing.m00"];
    ASSERT_FALSE(good.empty()) << c.keys << "\n" << transcript;
    ASSERT_GT(all, before);
    std::set<std::string> seen;
    for (int n = before + 1; n <= all; n++) {
      clean();
      Tvk(c.keys, {{"TVK_FAIL", "read:" + std::to_string(n)}});
      std::map<std::string, std::string> queue = Queue();
      if (queue.count("outgoing.m00")) {
        // Aliases go as typed when the configuration cannot be read for them.
        std::string sent = queue["outgoing.m00"];
        size_t alias = sent.find("To: bob\r\n");
        if (alias != std::string::npos) sent.replace(alias, 9, "To: Bob <bob@example.org>\r\n");
        EXPECT_TRUE(sent == good) << "read:" << n << " queued a different message";
        continue;
      }
      for (const std::string& box : Boxes()) {
        if (box.rfind("File Error\t|Cannot read file:||", 0) != 0) continue;
        std::string path = box.substr(31, box.size() - 32);
        seen.insert(path.rfind("c:\\tvk_", 0) == 0 ? "edit file" : path);
      }
      if (FileExists(drive.Path("editor_ran"))) {
        EXPECT_EQ(EditFiles(), (std::vector<std::string>{c.edited})) << "read:" << n;
      }
    }
    for (const std::string& path : c.reported) EXPECT_TRUE(seen.count(path)) << c.keys << ": " << path;
  }
}

// ---- Failures ------------------------------------------------------------------

TEST_F(Composer, WithoutAnEditorNothingIsQueued) {
  Configure("", false);
  Tvk("F5 \"bob\" F10 Enter Q");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Editor\t|Editor variable not set|in configuration file.|"}));
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(EditFiles().empty());
}

TEST_F(Composer, NoNumberOrNoCounterKeepsTheTextInTheEditFile) {
  // Every number queued: the counter's file cannot be created.
  for (int n = 0; n <= 98; n++) {
    char name[32];
    // Even numbers are queued as mail and odd ones as news. A mail message still finds none free,
    // so a number used by either kind counts as taken. Number 99 is not queued and is not handed
    // out either.
    snprintf(name, sizeof name, "outgoing.%c%02d", n % 2 ? 'n' : 'm', n);
    WriteFile(Spool(name), "queued");
  }
  WriteFile(Folder("outgoing.seq"), "07");
  Tvk("F5 \"bob\" F10 Enter Q");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"File Error\t|Cannot create file:||c:\\sp\\outgoing.m07|"}));
  EXPECT_EQ(EditFiles(), (std::vector<std::string>{"Typed line.\n"}));
  // The 99 queued files and outgoing.seq; the failed message added nothing.
  EXPECT_EQ(Queue().size(), 100u);
  EXPECT_EQ(Queue()["outgoing.seq"], "07");
}

TEST_F(Composer, CounterThatCannotBeReplacedKeepsTheTextInTheEditFile) {
  // A plain file cannot be renamed onto a directory, so the new count cannot be put in place.
  MakeDir(Folder("outgoing.seq"));  // a directory where the counter file belongs
  Tvk("F5 \"bob\" F10 Enter Q");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"File Error\t|Cannot create file:|||"}));
  EXPECT_EQ(EditFiles(), (std::vector<std::string>{"Typed line.\n"}));
  // No message may enter the spool under a number that was not recorded, and no working file may
  // stay behind.
  EXPECT_TRUE(ListDir(drive.Path("sp")).empty());
}

// A failure of any file operation while a news article with Cc is queued
// leaves either both complete files, or the news file alone (the copy then
// reported), or nothing queued with the text kept in the edit file; never a
// half file and never a file under its final name that is not complete. (When
// the configuration cannot be read for the aliases, the names go as typed.)
TEST_F(Composer, AFailureAnywhereLosesNothing) {
  Tvk("F6 \"alt.test\" Tab \"bob\" Tab \"Hello\" F10 Q");
  const std::string post = Queue()["outgoing.n00"];
  ASSERT_FALSE(post.empty());
  std::string unexpanded = post;
  unexpanded.replace(unexpanded.find("Bob <bob@example.org>"), 21, "bob");
  int fullDisk = 0;  // runs where writing the news file failed, as on a full disk
  for (const char* service : {"open", "write", "close", "rename", "remove"}) {
    for (int n = 1; n <= 14; n++) {
      std::string fault = std::string(service) + ":" + std::to_string(n);
      for (const std::string& name : ListDir(drive.Path("sp"))) std::remove(Spool(name).c_str());
      for (const std::string& name : ListDir(drive.Path("fo"))) std::remove(Folder(name).c_str());
      for (const std::string& name : ListDir(drive.root))
        if (name.rfind("tvk_", 0) == 0 || name == "editor_ran") std::remove(drive.Path(name).c_str());
      WriteFile(drive.Path("keys.txt"), "F6 \"alt.test\" Tab \"bob\" Tab \"Hello\" F10 Enter Enter Q\n");
      RunResult r = TvkAtFrozenTime(drive, {{"TVK_DISPLAY", "headless"},
                                            {"TVK_KEYS", drive.Path("keys.txt")},
                                            {"TVK_TRANSCRIPT", drive.Path("transcript.txt")},
                                            {"TVK_FAIL", fault}});
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << fault << r.err;
      std::map<std::string, std::string> queue = Queue();
      bool ran = FileExists(drive.Path("editor_ran"));
      for (const auto& [name, text] : queue) {
        EXPECT_NE(name.rfind("tvk_", 0), 0u) << fault << ": working file left";
        if (name == "outgoing.n00" || name == "outgoing.m01") {
          EXPECT_TRUE(text == post || text == unexpanded) << fault << ": " << name << "\n" << text;
        }
      }
      for (const std::string& text : EditFiles()) EXPECT_EQ(text, "Typed line.\n") << fault;
      std::vector<std::string> boxes = Boxes();
      if (boxes.size() == 1 && boxes[0] == "File Error\t|Cannot write file:||c:\\sp\\outgoing.n00|") fullDisk++;
      if (queue.count("outgoing.n00")) {
        if (queue.count("outgoing.m01")) {
          EXPECT_EQ(queue["outgoing.m01"], queue["outgoing.n00"]) << fault;
        }
        if (!queue.count("outgoing.m01")) {
          EXPECT_FALSE(Boxes().empty()) << fault << ": a lost copy is reported";
        }
      } else if (ran) {
        EXPECT_EQ(EditFiles(), (std::vector<std::string>{"Typed line.\n"})) << fault;
        EXPECT_FALSE(Boxes().empty()) << fault;
      }
    }
  }
  EXPECT_GT(fullDisk, 0) << "no run failed while the news file was written";
}

// A crash at any write, close or rename leaves each outgoing file whole or
// absent; the text stays in the edit file.
TEST_F(Composer, ACrashAnywhereLeavesNoHalfMessage) {
  // The Cc is a plain address, not an alias, so there is one expected text and no variant with the
  // name as typed.
  Tvk("F6 \"alt.test\" Tab \"dan@x\" Tab \"Hello\" F10 Q");
  const std::string post = Queue()["outgoing.n00"];
  ASSERT_FALSE(post.empty());
  for (const char* service : {"write", "rename", "close"}) {
    for (int n = 1; n <= 12; n++) {
      std::string crash = std::string(service) + ":" + std::to_string(n);
      for (const std::string& name : ListDir(drive.Path("sp"))) std::remove(Spool(name).c_str());
      for (const std::string& name : ListDir(drive.root))
        if (name.rfind("tvk_", 0) == 0) std::remove(drive.Path(name).c_str());
      WriteFile(drive.Path("keys.txt"), "F6 \"alt.test\" Tab \"dan@x\" Tab \"Hello\" F10 Q\n");
      // The result is not looked at, since a crash is the point of the run. No transcript is asked
      // for either, as boxes are not checked.
      TvkAtFrozenTime(drive, {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_CRASH", crash}});
      for (const char* name : {"outgoing.n00", "outgoing.m01"}) {
        if (FileExists(Spool(name))) {
          EXPECT_EQ(ReadFile(Spool(name)), post) << crash << ": " << name;
        }
      }
      // A run may also leave no edit file: when n exceeds the number of such calls there is no
      // crash, and a normal end removes it.
      for (const std::string& text : EditFiles()) {
        EXPECT_TRUE(text == "Typed line.\n" || text.empty()) << crash << ": " << text;  // empty before the editor
      }
    }
  }
}

}  // namespace
