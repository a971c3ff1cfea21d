// Which processor instructions the hash, cipher and CRC kernels may use. Read
// once from CPUID; tests and benchmarks can narrow it to run the portable code.
#pragma once

namespace archive {

struct TCpuFeatures {
  bool AES = false;     // AES-NI (with SSE4.1)
  bool SHA = false;     // SHA extensions (with SSE4.1)
  bool PCLMUL = false;  // carry-less multiply (with SSE4.1)
};

// The features the kernels use now: the processor's unless overridden.
const TCpuFeatures& CpuFeatures();
// What the processor offers, whatever the override says.
const TCpuFeatures& DetectedCpuFeatures();

// Replaces the features in force for its lifetime (tests, benchmarks).
class TCpuFeaturesOverride {
 public:
  explicit TCpuFeaturesOverride(const TCpuFeatures& features);
  ~TCpuFeaturesOverride();
  TCpuFeaturesOverride(const TCpuFeaturesOverride&) = delete;
  TCpuFeaturesOverride& operator=(const TCpuFeaturesOverride&) = delete;

 private:
  TCpuFeatures previous_;
};

}  // namespace archive
