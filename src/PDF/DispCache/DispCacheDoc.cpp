// The display cache a document makes on first use, and its folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "Common/Exception.h"
#include "Common/ProcessIdentity.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/TempFile.h"

namespace kzr::PDF {

namespace {

// One for all documents: one of several threads asking at once makes a
// document's cache, and the others find it.
std::mutex& CreationMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Makes the folder, new and private (mode 0700, ours) inside the checked
// sub-folder; empty with the reason and the error otherwise. Only this user
// can write in the sub-folder, so what mkdir made is what we use.
std::string MakePrivateFolder(const std::string& subfolder, std::string& why, int& error) {
    const std::string folder = subfolder + "/Vantrel-" + GetProcessInstanceId() + "-" + NewRandomUuidText();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        error = errno;
        why = folder + ": " + std::strerror(error);
        return std::string();
    }
    return folder;
}

// A fresh private folder for this cache inside the trusted sub-folder:
// "Vantrel-<pid>-<start seconds>-<uuid>". Empty when it cannot be had, after
// one warning (the sub-folder's check gives it when it refuses); an entry of
// that name that is not our own new folder is never used. The sub-folder is
// checked once for all documents (callers hold CreationMutex), and again
// when it has gone or the temporary folder changed.
std::string MakeCacheFolder() {
    static std::string* checked = new std::string;
    const std::string subfolder = SDF::GetTempSubfolderPath();
    std::string why;
    int error = 0;
    std::string folder;
    if (*checked == subfolder) folder = MakePrivateFolder(subfolder, why, error);
    if (folder.empty() && (*checked != subfolder || error == ENOENT)) {
        checked->clear();
        if (!SDF::PrepareTempSubfolder()) return std::string();
        *checked = subfolder;
        folder = MakePrivateFolder(subfolder, why, error);
    }
    if (folder.empty()) {
        KZR_WARN("false", "Display lists are kept in memory: %s", why.c_str());
        return folder;
    }
    TrustCacheFolder(folder);
    return folder;
}

DispCache* HeldCache(SDF::SDFDocImpl& impl) {
    return dynamic_cast<DispCache*>(impl.m_caches.m_disp_cache.get());
}

}  // namespace

DispCache* GetDispCache(SDF::SDFDoc& doc) {
    SDF::SDFDocImpl* impl = doc.GetImpl();
    if (!impl) return nullptr;
    std::lock_guard<std::mutex> lock(CreationMutex());
    return HeldCache(*impl);
}

DispCache* EnsureDispCache(SDF::SDFDoc& doc) {
    SDF::SDFDocImpl* impl = doc.GetImpl();
    if (!impl) return nullptr;
    std::lock_guard<std::mutex> lock(CreationMutex());
    if (DispCache* cache = HeldCache(*impl)) return cache;
    const SDF::DocCacheState& caches = impl->m_caches;
    const UInt64 limit = caches.m_disp_disk_limit;
    const Int64 disk_limit =
        limit > static_cast<UInt64>(std::numeric_limits<Int64>::max()) ? std::numeric_limits<Int64>::max()
                                                                        : static_cast<Int64>(limit);
    const std::string folder = caches.m_disp_disk_caching ? MakeCacheFolder() : std::string();
    auto cache = std::make_unique<DispCache>(disk_limit, !folder.empty(), folder);
    DispCache* made = cache.get();
    impl->m_caches.m_disp_cache = std::move(cache);
    return made;
}

}  // namespace kzr::PDF
