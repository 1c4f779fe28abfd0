#pragma once
// kzr::PDF::DocLock: a scoped hold on a document's reader/writer lock, for
// producers (the flow-layout output) that write into a document other
// threads may be reading. A busy document is not an error: the lock retries
// on a schedule of waits until it is free or the caller gives up.
#include <functional>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr::PDF {

class PDFDoc;

// Told when a DocLock that was asked to notify lets its document go.
class iDocLockObserver {
public:
    virtual ~iDocLockObserver() = default;
    virtual void OnDocUnlocked(PDFDoc* doc) = 0;
};

class DocLock {
public:
    using WaitSchedule = FlexVector<Int32, 8>;

    // Locks nothing.
    DocLock() noexcept = default;
    // One immediate attempt at the exclusive lock; the waits for later
    // attempts are the entries in order, then 10 (taken from the end, so 10
    // comes first and the last entry repeats).
    DocLock(PDFDoc* doc, const Int32* waits, UInt32 count);
    DocLock(DocLock&& other) noexcept;
    DocLock& operator=(DocLock&&) = delete;
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;
    ~DocLock();

    bool IsLocked() const noexcept { return m_locked; }
    bool IsExclusive() const noexcept { return m_exclusive; }
    PDFDoc* GetDoc() const noexcept { return mp_doc; }
    // The wait before the next attempt; the last one stays.
    Int32 NextWait();
    // One attempt waiting at most 10 milliseconds; true once held.
    bool Retry();
    // The observer is told on release when notify is set.
    void SetNotification(iDocLockObserver* observer, bool notify) noexcept {
        mp_observer = observer;
        m_notify = notify;
    }

private:
    bool Attempt(Int32 ms);

    PDFDoc* mp_doc = nullptr;
    bool m_locked = false;
    bool m_exclusive = true;
    iDocLockObserver* mp_observer = nullptr;
    bool m_notify = false;
    WaitSchedule m_waits;
};

// Locks the output's target for writing, waiting 10, 5, 5, 50 and then 100
// milliseconds between attempts until it is held or cancelled() answers
// true (IsLocked tells which). sleep (default: the thread sleeps) is given
// each wait that is not 0.
DocLock LockDocumentForOutput(PDFDoc* doc, const std::function<bool()>& cancelled,
                              const std::function<void(Int32)>& sleep = {});

}  // namespace kzr::PDF
