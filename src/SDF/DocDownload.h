#pragma once
// What a document asks of the download its bytes still arrive through: the
// catalog's name dictionary and outline tree are read only once their chunks
// are there, and asking for them requests those chunks. The download lives
// above this layer (PDF/Download) and attaches itself to the document.
//
// Every call but GetMutex is made with that mutex held by the caller;
// SetCallerLock names the lock that holds it, so that a request may release
// it around slow work.
#include <mutex>

namespace kzr::SDF {

class iDocDownload {
public:
    virtual ~iDocDownload() = default;

    virtual std::mutex& GetMutex() = 0;
    virtual void SetCallerLock(std::unique_lock<std::mutex>* lock) = 0;
    // Every chunk of the file has arrived.
    virtual bool IsComplete() const = 0;
    // The part has arrived, or the file has none.
    virtual bool IsNamesDone() const = 0;
    virtual bool IsOutlinesDone() const = 0;
    // Request the missing chunks of the part.
    virtual void RequestNameTree() = 0;
    virtual void RequestOutlines() = 0;
};

}  // namespace kzr::SDF
