/*
 * Takes the document's shared mutex, remembers the hold and gives it back in the destructor. The
 * constructor tries once without waiting and stores the later waits; a caller then alternates
 * NextWait and Retry until the lock is held, as LockDocumentForOutput does. An exclusive hold is
 * also counted in the document's implementation.
 */
#include "PDF/DocLock.h"

#include <chrono>
#include <thread>

#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

namespace {

SDF::SDFDocImpl* ImplOf(PDFDoc* doc) {
    if (!doc || !doc->GetSDFDoc()) return nullptr;
    return doc->GetSDFDoc()->GetImpl();
}

constexpr Int32 kTimedAttemptMs = 10;
constexpr Int32 kFirstWaitMs = 10;

}  // namespace

DocLock::DocLock(PDFDoc* doc, const Int32* waits, UInt32 count) : mp_doc(doc) {
    m_locked = Attempt(0);
    // Stored back to front because NextWait takes from the end: 5, 5, 50, 100 is kept as 100, 50,
    // 5, 5, 10.
    for (UInt32 i = count; i > 0; --i) m_waits.PushBack(waits[i - 1]);
    m_waits.PushBack(kFirstWaitMs);
}

DocLock::DocLock(DocLock&& other) noexcept
    : mp_doc(other.mp_doc),
      m_locked(other.m_locked),
      m_exclusive(other.m_exclusive),
      mp_observer(other.mp_observer),
      m_notify(other.m_notify) {
    m_waits.Swap(other.m_waits);
    // The source gives up its hold and its notification, so its destructor neither unlocks nor
    // tells the observer a second time.
    other.mp_doc = nullptr;
    other.m_locked = false;
    other.m_notify = false;
}

DocLock::~DocLock() {
    if (m_locked) {
        if (SDF::SDFDocImpl* impl = ImplOf(mp_doc)) {
            if (m_exclusive) {
                // Lowered before the unlock, while the exclusive hold still covers the count.
                --impl->m_exclusive_holders;
                impl->GetSharedMutex().unlock();
            } else {
                impl->GetSharedMutex().unlock_shared();
            }
        }
    }
    if (mp_observer && m_notify) mp_observer->OnDocUnlocked(mp_doc);
}

bool DocLock::Attempt(Int32 ms) {
    SDF::SDFDocImpl* impl = ImplOf(mp_doc);
    if (!impl) return false;
    if (!m_exclusive) return impl->GetSharedMutex().timed_lock_shared(ms);
    if (!impl->GetSharedMutex().timed_lock(ms)) return false;
    ++impl->m_exclusive_holders;
    return true;
}

Int32 DocLock::NextWait() {
    if (m_waits.empty()) return 0;
    const Int32 wait = m_waits.back();
    if (m_waits.size() > 1) m_waits.PopBack();
    return wait;
}

bool DocLock::Retry() {
    if (!m_locked) m_locked = Attempt(kTimedAttemptMs);
    return m_locked;
}

DocLock LockDocumentForOutput(PDFDoc* doc, const std::function<bool()>& cancelled,
                              const std::function<void(Int32)>& sleep) {
    static const Int32 kWaits[] = {5, 5, 50, 100};
    DocLock lock(doc, kWaits, 4);
    // Nothing to wait for without a document.
    if (!ImplOf(doc)) return lock;
    while (!lock.IsLocked()) {
        const Int32 wait = lock.NextWait();
        if (wait != 0) {
            if (sleep) {
                sleep(wait);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
        }
        if (lock.Retry()) break;
        // Asked only after a failed Retry, so even a caller that is already cancelled gets one
        // timed attempt.
        if (cancelled && cancelled()) break;
    }
    return lock;
}

}  // namespace kzr::PDF
