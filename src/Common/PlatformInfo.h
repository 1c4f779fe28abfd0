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

// The vector capability level: 1 (SSE2) on x86-64, where it is always
// present; 0 where the build knows of none.
int GetSimdLevel() noexcept;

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
