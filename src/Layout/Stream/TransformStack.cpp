/*
 * Keeps nested transforms as running products, so leaving a level needs no inverse matrix: the
 * entry beneath already holds its own full result. Both kinds of push read the top matrix and end
 * in one append routine, which handles growth and copies the name.
 */
#include "Layout/Stream/TransformStack.h"

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

namespace kzr::Layout {

Common::Matrix2D TransformStack::AboutOrigin(const Common::Matrix2D& matrix, double origin_x,
                                             double origin_y) noexcept {
    Common::Matrix2D about = matrix;
    // With a scale by 2 about x = 10, the point 15 becomes 5, then 10, then 20, while 10 itself
    // stays put.
    about.PostTranslate(origin_x, origin_y);
    about.Translate(-origin_x, -origin_y);
    return about;
}

Common::Matrix2D TransformStack::PushTransformAbout(StringRef name, const Common::Matrix2D& matrix,
                                                    double origin_x, double origin_y) {
    const Common::Matrix2D about = AboutOrigin(matrix, origin_x, origin_y);
    Append(name, kTransform, TopMatrix() * about);
    return about;
}

// TopMatrix returns a copy, so growth inside Append cannot leave the matrix argument dangling.
void TransformStack::PushClip(StringRef name) { Append(name, kClip, TopMatrix()); }

bool TransformStack::Pop() noexcept {
    if (m_entries.empty()) return false;
    m_entries.pop_back();
    return true;
}

void TransformStack::PopTo(UInt32 count) noexcept {
    while (m_entries.size() > count) m_entries.pop_back();
}

void TransformStack::Destroy() noexcept {
    // clear() would keep the capacity; the swapped temporary takes the storage and frees it.
    std::vector<Entry>().swap(m_entries);
}

Common::Matrix2D TransformStack::TopMatrix() const noexcept {
    return m_entries.empty() ? Common::Matrix2D() : m_entries.back().m_matrix;
}

Int64 TransformStack::FindInnermost(StringRef name, Kind kind) const noexcept {
    // Testing before decrementing lets the unsigned index reach entry 0 and skips the loop for an
    // empty stack.
    for (size_t i = m_entries.size(); i-- > 0;) {
        const Entry& entry = m_entries[i];
        if (entry.m_kind == kind && StringRef(entry.m_name) == name) return static_cast<Int64>(i);
    }
    return -1;
}

void TransformStack::Append(StringRef name, Kind kind, const Common::Matrix2D& matrix) {
    if (m_entries.size() == m_entries.capacity()) {
        // Grown by hand so that the limit is the one of the toolkit's arrays.
        const UInt64 capacity = m_entries.capacity();
        // From empty, capacity goes 2, 4, 8; the limit is checked before any entry is touched.
        const UInt64 new_cap = capacity < 2 ? 2 : capacity * 2;
        if (!HaveEnoughBytes(new_cap, sizeof(Entry))) {
            Common::ReportText<StorageCapacityException>(
                KZR_SITE("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", "GrowHeapArray"),
                "required buffer exceeds maximum size");
        }
        m_entries.reserve(static_cast<size_t>(new_cap));
    }
    Entry entry;
    entry.m_name.assign(name.data() ? name.data() : "", name.size());
    entry.m_kind = kind;
    entry.m_matrix = matrix;
    m_entries.push_back(std::move(entry));
}

}  // namespace kzr::Layout
