// Reading the kit's write log and replaying it to a power cut.
#include "tests/faults/write_log.h"

#include <memory>
#include <sstream>

#include "tests/support/e2e.h"

namespace {

// One file on the simulated disk: what the program sees and what a power cut keeps.
struct Inode {
  // A write, cut or flush through a stream or a name changes this pair, and only durable survives
  // into the result of PowerCut.
  std::string current, durable;
};

using InodeRef = std::shared_ptr<Inode>;

// Takes one record at *at and moves *at past it. Returns false at a line without its newline, a
// line under three characters or a write with missing bytes, which ends the reading.
bool ReadRecord(const std::string& text, size_t* at, LogRecord* r) {
  size_t end = text.find('\n', *at);
  if (end == std::string::npos) return false;
  std::string line = text.substr(*at, end - *at);
  *at = end + 1;
  if (line.size() < 3) return false;
  r->kind = line[0];
  std::string rest = line.substr(2);
  std::istringstream in(rest);
  switch (r->kind) {
    case 'O': {
      in >> r->id >> r->openKind;
      // The path starts after the second space and runs to the end of the line, so it may itself
      // hold spaces.
      size_t space = rest.find(' ', rest.find(' ') + 1);
      r->path = rest.substr(space + 1);
      return true;
    }
    case 'W': {
      size_t length = 0;
      in >> r->id >> r->offset >> length;
      // The written bytes follow the line raw and are taken by length, since they may contain
      // newlines. After "W 3 0 5" the next record starts five bytes on.
      if (*at + length > text.size()) return false;
      r->bytes = text.substr(*at, length);
      *at += length;
      return true;
    }
    case 'S':
    case 'X': in >> r->id; return true;
    case 'C': {
      in >> r->offset;
      r->path = rest.substr(rest.find(' ') + 1);
      return true;
    }
    case 'R': {
      size_t tab = rest.find('\t');
      r->path = rest.substr(0, tab);
      r->to = tab == std::string::npos ? "" : rest.substr(tab + 1);
      return true;
    }
    default: r->path = rest; return true;
  }
}

// Names and streams share inodes, so a stream still reaches its file after a rename or removal, as
// the name alone is changed.
void Apply(const LogRecord& r, std::map<std::string, InodeRef>* names, std::map<unsigned long, InodeRef>* streams) {
  auto named = [&](const std::string& path) {
    auto it = names->find(path);
    return it == names->end() ? nullptr : it->second;
  };
  switch (r.kind) {
    case 'O': {
      InodeRef inode = named(r.path);
      if (!inode) (*names)[r.path] = inode = std::make_shared<Inode>();
      if (r.openKind == 'T') inode->current = inode->durable = "";  // a truncation may reach the disk at once
      (*streams)[r.id] = inode;
      break;
    }
    case 'W': {
      InodeRef inode = (*streams)[r.id];
      if (!inode) break;
      size_t end = size_t(r.offset) + r.bytes.size();
      // A write past the end fills the gap with zeros: two bytes at offset 5 of a 3-byte file make
      // it 7 long, with bytes 3 and 4 zero.
      if (inode->current.size() < end) inode->current.resize(end, '\0');
      inode->current.replace(size_t(r.offset), r.bytes.size(), r.bytes);
      break;
    }
    case 'S':
      if (InodeRef inode = (*streams)[r.id]) inode->durable = inode->current;
      break;
    // Closing flushes nothing: durable stays as the last flush left it.
    case 'X': streams->erase(r.id); break;
    case 'P':
      if (InodeRef inode = named(r.path)) inode->durable = inode->current;
      break;
    case 'R': {
      // Held before the erase, so the inode outlives its old name. An unknown source leaves the
      // target alone.
      InodeRef inode = named(r.path);
      names->erase(r.path);
      if (inode) (*names)[r.to] = inode;
      break;
    }
    case 'U': names->erase(r.path); break;
    case 'C':
      if (InodeRef inode = named(r.path)) inode->current.resize(size_t(r.offset), '\0');
      break;
    case 'N':
      if (!named(r.path)) (*names)[r.path] = std::make_shared<Inode>();
      break;
    default: break;
  }
}

}  // namespace

std::vector<LogRecord> ReadWriteLog(const std::string& hostPath) {
  std::string text = ReadFile(hostPath);
  std::vector<LogRecord> records;
  size_t at = 0;
  // Reused for every record, so fields that a kind doesn't set keep older values; Apply reads just
  // those its kind sets.
  LogRecord r;
  while (at < text.size() && ReadRecord(text, &at, &r)) records.push_back(r);
  return records;
}

std::map<std::string, std::string> PowerCut(const std::map<std::string, std::string>& before,
                                            const std::vector<LogRecord>& log, size_t count) {
  std::map<std::string, InodeRef> names;
  // Files from before the save count as fully flushed.
  for (const auto& [path, bytes] : before) names[path] = std::make_shared<Inode>(Inode{bytes, bytes});
  std::map<unsigned long, InodeRef> streams;
  for (size_t i = 0; i < count && i < log.size(); i++) Apply(log[i], &names, &streams);
  std::map<std::string, std::string> files;
  for (const auto& [path, inode] : names) files[path] = inode->durable;
  return files;
}
