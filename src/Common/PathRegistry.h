#pragma once
// The path registry: the folders the toolkit works with for the whole
// process. The resource path, the cache path, the settings folder and the
// temporary path start empty; EnsureDefaultPaths fills the empty ones once
// per registry from the platform information object (ClientInfoFetcher.h).
// The resource search list is the ordered list of folders that resource and
// font look-ups walk, each folder held by a reference count.
//
// The current folder is never put on the search list by the registry itself:
// a file dropped where a user runs the program must not stand in for the
// toolkit's own resources. A caller that wants it adds it explicitly.
//
// One registry per process lives in a slot. The first use of the slot makes
// it; terminate destroys it (DestroyPathRegistry) and from then on only
// CreatePathRegistry makes a new one, so that nothing resurrects state behind
// terminate's back. The free functions take a counted hold on the registry
// for their run; getters without a registry give empty paths.
//
// Every member is read and written under its own (plain) mutex; lock order:
// the init mutex, the global recursive mutex, then these. Growth of the
// search list past the container limit throws kzr::Common::BadAllocException;
// nothing else here throws except for running out of memory.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/UString.h"

namespace kzr {

// Ordered folder list with a reference count per folder. A folder is on the
// list exactly while its count is above 0, at the place of its first
// addition. Thread-safe.
class SearchPathSet {
public:
    void Add(const UString& folder);
    void Remove(const UString& folder);
    std::vector<UString> GetList() const;
    // 0 for a folder that is not on the list.
    UInt32 GetCount(const UString& folder) const;

private:
    struct Less {
        bool operator()(const UString& a, const UString& b) const noexcept { return a.CompareN(b, 0) < 0; }
    };
    mutable std::mutex m_mutex;
    std::map<UString, UInt32, Less> m_counts;
    FlexVector<UString, 16> m_list;
};

class PathRegistry {
public:
    // A registry whose search list starts with the add-on module folders
    // found beside the toolkit's shared library in library_folder (empty: no
    // library, nothing added).
    explicit PathRegistry(const UString& library_folder);
    PathRegistry(const PathRegistry&) = delete;
    PathRegistry& operator=(const PathRegistry&) = delete;

    // The registry in the slot: made on the first use, null after terminate
    // destroyed it until CreatePathRegistry makes a new one. The pointer is
    // valid until DestroyPathRegistry; use it only where terminate cannot run.
    static PathRegistry* Instance();

    // Once per instance: fills the empty paths from the platform information
    // object; true on the call that did it. A concurrent second caller
    // answers false at once, without waiting for the filling to end. When
    // the filling throws (a TMPDIR that is not UTF-8) the next call tries
    // again.
    bool EnsureDefaultPaths();

    // Stores the normalised path (empty stays empty) and moves its search
    // entry: the new path is added, then the old one removed.
    void SetResourcesPath(const UString& path);
    // An empty path does nothing. A path with a file extension names a file:
    // the path and its folder are both added (removed).
    void AddResourceSearchPath(const UString& path);
    void RemoveResourceSearchPath(const UString& path);
    std::vector<UString> GetResourceSearchPaths() const { return m_search.GetList(); }

    UString GetResourcesPath() const;
    UString GetCachePath() const;
    UString GetSettingsFolder() const;
    UString GetTempPath() const;
    void SetCachePath(const UString& path);
    void SetSettingsFolder(const UString& path);
    void SetTempPath(const UString& path);

private:
    struct Guarded {
        mutable std::mutex mutex;
        UString value;
        UString Get() const;
        void Set(const UString& v);
    };
    Guarded m_resources;
    Guarded m_cache;
    Guarded m_settings;
    Guarded m_temp;
    SearchPathSet m_search;
    std::atomic<bool> m_defaults_filled{false};
};

// Makes the registry when the slot is empty (CreateGlobals) and answers it.
PathRegistry& CreatePathRegistry();
// Terminate: empties the slot; the registry goes when its last hold does.
void DestroyPathRegistry() noexcept;

// The operations of the registry in the slot. Without a registry,
// EnsureDefaultPaths answers false, the setters do nothing and the getters
// answer empty paths.
bool EnsureDefaultPaths();
void SetResourcesPath(const UString& path);
void AddResourceSearchPath(const UString& path);
void RemoveResourceSearchPath(const UString& path);
std::vector<UString> GetResourceSearchPaths();
UString GetResourcesPath();
UString GetCachePath();
UString GetSettingsFolder();
// The temporary path as stored; SDF's GetTempFolder is the one that fills
// the defaults first and clears what ended processes left.
UString GetTempPath();
// Setters for what the platform defaults would not give (tests, embedders).
void SetCachePath(const UString& path);
void SetSettingsFolder(const UString& path);
void SetTempPath(const UString& path);

// The folder (with its final "/") of the first mapping in the maps file
// (the format of /proc/<pid>/maps) whose line holds library_file_name;
// empty when the file cannot be read or no line holds the name. The path is
// the rest of the line after the five leading fields, so folders with
// blanks are read whole.
UString FindLoadedLibraryFolder(StringRef maps_path, StringRef library_file_name);
// FindLoadedLibraryFolder("/proc/self/maps", "libNorvanceC.so").
UString FindToolkitLibraryFolderInMaps();

}  // namespace kzr
