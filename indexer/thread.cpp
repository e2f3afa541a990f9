// Threading of a group's article list (ThreadInsert, ThreadInsertPlain) and
// the per-group subject index behind it (ThreadIndex, ThreadRelease).
//
// The order is that of the plain walk: a new article goes right after the
// first run of consecutive articles whose subjects match its own
// (SubjectCompare), or at the end. The index finds that place without
// comparing the new subject with every article:
//
// - Subjects are seen after their reply prefixes, letters folded to lower
//   case, and cut into whole-word prefixes: the prefix ending before each
//   white space character, and the whole subject. These prefixes form a tree
//   (a prefix's parent is the next shorter one). Two subjects match exactly
//   when one's node lies on the other's path to the root. The tree is kept
//   compressed: only subjects and the places where subjects part are nodes.
// - Consecutive articles with the same node form a block. A new article only
//   ever extends the block it follows or starts a new one, so blocks never
//   split. Blocks carry order labels (kept increasing along the list by local
//   relabelling). A run of matching blocks is first followed block by block;
//   when it is long, a treap of the blocks keyed by label takes over (built
//   the first time a group needs it, kept up to date from then on).
// - Each treap node summarises which subjects match every block of its
//   subtree, as one prefix node: either "comparable with h" (the blocks' nodes
//   form one chain ending in h) or "at or above b" (they branch at b).
// - Each prefix node keeps its earliest block and the earliest block of its
//   subtree, so the first matching block is found on the new subject's path;
//   a short walk or one treap descent then finds where its run ends.
//
// The index points into the articles' subjects for the texts of its edges
// (they stay unchanged while the index exists) and at each block's last
// article. The list must change only through ThreadInsert while an index
// exists; a list whose end moved elsewhere gets its index rebuilt.
#include <cstdint>
#include <cstring>

#include "indexer/spool.h"
#include "kit/mem.h"
#include "store/headers.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kRoot = 0;  // the tree's root: no prefix, matches nothing
constexpr uint32_t kPageBits = 10;
constexpr uint32_t kPageSize = 1u << kPageBits;
constexpr uint32_t kFirstPageSize = 16;
constexpr uint32_t kBranchFlag = 0x80000000u;  // summary kind "at or above b"
constexpr uint64_t kAppendStep = 1ull << 32;   // label distance of appended blocks
constexpr size_t kMaxSubject = 0xFFFF;  // longer subjects (levels are 16-bit) take the plain walk
constexpr int kWalkLimit = 16;  // blocks of a run followed before the treap is used

// A whole-word prefix that is an article's subject or where two subjects
// part. Its text is the edge from its parent, stored folded in the text pages.
struct PrefixNode {
  uint32_t parent;
  const char* text;     // the edge: bytes of the subject of the article that made the node
  uint32_t firstOwn;    // earliest block whose subject is this prefix, or kNone
  uint32_t firstBelow;  // earliest block whose subject has this prefix, or kNone
  uint16_t level;       // bytes of the whole prefix plus one; root 0
  uint16_t length;      // bytes of the edge from the parent
};

// A run of consecutive articles with the same prefix node.
struct SubjectBlock {
  SpoolArticle* last;
  uint64_t label;  // increases along the list
  uint32_t node;
  uint32_t previous, next;  // neighbouring blocks in list order
};

// A block's place in the treap, kept apart: most groups never need the treap.
struct TreapLink {
  uint32_t left, right;  // children
  uint32_t summary;      // node, with kBranchFlag for "at or above"
};

}  // namespace

struct ThreadIndex {
  PrefixNode** nodePages;  // the first page grows up to full size, later pages are full
  uint32_t nodeCount, nodePageCount, nodeFirstCapacity;
  SubjectBlock** blockPages;
  uint32_t blockCount, blockPageCount, blockFirstCapacity;
  TreapLink** linkPages;  // one link per block once the treap is built
  uint32_t linkPageCount, linkFirstCapacity;
  uint32_t* slots;  // hash of (parent, first segment of the edge) -> SlotValue; 0 empty
  uint32_t slotCount;  // power of two, at most three quarters used
  uint32_t treap;  // root block of the treap
  bool treapBuilt;  // the treap holds every block
  uint32_t firstBlock, lastBlock;
  SpoolArticle* lastArticle;  // the list's last article as the index knows it
};

namespace {

// ---- Text helpers, as SubjectCompare sees subjects --------------------------

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Blank, tab, CR, LF, vertical tab and form feed; the end of the text too.
struct WordEnds {
  bool at[256];
  constexpr WordEnds() : at()
  {
    const char ends[] = {'\0', ' ', '\t', '\r', '\n', '\v', '\f'};
    for (char c : ends) at[static_cast<unsigned char>(c)] = true;
  }
};
constexpr WordEnds kWordEnd;

// ---- Paged storage --------------------------------------------------------

inline PrefixNode& Node(ThreadIndex* ix, uint32_t i) { return ix->nodePages[i >> kPageBits][i & (kPageSize - 1)]; }

inline SubjectBlock& Block(ThreadIndex* ix, uint32_t i)
{
  return ix->blockPages[i >> kPageBits][i & (kPageSize - 1)];
}

inline TreapLink& Link(ThreadIndex* ix, uint32_t i) { return ix->linkPages[i >> kPageBits][i & (kPageSize - 1)]; }


// Makes room for element count of a paged array; false when out of memory.
// The first page starts small and doubles, so that a group of a few articles
// costs little; it may move while it grows.
template <typename T>
bool ReservePage(T**& pages, uint32_t& pageCount, uint32_t& firstCapacity, uint32_t count)
{
  if (count < firstCapacity || (count >= kPageSize && (count >> kPageBits) < pageCount)) return true;
  if (count < kPageSize) {
    if (pageCount == 0) {
      pages = static_cast<T**>(MemAlloc(sizeof(T*)));
      if (!pages) return false;
      pages[0] = nullptr;
      pageCount = 1;
    }
    uint32_t capacity = firstCapacity ? firstCapacity * 2 : kFirstPageSize;
    if (capacity > kPageSize) capacity = kPageSize;
    T* page = static_cast<T*>(MemRealloc(pages[0], capacity * sizeof(T)));
    if (!page) return false;
    pages[0] = page;
    firstCapacity = capacity;
    return true;
  }
  T** grown = static_cast<T**>(MemRealloc(pages, (pageCount + 1) * sizeof(T*)));
  if (!grown) return false;
  pages = grown;
  T* page = static_cast<T*>(MemAlloc(kPageSize * sizeof(T)));
  if (!page) return false;
  pages[pageCount++] = page;
  return true;
}

template <typename T>
void FreePages(T** pages, uint32_t pageCount)
{
  for (uint32_t i = 0; i < pageCount; i++) MemFree(pages[i]);
  MemFree(pages);
}

// ---- Prefix tree ----------------------------------------------------------

constexpr uint32_t kHashStart = 2166136261u;

inline uint32_t HashStep(uint32_t h, unsigned char c) { return (h ^ Fold(c)) * 16777619u; }

// Slot hash of a child from the hash of its folded segment.
inline uint32_t ChildHash(uint32_t parent, uint32_t segmentHash)
{
  uint32_t h = segmentHash ^ (parent * 0x9E3779B1u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}

inline bool IsWordEnd(char c) { return c != '\0' && kWordEnd.at[static_cast<unsigned char>(c)]; }

// Bytes of the first segment of an edge: up to its first white space, the
// leading one excepted below the root (those edges start with white space).
size_t FirstSegment(const char* edge, size_t length, bool belowRoot)
{
  size_t i = belowRoot ? 1 : 0;
  while (i < length && !IsWordEnd(edge[i])) i++;
  return i;
}

uint32_t SegmentHash(uint32_t parent, const char* segment, size_t length)
{
  uint32_t h = kHashStart;
  for (size_t i = 0; i < length; i++) h = HashStep(h, static_cast<unsigned char>(segment[i]));
  return ChildHash(parent, h);
}

// Hash of node n's key: its parent and the first segment of its edge.
uint32_t NodeHash(const PrefixNode& n)
{
  const char* edge = n.text;
  return SegmentHash(n.parent, edge, FirstSegment(edge, n.length, n.parent != kRoot));
}

// True when node hangs below parent and its edge's first segment is segment.
bool SameSegment(const PrefixNode& node, uint32_t parent, const char* segment, size_t length)
{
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
uint32_t FindSlot(ThreadIndex* ix, uint32_t parent, const char* segment, size_t length, uint32_t hash)
{
  uint32_t mask = ix->slotCount - 1;
  for (uint32_t s = hash & mask;; s = (s + 1) & mask) {
    uint32_t v = ix->slots[s];
    if (v == 0) return s;
    if (((v ^ hash) & kSlotTag) == 0 && SameSegment(Node(ix, SlotNode(v)), parent, segment, length)) return s;
  }
}

void PutInEmptySlot(ThreadIndex* ix, uint32_t node, uint32_t hash)
{
  uint32_t mask = ix->slotCount - 1, s = hash & mask;
  while (ix->slots[s] != 0) s = (s + 1) & mask;
  ix->slots[s] = SlotValue(node, hash);
}

bool GrowSlots(ThreadIndex* ix)
{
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
bool ReserveNodes(ThreadIndex* ix)
{
  if (ix->nodeCount >= kMaxNodes) return false;
  if ((ix->nodeCount + 2) * 4 > ix->slotCount * 3 && !GrowSlots(ix)) return false;
  return ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, ix->nodeCount) &&
         ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, ix->nodeCount + 1);
}

uint32_t NewNode(ThreadIndex* ix, uint32_t parent, const char* text, size_t length, size_t prefixLength)
{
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
uint32_t SplitEdge(ThreadIndex* ix, uint32_t slot, uint32_t child, size_t cut)
{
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
size_t SharedWords(const char* edge, size_t edgeLength, const char* s, size_t rest)
{
  size_t k = 0, limit = edgeLength < rest ? edgeLength : rest;
  while (k < limit && Fold(static_cast<unsigned char>(edge[k])) == Fold(static_cast<unsigned char>(s[k]))) k++;
  for (;; k--) {
    bool edgeEnd = k == edgeLength || IsWordEnd(edge[k]);
    bool subjectEnd = k == rest || IsWordEnd(s[k]);
    if (edgeEnd && subjectEnd) return k;
  }
}

// Node of subject (after its reply prefixes), created when missing. The tree
// is compressed: a node stands for a subject of some article or for a place
// where two subjects part; an edge may span several words. kNone when out of
// memory or beyond the index's limits.
uint32_t SubjectNode(ThreadIndex* ix, const char* subject)
{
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

// ---- Relations between prefixes -------------------------------------------

uint32_t Climb(ThreadIndex* ix, uint32_t node, uint32_t level)
{
  while (Node(ix, node).level > level) node = Node(ix, node).parent;
  return node;
}

// a is b or one of b's prefixes.
bool IsAtOrAbove(ThreadIndex* ix, uint32_t a, uint32_t b)
{
  uint32_t la = Node(ix, a).level;
  return la <= Node(ix, b).level && Climb(ix, b, la) == a;
}

bool Comparable(ThreadIndex* ix, uint32_t a, uint32_t b)
{
  return IsAtOrAbove(ix, a, b) || IsAtOrAbove(ix, b, a);
}

uint32_t CommonPrefix(ThreadIndex* ix, uint32_t a, uint32_t b)
{
  while (a != b) {
    if (Node(ix, a).level >= Node(ix, b).level) a = Node(ix, a).parent;
    else b = Node(ix, b).parent;
  }
  return a;
}

// ---- Summaries: the set of subjects that match every block of a set --------
// "comparable with h" (chain ending in h) or "at or above b" (kBranchFlag).

uint32_t Meet(ThreadIndex* ix, uint32_t x, uint32_t y)
{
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

bool Admits(ThreadIndex* ix, uint32_t summary, uint32_t subject)
{
  uint32_t node = summary & ~kBranchFlag;
  if (summary & kBranchFlag) return IsAtOrAbove(ix, subject, node);
  return Comparable(ix, node, subject);
}

// ---- Treap of blocks by label ------------------------------------------------

inline uint32_t Priority(uint32_t block)
{
  uint32_t h = block * 0x9E3779B9u + 0x7F4A7C15u;
  h ^= h >> 16;
  h *= 0x45D9F3Bu;
  h ^= h >> 16;
  return h;
}

uint32_t SummaryOf(ThreadIndex* ix, uint32_t block) { return block == kNone ? kNone : Link(ix, block).summary; }

void Resummarise(ThreadIndex* ix, uint32_t t)
{
  TreapLink& k = Link(ix, t);
  k.summary = Meet(ix, Meet(ix, Block(ix, t).node, SummaryOf(ix, k.left)), SummaryOf(ix, k.right));
}

// Inserts block below t; every subtree on the way takes the block's node into
// its summary, and the two blocks of a rotation are summarised afresh.
uint32_t TreapInsert(ThreadIndex* ix, uint32_t t, uint32_t block)
{
  if (t == kNone) return block;
  TreapLink& k = Link(ix, t);
  k.summary = Meet(ix, k.summary, Block(ix, block).node);
  if (Block(ix, block).label < Block(ix, t).label) {
    k.left = TreapInsert(ix, k.left, block);
    if (Priority(k.left) <= Priority(t)) return t;
    uint32_t l = k.left;
    k.left = Link(ix, l).right;
    Link(ix, l).right = t;
    Resummarise(ix, t);
    Resummarise(ix, l);
    return l;
  }
  k.right = TreapInsert(ix, k.right, block);
  if (Priority(k.right) <= Priority(t)) return t;
  uint32_t r = k.right;
  k.right = Link(ix, r).left;
  Link(ix, r).left = t;
  Resummarise(ix, t);
  Resummarise(ix, r);
  return r;
}

// Summaries of subtree t, children first.
void SummariseTree(ThreadIndex* ix, uint32_t t)
{
  if (t == kNone) return;
  SummariseTree(ix, Link(ix, t).left);
  SummariseTree(ix, Link(ix, t).right);
  Resummarise(ix, t);
}

bool ReserveLink(ThreadIndex* ix, uint32_t block)
{
  return ReservePage(ix->linkPages, ix->linkPageCount, ix->linkFirstCapacity, block);
}

// The treap of all blocks, built in list order in one pass: each block pops
// the blocks of lower priority off the right spine and takes them as its left
// subtree. False when out of memory.
bool BuildTreap(ThreadIndex* ix)
{
  for (uint32_t b = 0; b < ix->blockCount; b++)
    if (!ReserveLink(ix, b)) return false;
  uint32_t spine = kNone;  // rightmost path, deepest first, linked through summary
  for (uint32_t b = ix->firstBlock; b != kNone; b = Block(ix, b).next) {
    uint32_t popped = kNone;
    while (spine != kNone && Priority(spine) < Priority(b)) {
      popped = spine;
      spine = Link(ix, spine).summary;
    }
    Link(ix, b).left = popped;
    Link(ix, b).right = kNone;
    if (spine != kNone) Link(ix, spine).right = b;
    Link(ix, b).summary = spine;
    spine = b;
  }
  uint32_t root = spine;
  while (root != kNone && Link(ix, root).summary != kNone) root = Link(ix, root).summary;
  ix->treap = root;
  SummariseTree(ix, root);
  ix->treapBuilt = true;
  return true;
}

// First block of subtree t that does not match subject; t must hold one.
uint32_t FirstMismatch(ThreadIndex* ix, uint32_t t, uint32_t subject)
{
  for (;;) {
    const TreapLink& k = Link(ix, t);
    if (k.left != kNone && !Admits(ix, Link(ix, k.left).summary, subject)) {
      t = k.left;
      continue;
    }
    if (!Comparable(ix, Block(ix, t).node, subject)) return t;
    t = k.right;
  }
}

// First block of subtree t after label whose node does not match subject, or kNone.
uint32_t RunBreak(ThreadIndex* ix, uint32_t t, uint64_t label, uint32_t subject)
{
  while (t != kNone && Block(ix, t).label <= label) t = Link(ix, t).right;
  if (t == kNone) return kNone;
  const TreapLink& k = Link(ix, t);
  uint32_t found = RunBreak(ix, k.left, label, subject);
  if (found != kNone) return found;
  if (!Comparable(ix, Block(ix, t).node, subject)) return t;
  if (k.right != kNone && !Admits(ix, Link(ix, k.right).summary, subject)) return FirstMismatch(ix, k.right, subject);
  return kNone;
}

// ---- Order labels ------------------------------------------------------------

// Gives the blocks around after (and a block to come right after it) evenly
// spread labels over the smallest aligned label range sparse enough to hold
// them, and returns the newcomer's label.
uint64_t RelabelAround(ThreadIndex* ix, uint32_t after)
{
  uint32_t left = after, right = after;
  uint64_t count = 1;  // blocks from left to right
  double capacity = 1.0;
  for (int level = 1; level < 64; level++) {
    capacity *= 4.0 / 3.0;  // range size 2^level over a density bound of 1.5^level
    uint64_t size = 1ull << level;
    uint64_t low = Block(ix, after).label & ~(size - 1), high = low + (size - 1);
    while (Block(ix, left).previous != kNone && Block(ix, Block(ix, left).previous).label >= low) {
      left = Block(ix, left).previous;
      count++;
    }
    while (Block(ix, right).next != kNone && Block(ix, Block(ix, right).next).label <= high) {
      right = Block(ix, right).next;
      count++;
    }
    if (static_cast<double>(count + 1) > capacity || (count + 2) * 2 > size) continue;
    uint64_t step = size / (count + 2), next = low + step, mine = 0;
    for (uint32_t b = left;; b = Block(ix, b).next) {
      Block(ix, b).label = next;
      next += step;
      if (b == after) {
        mine = next;
        next += step;
      }
      if (b == right) break;
    }
    return mine;
  }
  // Every range is crowded: spread the whole list.
  uint64_t step = (~0ull) / (static_cast<uint64_t>(ix->blockCount) + 2), next = step, mine = 0;
  for (uint32_t b = ix->firstBlock; b != kNone; b = Block(ix, b).next) {
    Block(ix, b).label = next;
    next += step;
    if (b == after) {
      mine = next;
      next += step;
    }
  }
  return mine;
}

uint64_t LabelAfter(ThreadIndex* ix, uint32_t after)
{
  if (after == kNone) {
    // Only an empty list gets a block at its front.
    return kAppendStep;
  }
  uint64_t low = Block(ix, after).label;
  uint32_t next = Block(ix, after).next;
  if (next == kNone) {
    if (low <= ~0ull - 2 * kAppendStep) return low + kAppendStep;
  } else if (Block(ix, next).label - low >= 2) {
    return low + (Block(ix, next).label - low) / 2;
  }
  return RelabelAround(ix, after);
}

// ---- Blocks ------------------------------------------------------------------

inline bool Earlier(ThreadIndex* ix, uint32_t a, uint32_t b)
{
  return b == kNone || (a != kNone && Block(ix, a).label < Block(ix, b).label);
}

void NoteFirsts(ThreadIndex* ix, uint32_t block)
{
  uint32_t node = Block(ix, block).node;
  if (Earlier(ix, block, Node(ix, node).firstOwn)) Node(ix, node).firstOwn = block;
  for (; node != kRoot && Earlier(ix, block, Node(ix, node).firstBelow); node = Node(ix, node).parent)
    Node(ix, node).firstBelow = block;
}

// Room for one more block (and its treap link once the treap exists).
bool ReserveBlock(ThreadIndex* ix)
{
  return ix->blockCount < kNone - 1 &&
         ReservePage(ix->blockPages, ix->blockPageCount, ix->blockFirstCapacity, ix->blockCount) &&
         (!ix->treapBuilt || ReserveLink(ix, ix->blockCount));
}

// Starts a block holding article right after block after (kNone: the list is
// empty). False when out of memory, with nothing changed.
bool AddBlock(ThreadIndex* ix, uint32_t after, uint32_t node, SpoolArticle* article)
{
  if (!ReserveBlock(ix)) return false;
  uint32_t i = ix->blockCount;
  uint64_t label = LabelAfter(ix, after);
  ix->blockCount++;
  SubjectBlock& b = Block(ix, i);
  b.last = article;
  b.label = label;
  b.node = node;
  b.previous = after;
  b.next = after == kNone ? kNone : Block(ix, after).next;
  if (ix->treapBuilt) Link(ix, i) = TreapLink{kNone, kNone, node};
  if (after != kNone) Block(ix, after).next = i;
  if (b.next != kNone) Block(ix, b.next).previous = i;
  else ix->lastBlock = i;
  if (after == kNone) ix->firstBlock = i;
  if (ix->treapBuilt) ix->treap = TreapInsert(ix, ix->treap, i);
  NoteFirsts(ix, i);
  return true;
}

// Block after which an article of subject node goes: the end of the first run
// of matching blocks, or the last block (kNone for an empty list, and when out
// of memory).
uint32_t InsertionBlock(ThreadIndex* ix, uint32_t subject)
{
  uint32_t first = Node(ix, subject).firstBelow;
  for (uint32_t a = Node(ix, subject).parent; a != kRoot; a = Node(ix, a).parent)
    if (Earlier(ix, Node(ix, a).firstOwn, first)) first = Node(ix, a).firstOwn;
  if (first == kNone) return ix->lastBlock;
  // Most runs end within a few blocks; longer ones are found through the treap.
  for (int step = 0; step < kWalkLimit; step++) {
    uint32_t next = Block(ix, first).next;
    if (next == kNone || !Comparable(ix, Block(ix, next).node, subject)) return first;
    first = next;
  }
  if (!ix->treapBuilt && !BuildTreap(ix)) return kNone;
  uint32_t stop = RunBreak(ix, ix->treap, Block(ix, first).label, subject);
  return stop == kNone ? ix->lastBlock : Block(ix, stop).previous;
}

// ---- The list ----------------------------------------------------------------

void LinkAtEnd(SpoolGroup* group, SpoolArticle* article)
{
  article->next = nullptr;
  if (group->last) group->last->next = article;
  else group->list = article;
  group->last = article;
}

void LinkAfter(SpoolGroup* group, SpoolArticle* before, SpoolArticle* article)
{
  article->next = before->next;
  if (!before->next) group->last = article;
  before->next = article;
}

// Records article, already linked after the articles of block after, in the
// index. False when out of memory.
bool PlaceInIndex(ThreadIndex* ix, uint32_t after, uint32_t node, SpoolArticle* article)
{
  if (after != kNone && Block(ix, after).node == node) {
    Block(ix, after).last = article;
    return true;
  }
  return AddBlock(ix, after, node, article);
}

ThreadIndex* NewIndex()
{
  ThreadIndex* ix = static_cast<ThreadIndex*>(MemAlloc(sizeof(ThreadIndex)));
  if (!ix) return nullptr;
  memset(ix, 0, sizeof(ThreadIndex));
  ix->treap = ix->firstBlock = ix->lastBlock = kNone;
  if (!ReservePage(ix->nodePages, ix->nodePageCount, ix->nodeFirstCapacity, 0) || !GrowSlots(ix)) {
    FreePages(ix->nodePages, ix->nodePageCount);
    MemFree(ix);
    return nullptr;
  }
  PrefixNode& root = Node(ix, kRoot);
  root.parent = kNone;
  root.text = nullptr;
  root.firstOwn = root.firstBelow = kNone;
  root.level = 0;
  root.length = 0;
  ix->nodeCount = 1;
  return ix;
}

void FreeIndex(ThreadIndex* ix)
{
  if (!ix) return;
  FreePages(ix->nodePages, ix->nodePageCount);
  FreePages(ix->blockPages, ix->blockPageCount);
  FreePages(ix->linkPages, ix->linkPageCount);
  MemFree(ix->slots);
  MemFree(ix);
}

// Index of the group's current list; nullptr when out of memory.
ThreadIndex* BuildIndex(SpoolGroup* group)
{
  ThreadIndex* ix = NewIndex();
  if (!ix) return nullptr;
  for (SpoolArticle* a = group->list; a; a = a->next) {
    uint32_t node = SubjectNode(ix, a->subject);
    if (node == kNone || !PlaceInIndex(ix, ix->lastBlock, node, a)) {
      FreeIndex(ix);
      return nullptr;
    }
  }
  ix->lastArticle = group->last;
  return ix;
}

// Finds the list's end when the caller left it unset.
void FindLast(SpoolGroup* group)
{
  if (group->list && !group->last)
    for (group->last = group->list; group->last->next;) group->last = group->last->next;
}

// The group's index, made or remade when missing or out of step with the list.
ThreadIndex* ReadyIndex(SpoolGroup* group)
{
  if (group->threads && group->threads->lastArticle != group->last) ThreadRelease(group);
  if (!group->threads) group->threads = BuildIndex(group);
  return group->threads;
}

// Inserts through the index; false when the index could not be used (the
// article is not linked then).
bool IndexedInsert(SpoolGroup* group, SpoolArticle* article, bool threading)
{
  ThreadIndex* ix = ReadyIndex(group);
  if (!ix) return false;
  uint32_t node = SubjectNode(ix, article->subject);
  if (node == kNone) return false;
  uint32_t after = threading ? InsertionBlock(ix, node) : ix->lastBlock;
  if (after == kNone && ix->lastBlock != kNone) return false;  // out of memory for the treap
  if (after == kNone || Block(ix, after).node != node) {
    // A new block: reserve its room before the list changes.
    if (!ReserveBlock(ix)) return false;
  }
  if (after == kNone) LinkAtEnd(group, article);
  else LinkAfter(group, Block(ix, after).last, article);
  PlaceInIndex(ix, after, node, article);
  ix->lastArticle = group->last;
  return true;
}

}  // namespace

void ThreadInsert(SpoolGroup* group, SpoolArticle* article, bool threading)
{
  FindLast(group);
  if (!threading && !group->threads) {
    LinkAtEnd(group, article);
    return;
  }
  if (IndexedInsert(group, article, threading)) return;
  // Out of memory for the index: the plain walk gives the same order.
  ThreadRelease(group);
  ThreadInsertPlain(group, article, threading);
}

void ThreadPrefetch(const SpoolGroup* group, const char* subject, int step)
{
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

void ThreadInsertPlain(SpoolGroup* group, SpoolArticle* article, bool threading)
{
  FindLast(group);
  ThreadRelease(group);  // the list changes behind the index
  if (threading) {
    bool previousMatched = false;
    for (SpoolArticle *e = group->list, *previous = nullptr; e; previous = e, e = e->next) {
      bool matched = SubjectCompare(e->subject, article->subject) == 0;
      if (!matched && previousMatched) {
        LinkAfter(group, previous, article);
        return;
      }
      previousMatched = matched;
    }
  }
  LinkAtEnd(group, article);
}

void ThreadRelease(SpoolGroup* group)
{
  FreeIndex(group->threads);
  group->threads = nullptr;
}
