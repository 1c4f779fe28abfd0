#pragma once
// Build-time facts about the toolkit and the machine it was built for.

namespace kzr::Common {

// The toolkit's version text, fixed when it is built.
const char* GetVersionText() noexcept;

// "Linux".
const char* GetPlatformName() noexcept;

// Chosen by the architecture code fixed at build time: 1 "x86", 2 "AMD64",
// 4 "Arm", 8 "Emscripten", anything else "unknown Arch".
const char* GetArchitectureName() noexcept;
const char* ArchitectureNameForCode(int code) noexcept;

}  // namespace kzr::Common
