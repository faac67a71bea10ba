// The processor's instruction-set extensions, asked once per process.
#pragma once

#include <cstdint>
#include <string>

namespace Marrowstone::Base::Thread {
template <class T>
class CSingleton;
}

namespace Marrowstone::Base::Auxiliary {

class CCPUID {
 public:
  // Bits of the feature word.
  static constexpr uint32_t CPU_MMX = 0x01;       // leaf 1, EDX bit 23
  static constexpr uint32_t CPU_SSE = 0x02;       // leaf 1, EDX bit 25
  static constexpr uint32_t CPU_SSE2 = 0x04;      // leaf 1, EDX bit 26
  static constexpr uint32_t CPU_3DNOW = 0x08;     // leaf 0x80000001, EDX bit 31
  static constexpr uint32_t CPU_3DNOWEXT = 0x10;  // leaf 0x80000001, EDX bit 30

  // Where the answers come from: the processor itself, or a stand-in in tests.
  class ISource {
   public:
    virtual ~ISource() = default;
    // Whether the CPUID instruction exists.
    virtual bool HasCpuid() const = 0;
    // Registers of one leaf: eax, ebx, ecx, edx.
    virtual void Query(uint32_t leaf, uint32_t registers[4]) const = 0;
  };
  // The processor this runs on. Off x86 it has no CPUID instruction.
  static const ISource& Processor();

  // The process-wide object, created by the first call under the framework's singleton pattern
  // and destroyed at exit.
  static CCPUID& GetInstance();

  // Asks `source` everything now; later calls only return the stored answers.
  explicit CCPUID(const ISource& source);
  CCPUID(const CCPUID&) = delete;
  CCPUID& operator=(const CCPUID&) = delete;
  virtual ~CCPUID() = default;

  uint32_t GetFeatureFlags() const { return m_Flags; }
  // The 12-character vendor name; empty when the processor cannot be asked.
  const std::string& GetVendor() const { return m_Vendor; }
  // The brand text; empty when the processor has no brand leaves.
  const std::string& GetBrand() const { return m_Brand; }

 private:
  // The process-wide object asks the processor.
  CCPUID();
  template <class T>
  friend class Thread::CSingleton;

  uint32_t m_Flags = 0;
  std::string m_Vendor;
  std::string m_Brand;
};

}  // namespace Marrowstone::Base::Auxiliary
