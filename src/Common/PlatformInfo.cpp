#include "Common/PlatformInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "Common/BuildConfig.h"

namespace kzr::Common {

namespace {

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

struct PlatformFacts {
    int simd_level;
    int architecture_code;
};

// Both set together, once, on first use.
const PlatformFacts& GetFacts() noexcept {
    static const PlatformFacts facts{BuildSimdLevel(), BuildArchitectureCode()};
    return facts;
}

}  // namespace

const char* GetVersionText() noexcept { return KZR_VERSION_TEXT; }

int GetPlatformCode() noexcept { return 6; }

const char* GetPlatformName() noexcept { return "Linux"; }

int GetArchitectureCode() noexcept { return GetFacts().architecture_code; }

int GetSimdLevel() noexcept { return GetFacts().simd_level; }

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
