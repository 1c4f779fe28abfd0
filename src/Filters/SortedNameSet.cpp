#include "Filters/SortedNameSet.h"

#include <algorithm>
#include <cstring>

namespace kzr::Filters {

namespace {

// Byte order, the shorter key first when one is a prefix of the other. Unlike
// StringRef's operator< (strncmp) it does not stop at a zero byte, so keys
// that order as equal are equal and the search cannot miss one.
bool KeyLess(StringRef a, StringRef b) {
    const UInt32 n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}

class OptionalLock {
public:
    explicit OptionalLock(std::mutex* m) : m_mutex(m) {
        if (m_mutex) m_mutex->lock();
    }
    ~OptionalLock() {
        if (m_mutex) m_mutex->unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    std::mutex* m_mutex;
};

}  // namespace

SortedNameSet::SortedNameSet(bool locked) : m_lock(locked ? std::make_unique<std::mutex>() : nullptr) {}

void SortedNameSet::Add(void* object, StringRef key) {
    OptionalLock lock(m_lock.get());
    m_recent.push_back(Entry{object, key});
}

bool SortedNameSet::Contains(StringRef name) {
    OptionalLock lock(m_lock.get());
    if (m_recent.size() > kMaxRecent) {
        m_main.reserve(m_main.size() + m_recent.size());
        for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) m_main.push_back(*it);
        m_recent.clear();
        std::sort(m_main.begin(), m_main.end(), [](const Entry& a, const Entry& b) { return KeyLess(a.key, b.key); });
    }
    for (const Entry& e : m_recent) {
        if (e.key == name) return true;
    }
    const auto it = std::lower_bound(m_main.begin(), m_main.end(), name,
                                     [](const Entry& e, StringRef n) { return KeyLess(e.key, n); });
    return it != m_main.end() && it->key == name;
}

}  // namespace kzr::Filters
