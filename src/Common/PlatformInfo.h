#pragma once
// Build-time facts about the toolkit and the machine it was built for.
// Nothing here throws.
#include "Common/Types.h"

namespace kzr::Common {

// The toolkit's version text, fixed when it is built.
const char* GetVersionText() noexcept;

// 6 and "Linux".
int GetPlatformCode() noexcept;
const char* GetPlatformName() noexcept;

// The architecture code fixed at build time (2 on x86-64) and its name:
// 1 "x86", 2 "AMD64", 4 "Arm", 8 "Emscripten", anything else "unknown Arch".
int GetArchitectureCode() noexcept;
const char* GetArchitectureName() noexcept;
const char* ArchitectureNameForCode(int code) noexcept;

// The vector capability level: 0 where the build knows of none, 1 SSE2
// (always present on x86-64), 2 SSSE3 and SSE4.1, 3 AVX2 (with the
// processor's and the system's support for the wide registers), as the
// processor reports them, but never above the limit below. Routines that
// pick a vector form read it at each call, so that a limit set later
// holds for them.
int GetSimdLevel() noexcept;

// The level the processor and the build support, whatever the limit.
int GetDetectedSimdLevel() noexcept;

// Caps GetSimdLevel() for the whole process: 0 makes every routine that
// asks take its scalar form (a check run draws with both and compares).
// A negative limit lifts the cap. Safe to call from any thread; drawings
// under way may see either level.
void SetSimdLevelLimit(int limit) noexcept;

// The result registers of the processor identification instruction for a
// leaf and sub-leaf; all zero on processors without it (non-x86 builds).
struct CpuIdRegisters {
    UInt32 a = 0;
    UInt32 b = 0;
    UInt32 c = 0;
    UInt32 d = 0;
};
CpuIdRegisters CpuId(UInt32 leaf, UInt32 subleaf) noexcept;

}  // namespace kzr::Common
