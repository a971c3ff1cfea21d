/*
 * Queries CPUID once and keeps two records, the constant result of detection and a changeable copy
 * that CpuFeatures hands out and an override replaces for its lifetime.
 */
#include "archive/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace archive {
namespace {

TCpuFeatures Detect() {
  TCpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // When this leaf is unavailable, or on another architecture, every flag stays false.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const bool sse41 = (ecx & (1u << 19)) != 0;
    f.AES = sse41 && (ecx & (1u << 25)) != 0;
    f.PCLMUL = sse41 && (ecx & (1u << 1)) != 0;
    // SSSE3 (byte shuffle) is implied by SSE4.1 on every processor that has it.
    if (sse41 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) f.SHA = (ebx & (1u << 29)) != 0;
  }
#endif
  return f;
}

TCpuFeatures& Active() {
  static TCpuFeatures features = DetectedCpuFeatures();
  return features;
}

}  // namespace

const TCpuFeatures& DetectedCpuFeatures() {
  static const TCpuFeatures detected = Detect();
  return detected;
}

const TCpuFeatures& CpuFeatures() { return Active(); }

TCpuFeaturesOverride::TCpuFeaturesOverride(const TCpuFeatures& features) : previous_(Active()) {
  // Never claim an instruction the processor lacks.
  const TCpuFeatures& have = DetectedCpuFeatures();
  Active() = {features.AES && have.AES, features.SHA && have.SHA, features.PCLMUL && have.PCLMUL};
}

// Puts back what was in force at construction, so nested overrides must end in reverse order, as
// scoped objects do.
TCpuFeaturesOverride::~TCpuFeaturesOverride() { Active() = previous_; }

}  // namespace archive
