// A model of the spool's index files for tests that run the real reader: the
// records of incoming.tvg and incoming.tva read back, written again, and the
// files that leaving the news area must leave for given article flags.
#pragma once

#include <map>
#include <string>
#include <vector>

extern const std::string kSep;  // the separator line
const int READ = 0x01, DELETED = 0x02;

std::vector<std::string> SplitLines(const std::string& text);  // at CR LF

struct Record {
  std::string subject, author;
  long long length = 0;
  int flags = 0;
  long long offset = 0;
};

struct GroupLine {
  long count = 0;
  int type = 0;
  std::string file, name;
};

struct SpoolIndex {
  std::vector<GroupLine> groups;
  std::vector<Record> records;
};

SpoolIndex ReadIndex(const std::string& tvg, const std::string& tva);
std::string WriteRecords(const std::vector<Record>& records);

using Files = std::map<std::string, std::string>;
extern const char* const kSpoolNames[5];  // the five files of the news area

// The spool after leaving the area with the articles carrying the given
// flags: deleted articles (and with delreadnews read news) are dropped; a text
// file that lost an article is rewritten in separator format, the other stays
// as it was; groups without articles leave the group index.
Files ExpectedSpool(const Files& before, const std::vector<int>& flags, bool delreadnews);

// A transcript line cut at its tabs.
using Fields = std::vector<std::string>;
Fields SplitFields(const std::string& line);

// The transcript file's lines cut into fields; those of one kind.
std::vector<Fields> ReadTranscript(const std::string& path);
std::vector<Fields> EventsOfKind(const std::vector<Fields>& events, const std::string& kind);

// Boxes and dialogs shown while the key line still had labels of the screen
// below (any of F1 to F7: a prompt shows only its own keys, F8 to F10), as
// "title: labels" with the labels joined by '|'.
std::vector<std::string> PromptsUnderOtherKeys(const std::vector<Fields>& events);
