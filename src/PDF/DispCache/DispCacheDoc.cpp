// The display cache a document makes on first use, and its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "Common/Exception.h"
#include "Common/ProcessIdentity.h"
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

// Makes the folder, new and private (mode 0700, ours, no link); empty with
// the reason otherwise.
std::string MakePrivateFolder(std::string& why) {
    const std::string folder =
        SDF::GetTempSubfolderPath() + "/Vantrel-" + GetProcessInstanceId() + "-" + NewRandomUuidText();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        why = folder + ": " + std::strerror(errno);
        return std::string();
    }
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = folder + ": not a private folder of this user";
        return std::string();
    }
    return folder;
}

// A fresh private folder for this cache inside the trusted sub-folder:
// "Vantrel-<pid>-<start seconds>-<uuid>". Empty when it cannot be had, after
// one warning (the sub-folder's check gives it when it refuses); an entry of
// that name that is not our own new folder is never used.
std::string MakeCacheFolder() {
    if (!SDF::PrepareTempSubfolder()) return std::string();
    std::string why;
    const std::string folder = MakePrivateFolder(why);
    if (folder.empty()) KZR_WARN("false", "Display lists are kept in memory: %s", why.c_str());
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
