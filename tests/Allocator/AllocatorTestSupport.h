// Helpers of the allocator tests: a capturing leak reporter and a small allocator that counts its
// nodes and can be told to run out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Base/Allocator/CFixedAllocator.h"
#include "Base/Allocator/IAllocator.h"
#include "Base/Allocator/LeakReport.h"

namespace AllocatorTest {

using Report = std::pair<std::string, std::string>;  // caption, text

// Collects the leak reports made while it exists, instead of message boxes.
class LeakCapture {
 public:
  LeakCapture() { m_Previous = Marrowstone::Base::Allocator::SetLeakReporter(&Record); }
  ~LeakCapture() {
    Marrowstone::Base::Allocator::SetLeakReporter(m_Previous);
    Reports().clear();
  }
  LeakCapture(const LeakCapture&) = delete;
  LeakCapture& operator=(const LeakCapture&) = delete;
  std::vector<Report> Take() { return std::exchange(Reports(), {}); }

 private:
  static std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
  }
  static void Record(const char* caption, const char* text) {
    Reports().emplace_back(caption, text);
  }
  Marrowstone::Base::Allocator::LeakReporter m_Previous;
};

// Node allocator for CFixedAllocator: malloc'd blocks, counted; fails once `budget` allocations
// have been made (unlimited by default).
class CountingAllocator : public Marrowstone::Base::Allocator::IAllocator {
 public:
  void Initialize() override {}
  void* Alloc(size_t size) override {
    if (m_Budget == 0) return nullptr;
    if (m_Budget > 0) --m_Budget;
    ++m_Allocs;
    ++m_Live;
    return std::malloc(size);
  }
  bool Free(void* p) override {
    if (!p) return true;
    ++m_Frees;
    --m_Live;
    std::free(p);
    return true;
  }
  void SetBudget(long budget) { m_Budget = budget; }
  long Live() const { return m_Live; }
  long Allocs() const { return m_Allocs; }
  long Frees() const { return m_Frees; }

 private:
  long m_Budget = -1;
  long m_Live = 0;
  long m_Allocs = 0;
  long m_Frees = 0;
};

using Ranges = std::vector<std::pair<size_t, size_t>>;  // offset in the area, size

inline Ranges FreeRangesOf(const Marrowstone::Base::Allocator::CFixedAllocator& fixed) {
  using Range = Marrowstone::Base::Allocator::CFixedAllocator::FreeRange;
  std::vector<Range> ranges(fixed.FreeRanges(nullptr, 0));
  fixed.FreeRanges(ranges.data(), ranges.size());
  Ranges out;
  for (const Range& r : ranges) out.emplace_back(r.offset, r.size);
  return out;
}

// The list is sound and holds exactly the nodes the small allocator has handed out.
inline ::testing::AssertionResult ListIsSound(
    const Marrowstone::Base::Allocator::CFixedAllocator& fixed, const CountingAllocator& nodes) {
  if (const char* problem = fixed.CheckFreeList()) {
    return ::testing::AssertionFailure() << "free list: " << problem;
  }
  const size_t count = fixed.FreeRanges(nullptr, 0);
  if (static_cast<long>(count) != nodes.Live()) {
    return ::testing::AssertionFailure()
           << count << " nodes in the list, " << nodes.Live() << " held from the small allocator";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace AllocatorTest
