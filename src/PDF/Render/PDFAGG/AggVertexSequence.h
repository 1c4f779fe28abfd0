#pragma once
// The vertices of one sub-path as the stroke and dash generators keep them:
// each with the distance to its successor, points within kVertexMergeDistance
// of the previous one merged. Emptying keeps the storage, so a generator used
// for path after path stops allocating once it has seen its longest sub-path.

#include <cmath>
#include <cstddef>
#include <vector>

namespace kzr { namespace PDF {

constexpr double kVertexMergeDistance = 1e-8;
// The distance recorded for a vertex found on top of its successor.
constexpr double kCoincidentDistance = 1e8;

struct AggVertexDist
{
    double x, y, dist;

    // Records the distance to `next`; false (and the distance kCoincidentDistance)
    // when the two coincide.
    bool Measure(const AggVertexDist& next)
    {
        dist = std::sqrt((next.x - x) * (next.x - x) + (next.y - y) * (next.y - y));
        if (dist > kVertexMergeDistance) return true;
        dist = kCoincidentDistance;
        return false;
    }
};

class AggVertexSequence
{
public:
    size_t Size() const { return m_v.size(); }
    AggVertexDist& operator[](size_t i) { return m_v[i]; }
    const AggVertexDist& operator[](size_t i) const { return m_v[i]; }
    AggVertexDist& Last() { return m_v.back(); }
    void RemoveAll() { m_v.clear(); }
    void RemoveLast() { m_v.pop_back(); }

    // Appends v; a last vertex on top of the one before it goes first.
    void Add(const AggVertexDist& v)
    {
        if (m_v.size() > 1 && !m_v[m_v.size() - 2].Measure(m_v.back())) m_v.pop_back();
        m_v.push_back(v);
    }

    // Merges coincident trailing vertices, measuring the last segment; when
    // closed, also drops trailing vertices on top of the first and measures
    // the closing segment.
    void Close(bool closed)
    {
        while (m_v.size() > 1) {
            if (m_v[m_v.size() - 2].Measure(m_v.back())) break;
            const AggVertexDist t = m_v.back();
            m_v.pop_back();
            m_v.pop_back();
            Add(t);
        }
        if (closed) {
            while (m_v.size() > 1) {
                if (m_v.back().Measure(m_v[0])) break;
                m_v.pop_back();
            }
        }
    }

    // Cuts `length` from the end of the sub-path.
    void Shorten(double length, bool closed)
    {
        if (!(length > 0) || m_v.size() < 2) return;
        for (size_t n = m_v.size() - 2; n > 0; --n) {
            const double d = m_v[n].dist;
            if (d > length) break;
            m_v.pop_back();
            length -= d;
        }
        if (m_v.size() < 2) {
            m_v.clear();
            return;
        }
        AggVertexDist& prev = m_v[m_v.size() - 2];
        AggVertexDist& last = m_v.back();
        const double k = (prev.dist - length) / prev.dist;
        last.x = prev.x + (last.x - prev.x) * k;
        last.y = prev.y + (last.y - prev.y) * k;
        if (!prev.Measure(last)) m_v.pop_back();
        Close(closed);
    }

private:
    std::vector<AggVertexDist> m_v;
};

}}  // namespace kzr::PDF
