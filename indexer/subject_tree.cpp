// The prefix tree of a group's subject index: subjects cut into whole-word
// prefixes after their reply prefixes, letters folded, kept as a compressed
// tree whose children are found through one hash table of slots; the
// relations between prefixes and the summaries of block sets that the
// threading (thread.cpp) asks about; and the prefetch of a subject's slot.
#include <cstdint>
#include <cstring>

#include "indexer/thread_index.h"
#include "kit/mem.h"
#include "store/headers.h"

namespace {

// ---- Text helpers, as SubjectCompare sees subjects --------------------------

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Blank, tab, CR, LF, vertical tab and form feed; the end of the text too.
struct WordEnds {
  bool at[256];
  constexpr WordEnds() : at() {
    const char ends[] = {'\0', ' ', '\t', '\r', '\n', '\v', '\f'};
    for (char c : ends) at[static_cast<unsigned char>(c)] = true;
  }
};
constexpr WordEnds kWordEnd;

// ---- Prefix tree ----------------------------------------------------------

constexpr uint32_t kHashStart = 2166136261u;

inline uint32_t HashStep(uint32_t h, unsigned char c) { return (h ^ Fold(c)) * 16777619u; }

// Slot hash of a child from the hash of its folded segment.
inline uint32_t ChildHash(uint32_t parent, uint32_t segmentHash) {
  uint32_t h = segmentHash ^ (parent * 0x9E3779B1u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}

inline bool IsWordEnd(char c) { return c != '\0' && kWordEnd.at[static_cast<unsigned char>(c)]; }

// Bytes of the first segment of an edge: up to its first white space, the
// leading one excepted below the root (those edges start with white space).
size_t FirstSegment(const char* edge, size_t length, bool belowRoot) {
  size_t i = belowRoot ? 1 : 0;
  while (i < length && !IsWordEnd(edge[i])) i++;
  return i;
}

uint32_t SegmentHash(uint32_t parent, const char* segment, size_t length) {
  uint32_t h = kHashStart;
  for (size_t i = 0; i < length; i++) h = HashStep(h, static_cast<unsigned char>(segment[i]));
  return ChildHash(parent, h);
}

// Hash of node n's key: its parent and the first segment of its edge.
uint32_t NodeHash(const PrefixNode& n) {
  const char* edge = n.text;
  return SegmentHash(n.parent, edge, FirstSegment(edge, n.length, n.parent != kRoot));
}

// True when node hangs below parent and its edge's first segment is segment.
bool SameSegment(const PrefixNode& node, uint32_t parent, const char* segment, size_t length) {
  if (node.parent != parent || node.length < length) return false;
  const char* stored = node.text;
  for (size_t i = 0; i < length; i++)
    if (Fold(static_cast<unsigned char>(stored[i])) != Fold(static_cast<unsigned char>(segment[i]))) return false;
  return length == node.length || IsWordEnd(stored[length]);
}

// A slot holds node + 1 in its low bits and the top bits of the node's hash
// above them, so that a probe past other keys rarely has to look at their
// nodes (each look is a likely cache miss).
constexpr uint32_t kSlotNodeBits = 24;
constexpr uint32_t kSlotTag = ~0u << kSlotNodeBits;
constexpr uint32_t kMaxNodes = (1u << kSlotNodeBits) - 2;

inline uint32_t SlotValue(uint32_t node, uint32_t hash) { return (hash & kSlotTag) | (node + 1); }
inline uint32_t SlotNode(uint32_t value) { return (value & ~kSlotTag) - 1; }

// Slot that holds the child of parent whose edge starts with segment, or the
// empty slot where it belongs.
uint32_t FindSlot(ThreadIndex* ix, uint32_t parent, const char* segment, size_t length, uint32_t hash) {
  uint32_t mask = ix->slotCount - 1;
  for (uint32_t s = hash & mask;; s = (s + 1) & mask) {
    uint32_t v = ix->slots[s];
    if (v == 0) return s;
    if (((v ^ hash) & kSlotTag) == 0 && SameSegment(Node(ix, SlotNode(v)), parent, segment, length)) return s;
  }
}

void PutInEmptySlot(ThreadIndex* ix, uint32_t node, uint32_t hash) {
  uint32_t mask = ix->slotCount - 1, s = hash & mask;
  while (ix->slots[s] != 0) s = (s + 1) & mask;
  ix->slots[s] = SlotValue(node, hash);
}

bool GrowSlots(ThreadIndex* ix) {
  uint32_t count = ix->slotCount ? ix->slotCount * 2 : 64;
  uint32_t* slots = static_cast<uint32_t*>(MemAlloc(count * sizeof(uint32_t)));
  if (!slots) return false;
  memset(slots, 0, count * sizeof(uint32_t));
  for (uint32_t i = 1; i < ix->nodeCount; i++) {
    // The edges lie all over the articles' subjects: ask for some ahead.
    if (i + 16 < ix->nodeCount) __builtin_prefetch(Node(ix, i + 16).text);
    uint32_t hash = NodeHash(Node(ix, i));
    uint32_t s = hash & (count - 1);
    while (slots[s] != 0) s = (s + 1) & (count - 1);
    slots[s] = SlotValue(i, hash);
  }
  MemFree(ix->slots);
  ix->slots = slots;
  ix->slotCount = count;
  return true;
}

// Room for two more nodes (a split and a new leaf) and their slots.
bool ReserveNodes(ThreadIndex* ix) {
  if (ix->nodeCount >= kMaxNodes) return false;
  if ((ix->nodeCount + 2) * 4 > ix->slotCount * 3 && !GrowSlots(ix)) return false;
  return ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, ix->nodeCount) &&
         ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, ix->nodeCount + 1);
}

uint32_t NewNode(ThreadIndex* ix, uint32_t parent, const char* text, size_t length, size_t prefixLength) {
  uint32_t i = ix->nodeCount++;
  PrefixNode& n = Node(ix, i);
  n.parent = parent;
  n.text = text;
  n.firstOwn = kNone;
  n.firstBelow = kNone;
  n.level = static_cast<uint16_t>(prefixLength + 1);
  n.length = static_cast<uint16_t>(length);
  return i;
}

// Splits child's edge after its first cut bytes: a new node takes child's
// place under its parent and child hangs below it. Returns the new node.
uint32_t SplitEdge(ThreadIndex* ix, uint32_t slot, uint32_t child, size_t cut) {
  PrefixNode c = Node(ix, child);
  size_t prefixLength = c.level - 1 - (c.length - cut);
  uint32_t m = NewNode(ix, c.parent, c.text, cut, prefixLength);
  Node(ix, m).firstBelow = c.firstBelow;
  ix->slots[slot] = (ix->slots[slot] & kSlotTag) | (m + 1);  // same parent and segment: same hash
  PrefixNode& moved = Node(ix, child);
  moved.parent = m;
  moved.text = c.text + cut;
  moved.length = static_cast<uint16_t>(c.length - cut);
  PutInEmptySlot(ix, child, NodeHash(moved));
  return m;
}

// Bytes of edge that s (from its position) shares up to the last place where
// both have a word end: the end of either text or white space.
size_t SharedWords(const char* edge, size_t edgeLength, const char* s, size_t rest) {
  size_t k = 0, limit = edgeLength < rest ? edgeLength : rest;
  while (k < limit && Fold(static_cast<unsigned char>(edge[k])) == Fold(static_cast<unsigned char>(s[k]))) k++;
  for (;; k--) {
    bool edgeEnd = k == edgeLength || IsWordEnd(edge[k]);
    bool subjectEnd = k == rest || IsWordEnd(s[k]);
    if (edgeEnd && subjectEnd) return k;
  }
}

// ---- Relations between prefixes -------------------------------------------

uint32_t Climb(ThreadIndex* ix, uint32_t node, uint32_t level) {
  while (Node(ix, node).level > level) node = Node(ix, node).parent;
  return node;
}

// a is b or one of b's prefixes.
bool IsAtOrAbove(ThreadIndex* ix, uint32_t a, uint32_t b) {
  uint32_t la = Node(ix, a).level;
  return la <= Node(ix, b).level && Climb(ix, b, la) == a;
}

uint32_t CommonPrefix(ThreadIndex* ix, uint32_t a, uint32_t b) {
  while (a != b) {
    if (Node(ix, a).level >= Node(ix, b).level)
      a = Node(ix, a).parent;
    else
      b = Node(ix, b).parent;
  }
  return a;
}

// ---- Summaries: the set of subjects that match every block of a set --------
// "comparable with h" (chain ending in h) or "at or above b" (kBranchFlag).

}  // namespace

bool StartTree(ThreadIndex* ix) {
  if (!ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, 0) || !GrowSlots(ix)) return false;
  PrefixNode& root = Node(ix, kRoot);
  root.parent = kNone;
  root.text = nullptr;
  root.firstOwn = root.firstBelow = kNone;
  root.level = 0;
  root.length = 0;
  ix->nodeCount = 1;
  return true;
}

// Node of subject (after its reply prefixes), created when missing. The tree
// is compressed: a node stands for a subject of some article or for a place
// where two subjects part; an edge may span several words. kNone when out of
// memory or beyond the index's limits.
uint32_t SubjectNode(ThreadIndex* ix, const char* subject) {
  const char* s = SkipReplyPrefix(subject);
  size_t length = strlen(s);
  if (length >= kMaxSubject) return kNone;
  uint32_t node = kRoot;
  for (size_t pos = 0;;) {
    if (pos == length && node != kRoot) return node;
    if (!ReserveNodes(ix)) return kNone;
    // The next segment: up to the next white space (the first may be empty).
    size_t end = node == kRoot ? 0 : pos + 1;
    uint32_t h = kHashStart;
    for (size_t i = pos; i < end; i++) h = HashStep(h, static_cast<unsigned char>(s[i]));
    for (; end < length && !IsWordEnd(s[end]); end++) h = HashStep(h, static_cast<unsigned char>(s[end]));
    uint32_t hash = ChildHash(node, h);
    uint32_t slot = FindSlot(ix, node, s + pos, end - pos, hash);
    if (ix->slots[slot] == 0) {
      uint32_t leaf = NewNode(ix, node, s + pos, length - pos, length);
      ix->slots[slot] = SlotValue(leaf, hash);
      return leaf;
    }
    uint32_t child = SlotNode(ix->slots[slot]);
    const PrefixNode& c = Node(ix, child);
    size_t shared = SharedWords(c.text, c.length, s + pos, length - pos);
    if (shared < c.length) child = SplitEdge(ix, slot, child, shared);
    node = child;
    pos += shared;
  }
}

bool Comparable(ThreadIndex* ix, uint32_t a, uint32_t b) { return IsAtOrAbove(ix, a, b) || IsAtOrAbove(ix, b, a); }

uint32_t Meet(ThreadIndex* ix, uint32_t x, uint32_t y) {
  constexpr uint32_t kNothing = kRoot | kBranchFlag;  // no subject matches the set
  if (x == kNone || x == y) return y;
  if (y == kNone) return x;
  if (x == kNothing || y == kNothing) return kNothing;
  bool xBranch = (x & kBranchFlag) != 0, yBranch = (y & kBranchFlag) != 0;
  uint32_t a = x & ~kBranchFlag, b = y & ~kBranchFlag;
  if (!xBranch && !yBranch) {
    if (IsAtOrAbove(ix, a, b)) return y;
    if (IsAtOrAbove(ix, b, a)) return x;
    return CommonPrefix(ix, a, b) | kBranchFlag;
  }
  if (xBranch && yBranch) return CommonPrefix(ix, a, b) | kBranchFlag;
  uint32_t chain = xBranch ? b : a, branch = xBranch ? a : b;
  if (Comparable(ix, chain, branch)) return branch | kBranchFlag;
  return CommonPrefix(ix, chain, branch) | kBranchFlag;
}

bool Admits(ThreadIndex* ix, uint32_t summary, uint32_t subject) {
  uint32_t node = summary & ~kBranchFlag;
  if (summary & kBranchFlag) return IsAtOrAbove(ix, subject, node);
  return Comparable(ix, node, subject);
}

void ThreadPrefetch(const SpoolGroup* group, const char* subject, int step) {
  ThreadIndex* ix = group->threads;
  if (!ix || ix->slotCount == 0) return;
  // The first segment, as SubjectNode hashes it below the root.
  const char* s = SkipReplyPrefix(subject);
  uint32_t h = kHashStart;
  for (size_t i = 0; s[i] != '\0' && !IsWordEnd(s[i]); i++) h = HashStep(h, static_cast<unsigned char>(s[i]));
  uint32_t hash = ChildHash(kRoot, h);
  const uint32_t* slot = &ix->slots[hash & (ix->slotCount - 1)];
  if (step == 0) {
    __builtin_prefetch(slot);
    return;
  }
  uint32_t v = *slot;
  if (v == 0 || ((v ^ hash) & kSlotTag) != 0) return;
  const PrefixNode& node = Node(ix, SlotNode(v));
  if (step == 1)
    __builtin_prefetch(&node);
  else
    __builtin_prefetch(node.text);
}
