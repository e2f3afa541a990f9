// Helpers for the tvkix end-to-end tests: a drive C: with a spool directory
// and the configuration, message builders, expected index texts and a check
// that every record of the written index points inside its file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace ix {

const std::string kSep = std::string("\x01\x01\x01\x01\r\n");

// Bare LF to CR LF, so fixtures can be written readably.
inline std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

inline std::string Mail(const std::string& from, const std::string& subject, const std::string& body = "Text.\n") {
  return Crlf("From " + from + " Mon Mar  3 09:00:00 2003\nFrom: " + from + "\nSubject: " + subject + "\n\n" + body);
}

inline std::string News(const std::string& from, const std::string& subject, const std::string& body = "Text.\n") {
  return Crlf("Path: news!not-for-mail\nFrom: " + from + "\nSubject: " + subject + "\n\n" + body);
}

inline std::string Record(const std::string& subject, const std::string& author, long long length, int flags,
                          long long offset) {
  return subject + "\r\n" + author + "\r\n" + std::to_string(length) + " " + std::to_string(flags) + " " +
         std::to_string(offset) + "\r\n";
}

inline std::string Separated(const std::vector<std::string>& articles) {
  std::string out;
  for (const auto& a : articles) out += kSep + a + kSep;
  return out;
}

// A drive C: whose configuration names c:\spool.
struct SpoolDrive {
  TempDrive drive;
  explicit SpoolDrive(const std::string& extraConfig = "") {
    drive.WriteConfig(Crlf("[TVK]\nuser=ann\nhost=example.org\nspool=c:\\spool\n" + extraConfig));
    MakeDir(drive.Path("spool"));
  }
  std::string Path(const std::string& name) const { return drive.Path("spool/" + name); }
  void Put(const std::string& name, const std::string& content) const { WriteFile(Path(name), content); }
  std::string Get(const std::string& name) const { return ReadFile(Path(name)); }
  bool Has(const std::string& name) const { return FileExists(Path(name)); }
  RunResult Run(const std::vector<std::string>& args = {}, const std::map<std::string, std::string>& env = {}) const {
    return RunProgram("tvkix", args, drive, env);
  }
  // Names in the spool directory that a run must not leave behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const auto& name : ListDir(drive.Path("spool")))
      if (name.rfind("incoming.xx", 0) == 0 || name == "incoming.unx") left.push_back(name);
    for (const auto& name : ListDir(drive.root))
      if (name.rfind("tvk_", 0) == 0) left.push_back(name);
    return left;
  }
};

struct IndexedArticle {
  std::string subject, author;
  long long length = 0, offset = 0;
  int flags = 0;
  std::string group;
  int type = 0;
};

// Reads incoming.tvg and incoming.tva; fails the test when they are malformed.
inline std::vector<IndexedArticle> ReadIndex(const SpoolDrive& spool) {
  std::vector<IndexedArticle> articles;
  std::istringstream tvg(spool.Get("incoming.tvg")), tva(spool.Get("incoming.tva"));
  std::string line;
  std::getline(tvg, line);
  int groups = std::stoi(line);
  for (int g = 0; g < groups; g++) {
    EXPECT_TRUE(std::getline(tvg, line));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int count = std::stoi(line.substr(0, 5));
    int type = std::stoi(line.substr(6, 3));
    EXPECT_EQ(line.substr(10, 9), "incoming ");
    for (int i = 0; i < count; i++) {
      IndexedArticle a;
      std::string numbers;
      EXPECT_TRUE(std::getline(tva, a.subject) && std::getline(tva, a.author) && std::getline(tva, numbers));
      a.subject.pop_back();
      a.author.pop_back();
      EXPECT_EQ(3, sscanf(numbers.c_str(), "%lld %d %lld", &a.length, &a.flags, &a.offset));
      a.group = line.substr(19);
      a.type = type;
      articles.push_back(a);
    }
  }
  EXPECT_FALSE(std::getline(tva, line)) << "records left over";
  return articles;
}

// Every record lies inside its data file and has at least one byte.
inline void ExpectRecordsInsideFiles(const SpoolDrive& spool) {
  long long mail = static_cast<long long>(spool.Get("incoming.mai").size());
  long long news = static_cast<long long>(spool.Get("incoming.nws").size());
  for (const auto& a : ReadIndex(spool)) {
    long long size = a.type == 2 ? mail : news;
    EXPECT_GE(a.length, 1) << a.subject;
    EXPECT_GE(a.offset, 0) << a.subject;
    EXPECT_LE(a.offset + a.length, size) << a.subject;
  }
}

}  // namespace ix
