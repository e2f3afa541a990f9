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
//
// The prefix tree and its hash slots are subject_tree.cpp's; this file keeps
// the blocks, their labels and treap, and the list.
#include "indexer/thread.h"

#include <cstdint>
#include <cstring>

#include "indexer/spool.h"
#include "indexer/thread_index.h"
#include "kit/mem.h"
#include "store/headers.h"

namespace {

// ---- Treap of blocks by label ------------------------------------------------

inline uint32_t Priority(uint32_t block) {
  uint32_t h = block * 0x9E3779B9u + 0x7F4A7C15u;
  h ^= h >> 16;
  h *= 0x45D9F3Bu;
  h ^= h >> 16;
  return h;
}

uint32_t SummaryOf(ThreadIndex* ix, uint32_t block) { return block == kNone ? kNone : Link(ix, block).summary; }

void Resummarise(ThreadIndex* ix, uint32_t t) {
  TreapLink& k = Link(ix, t);
  k.summary = Meet(ix, Meet(ix, Block(ix, t).node, SummaryOf(ix, k.left)), SummaryOf(ix, k.right));
}

// Inserts block below t; every subtree on the way takes the block's node into
// its summary, and the two blocks of a rotation are summarised afresh.
uint32_t TreapInsert(ThreadIndex* ix, uint32_t t, uint32_t block) {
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
void SummariseTree(ThreadIndex* ix, uint32_t t) {
  if (t == kNone) return;
  SummariseTree(ix, Link(ix, t).left);
  SummariseTree(ix, Link(ix, t).right);
  Resummarise(ix, t);
}

bool ReserveLink(ThreadIndex* ix, uint32_t block) {
  return ReservePage(ix->linkPages, ix->linkPageCount, ix->linkFirstCapacity, block);
}

// The treap of all blocks, built in list order in one pass: each block pops
// the blocks of lower priority off the right spine and takes them as its left
// subtree. False when out of memory.
bool BuildTreap(ThreadIndex* ix) {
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
uint32_t FirstMismatch(ThreadIndex* ix, uint32_t t, uint32_t subject) {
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
uint32_t RunBreak(ThreadIndex* ix, uint32_t t, uint64_t label, uint32_t subject) {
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
uint64_t RelabelAround(ThreadIndex* ix, uint32_t after) {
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

uint64_t LabelAfter(ThreadIndex* ix, uint32_t after) {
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

inline bool Earlier(ThreadIndex* ix, uint32_t a, uint32_t b) {
  return b == kNone || (a != kNone && Block(ix, a).label < Block(ix, b).label);
}

void NoteFirsts(ThreadIndex* ix, uint32_t block) {
  uint32_t node = Block(ix, block).node;
  if (Earlier(ix, block, Node(ix, node).firstOwn)) Node(ix, node).firstOwn = block;
  for (; node != kRoot && Earlier(ix, block, Node(ix, node).firstBelow); node = Node(ix, node).parent)
    Node(ix, node).firstBelow = block;
}

// Room for one more block (and its treap link once the treap exists).
bool ReserveBlock(ThreadIndex* ix) {
  return ix->blockCount < kNone - 1 &&
         ReservePage(ix->blockPages, ix->blockPageCount, ix->blockFirstCapacity, ix->blockCount) &&
         (!ix->treapBuilt || ReserveLink(ix, ix->blockCount));
}

// Starts a block holding article right after block after (kNone: the list is
// empty). False when out of memory, with nothing changed.
bool AddBlock(ThreadIndex* ix, uint32_t after, uint32_t node, SpoolArticle* article) {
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
  if (b.next != kNone)
    Block(ix, b.next).previous = i;
  else
    ix->lastBlock = i;
  if (after == kNone) ix->firstBlock = i;
  if (ix->treapBuilt) ix->treap = TreapInsert(ix, ix->treap, i);
  NoteFirsts(ix, i);
  return true;
}

// Block after which an article of subject node goes: the end of the first run
// of matching blocks, or the last block (kNone for an empty list, and when out
// of memory).
uint32_t InsertionBlock(ThreadIndex* ix, uint32_t subject) {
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

void LinkAtEnd(SpoolGroup* group, SpoolArticle* article) {
  article->next = nullptr;
  if (group->last)
    group->last->next = article;
  else
    group->list = article;
  group->last = article;
}

void LinkAfter(SpoolGroup* group, SpoolArticle* before, SpoolArticle* article) {
  article->next = before->next;
  if (!before->next) group->last = article;
  before->next = article;
}

// Records article, already linked after the articles of block after, in the
// index. False when out of memory.
bool PlaceInIndex(ThreadIndex* ix, uint32_t after, uint32_t node, SpoolArticle* article) {
  if (after != kNone && Block(ix, after).node == node) {
    Block(ix, after).last = article;
    return true;
  }
  return AddBlock(ix, after, node, article);
}

ThreadIndex* NewIndex() {
  ThreadIndex* ix = static_cast<ThreadIndex*>(MemAlloc(sizeof(ThreadIndex)));
  if (!ix) return nullptr;
  memset(ix, 0, sizeof(ThreadIndex));
  ix->treap = ix->firstBlock = ix->lastBlock = kNone;
  if (!StartTree(ix)) {
    FreePages(ix->nodePages, ix->nodePageCount);
    MemFree(ix->slots);
    MemFree(ix);
    return nullptr;
  }
  return ix;
}

void FreeIndex(ThreadIndex* ix) {
  if (!ix) return;
  FreePages(ix->nodePages, ix->nodePageCount);
  FreePages(ix->blockPages, ix->blockPageCount);
  FreePages(ix->linkPages, ix->linkPageCount);
  MemFree(ix->slots);
  MemFree(ix);
}

// Index of the group's current list; nullptr when out of memory.
ThreadIndex* BuildIndex(SpoolGroup* group) {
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
void FindLast(SpoolGroup* group) {
  if (group->list && !group->last)
    for (group->last = group->list; group->last->next;) group->last = group->last->next;
}

// The group's index, made or remade when missing or out of step with the list.
ThreadIndex* ReadyIndex(SpoolGroup* group) {
  if (group->threads && group->threads->lastArticle != group->last) ThreadRelease(group);
  if (!group->threads) group->threads = BuildIndex(group);
  return group->threads;
}

// Inserts through the index; false when the index could not be used (the
// article is not linked then).
bool IndexedInsert(SpoolGroup* group, SpoolArticle* article, bool threading) {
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
  if (after == kNone)
    LinkAtEnd(group, article);
  else
    LinkAfter(group, Block(ix, after).last, article);
  PlaceInIndex(ix, after, node, article);
  ix->lastArticle = group->last;
  return true;
}

}  // namespace

void ThreadInsert(SpoolGroup* group, SpoolArticle* article, bool threading) {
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

void ThreadInsertPlain(SpoolGroup* group, SpoolArticle* article, bool threading) {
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

void ThreadRelease(SpoolGroup* group) {
  FreeIndex(group->threads);
  group->threads = nullptr;
}
