/*
 * Tests CFixedAllocator, which carves blocks out of one fixed area and keeps the unused parts as a
 * list of free ranges whose nodes come from the allocator passed to its constructor. Each block is
 * its request (at least 1 byte) plus a four-byte length header. Blocks are placed first fit from
 * the bottom of the area, or from the top at and above the large threshold. The fixture counts
 * nodes with CountingAllocator and captures destructor reports with LeakCapture, while
 * FreeRangesOf and ListIsSound inspect the list after each step. A randomized model at the end
 * runs 3000 steps and checks every placement, the free list and the node count against the
 * complement of the live blocks.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

#include "AllocatorTestSupport.h"
#include "Base/Allocator/CFixedAllocator.h"
#include "Base/Allocator/CFixedSizePoolAllocator.h"
#include "Texts/AllocatorTexts.h"
#include "Thread/ReportCapture.h"

namespace {

using Marrowstone::Base::Allocator::CFixedAllocator;
using Marrowstone::Base::Allocator::CFixedSizePoolAllocator;
using namespace AllocatorTest;

// The area is small and the threshold low, so a 1100- or 1200-byte request already goes to the
// top.
constexpr unsigned kArea = 4096;
constexpr unsigned kLarge = 1024;

class FixedAllocatorTest : public ::testing::Test {
 protected:
  // Offset of a returned pointer from the area start; the block's header sits four bytes below it.
  size_t Offset(const void* p) const {
    return static_cast<size_t>(static_cast<const unsigned char*>(p) - fixed->Area());
  }
  unsigned char* At(size_t offset) { return const_cast<unsigned char*>(fixed->Area()) + offset; }
  // Destroys the allocator and returns what it reported.
  std::vector<Report> Destroy() {
    fixed.reset();
    return leaks.Take();
  }

  LeakCapture leaks;  // outlives the allocator, whose destructor reports
  CountingAllocator nodes;
  // Declared after leaks and nodes, so it is destroyed first, while it can still give its node
  // back to nodes and report into leaks.
  std::unique_ptr<CFixedAllocator> fixed = std::make_unique<CFixedAllocator>(&nodes, kArea, kLarge);
};

// A fresh allocator has a single free range, and so one node, covering the whole zero-filled area;
// destroying it reports nothing and returns that node.
TEST_F(FixedAllocatorTest, StartsWithOneZeroFilledFreeRangeOverTheWholeArea) {
  ASSERT_NE(fixed->Area(), nullptr);
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
  EXPECT_TRUE(std::all_of(fixed->Area(), fixed->Area() + kArea, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(Destroy().empty());
  EXPECT_EQ(nodes.Live(), 0);
}

TEST_F(FixedAllocatorTest, BlockIsRequestPlusAFourByteLengthHeader) {
  // A request of 0 counts as 1: 5 bytes of the area.
  void* zero = fixed->Alloc(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(Offset(zero), 4u);
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{5, kArea - 5}}));
  // 7 bytes make an 11-byte block at [5, 16), so the pointer is at 5 + 4 = 9.
  void* next = fixed->Alloc(7);
  EXPECT_EQ(Offset(next), 9u);
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{16, kArea - 16}}));
  // The header holds the whole block length, header included: 1 + 4 = 5 and 7 + 4 = 11.
  uint32_t header = 0;
  std::memcpy(&header, At(0), sizeof header);
  EXPECT_EQ(header, 5u);
  std::memcpy(&header, At(5), sizeof header);
  EXPECT_EQ(header, 11u);
  EXPECT_TRUE(fixed->Free(zero));
  EXPECT_TRUE(fixed->Free(next));
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_TRUE(Destroy().empty());
}

TEST(FixedAllocatorPlacementTest, LengthsFromTheLargeThresholdOnGoToTheTopOfTheArea) {
  struct Case {
    size_t size;  // the length with header is size + 4
    bool top;
  };
  // With the default area the threshold 0x64000 is 409,600: 409,595 + 4 falls one short and stays
  // at the bottom, while 409,596 + 4 reaches it and goes to the top; the last case fills the area
  // exactly.
  for (const Case c : {Case{409'595, false}, Case{409'596, true}, Case{1, false},
                       Case{CFixedAllocator::kDefaultAreaSize - 4, true}}) {
    SCOPED_TRACE(c.size);
    LeakCapture leaks;
    CountingAllocator nodes;
    CFixedAllocator fixed(&nodes);
    ASSERT_EQ(fixed.AreaSize(), 0x1000000u);
    ASSERT_EQ(fixed.LargeThreshold(), 0x64000u);
    auto* p = static_cast<unsigned char*>(fixed.Alloc(c.size));
    ASSERT_NE(p, nullptr);
    const size_t length = c.size + 4;
    const size_t area = fixed.AreaSize();
    // A top block ends at the area's end, so its pointer is at area - length + 4; a bottom block
    // starts at 0, with its pointer at 4.
    EXPECT_EQ(static_cast<size_t>(p - fixed.Area()), c.top ? area - length + 4 : 4);
    Ranges expected;
    // A block that fills the whole area leaves no free range at all.
    if (length < area) expected = c.top ? Ranges{{0, area - length}} : Ranges{{length, area - length}};
    EXPECT_EQ(FreeRangesOf(fixed), expected);
    EXPECT_TRUE(ListIsSound(fixed, nodes));
    EXPECT_TRUE(fixed.Free(p));
    EXPECT_EQ(FreeRangesOf(fixed), (Ranges{{0, area}}));
  }
}

TEST_F(FixedAllocatorTest, FreeingInAnyOrderEndsWithOneFreeRangeAndNoReport) {
  const std::vector<size_t> sizes = {10, 1200, 1, 300, 1100, 50, 0, 700};  // 1200, 1100: large
  std::vector<std::vector<size_t>> orders;
  std::vector<size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  orders.push_back(order);
  orders.emplace_back(order.rbegin(), order.rend());
  orders.push_back({1, 3, 5, 7, 0, 2, 4, 6});
  // The fixed seed gives the same shuffled orders on every run.
  std::mt19937 random(12345);
  for (int i = 0; i < 20; ++i) {
    std::shuffle(order.begin(), order.end(), random);
    orders.push_back(order);
  }
  for (const auto& freeing : orders) {
    std::vector<void*> blocks;
    for (size_t size : sizes) {
      blocks.push_back(fixed->Alloc(size));
      ASSERT_NE(blocks.back(), nullptr);
    }
    ASSERT_TRUE(ListIsSound(*fixed, nodes));
    for (size_t index : freeing) {
      ASSERT_TRUE(fixed->Free(blocks[index]));
      ASSERT_TRUE(ListIsSound(*fixed, nodes));
    }
    EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
    // Between rounds only the whole-area range remains, so exactly one node is live.
    EXPECT_EQ(nodes.Live(), 1);
  }
  EXPECT_TRUE(Destroy().empty());
  EXPECT_EQ(nodes.Live(), 0);
}

TEST_F(FixedAllocatorTest, FreeingBetweenTwoFreeRangesMergesThreeIntoOne) {
  void* a = fixed->Alloc(10);  // [0, 14)
  void* b = fixed->Alloc(20);  // [14, 38)
  void* c = fixed->Alloc(30);  // [38, 72)
  ASSERT_TRUE(fixed->Free(a));
  ASSERT_TRUE(fixed->Free(c));  // joins the free rest of the area
  ASSERT_EQ(FreeRangesOf(*fixed), (Ranges{{0, 14}, {38, kArea - 38}}));
  // Freeing b joins [0, 14), its own [14, 38) and [38, end) into one range, so one of the two
  // nodes goes back: exactly one node free.
  const long freedBefore = nodes.Frees();
  ASSERT_TRUE(fixed->Free(b));
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_EQ(nodes.Frees() - freedBefore, 1);
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
}

TEST_F(FixedAllocatorTest, DestructorReportsTheBytesStillAllocated) {
  fixed->Alloc(10);
  void* freed = fixed->Alloc(100);
  fixed->Alloc(20);
  fixed->Free(freed);
  // Still allocated are 10 + 4 and 20 + 4, 38 bytes in all; the freed 104-byte block is not
  // counted.
  EXPECT_EQ(Destroy(), (std::vector<Report>{{"CFixedAllocator", "MemoryLeak!  :  [Size] 38 byte"}}));
  EXPECT_EQ(nodes.Live(), 0);
}

TEST_F(FixedAllocatorTest, PutAreaTakesRangesOutOfFreeSpaceOnly) {
  unsigned char* area = At(0);
  // Taking [100, 150) out of [0, 4096) splits it in two; [0, 10) and [90, 100) then trim the first
  // range from either end to [10, 90).
  EXPECT_TRUE(fixed->PutArea(area + 100, 50));  // inside: split
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, 100}, {150, kArea - 150}}));
  EXPECT_TRUE(fixed->PutArea(area, 10));  // at a range's start
  EXPECT_TRUE(fixed->PutArea(area + 90, 10));  // at a range's end
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{10, 80}, {150, kArea - 150}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));

  struct Refused {
    size_t offset, length;
  };
  // Each refused range is not wholly inside one free range: [5, 6) is taken, [100, 110) lies in a
  // taken range, [80, 100) and [140, 160) straddle a range's edge, the next runs past the area's
  // end, and the last has length zero.
  for (const Refused r : {Refused{5, 1}, Refused{100, 10}, Refused{80, 20}, Refused{140, 20},
                          Refused{kArea - 10, 20}, Refused{20, 0}}) {
    SCOPED_TRACE(r.offset);
    EXPECT_FALSE(fixed->PutArea(area + r.offset, r.length));
    EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{10, 80}, {150, kArea - 150}}));
  }
  unsigned char outside[8];
  EXPECT_FALSE(fixed->PutArea(outside, 1));

  EXPECT_TRUE(fixed->PutArea(area + 10, 80));  // the whole range: its node goes back
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{150, kArea - 150}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
}

TEST_F(FixedAllocatorTest, SplitWithoutANodeIsReportedAndLeavesTheListUnchanged) {
  TestSupport::ReportCapture reports;
  // With a node budget of 0, splitting [0, 4096) by [100, 150) would need a second node, so
  // PutArea refuses and reports it.
  nodes.SetBudget(0);
  EXPECT_FALSE(fixed->PutArea(At(100), 50));
  EXPECT_EQ(reports.Take(), std::vector<std::string>{
                                "CFixedAllocator::PutArea() pSmallAllocator\x82\xc9\x8e\xb8\x94\x73"});
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
  // Blocks come from a range's end, so allocation never needs a node.
  EXPECT_NE(fixed->Alloc(10), nullptr);
  // 2000 is above kLarge, so this block comes from the top end of the same range.
  EXPECT_NE(fixed->Alloc(2000), nullptr);
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
  EXPECT_TRUE(reports.Take().empty());
}

TEST_F(FixedAllocatorTest, RangeThatCannotGetANodeStaysLostAndIsReportedAtExit) {
  void* a = fixed->Alloc(10);  // [0, 14)
  void* b = fixed->Alloc(20);  // [14, 38)
  void* c = fixed->Alloc(30);  // [38, 72)
  nodes.SetBudget(0);
  EXPECT_TRUE(fixed->Free(b));  // between two blocks: needs a node of its own
  // b's 24 bytes are in no range: without a node they are dropped, not merged.
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{72, kArea - 72}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
  nodes.SetBudget(-1);
  EXPECT_TRUE(fixed->Free(a));
  EXPECT_TRUE(fixed->Free(c));
  // The lost [14, 38) keeps the two freed neighbours apart, and the destructor counts those 24
  // bytes as still allocated.
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, 14}, {38, kArea - 38}}));
  EXPECT_EQ(Destroy(), (std::vector<Report>{{"CFixedAllocator", "MemoryLeak!  :  [Size] 24 byte"}}));
}

TEST_F(FixedAllocatorTest, ForeignPointersAndSecondFreesAreRefusedWithoutHarm) {
  auto* p = static_cast<unsigned char*>(fixed->Alloc(10));  // [0, 14)
  auto* q = static_cast<unsigned char*>(fixed->Alloc(40));  // [14, 58)
  auto* r = static_cast<unsigned char*>(fixed->Alloc(10));  // [58, 72)
  ASSERT_TRUE(fixed->Free(p));
  const Ranges before = {{0, 14}, {72, kArea - 72}};
  ASSERT_EQ(FreeRangesOf(*fixed), before);

  // A fake header inside q that would reach into the free rest of the area.
  const uint32_t fake = 100;
  // q's pointer is at offset 18, so q + 12 is at 30 and its would-be header at q + 8 is at 26; a
  // length of 100 would run to 126, past q's end at 58 and into the free range from 72.
  std::memcpy(q + 8, &fake, sizeof fake);
  int local = 0;
  struct Case {
    const char* what;
    void* pointer;
  };
  for (const Case c : {Case{"second free", p}, Case{"not in the area", &local},
                       Case{"area start, no header", At(0)}, Case{"inside the first header", At(2)},
                       Case{"end of the area", reinterpret_cast<void*>(
                                                   reinterpret_cast<uintptr_t>(At(0)) + kArea)},
                       Case{"in free space", At(200)}, Case{"inside a block", q + 12}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(fixed->Free(c.pointer));
    EXPECT_EQ(FreeRangesOf(*fixed), before);
    EXPECT_TRUE(ListIsSound(*fixed, nodes));
  }
  // Freeing null succeeds and changes nothing.
  EXPECT_TRUE(fixed->Free(nullptr));
  // After merging, a stale block inside the merged range is still refused.
  ASSERT_TRUE(fixed->Free(r));
  ASSERT_TRUE(fixed->Free(q));
  EXPECT_FALSE(fixed->Free(q));
  EXPECT_FALSE(fixed->Free(r));
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_TRUE(Destroy().empty());
}

TEST_F(FixedAllocatorTest, RequestsLargerThanTheAreaFail) {
  // kArea and kArea - 3 plus the header exceed the 4096-byte area; SIZE_MAX and SIZE_MAX - 3 wrap
  // when 4 is added in size_t; UINT32_MAX + 4 does not fit a 32-bit header.
  for (size_t size : {size_t{kArea}, size_t{kArea - 3}, SIZE_MAX, SIZE_MAX - 3, size_t{UINT32_MAX}}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(fixed->Alloc(size), nullptr);
    EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  }
  // The whole area in one block: the list is empty, its node given back.
  void* all = fixed->Alloc(kArea - 4);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Offset(all), 4u);
  EXPECT_TRUE(FreeRangesOf(*fixed).empty());
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
  // With nothing free, even a 1-byte request fails.
  EXPECT_EQ(fixed->Alloc(0), nullptr);
  EXPECT_TRUE(fixed->Free(all));
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, kArea}}));
  EXPECT_TRUE(ListIsSound(*fixed, nodes));
}

TEST(FixedAllocatorNoAreaTest, WithoutANodeForTheAreaNothingIsServed) {
  LeakCapture leaks;
  CountingAllocator nodes;
  // A budget of 0 denies the node for the initial free range, so the allocator has no area,
  // refuses everything including null, and reports no leak.
  nodes.SetBudget(0);
  {
    CFixedAllocator fixed(&nodes, kArea, kLarge);
    EXPECT_EQ(fixed.Area(), nullptr);
    EXPECT_EQ(fixed.Alloc(1), nullptr);
    int local = 0;
    EXPECT_FALSE(fixed.Free(&local));
    EXPECT_FALSE(fixed.Free(nullptr));
    EXPECT_FALSE(fixed.PutArea(reinterpret_cast<unsigned char*>(&local), 1));
    EXPECT_EQ(fixed.CheckFreeList(), nullptr);
  }
  EXPECT_TRUE(leaks.Take().empty());
}

// Random allocations and frees against a model of the area: every block lands where first fit
// (from the bottom below the threshold, from the top at and above it) puts it, and the free list
// is always the complement of the live blocks.
template <class LiveNodes>
void RunAgainstModel(CFixedAllocator& fixed, LiveNodes liveNodes, unsigned seed) {
  const size_t area = fixed.AreaSize();
  std::map<size_t, size_t> live;  // offset of the header -> length
  std::map<size_t, void*> pointers;
  // The free ranges are the gaps between live blocks in offset order, plus any tail after the last
  // one.
  auto modelRanges = [&] {
    Ranges ranges;
    size_t at = 0;
    for (const auto& [offset, length] : live) {
      if (offset > at) ranges.emplace_back(at, offset - at);
      at = offset + length;
    }
    if (at < area) ranges.emplace_back(at, area - at);
    return ranges;
  };
  std::mt19937 random(seed);
  for (int step = 0; step < 3000; ++step) {
    // Allocates whenever nothing is live, otherwise about 55% of the time.
    const bool allocate = live.empty() || random() % 100 < 55;
    if (allocate) {
      // One request in ten lands within a few bytes of the threshold: size threshold - 6 gives
      // length threshold - 2 (bottom), while size threshold - 4 gives exactly the threshold (top).
      const size_t size = random() % 10 == 0 ? fixed.LargeThreshold() - 6 + random() % 600
                                             : random() % 200;
      const size_t length = std::max<size_t>(size, 1) + 4;
      const Ranges ranges = modelRanges();
      std::optional<size_t> expected;
      // Bottom placement takes the lowest range with room, at its start; top placement takes the
      // highest such range, at its end.
      if (length < fixed.LargeThreshold()) {
        for (auto it = ranges.begin(); it != ranges.end() && !expected; ++it)
          if (it->second >= length) expected = it->first;
      } else {
        for (auto it = ranges.rbegin(); it != ranges.rend() && !expected; ++it)
          if (it->second >= length) expected = it->first + it->second - length;
      }
      void* p = fixed.Alloc(size);
      // The allocator must fail exactly when no range has room.
      ASSERT_EQ(p != nullptr, expected.has_value()) << "step " << step;
      if (!p) continue;
      const size_t offset = static_cast<size_t>(static_cast<unsigned char*>(p) - fixed.Area()) - 4;
      ASSERT_EQ(offset, *expected) << "step " << step;
      live[offset] = length;
      pointers[offset] = p;
    } else {
      // Frees a live block chosen uniformly by its position in the map.
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      ASSERT_TRUE(fixed.Free(pointers[it->first]));
      pointers.erase(it->first);
      live.erase(it);
    }
    ASSERT_EQ(fixed.CheckFreeList(), nullptr) << "step " << step;
    ASSERT_EQ(FreeRangesOf(fixed), modelRanges()) << "step " << step;
    // Each free range holds one node, so the live nodes must equal the number of ranges.
    ASSERT_EQ(liveNodes(), static_cast<long>(fixed.FreeRanges(nullptr, 0))) << "step " << step;
  }
  for (const auto& [offset, p] : pointers) ASSERT_TRUE(fixed.Free(p));
  EXPECT_EQ(FreeRangesOf(fixed), (Ranges{{0, area}}));
}

TEST(FixedAllocatorModelTest, RandomUseMatchesFirstFitWithCountedNodes) {
  LeakCapture leaks;
  CountingAllocator nodes;
  CFixedAllocator fixed(&nodes, 65536, 4096);
  RunAgainstModel(fixed, [&] { return nodes.Live(); }, 1);
}

TEST(FixedAllocatorModelTest, RandomUseMatchesFirstFitWithPoolNodes) {
  // The pairing the process uses: nodes in 32-byte pool blocks, which are not aligned.
  LeakCapture leaks;
  CFixedSizePoolAllocator pool(32, 8192);
  {
    CFixedAllocator fixed(&pool, 65536, 4096);
    RunAgainstModel(fixed, [&] { return static_cast<long>(pool.UsedCount()); }, 2);
  }
  // The fixed allocator was destroyed in the inner scope, so all its nodes are back in the pool
  // here.
  EXPECT_EQ(pool.UsedCount(), 0);
  EXPECT_TRUE(leaks.Take().empty());
}

TEST(AllocatorTextsTest, DiagnosticIsCp932) {
  using namespace Marrowstone::Base::Allocator::Texts;
  // These texts must match byte for byte what the report tests above expect.
  EXPECT_STREQ(PUT_AREA_NO_NODE, "CFixedAllocator::PutArea() pSmallAllocator\x82\xc9\x8e\xb8\x94\x73");
  EXPECT_STREQ(FIXED_LEAK_FORMAT, "MemoryLeak!  :  [Size] %d byte");
}

}  // namespace
