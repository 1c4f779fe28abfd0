#include "Common/ProcessIdentity.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Common/Random.h"

namespace kzr {

namespace {

struct Identity {
    Int32 process_id;
    Int64 start_time;
    std::string text;
};

const Identity& GetIdentity() noexcept {
    // Magic statics are initialised once, under the compiler's own lock.
    static const Identity identity = [] {
        Identity id;
        id.process_id = static_cast<Int32>(::getpid());
        id.start_time = static_cast<Int64>(std::time(nullptr));
        id.text = std::to_string(id.process_id) + "-" + std::to_string(id.start_time);
        return id;
    }();
    return identity;
}

// Fills the buffer from the kernel's random source; false when that fails.
bool KernelRandom(unsigned char* buffer, std::size_t n) noexcept {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::getrandom(buffer + done, n - done, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Kernel random bytes fetched 512 at a time and handed out once each: one
// system call for 32 UUIDs instead of one per UUID. A forked child starts
// with an empty pool, so it never hands out bytes its parent hands out too.
struct RandomPool {
    static constexpr std::size_t kBytes = 512;
    std::mutex mutex;
    unsigned char bytes[kBytes];
    std::size_t left = 0;
};

RandomPool& GetRandomPool() {
    static RandomPool* pool = [] {
        auto* made = new RandomPool;
        // The pool's lock is held across fork, so the child finds it free.
        ::pthread_atfork([] { GetRandomPool().mutex.lock(); }, [] { GetRandomPool().mutex.unlock(); },
                         [] {
                             RandomPool& child = GetRandomPool();
                             child.left = 0;
                             child.mutex.unlock();
                         });
        return made;
    }();
    return *pool;
}

bool SystemRandom(unsigned char* buffer, std::size_t n) noexcept {
    if (n > RandomPool::kBytes) return KernelRandom(buffer, n);
    RandomPool& pool = GetRandomPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.left < n) {
        if (!KernelRandom(pool.bytes, RandomPool::kBytes)) return false;
        pool.left = RandomPool::kBytes;
    }
    unsigned char* taken = pool.bytes + (RandomPool::kBytes - pool.left);
    std::memcpy(buffer, taken, n);
    std::memset(taken, 0, n);  // a byte handed out is not kept
    pool.left -= n;
    return true;
}

void FallbackRandom(unsigned char* buffer, std::size_t n) {
    static std::mutex mutex;
    static std::atomic<UInt32> calls{0};
    const auto now = static_cast<UInt64>(std::chrono::steady_clock::now().time_since_epoch().count());
    const UInt32 seed = static_cast<UInt32>(now ^ (now >> 32)) ^
                        (static_cast<UInt32>(GetProcessId()) * 2654435761u) ^ (calls.fetch_add(1) * 40503u);
    std::lock_guard<std::mutex> lock(mutex);
    XorShiftRandom random(seed == 0 ? 1 : seed);
    for (std::size_t i = 0; i < n; i += 4) {
        const UInt32 word = random.Next();
        for (std::size_t k = 0; k < 4 && i + k < n; ++k) buffer[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
}

}  // namespace

Int32 GetProcessId() noexcept { return GetIdentity().process_id; }

Int64 GetProcessStartTime() noexcept { return GetIdentity().start_time; }

const std::string& GetProcessInstanceId() noexcept { return GetIdentity().text; }

void NewRandomUuid(UInt8 (&bytes)[16]) {
    if (!SystemRandom(bytes, sizeof bytes)) FallbackRandom(bytes, sizeof bytes);
    bytes[6] = static_cast<UInt8>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<UInt8>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::string NewRandomUuidText() {
    UInt8 bytes[16];
    NewRandomUuid(bytes);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace kzr
