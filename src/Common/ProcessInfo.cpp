#include "Common/ProcessInfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

namespace kzr {

UInt64 GetProcessStartTicks(Int32 process_id) noexcept {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process_id));
    std::FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    // One line, well under this size even with a 16-byte command name.
    char line[1024];
    const std::size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[n] = '\0';
    // Field 2 is the command name in parentheses and may itself hold spaces
    // and ')': the fields after it start behind the last ')'.
    const char* p = std::strrchr(line, ')');
    if (!p) return 0;
    ++p;
    // Fields 3 to 21, then the start time.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return 0;
        while (*p != ' ' && *p != '\0') ++p;
    }
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return 0;
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(p, &end, 10);
    return static_cast<UInt64>(ticks);
}

bool IsProcessRunning(Int32 process_id) noexcept { return GetProcessStartTicks(process_id) != 0; }

// The log hook -------------------------------------------------------------------

namespace {

// A spin lock, as the hook is taken rarely and held only for one call.
class SpinLock {
public:
    void lock() noexcept {
        while (m_flag.exchange(true, std::memory_order_acquire)) {
        }
    }
    void unlock() noexcept { m_flag.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_flag{false};
};

struct LogHook {
    SpinLock lock;
    LogHandler* handler = nullptr;
    ~LogHook() {
        if (handler) handler->Release();
    }
};

LogHook& GetLogHook() noexcept {
    static LogHook hook;
    return hook;
}

}  // namespace

void SetLogHandler(LogHandler* handler) {
    if (handler) handler->AddRef();
    LogHook& hook = GetLogHook();
    LogHandler* old = nullptr;
    {
        std::lock_guard<SpinLock> lock(hook.lock);
        old = hook.handler;
        hook.handler = handler;
    }
    if (old) old->Release();
}

void LogMessage(UInt32 level, StringRef message) noexcept {
    LogHook& hook = GetLogHook();
    std::lock_guard<SpinLock> lock(hook.lock);
    if (!hook.handler) return;
    try {
        hook.handler->Log(level, message, StringRef());
    } catch (const std::exception&) {
        // A diagnostic must never turn into a failure of its reporter.
    }
}

// The shared-object table ------------------------------------------------------------

namespace {

struct SharedObjectTable {
    std::vector<SharedObjectEntry> entries;
    UInt64 capacity = 0;
};

struct SharedObjectSlot {
    std::mutex mutex;
    std::unique_ptr<SharedObjectTable> table;
};

SharedObjectSlot& GetSharedObjectSlot() noexcept {
    static SharedObjectSlot slot;
    return slot;
}

}  // namespace

void InitSharedObjectTable(UInt64 capacity) {
    // The toolkit's containers hold at most this many bytes.
    const UInt64 limit = kMaxAlignedBufferBytes / sizeof(SharedObjectEntry);
    if (capacity > limit) {
        KZR_THROW(StorageCapacityException, "capacity <= limit", "required buffer exceeds maximum size");
    }
    auto fresh = std::make_unique<SharedObjectTable>();
    fresh->entries.reserve(static_cast<std::size_t>(capacity));
    fresh->capacity = capacity;
    SharedObjectSlot& slot = GetSharedObjectSlot();
    std::unique_ptr<SharedObjectTable> old;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        old.swap(slot.table);
        slot.table = std::move(fresh);
    }
    // The old references go outside the mutex: releasing one may run code
    // that asks for the table.
}

UInt64 GetSharedObjectTableCapacity() noexcept {
    SharedObjectSlot& slot = GetSharedObjectSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.table ? slot.table->capacity : 0;
}

UInt64 GetSharedObjectTableSize() noexcept {
    SharedObjectSlot& slot = GetSharedObjectSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.table ? slot.table->entries.size() : 0;
}

void AddSharedObject(UInt64 key, std::shared_ptr<void> object) {
    SharedObjectSlot& slot = GetSharedObjectSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.table) slot.table = std::make_unique<SharedObjectTable>();
    slot.table->entries.push_back(SharedObjectEntry{key, std::move(object)});
}

}  // namespace kzr
