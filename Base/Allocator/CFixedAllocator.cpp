/*
 * Keeps the free space of one system-allocated area as a doubly linked, address-sorted list of
 * nodes taken from the small allocator, between two sentinels held by value. Alloc picks a fitting
 * node from the bottom or the top. TakeFromNode cuts the block out of that node, and a 4-byte
 * length header in front of the caller's bytes lets Free recover the range, which ReturnRange
 * merges back with its neighbours. PutArea reserves a chosen range through the same TakeFromNode
 * path. Every change to the links goes through NewNode, LinkAfter and Unlink, while CheckFreeList
 * and FreeRanges only read the list.
 */
#include "Base/Allocator/CFixedAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Allocator/LeakReport.h"
#include "Platform/Win32.h"
#include "Base/Thread/DebugReport.h"
#include "Texts/AllocatorTexts.h"

namespace Marrowstone::Base::Allocator {

namespace {

// Node fields, in order: previous, next, address, size. Read and written with memcpy because a
// node may sit at any address.
using Node = unsigned char*;
// Byte offsets of the four node fields; the assertion below lets addresses and sizes share the
// pointer-sized slots that kNodeSize counts.
constexpr size_t kPrev = 0;
constexpr size_t kNext = sizeof(void*);
constexpr size_t kAddress = 2 * sizeof(void*);
constexpr size_t kSize = 3 * sizeof(void*);
static_assert(sizeof(uintptr_t) == sizeof(void*) && sizeof(size_t) == sizeof(void*));

template <class T>
T Load(const unsigned char* node, size_t field) {
  T value;
  std::memcpy(&value, node + field, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* node, size_t field, T value) {
  std::memcpy(node + field, &value, sizeof value);
}

Node Prev(const unsigned char* node) { return Load<Node>(node, kPrev); }
Node Next(const unsigned char* node) { return Load<Node>(node, kNext); }
uintptr_t Address(const unsigned char* node) { return Load<uintptr_t>(node, kAddress); }
size_t Size(const unsigned char* node) { return Load<size_t>(node, kSize); }
// One past the last free byte: a range at 100 of size 16 ends at 116, the address where the next
// range may begin.
uintptr_t End(const unsigned char* node) { return Address(node) + Size(node); }
void SetPrev(Node node, Node prev) { Store(node, kPrev, prev); }
void SetNext(Node node, Node next) { Store(node, kNext, next); }
void SetAddress(Node node, uintptr_t address) { Store(node, kAddress, address); }
void SetSize(Node node, size_t size) { Store(node, kSize, size); }

void Fill(Node node, Node prev, Node next, uintptr_t address, size_t size) {
  SetPrev(node, prev);
  SetNext(node, next);
  SetAddress(node, address);
  SetSize(node, size);
}

// The block header: the block's total length, 32 bits, at any address.
uint32_t ReadHeader(const unsigned char* block) {
  uint32_t length;
  std::memcpy(&length, block, sizeof length);
  return length;
}

void WriteHeader(unsigned char* block, uint32_t length) {
  std::memcpy(block, &length, sizeof length);
}

}  // namespace

CFixedAllocator::CFixedAllocator(IAllocator* pSmallAllocator)
    : CFixedAllocator(pSmallAllocator, kDefaultAreaSize, kDefaultLargeThreshold) {}

CFixedAllocator::CFixedAllocator(IAllocator* pSmallAllocator, unsigned int areaSize,
                                 unsigned int largeThreshold)
    : m_pSmallAllocator(pSmallAllocator),
      m_AreaSize(areaSize),
      m_LargeThreshold(largeThreshold),
      m_Area(nullptr) {
  // The empty list: head links straight to tail. When there is no area it stays this way, so
  // FreeRanges and CheckFreeList walk zero nodes.
  Fill(Head(), nullptr, Tail(), 0, 0);
  Fill(Tail(), Head(), nullptr, 0, 0);
  // Without a small allocator no node could ever be made, and a zero-size area has nothing to hand
  // out; either case leaves m_Area null.
  if (!m_pSmallAllocator || m_AreaSize == 0) return;
  // Whole pages from the system: zero, and costing nothing until they are first used.
  m_Area = static_cast<unsigned char*>(VirtualAlloc(nullptr, static_cast<size_t>(m_AreaSize) + 1,
                                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!m_Area) return;
  const uintptr_t area = reinterpret_cast<uintptr_t>(m_Area);
  SetAddress(Tail(), area + m_AreaSize + 1);
  // Without a node for the whole area the allocator could never hand anything out: no area.
  Node whole = NewNode(area, m_AreaSize);
  if (!whole) {
    VirtualFree(m_Area, 0, MEM_RELEASE);
    m_Area = nullptr;
    // Back to 0, the tail address CheckFreeList expects when there is no area.
    SetAddress(Tail(), 0);
    return;
  }
  LinkAfter(Head(), whole);
}

CFixedAllocator::~CFixedAllocator() {
  if (!m_Area) return;
  // Free bytes summed over the list; whatever falls short of the area size is still allocated,
  // headers included. For example, one outstanding 10-byte request leaves 14 bytes reported.
  size_t free = 0;
  for (Node node = Next(Head()); node != Tail(); node = Next(node)) free += Size(node);
  if (free != m_AreaSize) {
    char text[96];
    std::snprintf(text, sizeof text, Texts::FIXED_LEAK_FORMAT,
                  static_cast<int>(m_AreaSize - free));
    ReportLeak(Texts::FIXED_LEAK_CAPTION, text);
  }
  for (Node node = Next(Head()); node != Tail();) {
    // Read before the node goes back, because the node's bytes belong to the small allocator once
    // freed.
    Node next = Next(node);
    m_pSmallAllocator->Free(node);
    node = next;
  }
  VirtualFree(m_Area, 0, MEM_RELEASE);
}

void CFixedAllocator::Initialize() {}

void* CFixedAllocator::Alloc(size_t size) {
  if (!m_Area) return nullptr;
  // A zero request still takes a 5-byte block, so each such Alloc yields a distinct pointer that
  // Free accepts.
  if (size == 0) size = 1;
  // No range can hold more than the area (this also keeps size + 4 from wrapping).
  if (size > m_AreaSize || m_AreaSize - size < kHeaderSize) return nullptr;
  const size_t length = size + kHeaderSize;
  Node node;
  uintptr_t block;
  // Below the threshold the walk starts from the head, and the block sits at the start of the
  // lowest range that fits. From the threshold up it starts from the tail, and the block sits at
  // the end of the highest range that fits. With the default 0x64000, a request of 0x63FFB (length
  // 0x63FFF) goes low; one of 0x63FFC (length 0x64000) goes high.
  if (length < m_LargeThreshold) {
    for (node = Next(Head()); node != Tail() && Size(node) < length; node = Next(node)) {}
    if (node == Tail()) return nullptr;
    block = Address(node);
  } else {
    for (node = Prev(Tail()); node != Head() && Size(node) < length; node = Prev(node)) {}
    if (node == Head()) return nullptr;
    // The block ends exactly where the range ends, so TakeFromNode only shrinks the size and the
    // range keeps its address.
    block = End(node) - length;
  }
  // Both placements cut from an end of the range: the node shrinks or, once emptied, is unlinked
  // and freed.
  if (!TakeFromNode(node, block, length)) return nullptr;
  // The pointer is rebuilt from m_Area plus an offset rather than cast back from the integer.
  unsigned char* start = m_Area + (block - reinterpret_cast<uintptr_t>(m_Area));
  // Length is at most the area size, an unsigned int, so the 32-bit header holds it.
  WriteHeader(start, static_cast<uint32_t>(length));
  return start + kHeaderSize;
}

bool CFixedAllocator::Free(void* p) {
  if (!m_Area) return false;
  if (!p) return true;
  // Compared as integers: the pointer may belong to any other object.
  const uintptr_t area = reinterpret_cast<uintptr_t>(m_Area);
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (at < area || at - area >= m_AreaSize) return false;
  // A block's header lies in front of it, inside the area.
  if (at - area < kHeaderSize) return false;
  // Offset of the header: for p at area + 100 the header is read at offset 96, and a length of 20
  // there returns the range [area + 96, area + 116).
  const size_t offset = at - area - kHeaderSize;
  const uint32_t length = ReadHeader(m_Area + offset);
  // No length of 4 or less comes from Alloc, whose smallest length is 5, and a length running past
  // the area's end is not a block of this area; both are refused before the list is touched.
  if (length <= kHeaderSize || length > m_AreaSize - offset) return false;
  return ReturnRange(area + offset, length);
}

bool CFixedAllocator::PutArea(unsigned char* address, size_t length) {
  if (!m_Area) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  Node node = Next(Head());
  while (node != Tail() && !(Address(node) <= at && at < End(node))) node = Next(node);
  if (node == Tail()) return false;
  return TakeFromNode(node, at, length);
}

bool CFixedAllocator::TakeFromNode(Node node, uintptr_t address, size_t length) {
  const uintptr_t start = Address(node);
  const uintptr_t end = End(node);
  // Only free bytes can be taken.
  if (length == 0 || address < start || address > end || length > end - address) return false;
  // Three cases: trim the front, trim the back, or split. For example, taking [140, 160) from a
  // node covering [100, 200) leaves the node at [100, 140) and a new node at [160, 200).
  if (address == start) {
    SetAddress(node, start + length);
    SetSize(node, Size(node) - length);
  } else if (address + length == end) {
    SetSize(node, Size(node) - length);
  } else {
    Node rest = NewNode(address + length, end - (address + length));
    // The split is refused before the node is shrunk, so a failure leaves the list as it was.
    if (!rest) {
      Thread::DebugReport("%s", Texts::PUT_AREA_NO_NODE);
      return false;
    }
    SetSize(node, address - start);
    LinkAfter(node, rest);
    return true;
  }
  // An emptied node leaves the list, so no zero-size range ever stays in it, which CheckFreeList
  // would report.
  if (Size(node) == 0) {
    Unlink(node);
    m_pSmallAllocator->Free(node);
  }
  return true;
}

bool CFixedAllocator::ReturnRange(uintptr_t address, size_t length) {
  // The first node at or above the address; the tail ends the walk, since its address lies beyond
  // every block.
  Node successor = Next(Head());
  while (successor != Tail() && Address(successor) < address) successor = Next(successor);
  Node predecessor = Prev(successor);
  // A range that overlaps free space is not an allocated block (freed twice, or a pointer into
  // the middle of a block): merging it would hand the same bytes out twice.
  if (predecessor != Head() && End(predecessor) > address) return false;
  // The tail's address, one past the area's end, keeps this check and the merge below from ever
  // reaching the tail: the last possible block ends at area + size.
  if (address + length > Address(successor)) return false;

  // Joining the predecessor may close the gap to the successor. With free [0, 100) and [120, 200),
  // returning [100, 120) first grows the predecessor to [0, 120), then absorbs the successor into
  // [0, 200) and frees its node.
  if (predecessor != Head() && End(predecessor) == address) {
    SetSize(predecessor, Size(predecessor) + length);
    if (End(predecessor) == Address(successor)) {
      SetSize(predecessor, Size(predecessor) + Size(successor));
      Unlink(successor);
      m_pSmallAllocator->Free(successor);
    }
    return true;
  }
  // Growing the successor downward needs no new node.
  if (address + length == Address(successor)) {
    SetAddress(successor, address);
    SetSize(successor, Size(successor) + length);
    return true;
  }
  // Only a range touching neither neighbour costs a node.
  Node fresh = NewNode(address, length);
  // Without a node the range stays lost to the allocator; the leak check at exit counts it.
  if (fresh) LinkAfter(predecessor, fresh);
  return true;
}

CFixedAllocator::Node CFixedAllocator::NewNode(uintptr_t address, size_t size) {
  // The node is written field by field, so the small allocator's blocks need no alignment.
  Node node = static_cast<Node>(m_pSmallAllocator->Alloc(kNodeSize));
  if (node) Fill(node, nullptr, nullptr, address, size);
  return node;
}

// The sentinels are real nodes, so every listed node has both neighbours and no null checks are
// needed. The caller frees the node afterwards.
void CFixedAllocator::Unlink(Node node) {
  Node prev = Prev(node);
  Node next = Next(node);
  SetNext(prev, next);
  SetPrev(next, prev);
}

void CFixedAllocator::LinkAfter(Node node, Node fresh) {
  Node next = Next(node);
  SetPrev(fresh, node);
  SetNext(fresh, next);
  SetNext(node, fresh);
  SetPrev(next, fresh);
}

// The count keeps running past capacity, so a call with capacity 0 gives the size of buffer to
// pass.
size_t CFixedAllocator::FreeRanges(FreeRange* out, size_t capacity) const {
  size_t count = 0;
  const uintptr_t area = reinterpret_cast<uintptr_t>(m_Area);
  for (Node node = Next(Head()); node != Tail(); node = Next(node), ++count) {
    if (count < capacity) out[count] = FreeRange{Address(node) - area, Size(node)};
  }
  return count;
}

const char* CFixedAllocator::CheckFreeList() const {
  const uintptr_t area = reinterpret_cast<uintptr_t>(m_Area);
  if (Prev(Head()) || Address(Head()) != 0 || Size(Head()) != 0) return "head sentinel changed";
  if (Next(Tail()) || Size(Tail()) != 0) return "tail sentinel changed";
  if (Address(Tail()) != (m_Area ? area + m_AreaSize + 1 : 0)) return "tail sentinel moved";
  size_t forward = 0;
  uintptr_t lastEnd = area;
  bool first = true;
  for (Node node = Next(Head()); node != Tail(); node = Next(node)) {
    if (!node) return "list broken going forward";
    if (Prev(Next(node)) != node) return "next node does not point back";
    if (Size(node) == 0) return "empty free range";
    // The end is tested by subtraction, so Address + Size cannot wrap before the comparison.
    if (Address(node) < area || Size(node) > m_AreaSize ||
        Address(node) - area > m_AreaSize - Size(node)) {
      return "free range outside the area";
    }
    if (!first && Address(node) < lastEnd) return "free ranges out of order or overlapping";
    if (!first && Address(node) == lastEnd) return "free ranges touch without being merged";
    lastEnd = End(node);
    first = false;
    // Each node holds at least one byte, so more than m_AreaSize nodes can only mean a cycle.
    if (++forward > m_AreaSize) return "list does not end";
  }
  if (Prev(Next(Head())) != Head()) return "first node does not point back to the head";
  size_t backward = 0;
  for (Node node = Prev(Tail()); node != Head(); node = Prev(node)) {
    if (!node) return "list broken going backward";
    // Bounding by the forward count catches a cycle in the backward links.
    if (++backward > forward) return "more nodes backward than forward";
  }
  if (backward != forward) return "fewer nodes backward than forward";
  return nullptr;
}

}  // namespace Marrowstone::Base::Allocator
