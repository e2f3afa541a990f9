// The fault matrix: every save path run with a failure at each call of each
// file service and each allocation (that call only, and every call from it
// on) and with a crash at each file call; a failure whose undo cuts files
// back is tried again with each cut failing or crashing too, and with a crash
// inside the replacement that stands in for a failed cut. After every run
// each file is its old or its new self (a file appended to in place may keep
// a piece nothing lists after a crash), no article is lost, a failed save
// says so, and what a stop leaves behind (temporary files, a journal) the
// next run finishes or clears. The table (save path, points tried, points
// that held) is printed and written to fault_matrix/ in the build tree.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "kit/fault.h"
#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "reader/reading/import.h"
#include "reader/shell/kill.h"
#include "reader/shell/utils.h"
#include "reader/writing/outgoing.h"
#include "tests/faults/save_fixture.h"

namespace {

namespace fs = std::filesystem;

const FaultService kServiceIds[] = {FAULT_OPEN,   FAULT_READ,  FAULT_WRITE,    FAULT_CLOSE, FAULT_RENAME,
                                    FAULT_REMOVE, FAULT_MKDIR, FAULT_TRUNCATE, FAULT_ALLOC};
const char* const kAllServices[] = {"open", "read", "write", "close", "rename", "remove", "mkdir", "truncate", "alloc"};
const std::string& kSep = kSeparatorLine;
const std::string kAbsent = std::string(1, '\x01') + "absent";  // a missing file, as a value

// One save path: how its old files are made, what the program does before
// the save (never faulted) and the save itself (faulted), and for a run that
// leaves old and new files side by side, whether every article is still there.
struct SavePath {
  std::string name;
  bool indexer;  // the save is a run of tvkix with these arguments
  std::vector<std::string> args;
  std::function<void()> prepare;
  std::function<bool()> load;
  std::function<void()> save;
  std::function<bool()> articlesKept;  // nullptr: nothing to count
  std::vector<FileSet> alsoWhole;      // states between old and new that a stop may leave
  std::vector<FileSet> alsoDone;       // outcomes that count as finished
  // Files the save appends to in place: a crash may leave their old bytes
  // followed by a piece of the new ones that nothing lists.
  std::set<std::string> appendsInPlace = {};
};

using Faults = std::map<std::string, std::string>;  // TVK_FAIL and TVK_CRASH values

struct Tally {
  int tried = 0, held = 0;
  std::vector<std::string> failed;
};

struct Row {
  std::string name;
  Tally once, onward, crash;
};

std::vector<Row>& Table() {
  static std::vector<Row> rows;
  return rows;
}

class FaultMatrix : public SaveFixture {
 public:
  FileSet oldFiles, newFiles;

  void Restore(const SavePath& path) {
    ClearDrive();
    path.prepare();
  }

  // Runs the path's save with the faults in a child (or tvkix with them).
  // Returns the exit status (128 + signal when killed); told is whether the
  // user was told of a failure; calls receives the calls of each service the
  // run made when it ended without a crash.
  int RunFaulted(const SavePath& path, const Faults& faults, bool* told, std::map<std::string, unsigned long>* calls) {
    std::remove(drive.Path("transcript").c_str());
    TranscriptRestart();
    std::string report = drive.Path("counts");
    int code;
    if (path.indexer) {
      Faults env = faults;
      env["TVK_FAULT_REPORT"] = report;
      RunResult r = RunProgram("tvkix", path.args, drive, env);
      *told = r.err.find("Exit code=") != std::string::npos || r.err.find("Fatal error:") != std::string::npos ||
              r.err.find("Usage: tvkix") != std::string::npos;
      code = r.status;
    } else {
      fflush(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        if (!path.load()) _exit(10);
        for (const auto& [variable, value] : faults) setenv(variable.c_str(), value.c_str(), 1);
        setenv("TVK_FAULT_REPORT", report.c_str(), 1);  // written by the kit at the out-of-memory exit
        FaultReset();
        path.save();
        std::ofstream out(report);
        for (int i = 0; i < FAULT_SERVICE_COUNT; i++)
          out << kAllServices[i] << " " << FaultCalls(kServiceIds[i]) << "\n";
        out.close();
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      *told = !Boxes().empty() || code == 99;  // a box, or the kit's out-of-memory exit with its message
    }
    calls->clear();
    std::ifstream in(report);
    std::string service;
    unsigned long n;
    while (in >> service >> n) (*calls)[service] = n;
    in.close();
    std::remove(report.c_str());
    return code;
  }

  // Calls of each service the save makes when nothing fails.
  std::map<std::string, unsigned long> CountCalls(const SavePath& path) {
    std::map<std::string, unsigned long> counts;
    Restore(path);
    bool told = false;
    int status = RunFaulted(path, {}, &told, &counts);
    EXPECT_EQ(status, 0);
    newFiles = Snapshot();
    return counts;
  }

  // Whether the run's outcome holds; why not in *why.
  bool Holds(const SavePath& path, bool crash, int status, bool told, std::string* why) {
    FileSet now = Snapshot();
    std::set<std::string> names;
    for (const FileSet* f : {&oldFiles, &newFiles, &now})
      for (const auto& [rel, text] : *f) names.insert(rel);
    bool allOld = true, allNew = true, leftTemporaries = false;
    for (const std::string& rel : names) {
      auto find = [&](const FileSet& f) {
        auto it = f.find(rel);
        return it == f.end() ? kAbsent : it->second;
      };
      std::string n = find(now), o = find(oldFiles), w = find(newFiles);
      bool temporary = IsTemporary(rel);
      allOld = allOld && (n == o || temporary);
      allNew = allNew && (n == w || temporary);
      if (n == o || n == w) continue;
      bool between = false;
      for (const FileSet& state : path.alsoWhole) between = between || n == find(state);
      if (between) continue;
      bool grown = crash && path.appendsInPlace.count(rel) && o != kAbsent && n.size() > o.size() &&
                   n.compare(0, o.size(), o) == 0;
      if (grown) continue;
      if (temporary) {
        leftTemporaries = true;
        continue;
      }
      *why = "neither old nor new: " + rel + "\n  now: " + ::testing::PrintToString(n) +
             "\n  old: " + ::testing::PrintToString(o) + "\n  new: " + ::testing::PrintToString(w);
      return false;
    }
    for (const FileSet& done : path.alsoDone) allNew = allNew || now == done;
    if (!crash && !allNew && !told) {
      *why = "not told (status " + std::to_string(status) + ")";
      return false;
    }
    if (!leftTemporaries && (allOld || allNew)) return true;
    if (!path.articlesKept) {
      if (leftTemporaries && !crash) *why = "temporary file left behind";
      return crash || !leftTemporaries;
    }
    // The next run finishes or clears what the save left, and loses nothing.
    if (!path.articlesKept()) {
      *why = "an article is lost";
      return false;
    }
    for (const auto& [rel, text] : Snapshot())
      if (IsTemporary(rel)) {
        *why = "left after the next run: " + rel;
        return false;
      }
    return true;
  }

  // Runs the save with faults and counts the point in tally. The calls of
  // each service the run made go to calls.
  void Try(const SavePath& path, const Faults& faults, Tally* tally, std::map<std::string, unsigned long>* calls) {
    Restore(path);
    bool told = false;
    bool crash = faults.count("TVK_CRASH") > 0;
    int status = RunFaulted(path, faults, &told, calls);
    std::string why;
    tally->tried++;
    if (Holds(path, crash, status, told, &why)) {
      tally->held++;
      return;
    }
    std::string name;
    for (const auto& [variable, value] : faults) name += (name.empty() ? "" : " ") + variable + "=" + value;
    tally->failed.push_back(name + ": " + why);
  }

  // A save failing once that undoes what it wrote by cutting files back:
  // each cut fails once, fails with every later one, and crashes; where a
  // failed cut makes the undo replace the file instead, a crash at each file
  // call that adds. (Under a failure of every call from a point on, no undo
  // can use that service.) undone: the calls of the save failing alone.
  void TryFailingUndo(const SavePath& path, const std::string& failure, std::map<std::string, unsigned long> undone,
                      Row* row) {
    std::map<std::string, unsigned long> calls, replaced;
    for (unsigned long k = 1; k <= undone["truncate"]; k++) {
      std::string cut = "truncate:" + std::to_string(k);
      Try(path, {{"TVK_FAIL", failure + "," + cut}}, &row->once, &replaced);
      Try(path, {{"TVK_FAIL", failure + "," + cut + "+"}}, &row->onward, &calls);
      Try(path, {{"TVK_FAIL", failure}, {"TVK_CRASH", cut}}, &row->crash, &calls);
      for (const char* service : kAllServices) {
        if (std::string(service) == "alloc") continue;
        for (unsigned long n = undone[service] + 1; n <= replaced[service]; n++)
          Try(path, {{"TVK_FAIL", failure + "," + cut}, {"TVK_CRASH", std::string(service) + ":" + std::to_string(n)}},
              &row->crash, &calls);
      }
    }
  }

  void RunMatrix(const SavePath& path) {
    std::map<std::string, unsigned long> counts = CountCalls(path);
    Row row{path.name, {}, {}, {}};
    for (const char* service : kAllServices) {
      bool fileCall = std::string(service) != "alloc";
      for (unsigned long n = 1; n <= counts[service]; n++) {
        std::string point = std::string(service) + ":" + std::to_string(n);
        std::map<std::string, unsigned long> calls;
        for (const std::string& failure : {point, point + "+"}) {
          Try(path, {{"TVK_FAIL", failure}}, failure == point ? &row.once : &row.onward, &calls);
          if (failure == point && calls["truncate"] > counts["truncate"]) TryFailingUndo(path, failure, calls, &row);
        }
        if (fileCall) Try(path, {{"TVK_CRASH", point}}, &row.crash, &calls);
      }
    }
    Table().push_back(row);
    for (const Tally* t : {&row.once, &row.onward, &row.crash})
      for (const std::string& f : t->failed) ADD_FAILURE() << path.name << ": " << f;
  }

  void Run(SavePath path) {
    Restore(path);
    oldFiles = Snapshot();
    RunMatrix(path);
  }
};

// ---- The save paths ----------------------------------------------------------

// The spool files a news save leaves when it compacts the mail or the news
// and keeps the other text as it is (its deleted articles still flagged).
std::vector<FileSet> PartlyCompacted() {
  std::vector<FileSet> states;
  for (int keptType : {int(GROUP_MAIL), int(GROUP_NEWS), GROUP_MAIL | GROUP_NEWS}) {
    std::vector<FixtureGroup> groups = MarkedSample();
    for (FixtureGroup& g : groups)
      if (!(g.type & keptType)) g = KeptGroups({g})[0];
    FileSet state;
    for (const auto& [name, text] : StoreTest::Expected(BuildSpool(groups))) state["spool/" + name] = text;
    states.push_back(state);
  }
  return states;
}

}  // namespace

TEST_F(FaultMatrix, NewsAndMailCompaction) {
  Run({"news and mail compaction with incoming.idx",
       false,
       {},
       [&] { WriteSpool(BuildSpool(SampleGroups())); },
       [&] {
         ResetStore();
         Store.area = AreaNews;
         if (LoadArea(false) != 0) return false;
         MarkAsIn(MarkedSample());
         return true;
       },
       [] { SaveStore(); },
       [&] { return SpoolArticlesKept(KeptTexts(MarkedSample())); },
       // A text that cannot be read to check it is kept as it is, with the flags saved.
       PartlyCompacted(),
       {}});
}

TEST_F(FaultMatrix, FolderCompaction) {
  std::vector<FixtureArticle> articles = {{"One", "Ann"}, {"Two", "Bob"}, {"Three", "Cy"}};
  auto prepare = [&] {
    std::string nws, tva;
    for (const FixtureArticle& a : articles) {
      std::string text = ArticleText(a);
      tva += a.subject + "\r\n" + a.author + "\r\n" + std::to_string(text.size()) + " 0 " +
             std::to_string(nws.size() + kSep.size()) + "\r\n";
      nws += kSep + text + kSep;
    }
    WriteFile(folder + "/work.nws", nws);
    WriteFile(folder + "/work.tva", tva);
    WriteFile(folder + "/folders.tvg", "00001\r\n00003 002 work Work\r\n");
  };
  Run({"folder compaction",
       false,
       {},
       prepare,
       [&] {
         ResetStore();
         Store.area = AreaFolders;
         if (LoadArea(false) != 0) return false;
         SelectGroup(0);
         if (OpenGroup() != 0 || Store.articleCount != 3) return false;
         Store.articles[1].flags |= ARTICLE_DELETED;
         Store.dirty = true;
         return true;
       },
       [] { SaveStore(); },
       [&] {
         Texts kept = {"Work" + std::string(1, '\0') + ArticleText(articles[0]),
                       "Work" + std::string(1, '\0') + ArticleText(articles[2])};
         return FolderArticlesKept(kept);
       },
       {},
       {}});
}

TEST_F(FaultMatrix, DeleteNews) {
  Run({"Del. news",
       false,
       {},
       [&] { WriteSpool(BuildSpool(SampleGroups())); },
       [] { return true; },
       [] { DeleteNews(true); },
       nullptr,
       {},
       {}});
}

TEST_F(FaultMatrix, ReplyDeletion) {
  Run({"reply deletion",
       false,
       {},
       [&] {
         WriteFile(spool + "/outgoing.m01", "To: a@x\r\nSubject: One\r\n\r\nText\r\n");
         WriteFile(spool + "/outgoing.n02", "Newsgroups: a.b\r\nSubject: Two\r\n\r\nText\r\n");
       },
       [] {
         ResetStore();
         Store.area = AreaReplies;
         if (LoadArea(false) != 0 || Store.articleCount != 2) return false;
         Store.articles[0].flags |= ARTICLE_DELETED;
         Store.dirty = true;
         return true;
       },
       [] { CloseStore(true); },
       nullptr,
       {},
       {}});
}

TEST_F(FaultMatrix, OutgoingFileAndSequence) {
  static char user[] = "me", host[] = "example.org", name[] = "Me", zone[] = "GMT";
  Run({"outgoing file and outgoing.seq",
       false,
       {},
       [&] {
         WriteFile(folder + "/outgoing.seq", "07");
         WriteFile(drive.Path("edited"), "My reply.\r\n");
       },
       [] {
         Settings.user = Settings.newsuser = user;
         Settings.host = host;
         Settings.name = Settings.newsname = name;
         Settings.timezone = zone;
         return true;
       },
       [] {
         // As the composer queues an edited text.
         char to[] = "ann@example.org", subject[] = "Re: Lunch";
         ComposeFields fields = {to, nullptr, subject, nullptr};
         OutgoingMessage message = {&fields, true, false, false, false,        nullptr,
                                    nullptr, 0,    0,     false, "c:\\edited", ""};
         char path[PATH_SIZE];
         DosFile* edited = DosOpen("c:\\edited", "rb");
         if (!edited) {
           ShowFileError("open", "c:\\edited");
         } else if (NextOutgoingName(path, true) != 0) {
           ShowFileError("create", path);
         } else {
           WriteOutgoingFile(&message, edited, path);  // the edit file's removal is the composer's own
         }
         if (edited) DosClose(edited);
       },
       nullptr,
       {},
       {}});
}

TEST_F(FaultMatrix, FilingIntoAFolder) {
  std::string workText = "From: Zed <z@x>\r\nSubject: Kept\r\n\r\nOld.\r\n";
  Run({"filing into a folder and folders.tvg",
       false,
       {},
       [&] {
         WriteSpool(BuildSpool(SampleGroups()));
         WriteFile(folder + "/work.nws", kSep + workText + kSep);
         WriteFile(folder + "/work.tva", "Kept\r\nZed\r\n" + std::to_string(workText.size()) + " 0 6\r\n");
         WriteFile(folder + "/folders.tvg", "00001\r\n00001 002 work Work\r\n");
       },
       [&] {
         ResetStore();
         Store.area = AreaNews;
         return LoadArea(false) == 0 && OpenText(0) == 0;
       },
       [] {
         const ArticleEntry* a = &Store.articles[0];
         FileArticle(Store.textFile, a->subject, a->author, 0, a->length, a->offset, "Work", "work", GROUP_MAIL);
       },
       [&] {
         Texts kept = {"Work" + std::string(1, '\0') + workText};
         return FolderArticlesKept(kept);
       },
       {},
       {},
       {"folder/work.nws", "folder/work.tva"}});
}

// The news area loaded afresh with its first article current, keys from the start.
bool LoadNewsAtFirstArticle() {
  KeyScriptRestart();
  ResetStore();
  Store.area = AreaNews;
  if (LoadArea(false) != 0) return false;
  return SelectArticle(0) == 0;
}

TEST_F(FaultMatrix, KillLineAppend) {
  Run({"kill-line append",
       false,
       {},
       [&] {
         WriteSpool(BuildSpool(SampleGroups()));
         WriteFile(spool + "/incoming.act", "K=Sspam\r\n");
         WriteFile(drive.Path("keys"), "Enter");
       },
       LoadNewsAtFirstArticle,
       [] { AddKillEntry(true); },
       nullptr,
       {},
       {}});
}

// Write-to-file onto an existing file, overwriting it or appending to it.
SavePath WriteToFile(StoreTest* test, const std::string& name, const std::string& keys, bool appending) {
  auto prepare = [test, keys] {
    test->WriteSpool(BuildSpool(SampleGroups()));
    WriteFile(test->drive.Path("out.txt"), "The user's old file.\r\n");
    WriteFile(test->drive.Path("keys"), keys);
  };
  return {name,
          false,
          {},
          prepare,
          [] {
            if (!LoadNewsAtFirstArticle()) return false;
            SelectGroup(0);
            return true;
          },
          [] { WriteArticleToFile(nullptr); },
          nullptr,
          {},
          {},
          appending ? std::set<std::string>{"out.txt"} : std::set<std::string>{}};
}

TEST_F(FaultMatrix, WriteToFile) { Run(WriteToFile(this, "write-to-file", "\"c:\\out.txt\" Enter Enter", false)); }

TEST_F(FaultMatrix, WriteToFileAppending) {
  Run(WriteToFile(this, "write-to-file, appending", "\"c:\\out.txt\" Enter a", true));
}

// ---- tvkix ---------------------------------------------------------------------

class IndexerMatrix : public FaultMatrix {
 public:
  // The live articles a plain run of tvkix finds on the old spool.
  Texts scanned;

  SavePath Indexer(const std::string& name, std::vector<std::string> args, FileSet files) {
    auto prepare = [this, files] {
      for (const auto& [rel, text] : files) WriteFile(spool + "/" + rel, text);
    };
    prepare();
    RunResult first = RunProgram("tvkix", {}, drive);
    EXPECT_EQ(first.status, 0) << first.err;
    scanned = IndexedTexts(spool, "incoming.tvg", false);
    // A run that stops after indexing leaves what a plain run leaves; one
    // that cannot read the action file goes on without its rules.
    FileSet indexed = Snapshot();
    ClearDrive();
    prepare();
    std::remove((spool + "/incoming.act").c_str());
    EXPECT_EQ(RunProgram("tvkix", args, drive).status, 0);
    FileSet unruled = Snapshot();
    if (files.count("incoming.act")) unruled["spool/incoming.act"] = files.at("incoming.act");
    ClearDrive();
    std::vector<FileSet> done = {unruled};
    if (files.count("incoming.tva")) {
      // A previous index that cannot be read carries no marks; the run goes on.
      prepare();
      std::remove((spool + "/incoming.tva").c_str());
      EXPECT_EQ(RunProgram("tvkix", args, drive).status, 0);
      done.push_back(Snapshot());
      ClearDrive();
    }
    std::vector<FileSet> whole = done;
    whole.insert(whole.begin(), indexed);
    return {name, true, args, prepare, nullptr, nullptr, [this] { return SpoolArticlesKept(scanned); }, whole, done};
  }
};

std::string Mail(const std::string& from, const std::string& subject) {
  return "From " + from + " Mon Mar  3 10:00:00 2003\r\nFrom: " + from + "\r\nSubject: " + subject +
         "\r\n\r\nText of " + subject + ".\r\n";
}

std::string News(const std::string& from, const std::string& subject) {
  return "Path: x!not-for-mail\r\nFrom: " + from + "\r\nNewsgroups: a.b\r\nSubject: " + subject + "\r\n\r\nText.\r\n";
}

TEST_F(IndexerMatrix, LineEndConversionAndIndexWriting) {
  Run(Indexer("line-end conversion and index writing", {},
              {{"incoming.mai", "From a@x\nSubject: One\n\nbody\nFrom b@x\nSubject: Two\n\nlast\n"}}));
}

TEST_F(IndexerMatrix, IndexWriting) {
  Run(Indexer("index writing", {},
              {{"incoming.mai", Mail("a@x", "One") + Mail("b@x", "Two")}, {"incoming.nws", News("c@x", "Three")}}));
}

TEST_F(IndexerMatrix, Compression) {
  Run(Indexer("compression (mailbox and bare news)", {"-c"},
              {{"incoming.mai", Mail("a@x", "One") + Mail("spam@x", "buy now") + Mail("b@x", "Two")},
               {"incoming.nws", News("c@x", "Three") + News("d@x", "buy this")},
               {"incoming.act", "K=Sbuy\r\n"}}));
}

TEST_F(IndexerMatrix, SeparatorNewsCompression) {
  std::string a = News("a@x", "Alpha"), b = News("b@x", "buy this"), c = News("c@x", "Gamma");
  std::string idx = "N 00000006 one\r\nN " +
                    std::string(8 - std::to_string(6 + a.size() + 12 + b.size() + 12).size(), '0') +
                    std::to_string(6 + a.size() + 12 + b.size() + 12) + " two\r\n";
  Run(Indexer("separator news compression with incoming.idx", {"-c"},
              {{"incoming.mai", kSep + Mail("bob@x", "Hello") + kSep},
               {"incoming.nws", kSep + a + kSep + kSep + b + kSep + kSep + c + kSep},
               {"incoming.idx", idx},
               {"incoming.act", "K=Sbuy\r\n"}}));
}

TEST_F(IndexerMatrix, CarriedMarksAndAppendedLfTail) {
  // A compacted mail file with a message appended after it with LF line
  // ends, and the index of the two enclosed ones with the reader's marks.
  std::string a = Mail("a@x", "One"), b = Mail("b@x", "Two");
  std::string tva = "One\r\na@x\r\n" + std::to_string(a.size()) + " 1 6\r\nTwo\r\nb@x\r\n" + std::to_string(b.size()) +
                    " 4 " + std::to_string(18 + a.size()) + "\r\n";
  for (const char* option : {"", "-c"}) {
    std::vector<std::string> args;
    if (*option) args.push_back(option);
    Run(Indexer(std::string("carried marks and an appended LF-only tail") + (*option ? " with -c" : ""), args,
                {{"incoming.mai", kSep + a + kSep + kSep + b + kSep + "From c@x Mon\nSubject: Three\n\nText.\n"},
                 {"incoming.tvg", "00001\r\n00002 002 incoming me@example.org\r\n"},
                 {"incoming.tva", tva}}));
  }
}

// Prints the rows of the paths that ran, and writes each to
// fault_matrix/<save path>.md in the build tree (the tests may run in
// separate processes; `cat build/fault_matrix/*.md` gives the table).
class MatrixReport : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Table().empty()) return;
    printf("\n| save path | fail once: tried / held | fail onward: tried / held | crash: tried / held |\n");
    std::string dir = std::string(TVK_BINARY_DIR) + "/fault_matrix";
    fs::create_directories(dir);
    for (const Row& r : Table()) {
      auto cell = [](const Tally& t) { return std::to_string(t.tried) + " / " + std::to_string(t.held); };
      std::string line = "| " + r.name + " | " + cell(r.once) + " | " + cell(r.onward) + " | " + cell(r.crash) + " |\n";
      printf("%s", line.c_str());
      std::ofstream(dir + "/" + r.name + ".md") << line;
    }
  }
};

const ::testing::Environment* const kReport = ::testing::AddGlobalTestEnvironment(new MatrixReport);
