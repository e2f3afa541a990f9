// The subject index behind threading, shared by its two halves: the prefix
// tree of subjects with its hash slots (subject_tree.cpp) and the blocks of
// the list in order with their labels and treap (thread.cpp). Only those two
// files include it; the design of the index is told at the top of thread.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "indexer/spool.h"
#include "kit/mem.h"

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kRoot = 0;  // the tree's root: no prefix, matches nothing
constexpr uint32_t kPageBits = 10;
constexpr uint32_t kPageSize = 1u << kPageBits;
constexpr uint32_t kFirstPageSize = 16;
constexpr uint32_t kBranchFlag = 0x80000000u;  // summary kind "at or above b"
constexpr uint64_t kAppendStep = 1ull << 32;   // label distance of appended blocks
constexpr size_t kMaxSubject = 0xFFFF;         // longer subjects (levels are 16-bit) take the plain walk
constexpr int kWalkLimit = 16;                 // blocks of a run followed before the treap is used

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

struct ThreadIndex {
  PrefixNode** nodePages;  // the first page grows up to full size, later pages are full
  uint32_t nodeCount, nodePageCount, nodeFirstCapacity;
  SubjectBlock** blockPages;
  uint32_t blockCount, blockPageCount, blockFirstCapacity;
  TreapLink** linkPages;  // one link per block once the treap is built
  uint32_t linkPageCount, linkFirstCapacity;
  uint32_t* slots;     // hash of (parent, first segment of the edge) -> SlotValue; 0 empty
  uint32_t slotCount;  // power of two, at most three quarters used
  uint32_t treap;      // root block of the treap
  bool treapBuilt;     // the treap holds every block
  uint32_t firstBlock, lastBlock;
  SpoolArticle* lastArticle;  // the list's last article as the index knows it
};

// Paged storage: element i of a paged array.
inline PrefixNode& Node(ThreadIndex* ix, uint32_t i) { return ix->nodePages[i >> kPageBits][i & (kPageSize - 1)]; }

inline SubjectBlock& Block(ThreadIndex* ix, uint32_t i) { return ix->blockPages[i >> kPageBits][i & (kPageSize - 1)]; }

inline TreapLink& Link(ThreadIndex* ix, uint32_t i) { return ix->linkPages[i >> kPageBits][i & (kPageSize - 1)]; }

// Makes room for element count of a paged array; false when out of memory.
// The first page starts small and doubles, so that a group of a few articles
// costs little; it may move while it grows.
template <typename T>
bool ReservePage(T**& pages, uint32_t& pageCount, uint32_t& firstCapacity, uint32_t count) {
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
void FreePages(T** pages, uint32_t pageCount) {
  for (uint32_t i = 0; i < pageCount; i++) MemFree(pages[i]);
  MemFree(pages);
}

// The prefix tree (subject_tree.cpp). StartTree gives a new index its root
// node and hash slots (false when out of memory); SubjectNode finds or adds
// the node of a subject (kNone when out of memory or too long).
bool StartTree(ThreadIndex* ix);
uint32_t SubjectNode(ThreadIndex* ix, const char* subject);
// Relations between prefix nodes and the summaries of block sets.
bool Comparable(ThreadIndex* ix, uint32_t a, uint32_t b);
uint32_t Meet(ThreadIndex* ix, uint32_t x, uint32_t y);
bool Admits(ThreadIndex* ix, uint32_t summary, uint32_t subject);
