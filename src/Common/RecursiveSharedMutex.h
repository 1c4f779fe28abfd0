#pragma once
// kzr::Common::RecursiveSharedMutex: the reader/writer lock of a document.
//
// Many threads may hold it shared, one exclusively, and every thread may take
// it again as often as it likes: the mutex counts, per thread, the shared and
// exclusive levels that thread holds and touches the underlying lock only on
// the thread's first level and when its last level goes. A thread holding the
// exclusive lock may take shared levels too; when its last exclusive level
// goes while shared levels remain, the lock turns shared in one step with no
// writer in between. A thread holding only shared levels may not take the
// exclusive lock: that is reported, never waited for (it could deadlock).
//
// A waiting writer holds back new shared takers; on each release all waiters
// are woken and compete, in no queue order. Waits cannot be interrupted;
// timeouts run on the monotonic clock and are not errors (the timed
// operations return false). Misuse (releasing a level not held, the
// exclusive request under a shared level) throws kzr::Common::Exception and
// changes no count. Every thread must release the mutex before it is
// destroyed.
#include <condition_variable>
#include <mutex>

#include "Common/Types.h"

namespace kzr::Common {

class RecursiveSharedMutex {
public:
    // The levels one thread holds on one mutex.
    struct LockCount {
        Int32 m_read_count = 0;
        Int32 m_write_count = 0;
    };

    RecursiveSharedMutex();
    RecursiveSharedMutex(const RecursiveSharedMutex&) = delete;
    RecursiveSharedMutex& operator=(const RecursiveSharedMutex&) = delete;
    ~RecursiveSharedMutex();

    // Takes a shared level, waiting as long as needed.
    void lock_shared();
    // Takes a shared level if that can be done within ms milliseconds (0: no
    // wait); false changes nothing.
    bool timed_lock_shared(Int32 ms);
    // Takes an exclusive level within ms milliseconds; immediate when the
    // thread already holds one. There is no untimed form: callers that must
    // wait repeat it.
    bool timed_lock(Int32 ms);
    bool try_lock() { return timed_lock(0); }
    // Release one level each.
    void unlock_shared();
    void unlock();

    // The calling thread's levels (both 0 when it holds nothing).
    LockCount GetThreadLockCount() const;

private:
    LockCount* FindCount() const;
    LockCount& GetCount();
    void DropCountIfIdle();

    bool TakeShared(Int32 ms, bool wait_forever);
    bool TakeExclusive(Int32 ms);
    void ReleaseShared();
    void ReleaseExclusive();
    void Downgrade();

    // Identifies this mutex in the threads' count tables; never reused, so a
    // count left behind by a misbehaving thread cannot reach a later mutex.
    const UInt64 m_id;

    // The underlying lock, guarded by m_state_mutex.
    std::mutex m_state_mutex;
    std::condition_variable m_shared_cv;
    std::condition_variable m_exclusive_cv;
    UInt32 m_shared_holders = 0;
    UInt32 m_waiting_writers = 0;
    bool m_exclusive = false;
};

}  // namespace kzr::Common
