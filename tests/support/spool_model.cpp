// A model of the spool's index files for tests that run the real reader.
#include "tests/support/spool_model.h"

#include <cstdio>
#include <sstream>

#include "tests/support/e2e.h"

// Works out in memory which spool files should exist after a save and what they should hold, and
// splits transcripts into events. ReadIndex turns the two index texts into groups and records,
// which are tied together only by order: each group owns the next count records. ExpectedSpool
// first decides which articles stay, then rebuilds the article files to learn the new offsets, and
// last writes the indexes that use them.
const std::string kSep("\x01\x01\x01\x01\r\n");
const char* const kSpoolNames[5] = {"incoming.mai", "incoming.nws", "incoming.tva", "incoming.tvg", "incoming.idx"};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without its line end is still kept, while text that ends in one yields no extra
    // empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

SpoolIndex ReadIndex(const std::string& tvg, const std::string& tva) {
  SpoolIndex index;
  std::vector<std::string> lines = SplitLines(tvg);
  for (size_t i = 1; i < lines.size(); i++) {
    GroupLine g;
    char file[64], name[128];
    // The widths leave room for the NUL in each buffer, and the name runs to the end of the line,
    // so it may contain blanks.
    if (sscanf(lines[i].c_str(), "%ld %d %63s %127[^\r]", &g.count, &g.type, file, name) != 4) continue;
    g.file = file;
    g.name = name;
    index.groups.push_back(g);
  }
  lines = SplitLines(tva);
  // A record takes three lines; an incomplete one at the end is ignored.
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    Record r{lines[i], lines[i + 1]};
    sscanf(lines[i + 2].c_str(), "%lld %d %lld", &r.length, &r.flags, &r.offset);
    index.records.push_back(r);
  }
  return index;
}

std::string WriteRecords(const std::vector<Record>& records) {
  std::string tva;
  for (const Record& r : records)
    tva += r.subject + "\r\n" + r.author + "\r\n" + std::to_string(r.length) + " " + std::to_string(r.flags) + " " +
           std::to_string(r.offset) + "\r\n";
  return tva;
}

// flags holds one value per record, in the order of incoming.tva, and replaces the flags stored
// there.
Files ExpectedSpool(const Files& before, const std::vector<int>& flags, bool delreadnews) {
  SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
  size_t n = index.records.size();
  std::vector<bool> mail(n), kept(n);
  bool compact[2] = {false, false};  // mail, news
  size_t k = 0;
  for (const GroupLine& g : index.groups)
    for (long j = 0; j < g.count; j++, k++) {
      mail[k] = (g.type & 2) != 0;
      bool news = (g.type & 1) != 0;
      // Deleted articles always go. Read ones go only from news groups and only with delreadnews,
      // so read mail stays.
      kept[k] = !(flags[k] & DELETED) && !(delreadnews && news && (flags[k] & READ));
      // One dropped article is enough to have its whole file rebuilt; the other file keeps its
      // bytes and offsets.
      if (!kept[k]) compact[mail[k] ? 0 : 1] = true;
    }
  Files out;
  std::vector<long long> offset(n);
  for (int kind = 0; kind < 2; kind++) {
    const char* name = kind == 0 ? "incoming.mai" : "incoming.nws";
    std::string text;
    for (k = 0; k < n; k++) {
      if (mail[k] != (kind == 0)) continue;
      offset[k] = index.records[k].offset;
      if (!compact[kind] || !kept[k]) continue;
      // The offset names the first byte of the article, behind its opening separator of 6 bytes.
      // After a first article of 100 bytes at 6, the text is 112 long and the next article starts
      // at 118.
      offset[k] = static_cast<long long>(text.size() + kSep.size());
      text += kSep + before.at(name).substr(size_t(index.records[k].offset), size_t(index.records[k].length)) + kSep;
    }
    if (!compact[kind] && before.count(name)) out[name] = before.at(name);
    // A file that loses its last article is expected to be absent, not empty.
    if (compact[kind] && !text.empty()) out[name] = text;
  }
  std::string tva, tvg, idx;
  int lines = 0;
  k = 0;
  for (const GroupLine& g : index.groups) {
    long count = 0;
    for (long j = 0; j < g.count; j++, k++) {
      if (!kept[k]) continue;
      Record r = index.records[k];
      // Only the first kept article of a news group gets an index line, with its new offset.
      if (count++ == 0 && (g.type & 1)) {
        char line[200];
        snprintf(line, sizeof line, "N %08lld %s\r\n", offset[k], g.name.c_str());
        idx += line;
      }
      r.flags = flags[k];
      r.offset = offset[k];
      tva += WriteRecords({r});
    }
    // A group with no article left loses its line and is not counted in the header.
    if (count == 0) continue;
    char line[200];
    snprintf(line, sizeof line, "%05ld %03d %s %s\r\n", count, g.type, g.file.c_str(), g.name.c_str());
    tvg += line;
    lines++;
  }
  // Without any group left, none of the three index files is expected.
  if (lines > 0) {
    char header[16];
    snprintf(header, sizeof header, "%05d\r\n", lines);
    out["incoming.tva"] = tva;
    out["incoming.tvg"] = header + tvg;
    out["incoming.idx"] = idx;
  }
  return out;
}

Fields SplitFields(const std::string& line) {
  Fields fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields no field after a final tab, so "a\t" would give one field instead of two.
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

std::vector<Fields> ReadTranscript(const std::string& path) {
  std::vector<Fields> events;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) events.push_back(SplitFields(line));
  return events;
}

std::vector<std::string> PromptsUnderOtherKeys(const std::vector<Fields>& events) {
  std::vector<std::string> found;
  Fields keys;
  for (const auto& e : events) {
    if (e.empty()) continue;
    if (e[0] == "keys") keys = e;
    if (e[0] != "box" && e[0] != "dialog") continue;
    bool other = false;
    // Before the first keys event the list is empty and nothing is reported. Fields 1 to 7 decide,
    // but the report shows all of them.
    for (size_t i = 1; i <= 7 && i < keys.size(); i++)
      other = other || keys[i].find_first_not_of(' ') != std::string::npos;
    if (!other) continue;
    std::string joined;
    for (size_t i = 1; i < keys.size(); i++) joined += (i > 1 ? "|" : "") + keys[i];
    found.push_back((e.size() > 1 ? e[1] : "") + ": " + joined);
  }
  return found;
}

std::vector<Fields> EventsOfKind(const std::vector<Fields>& events, const std::string& kind) {
  std::vector<Fields> found;
  for (const auto& e : events)
    if (!e.empty() && e[0] == kind) found.push_back(e);
  return found;
}
