/*
 * Tests CFixedSizePoolAllocator, which keeps a table of records, each made of a block of the
 * configured size followed by one in-use byte. Alloc takes the lowest free record whatever the
 * request size. Free accepts null or exactly a record's start, and the destructor reports each
 * block still in use, in table order. LeakText builds the expected report for a block's address,
 * and Offset names any address relative to the table, including addresses outside it.
 */
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "AllocatorTestSupport.h"
#include "Base/Allocator/CFixedSizePoolAllocator.h"

namespace {

using Marrowstone::Base::Allocator::CFixedSizePoolAllocator;
using namespace AllocatorTest;

std::string LeakText(const void* block) {
  char text[64];
  std::snprintf(text, sizeof text, "MemoryLeak!  :  0x%" PRIXPTR, reinterpret_cast<uintptr_t>(block));
  return text;
}

void* Offset(const CFixedSizePoolAllocator& pool, ptrdiff_t offset) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pool.Table()) + offset);
}

TEST(PoolAllocatorTest, EveryBlockHasTheBlockSizeAndTheFirstFreeRecordIsUsed) {
  LeakCapture leaks;
  // With 32-byte blocks a record is 33 bytes, so the records start at 0, 33, 66 and 99.
  CFixedSizePoolAllocator pool(32, 4);
  ASSERT_NE(pool.Table(), nullptr);
  auto* first = static_cast<unsigned char*>(pool.Alloc(100));  // more than a block: still 32
  EXPECT_EQ(first, pool.Table());
  EXPECT_EQ(first[32], 1);  // the record's in-use byte
  void* second = pool.Alloc(1);
  EXPECT_EQ(second, Offset(pool, 33));
  void* third = pool.Alloc(32);
  void* fourth = pool.Alloc(0);
  EXPECT_EQ(fourth, Offset(pool, 99));
  EXPECT_EQ(pool.Alloc(1), nullptr);  // full
  EXPECT_EQ(pool.UsedCount(), 4);

  EXPECT_TRUE(pool.Free(third));
  EXPECT_TRUE(pool.Free(first));
  EXPECT_EQ(pool.Alloc(1), first);  // the lowest free record first
  EXPECT_EQ(pool.Alloc(1), third);
  EXPECT_EQ(pool.Alloc(1), nullptr);
  for (void* p : {static_cast<void*>(first), second, third, fourth}) EXPECT_TRUE(pool.Free(p));
  EXPECT_EQ(pool.UsedCount(), 0);
}

TEST(PoolAllocatorTest, FreeTakesOnlyTheStartOfARecord) {
  LeakCapture leaks;
  CFixedSizePoolAllocator pool(32, 4);
  void* blocks[4];
  for (void*& block : blocks) block = pool.Alloc(32);
  int local = 0;
  struct Case {
    const char* what;
    void* pointer;
    bool result;
  };
  // Only null and a record start are accepted; the table ends at 4 * 33 = 132, and offset 32 is
  // the first record's in-use byte.
  for (const Case c : {Case{"null", nullptr, true}, Case{"not in the table", &local, false},
                       Case{"before the table", Offset(pool, -1), false},
                       Case{"end of the table", Offset(pool, 4 * 33), false},
                       Case{"inside a block", Offset(pool, 1), false},
                       Case{"an in-use byte", Offset(pool, 32), false},
                       Case{"last byte of the table", Offset(pool, 4 * 33 - 1), false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pool.Free(c.pointer), c.result);
    EXPECT_EQ(pool.UsedCount(), 4);
  }
  EXPECT_TRUE(pool.Free(blocks[1]));
  EXPECT_TRUE(pool.Free(blocks[1]));  // a second free changes nothing
  EXPECT_EQ(pool.UsedCount(), 3);
  for (void* block : {blocks[0], blocks[2], blocks[3]}) pool.Free(block);
}

TEST(PoolAllocatorTest, LeakedBlocksAreReportedOneByOneInTableOrder) {
  LeakCapture leaks;
  void* a;
  void* c;
  {
    CFixedSizePoolAllocator pool(32, 8);
    a = pool.Alloc(1);
    void* b = pool.Alloc(1);
    c = pool.Alloc(1);
    pool.Free(b);
    // Allocated last, in the record freed above: the report still follows the table.
    EXPECT_EQ(pool.Alloc(1), b);
    pool.Free(b);
  }
  // a in record 0 and c in record 2 are reported; b was freed at the end and is not.
  EXPECT_EQ(leaks.Take(), (std::vector<Report>{{"CFixedSizePoolAllocator", LeakText(a)},
                                               {"CFixedSizePoolAllocator", LeakText(c)}}));
}

TEST(PoolAllocatorTest, WithoutATableNothingIsServed) {
  LeakCapture leaks;
  // A zero count, a zero size and a negative size each leave the table null; without a table even
  // Free(nullptr) answers false.
  for (const auto& [size, count] : {std::pair{32, 0}, std::pair{0, 8}, std::pair{-1, 8}}) {
    CFixedSizePoolAllocator pool(size, count);
    EXPECT_EQ(pool.Table(), nullptr);
    EXPECT_EQ(pool.Alloc(1), nullptr);
    EXPECT_FALSE(pool.Free(nullptr));
    int local = 0;
    EXPECT_FALSE(pool.Free(&local));
  }
  EXPECT_TRUE(leaks.Take().empty());
}

}  // namespace
