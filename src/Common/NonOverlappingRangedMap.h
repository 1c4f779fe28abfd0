#pragma once
// kzr::NonOverlappingRangedMap: values for ranges of 32-bit keys, no two
// stored ranges overlapping. Insertion fills only the keys no stored range
// covers, so the first value given to a key stays (the rule of CIDFont /W
// and /W2 arrays), and neighbouring ranges with equal values are joined.
//
// Ranges are half open, [start, end). Insertion costs one search plus work
// proportional to the stored ranges the new one overlaps or touches.
#include <algorithm>
#include <iterator>
#include <map>

#include "Common/Types.h"

namespace kzr {

struct KeyRange {
    UInt32 start = 0;
    UInt32 end = 0;

    KeyRange() noexcept = default;
    // An end below the start throws "Range start must be less than or equal
    // to end".
    KeyRange(UInt32 start, UInt32 end);

    bool Empty() const noexcept { return start == end; }
    bool operator<(const KeyRange& other) const noexcept { return start < other.start; }
    bool operator==(const KeyRange& other) const noexcept { return start == other.start && end == other.end; }
};

template <typename V>
class NonOverlappingRangedMap {
public:
    using Map = std::map<KeyRange, V>;

    // Stores value on every key of range that no stored range covers;
    // true when something was added.
    bool Insert(const KeyRange& range, const V& value) {
        UInt32 s = range.start;
        UInt32 e = range.end;
        if (s >= e) return false;
        auto x = m_map.lower_bound(KeyRange(s, s));
        if (x != m_map.begin()) {
            auto p = std::prev(x);
            if (p->first.end > s || (p->first.end == s && p->second == value)) x = p;
        }
        bool added = false;
        while (x != m_map.end() && x->first.start <= e) {
            if (s >= e) return added;
            if (x->second == value) {
                if (x->first.start == s && x->first.end == e) {
                    s = e;  // already stored
                    ++x;
                    continue;
                }
                s = std::min(s, x->first.start);
                e = std::max(e, x->first.end);
                x = m_map.erase(x);
                continue;
            }
            if (x->first.start == e) break;
            if (s < x->first.start) {
                m_map.emplace_hint(x, KeyRange(s, x->first.start), value);
                added = true;
            }
            s = std::min(e, std::max(s, x->first.end));
            ++x;
        }
        if (s < e) {
            m_map.emplace(KeyRange(s, e), value);
            return true;
        }
        return added;
    }

    // The stored range holding key with its value, or null.
    const typename Map::value_type* Find(UInt32 key) const {
        auto x = m_map.lower_bound(KeyRange(key, key));
        if (x != m_map.end() && x->first.start == key) return &*x;
        if (x == m_map.begin()) return nullptr;
        auto p = std::prev(x);
        return p->first.end > key ? &*p : nullptr;
    }

    const Map& Ranges() const noexcept { return m_map; }
    bool Empty() const noexcept { return m_map.empty(); }
    void Clear() noexcept { m_map.clear(); }

private:
    Map m_map;
};

// The three numbers of a /W2 entry: vertical advance and the position
// vector.
struct VerticalMetrics {
    Int32 w1y = 0;
    Int32 vx = 0;
    Int32 vy = 0;
    bool operator==(const VerticalMetrics& o) const noexcept { return w1y == o.w1y && vx == o.vx && vy == o.vy; }
};

}  // namespace kzr
