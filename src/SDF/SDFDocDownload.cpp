// The catalog entries a document still being downloaded can give: each only
// once its chunks have arrived.
#include "SDF/DocDownload.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// The catalog, without the error of GetRoot: a partial file may lack it.
Obj* FindCatalog(SDFDocImpl& doc) {
    Obj* trailer = doc.GetTrailer();
    if (!trailer || !(trailer->IsDict() || trailer->IsStream())) return nullptr;
    return trailer->FindObj(Name("Root"));
}

// Names the lock to the download while it is held here.
class CallerLockRecord {
public:
    CallerLockRecord(iDocDownload& download, std::unique_lock<std::mutex>& lock) : m_download(download) {
        m_download.SetCallerLock(&lock);
    }
    ~CallerLockRecord() { m_download.SetCallerLock(nullptr); }
    CallerLockRecord(const CallerLockRecord&) = delete;
    CallerLockRecord& operator=(const CallerLockRecord&) = delete;

private:
    iDocDownload& m_download;
};

Obj* FindInCatalog(Obj* catalog, BuiltinName key) { return catalog->IsDict() ? catalog->FindObj(Name(key)) : nullptr; }

}  // namespace

// The done flags change under the download's mutex only, so they are read
// under it too.
Obj* SDFDocImpl::GetNamesDuringDownload() {
    Obj* catalog = FindCatalog(*this);
    if (!catalog || !mp_download) return nullptr;
    std::unique_lock<std::mutex> lock(mp_download->GetMutex());
    if (mp_download->IsNamesDone()) return FindInCatalog(catalog, BuiltinName::kNames);
    const CallerLockRecord record(*mp_download, lock);
    mp_download->RequestNameTree();
    return nullptr;
}

Obj* SDFDocImpl::GetOutlinesDuringDownload() {
    Obj* catalog = FindCatalog(*this);
    if (!catalog || !mp_download) return nullptr;
    std::unique_lock<std::mutex> lock(mp_download->GetMutex());
    if (mp_download->IsOutlinesDone()) return FindInCatalog(catalog, BuiltinName::kOutlines);
    const CallerLockRecord record(*mp_download, lock);
    mp_download->RequestNameTree();
    mp_download->RequestOutlines();
    return nullptr;
}

Obj* SDFDocImpl::GetDestsDuringDownload() {
    Obj* catalog = FindCatalog(*this);
    if (!catalog || !mp_download) return nullptr;
    std::unique_lock<std::mutex> lock(mp_download->GetMutex());
    return mp_download->IsComplete() ? FindInCatalog(catalog, BuiltinName::kDests) : nullptr;
}

}  // namespace kzr::SDF
