#include "Common/PlatformInfo.h"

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

}  // namespace

const char* GetVersionText() noexcept { return KZR_VERSION_TEXT; }

const char* GetPlatformName() noexcept { return "Linux"; }

const char* ArchitectureNameForCode(int code) noexcept {
    switch (code) {
        case 1: return "x86";
        case 2: return "AMD64";
        case 4: return "Arm";
        case 8: return "Emscripten";
        default: return "unknown Arch";
    }
}

const char* GetArchitectureName() noexcept {
    // A function-local static is initialised once, thread-safely, on first use.
    static const char* const name = ArchitectureNameForCode(BuildArchitectureCode());
    return name;
}

}  // namespace kzr::Common
