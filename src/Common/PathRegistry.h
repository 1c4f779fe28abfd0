#pragma once
// PathRegistry: the folders the toolkit keeps for the whole process. Today it
// holds the system's temporary folder; each value is read and written under
// the registry's own mutex, so any thread may ask.
//
// The registry is filled in once, from the environment, by the first FillIn;
// that call answers true and every later one false. A folder set with a
// setter before that stays: filling in only supplies what is still unset.
// Nothing here throws except for running out of memory.
#include <mutex>
#include <string>
#include <vector>

#include "Common/UString.h"

namespace kzr {

// The registry the toolkit's start-up and terminate see (the paths helper
// builds it; the older FillIn/GetTempFolder below fold into it).
class PathRegistryInstance;

// Null when terminate has destroyed it and nothing has created it again.
PathRegistryInstance* GetPathRegistry() noexcept;
// Creates it when the slot is empty (CreateGlobals) and answers it.
PathRegistryInstance& CreatePathRegistry();
// Terminate: destroys it and empties the slot.
void DestroyPathRegistry() noexcept;
// Once per registry: fills empty paths from the platform information object;
// true on the call that did it, false without a registry.
bool EnsureDefaultPaths();
void SetResourcesPath(const UString& path);
void AddResourceSearchPath(const UString& path);
void RemoveResourceSearchPath(const UString& path);
// Copies; empty without a registry.
std::vector<UString> GetResourceSearchPaths();
UString GetResourcesPath();
UString GetCachePath();
UString GetSettingsFolder();
UString GetTempPath();

class PathRegistry {
public:
    // Fills in what is unset: the temporary folder from TMPDIR (when set and
    // not empty), else "/tmp/". True for the call that did it, false after.
    static bool FillIn();
    static bool IsFilledIn() noexcept;

    // The temporary folder as UTF-8 bytes; empty until filled in or set.
    static std::string GetTempFolder();
    static void SetTempFolder(const std::string& folder_utf8);
};

// The toolkit's global mutex: held by its one-time set-up and by the work
// that must not overlap it (the clean-up run when the registry is first
// filled in). Recursive, since that work may ask the registry again.
std::recursive_mutex& GetToolkitMutex() noexcept;

}  // namespace kzr
