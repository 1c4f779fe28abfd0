#pragma once
// The platform information object: where this platform keeps the toolkit's
// resources, temporary files, caches and system fonts. One process-wide
// object in a slot, created on first use and deleted by terminate.
// Paths are read from the environment each time they are asked for; nothing
// here throws except for running out of memory.
#include "Common/UString.h"

namespace kzr::PDF {

class iClientInfoFetcher {
public:
    virtual ~iClientInfoFetcher() = default;
    virtual UString GetResourcePath() = 0;
    virtual UString GetTempPath() = 0;
    virtual UString GetCachePath() = 0;
    virtual UString GetSystemFontPath() = 0;
};

class LinuxInfoFetcher : public iClientInfoFetcher {
public:
    UString GetResourcePath() override;    // GetDataPath
    // TMPDIR as it stands, else "/tmp/" (also for an empty TMPDIR, which
    // would otherwise put temporary files in the current folder).
    UString GetTempPath() override;
    UString GetCachePath() override;       // GetTempPath
    UString GetSystemFontPath() override;  // "/usr/share/fonts/"
    virtual UString GetDataPath();         // empty
};

// The process-wide object (a LinuxInfoFetcher made on first use).
iClientInfoFetcher& GetClientInfoFetcher();
// Terminate: deletes the object and empties the slot.
void FreeClientInfoFetcher() noexcept;
// Whether the slot holds an object now.
bool HasClientInfoFetcher() noexcept;

}  // namespace kzr::PDF
