/*
 * Builds the processor's feature flags, vendor and brand from the answers of a CPUID source. On
 * x86 builds the source is the real processor; elsewhere it reports no CPUID, which leaves every
 * field as initialised. The constructor that takes a source lets another source stand in for the
 * processor, while GetInstance serves the shared object built from the processor.
 */
#include "Base/Auxiliary/CCPUID.h"

#include "Base/Thread/CSingleton.h"

#if defined(__i386__) || defined(__x86_64__)
#  include <cpuid.h>
#  include <x86intrin.h>
#endif

namespace Marrowstone::Base::Auxiliary {

namespace {

constexpr uint32_t kIdFlag = 0x200000;  // EFLAGS bit 21: settable only where CPUID exists

// Appends the four bytes lowest first, so 0x64636261 appends "abcd", which matches how CPUID packs
// text into registers.
void AppendRegister(std::string& text, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((value >> shift) & 0xFF);
}

#if defined(__i386__) || defined(__x86_64__)
class ProcessorSource : public CCPUID::ISource {
 public:
  // Flips the ID bit, reads back whether the flip held, then restores the original flags before
  // answering.
  bool HasCpuid() const override {
    const auto original = __readeflags();
    __writeeflags(original ^ kIdFlag);
    const auto flipped = __readeflags();
    __writeeflags(original);
    return ((flipped ^ original) & kIdFlag) != 0;
  }
  void Query(uint32_t leaf, uint32_t r[4]) const override {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
  }
};
#else
class ProcessorSource : public CCPUID::ISource {
 public:
  bool HasCpuid() const override { return false; }
  void Query(uint32_t, uint32_t r[4]) const override { r[0] = r[1] = r[2] = r[3] = 0; }
};
#endif

}  // namespace

const CCPUID::ISource& CCPUID::Processor() {
  static const ProcessorSource source;
  return source;
}

CCPUID& CCPUID::GetInstance() {
  if (CCPUID* instance = Thread::CSingleton<CCPUID>::GetInstance()) return *instance;
  // Asked again after the exit processing destroyed the object (a late static destructor): the
  // answers never change, so a second object asked the same way serves.
  static CCPUID late;
  return late;
}

CCPUID::CCPUID() : CCPUID(Processor()) {}

CCPUID::CCPUID(const ISource& source) {
  if (!source.HasCpuid()) return;
  uint32_t r[4];
  source.Query(1, r);
  const uint32_t edx = r[3];
  if (edx & (1u << 23)) m_Flags |= CPU_MMX;
  if (edx & (1u << 25)) m_Flags |= CPU_SSE;
  if (edx & (1u << 26)) m_Flags |= CPU_SSE2;

  // Leaf 0x80000000 answers the highest extended leaf in EAX. A processor without extended leaves
  // answers below 0x80000001, so both extended blocks are skipped.
  source.Query(0x80000000u, r);
  const uint32_t highestExtended = r[0];
  if (highestExtended >= 0x80000001u) {
    source.Query(0x80000001u, r);
    if (r[3] & (1u << 31)) m_Flags |= CPU_3DNOW;
    if (r[3] & (1u << 30)) m_Flags |= CPU_3DNOWEXT;
  }

  // The vendor text is EBX, EDX, ECX in that order.
  source.Query(0, r);
  AppendRegister(m_Vendor, r[1]);
  AppendRegister(m_Vendor, r[3]);
  AppendRegister(m_Vendor, r[2]);

  if (highestExtended >= 0x80000004u) {
    std::string brand;
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
      source.Query(leaf, r);
      for (uint32_t value : r) AppendRegister(brand, value);
    }
    // The three leaves give 48 bytes padded with nul. The cut stops at the first nul; with none,
    // find returns npos and the whole string is kept.
    m_Brand = brand.substr(0, brand.find('\0'));
  }
}

}  // namespace Marrowstone::Base::Auxiliary
