/*
 * Keeps the toolkit's resource, cache, settings and temp paths together with a counted list of
 * resource search folders. One PathRegistry sits in a process-wide slot; the free functions take a
 * shared hold on it through Hold, do one operation and let go, so destroying the registry cannot
 * pull it from under them. The first use creates it, but after DestroyPathRegistry only
 * CreatePathRegistry does. Each stored path has its own mutex, so two paths read one after the
 * other need not belong to the same moment.
 */
#include "Common/PathRegistry.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/ClientInfoFetcher.h"
#include "Common/GlobalMutex.h"
#include "Common/NormalizedPath.h"
#include "Common/UStringRef.h"

namespace kzr {

namespace {

// The search list compares entries as text, so adding and removing both go through this one form;
// otherwise a removal could miss its entry.
UString Normalised(const UString& path) {
    const NormalizedPath p(path);
    return UString(p.AsStringRef());
}

// Add-on modules installed beside the toolkit's shared library by a package
// manager: when the library's folder holds the marker, these folders (taken
// relative to it) go on the search list. Nothing is loaded from them here.
struct AddOnFolder {
    // The marker is looked for anywhere in the library folder's path, not just as its last part.
    const char* marker;
    const char* relative;
};
// Two steps up from /a/node_modules/b/lib reach /a/node_modules; one step up from
// /a/site-packages/b reaches /a/site-packages. The add-on's folder is then entered from there.
constexpr AddOnFolder kAddOnFolders[] = {
    {"node_modules", "../../quillorn-data-extraction/lib"},
    {"node_modules", "../../quillorn-data-extraction/lib/Gridmorrow"},
    {"node_modules", "../../quillorn-data-extraction/lib/Pagesift"},
    {"site-packages", "../quillorn_data_extraction/lib"},
    {"site-packages", "../quillorn_data_extraction/lib/Gridmorrow"},
    {"site-packages", "../quillorn_data_extraction/lib/Pagesift"},
};

}  // namespace

// SearchPathSet -----------------------------------------------------------------

void SearchPathSet::Add(const UString& folder) {
    // A folder is listed once, where it was first added, and further adds only raise its count.
    // After two adds, one removal leaves it listed with count 1.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(folder);
    if (it != m_counts.end() && it->second > 0) {
        // A count cannot wrap back to 0 and drop a folder still held.
        if (it->second < 0xFFFFFFFFu) ++it->second;
        return;
    }
    m_list.PushBack(folder);  // may throw: nothing counted yet
    try {
        if (it == m_counts.end()) {
            m_counts.emplace(folder, 1u);
        } else {
            it->second = 1;
        }
    } catch (...) {
        // Takes back the PushBack above, so that the list and the counts still agree when the map
        // insertion throws.
        m_list.PopBack();
        throw;
    }
}

void SearchPathSet::Remove(const UString& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(folder);
    // Removing a folder that is not held does nothing, so an unmatched removal cannot disturb
    // other entries.
    if (it == m_counts.end() || it->second == 0) return;
    if (it->second > 1) {
        --it->second;
        return;
    }
    for (UInt32 i = 0; i < m_list.size(); ++i) {
        if (m_list[i] == folder) {
            // Swapping the entry step by step to the end keeps the search order of the others:
            // removing A from A, B, C goes through B, A, C and B, C, A before the pop.
            for (UInt32 j = i; j + 1 < m_list.size(); ++j) m_list[j].Swap(m_list[j + 1]);
            m_list.PopBack();
            break;
        }
    }
    m_counts.erase(it);
}

std::vector<UString> SearchPathSet::GetList() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy made under the lock, so the caller can walk it while other threads add and remove
    // folders.
    return std::vector<UString>(m_list.begin(), m_list.end());
}

UInt32 SearchPathSet::GetCount(const UString& folder) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(folder);
    return it == m_counts.end() ? 0 : it->second;
}

// PathRegistry ------------------------------------------------------------

UString PathRegistry::Guarded::Get() const {
    std::lock_guard<std::mutex> lock(mutex);
    return value;
}

void PathRegistry::Guarded::Set(const UString& v) {
    std::lock_guard<std::mutex> lock(mutex);
    value = v;
}

PathRegistry::PathRegistry(const UString& library_folder) {
    if (library_folder.Empty()) return;
    // Every row whose marker matches is added, in table order. The disk is not asked whether the
    // folders exist.
    const std::string folder = library_folder.ConvertToUtf8();
    for (const AddOnFolder& addon : kAddOnFolders) {
        if (folder.find(addon.marker) == std::string::npos) continue;
        std::string joined = folder;
        // FindLoadedLibraryFolder gives a folder that already ends in "/"; one given without it
        // gets it here.
        if (joined.back() != '/') joined += '/';
        joined += addon.relative;
        const NormalizedPath p(StringRef(joined.data(), static_cast<UInt32>(joined.size())));
        m_search.Add(UString(p.AsStringRef()));
    }
}

bool PathRegistry::EnsureDefaultPaths() {
    // The exchange lets a single caller do the filling. Others get false at once and do not wait
    // for it to finish.
    if (m_defaults_filled.exchange(true, std::memory_order_acq_rel)) return false;
    try {
        // The mutex is recursive, so a caller that already holds it can still come in here.
        std::lock_guard<std::recursive_mutex> global(GetGlobalRecursiveMutex());
        const std::shared_ptr<PDF::iClientInfoFetcher> platform = PDF::GetPlatformInfo();
        // Only empty paths are filled, so one set earlier by the caller stays. The same test lets
        // a retry after a failure skip what was already filled. The settings folder gets no
        // default.
        if (m_cache.Get().Empty()) m_cache.Set(platform->GetDefaultCachePath());
        // Goes through SetResourcesPath, unlike the other two, so that the default also lands on
        // the search list.
        if (m_resources.Get().Empty()) SetResourcesPath(platform->GetDefaultResourcesPath());
        if (m_temp.Get().Empty()) m_temp.Set(platform->GetDefaultTempPath());
    } catch (...) {
        // A TMPDIR that is not UTF-8, or no memory: the next call tries again
        // rather than leaving the paths empty for the life of the registry.
        m_defaults_filled.store(false, std::memory_order_release);
        throw;
    }
    return true;
}

void PathRegistry::SetResourcesPath(const UString& path) {
    UString old_path;
    {
        std::lock_guard<std::mutex> lock(m_resources.mutex);
        old_path = m_resources.value;
        m_resources.value = path.Empty() ? UString() : Normalised(path);
    }
    // The new path is added before the old one is removed. Setting the same path again takes its
    // count from 1 to 2 and back to 1, so it keeps its place; the other order would drop it and
    // append it at the end. This runs after the mutex is released, as the search list has its own.
    AddResourceSearchPath(path);
    RemoveResourceSearchPath(old_path);
}

namespace {

// The entries a resource path stands for: the normalised path itself when it
// names a file (it has an extension), and then its folder.
template <class Op>
void ForEachSearchEntry(const UString& path, Op op) {
    if (path.Empty()) return;
    UString folder = Normalised(path);
    // text points into this separate string, so it stays valid when folder is assigned a new value
    // below.
    const std::string utf8 = folder.ConvertToUtf8();
    const StringRef text(utf8.data(), static_cast<UInt32>(utf8.size()));
    if (!GetFileExtension(text).empty()) {
        // The file goes in before its folder: "/res/a.dat" gives the file entry first and its
        // folder second, while "/res" gives a single entry.
        op(folder);
        folder = UString(GetDirectoryPart(text));
    }
    if (!folder.Empty()) op(folder);
}

}  // namespace

// Adding and removing expand a path in the same way, so a removal with the same path undoes both
// entries of a file.
void PathRegistry::AddResourceSearchPath(const UString& path) {
    ForEachSearchEntry(path, [this](const UString& entry) { m_search.Add(entry); });
}

void PathRegistry::RemoveResourceSearchPath(const UString& path) {
    ForEachSearchEntry(path, [this](const UString& entry) { m_search.Remove(entry); });
}

UString PathRegistry::GetResourcesPath() const { return m_resources.Get(); }
UString PathRegistry::GetCachePath() const { return m_cache.Get(); }
UString PathRegistry::GetSettingsFolder() const { return m_settings.Get(); }
UString PathRegistry::GetTempPath() const { return m_temp.Get(); }
void PathRegistry::SetCachePath(const UString& path) { m_cache.Set(path); }
void PathRegistry::SetSettingsFolder(const UString& path) { m_settings.Set(path); }
void PathRegistry::SetTempPath(const UString& path) { m_temp.Set(path); }

// The slot -------------------------------------------------------------------------

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<PathRegistry> registry;
    // Tells "not made yet" from "destroyed", since registry is null in both cases.
    bool made_once = false;  // after that, only CreatePathRegistry fills it
};

Slot& GetSlot() noexcept {
    // Built on the first call, and the language makes that thread-safe, so the slot also works
    // during the start-up of other static objects.
    static Slot slot;
    return slot;
}

std::shared_ptr<PathRegistry> MakeRegistry() {
    return std::make_shared<PathRegistry>(FindToolkitLibraryFolderInMaps());
}

// A hold on the registry for one operation; null without one.
std::shared_ptr<PathRegistry> Hold() {
    Slot& slot = GetSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // made_once is set only after MakeRegistry returns, so if that throws the next call tries
    // again. The pointer is copied while the mutex is held, and the copy keeps the registry alive
    // for the caller.
    if (!slot.registry && !slot.made_once) {
        slot.registry = MakeRegistry();
        slot.made_once = true;
    }
    return slot.registry;
}

}  // namespace

PathRegistry* PathRegistry::Instance() { return Hold().get(); }

// Unlike Hold, this also makes a registry after a destroy. An existing one is returned with its
// paths unchanged.
PathRegistry& CreatePathRegistry() {
    Slot& slot = GetSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.registry) {
        slot.registry = MakeRegistry();
        slot.made_once = true;
    }
    return *slot.registry;
}

void DestroyPathRegistry() noexcept {
    std::shared_ptr<PathRegistry> gone;
    Slot& slot = GetSlot();
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        gone.swap(slot.registry);
        // Set even when no registry was ever made, so a destroy before the first use also stops
        // Hold from creating one.
        slot.made_once = true;
    }
    // Destroyed here, outside the slot's mutex, unless an operation still
    // holds it; then by that operation's end.
}

bool EnsureDefaultPaths() {
    const auto r = Hold();
    // False means either that the defaults were already dealt with or that there is no registry.
    return r && r->EnsureDefaultPaths();
}

void SetResourcesPath(const UString& path) {
    // After a destroy Hold gives null and the new path is dropped without a report; the other
    // setters do the same.
    if (const auto r = Hold()) r->SetResourcesPath(path);
}

void AddResourceSearchPath(const UString& path) {
    if (const auto r = Hold()) r->AddResourceSearchPath(path);
}

void RemoveResourceSearchPath(const UString& path) {
    if (const auto r = Hold()) r->RemoveResourceSearchPath(path);
}

std::vector<UString> GetResourceSearchPaths() {
    const auto r = Hold();
    // Without a registry the getters give an empty result, which looks the same as a path that was
    // never set.
    return r ? r->GetResourceSearchPaths() : std::vector<UString>();
}

UString GetResourcesPath() {
    const auto r = Hold();
    return r ? r->GetResourcesPath() : UString();
}

UString GetCachePath() {
    const auto r = Hold();
    return r ? r->GetCachePath() : UString();
}

UString GetSettingsFolder() {
    const auto r = Hold();
    return r ? r->GetSettingsFolder() : UString();
}

UString GetTempPath() {
    const auto r = Hold();
    return r ? r->GetTempPath() : UString();
}

void SetCachePath(const UString& path) {
    if (const auto r = Hold()) r->SetCachePath(path);
}

void SetSettingsFolder(const UString& path) {
    if (const auto r = Hold()) r->SetSettingsFolder(path);
}

void SetTempPath(const UString& path) {
    if (const auto r = Hold()) r->SetTempPath(path);
}

// The toolkit's library folder ---------------------------------------------------

UString FindLoadedLibraryFolder(StringRef maps_path, StringRef library_file_name) {
    // An empty name would be found in every line and so pick the first mapping.
    if (library_file_name.empty()) return UString();
    const std::string path = maps_path.ToString();
    if (path.find('\0') != std::string::npos) return UString();
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return UString();
    // Read a page at a time, as the system makes the file, instead of the
    // kilobyte its reported block size gives.
    char buffer[32768];
    // Has to come before the first read, and buffer must live until fclose because the stream uses
    // it directly.
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    const std::string name = library_file_name.ToString();
    std::string found;
    std::string line;
    char chunk[512];
    bool done = false;
    while (!done) {
        line.clear();
        // Stays false only when the very first read of a line gives nothing, which is the end of
        // the file; a last line without a newline is still examined.
        bool got = false;
        // A line of any length, read in pieces.
        while (std::fgets(chunk, sizeof chunk, file)) {
            got = true;
            line += chunk;
            if (!line.empty() && line.back() == '\n') break;
        }
        if (!got) break;
        if (line.find(name) == std::string::npos) continue;
        // The first line holding the name decides. If its path cannot be used, the breaks below
        // end the search with found empty, and the file is still closed.
        done = true;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // address perms offset device inode, then the path to the end.
        std::size_t pos = 0;
        // Each round skips blanks and then one field, so after five pos stands just behind the
        // inode. In "7f00-7f10 r-xp 0 08:01 42   /opt/x/lib.so" the search after the loop then
        // skips the padding to "/opt".
        for (int field = 0; field < 5 && pos != std::string::npos; ++field) {
            pos = line.find_first_not_of(' ', pos);
            if (pos != std::string::npos) pos = line.find(' ', pos);
        }
        if (pos == std::string::npos) break;
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos || line[pos] != '/') break;
        const std::string mapped = line.substr(pos);
        // mapped begins with "/", so a slash is always found. The final one is kept:
        // "/opt/x/lib.so" gives "/opt/x/".
        const std::size_t slash = mapped.rfind('/');
        found = mapped.substr(0, slash + 1);
    }
    std::fclose(file);
    if (found.empty()) return UString();
    return UString(found, UString::e_utf8);
}

UString FindToolkitLibraryFolderInMaps() {
    // This list of mappings belongs to Linux; where it cannot be opened the result is empty and
    // the registry starts without add-on folders.
    return FindLoadedLibraryFolder(StringRef("/proc/self/maps"), StringRef("libNorvanceC.so"));
}

}  // namespace kzr
