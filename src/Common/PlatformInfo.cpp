/*
 * Answers what the build targets and which vector level the processor offers. The detected level
 * and the architecture code are worked out together on first use and then stay fixed, while the
 * cap is a separate atomic applied at each query. Changing the cap therefore needs no new
 * detection, and lifting it brings the detected level back.
 */
#include "Common/PlatformInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>

#include "Common/BuildConfig.h"

namespace kzr::Common {

namespace {

// 32-bit and 64-bit Arm share code 4. A target that matches no branch gets 0, which
// ArchitectureNameForCode turns into its default text.
constexpr int BuildArchitectureCode() {
#if defined(__x86_64__) || defined(_M_X64)
    return 2;
#elif defined(__i386__) || defined(_M_IX86)
    return 1;
#elif defined(__EMSCRIPTEN__)
    return 8;
#elif defined(__arm__) || defined(__aarch64__)
    return 4;
#else
    return 0;
#endif
}

constexpr int BuildSimdLevel() {
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
    return 1;
#else
    return 0;
#endif
}

// The build's level raised by what the processor reports: SSSE3 and SSE4.1
// (leaf 1, ecx bits 9 and 19) for 2; AVX and AVX2 (leaf 1 ecx 28, leaf 7
// ebx 5) with the system saving the wide registers (ecx 27, XCR0 bits 1-2)
// for 3.
int DetectSimdLevel() noexcept {
    int level = BuildSimdLevel();
#if defined(__x86_64__) || defined(__i386__)
    // A build without the SSE2 baseline stays at 0, whatever the processor could do.
    if (level < 1) return level;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 1) return level;
    __cpuid_count(1, 0, a, b, c, d);
    if (!((c >> 9) & 1) || !((c >> 19) & 1)) return level;
    level = 2;
    // Bit 27 must be tested before the xgetbv below, because that instruction faults when the
    // system has not enabled it. Leaf 7 likewise may be read only when the highest supported leaf
    // reaches it.
    const bool avx = ((c >> 28) & 1) && ((c >> 27) & 1);
    if (!avx || __get_cpuid_max(0, nullptr) < 7) return level;
    unsigned int xcr0_lo = 0, xcr0_hi = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    // Both bits are needed: an XCR0 of 7 passes, while 3 leaves 2 after the mask and the level
    // stays at 2.
    if ((xcr0_lo & 6) != 6) return level;
    __cpuid_count(7, 0, a, b, c, d);
    if ((b >> 5) & 1) level = 3;
#endif
    return level;
}

// Above every level: no cap.
constexpr int kNoSimdLimit = 1 << 30;
std::atomic<int> g_simd_limit{kNoSimdLimit};

struct PlatformFacts {
    int simd_level;
    int architecture_code;
};

// Both set together, once, on first use.
const PlatformFacts& GetFacts() noexcept {
    static const PlatformFacts facts{DetectSimdLevel(), BuildArchitectureCode()};
    return facts;
}

}  // namespace

const char* GetVersionText() noexcept { return KZR_VERSION_TEXT; }

int GetPlatformCode() noexcept { return 6; }

const char* GetPlatformName() noexcept { return "Linux"; }

int GetArchitectureCode() noexcept { return GetFacts().architecture_code; }

int GetDetectedSimdLevel() noexcept { return GetFacts().simd_level; }

int GetSimdLevel() noexcept {
    const int limit = g_simd_limit.load(std::memory_order_relaxed);
    const int level = GetFacts().simd_level;
    // The smaller value wins: detected 3 with limit 1 gives 1, and detected 2 with limit 3 gives
    // 2.
    return level < limit ? level : limit;
}

void SetSimdLevelLimit(int limit) noexcept {
    // Relaxed order is enough because the limit is a lone number and no other data is published
    // through it.
    g_simd_limit.store(limit < 0 ? kNoSimdLimit : limit, std::memory_order_relaxed);
}

CpuIdRegisters CpuId(UInt32 leaf, UInt32 subleaf) noexcept {
    CpuIdRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

const char* ArchitectureNameForCode(int code) noexcept {
    switch (code) {
        case 1: return "x86";
        case 2: return "AMD64";
        case 4: return "Arm";
        case 8: return "Emscripten";
        default: return "unknown Arch";
    }
}

const char* GetArchitectureName() noexcept { return ArchitectureNameForCode(GetArchitectureCode()); }

}  // namespace kzr::Common
