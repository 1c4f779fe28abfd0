#pragma once
// The platform information object: where this platform keeps the toolkit's
// resources, temporary files, caches and system fonts. One process-wide
// object in a slot, created on first use and deleted by terminate.
// Paths are read from the environment each time they are asked for; nothing
// here throws except for running out of memory.
#include <memory>

#include "Common/UString.h"

namespace kzr::PDF {

class iClientInfoFetcher {
public:
    virtual ~iClientInfoFetcher() = default;
    virtual UString GetDefaultResourcesPath() = 0;
    virtual UString GetDefaultTempPath() = 0;
    virtual UString GetDefaultCachePath() = 0;
    virtual UString GetSystemFontFolder() = 0;
    virtual UString GetBaseFolder() = 0;
};

// What every POSIX platform answers alike.
class DefaultInfoFetcher : public iClientInfoFetcher {
public:
    UString GetDefaultResourcesPath() override;  // GetBaseFolder
    // TMPDIR when it is an absolute path, else "/tmp/": an empty or relative
    // TMPDIR would put temporary files (and the removal of stale ones)
    // wherever the program happens to run.
    UString GetDefaultTempPath() override;
    UString GetDefaultCachePath() override;  // GetDefaultTempPath
    UString GetBaseFolder() override;        // empty
};

class LinuxInfoFetcher : public DefaultInfoFetcher {
public:
    UString GetSystemFontFolder() override;  // "/usr/share/fonts/"
};

// The process-wide object (a LinuxInfoFetcher made on first use). The
// handle keeps it alive while the caller uses it, also when terminate
// empties the slot meanwhile (the fontconfig set-up asks from its own
// thread).
std::shared_ptr<iClientInfoFetcher> GetPlatformInfo();
// Terminate: empties the slot; the object goes with its last handle.
void FreePlatformInfo() noexcept;
// Whether the slot holds an object now.
bool HasPlatformInfo() noexcept;

}  // namespace kzr::PDF
