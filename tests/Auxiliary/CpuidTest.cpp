// Processor features from a scripted CPUID and from the real processor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "Base/Auxiliary/CCPUID.h"

namespace {

using Marrowstone::Base::Auxiliary::CCPUID;

// A processor that answers from a table; unknown leaves answer zeros.
class ScriptedCpu : public CCPUID::ISource {
 public:
  // When false, the class under test must not call Query at all; the first test checks this
  // through asked.
  bool hasCpuid = true;
  std::map<uint32_t, std::vector<uint32_t>> leaves;
  // Every leaf passed to Query, in call order. It is mutable because Query is const, and the tests
  // use it to prove a leaf was or was not asked.
  mutable std::vector<uint32_t> asked;

  bool HasCpuid() const override { return hasCpuid; }
  void Query(uint32_t leaf, uint32_t r[4]) const override {
    asked.push_back(leaf);
    const auto found = leaves.find(leaf);
    // Each table entry needs four values, read as {eax, ebx, ecx, edx}. A leaf with no entry fills
    // all four with zero, so an unset leaf 0 or 0x80000000 reports a maximum leaf of 0.
    for (int i = 0; i < 4; ++i) r[i] = found == leaves.end() ? 0 : found->second[i];
  }
};

// Packs the first four characters of a literal into a register value by copying bytes, so the
// register holds them in memory order. The fifth array slot is the literal's terminator and is not
// copied.
uint32_t Chars(const char (&four)[5]) {
  uint32_t value;
  std::memcpy(&value, four, 4);
  return value;
}

TEST(Cpuid, NoCpuidInstructionGivesNothing) {
  ScriptedCpu cpu;
  cpu.hasCpuid = false;
  // Leaf 1 claims every EDX bit, so any flag here would mean the class read it even though
  // HasCpuid is false.
  cpu.leaves[1] = {0, 0, 0, 0xFFFFFFFFu};
  const CCPUID features(cpu);
  EXPECT_EQ(0u, features.GetFeatureFlags());
  EXPECT_EQ("", features.GetVendor());
  EXPECT_EQ("", features.GetBrand());
  EXPECT_TRUE(cpu.asked.empty()) << "no leaf is asked without the instruction";
}

TEST(Cpuid, FeatureBitsVendorAndBrand) {
  ScriptedCpu cpu;
  // Registers are {eax, ebx, ecx, edx}; the vendor reads EBX, EDX, ECX.
  cpu.leaves[0] = {1, Chars("Genu"), Chars("ntel"), Chars("ineI")};
  // ECX is all ones and EDX also has bit 24, yet only the five flags below are expected: ECX and
  // EDX bit 24 give no flag.
  cpu.leaves[1] = {0, 0, 0xFFFFFFFFu, (1u << 23) | (1u << 25) | (1u << 26) | (1u << 24)};
  cpu.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  cpu.leaves[0x80000001u] = {0, 0, 0, (1u << 31) | (1u << 30)};
  cpu.leaves[0x80000002u] = {Chars("Test"), Chars(" CPU"), Chars(" 3.0"), Chars("GHz\0")};
  // The maximum extended leaf is 0x80000004, which has no entry and so answers zeros. The brand
  // stops at the zero byte at the end of 0x80000002's EDX, so the junk in 0x80000003 never shows.
  cpu.leaves[0x80000003u] = {Chars("junk"), 0, 0, 0};
  const CCPUID features(cpu);
  EXPECT_EQ(CCPUID::CPU_MMX | CCPUID::CPU_SSE | CCPUID::CPU_SSE2 | CCPUID::CPU_3DNOW | CCPUID::CPU_3DNOWEXT,
            features.GetFeatureFlags());
  EXPECT_EQ("GenuineIntel", features.GetVendor());
  EXPECT_EQ("Test CPU 3.0GHz", features.GetBrand()) << "cut at the first zero byte";
}

// Each case sets one source bit and expects exactly its flag; the last case sets every other bit
// of both registers and expects none. Leaf 0 is left unanswered (a maximum of 0), yet leaf 1's
// bits are still expected to count.
TEST(Cpuid, EachBitComesFromItsOwnRegisterBit) {
  const struct {
    uint32_t leaf1Edx, extendedEdx, flags;
  } cases[] = {
      {1u << 23, 0, CCPUID::CPU_MMX},
      {1u << 25, 0, CCPUID::CPU_SSE},
      {1u << 26, 0, CCPUID::CPU_SSE2},
      {0, 1u << 31, CCPUID::CPU_3DNOW},
      {0, 1u << 30, CCPUID::CPU_3DNOWEXT},
      {~((1u << 23) | (1u << 25) | (1u << 26)), ~((1u << 31) | (1u << 30)), 0},
  };
  for (const auto& c : cases) {
    ScriptedCpu cpu;
    cpu.leaves[1] = {0, 0, 0, c.leaf1Edx};
    cpu.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
    cpu.leaves[0x80000001u] = {0, 0, 0, c.extendedEdx};
    EXPECT_EQ(c.flags, CCPUID(cpu).GetFeatureFlags()) << std::hex << c.leaf1Edx << " " << c.extendedEdx;
  }
}

TEST(Cpuid, WithoutExtendedLeavesNo3DNowAndNoBrand) {
  ScriptedCpu cpu;
  cpu.leaves[0] = {1, Chars("Auth"), Chars("cAMD"), Chars("enti")};
  cpu.leaves[1] = {0, 0, 0, 1u << 25};
  // A maximum extended leaf of 0x80000000 means no leaf above it may be read, so the all-ones
  // 0x80000001 and the text in 0x80000002 must have no effect. The loop at the end checks that no
  // leaf above 0x80000000 was asked.
  cpu.leaves[0x80000000u] = {0x80000000u, 0, 0, 0};
  cpu.leaves[0x80000001u] = {0, 0, 0, 0xFFFFFFFFu};  // must not be asked
  cpu.leaves[0x80000002u] = {Chars("Nope"), 0, 0, 0};
  const CCPUID features(cpu);
  EXPECT_EQ(CCPUID::CPU_SSE, features.GetFeatureFlags());
  EXPECT_EQ("AuthenticAMD", features.GetVendor());
  EXPECT_EQ("", features.GetBrand());
  for (uint32_t leaf : cpu.asked) EXPECT_LE(leaf, 0x80000000u) << std::hex << leaf;
}

TEST(Cpuid, ExtendedLeavesUpTo0x80000003GiveNoBrand) {
  ScriptedCpu cpu;
  // The brand spans leaves 0x80000002 through 0x80000004. With the maximum one short, the brand
  // stays empty even though 0x80000002 holds text.
  cpu.leaves[0x80000000u] = {0x80000003u, 0, 0, 0};
  cpu.leaves[0x80000002u] = {Chars("Nope"), 0, 0, 0};
  EXPECT_EQ("", CCPUID(cpu).GetBrand());
}

TEST(Cpuid, TheProcessInstanceIsOneAndStable) {
  // Eight threads fetch the instance at once, and each must get the same address as a later call.
  // The flags must then not change across repeated calls.
  std::atomic<CCPUID*> seen[8] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = &CCPUID::GetInstance(); });
  }
  for (auto& thread : threads) thread.join();
  CCPUID& instance = CCPUID::GetInstance();
  for (auto& slot : seen) EXPECT_EQ(&instance, slot.load());
  const uint32_t flags = instance.GetFeatureFlags();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(flags, CCPUID::GetInstance().GetFeatureFlags());
  // The real processor: on x86 (both targets' build machines) CPUID exists and tells a vendor.
  if (CCPUID::Processor().HasCpuid()) {
    // Twelve characters: the vendor is EBX, EDX and ECX of leaf 0, four bytes each.
    EXPECT_EQ(12u, instance.GetVendor().size());
    EXPECT_NE(0u, flags & CCPUID::CPU_SSE) << "every x86 processor that runs this has SSE";
  } else {
    // Without the instruction nothing is read, matching the scripted case.
    EXPECT_EQ(0u, flags);
    EXPECT_EQ("", instance.GetVendor());
  }
}

}  // namespace
