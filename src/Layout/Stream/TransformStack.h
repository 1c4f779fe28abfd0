#pragma once
// kzr::Layout::TransformStack: the stack of named, cumulative transforms (and
// clips, which copy the current matrix) that the handlers tracking transforms
// keep: the PDF output handler, the bounding-box finder and the float
// filtering buffer. Each entry holds the whole transform in force at its
// level, so the top entry alone maps a point.
//
// Pushes and pops come from recorded content, which may be damaged: popping
// an empty stack does nothing, and the names are looked up, never trusted to
// pair. Growth past the byte limit of the toolkit's arrays raises
// StorageCapacityException and leaves the stack as it was.
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class TransformStack {
public:
    enum Kind : UInt8 {
        kTransform = 0,
        kClip = 1,
    };

    struct Entry {
        std::string m_name;
        UInt8 m_kind = kTransform;
        Common::Matrix2D m_matrix;
    };

    // The matrix m taken about (origin_x, origin_y): translate(o) after m
    // after translate(-o).
    static Common::Matrix2D AboutOrigin(const Common::Matrix2D& matrix, double origin_x, double origin_y) noexcept;

    TransformStack() = default;
    TransformStack(const TransformStack&) = default;
    TransformStack(TransformStack&&) noexcept = default;
    TransformStack& operator=(const TransformStack&) = default;
    TransformStack& operator=(TransformStack&&) noexcept = default;

    // Pushes a transform entry whose matrix is the top matrix times the
    // matrix taken about the origin; returns the matrix taken about the
    // origin (what a handler writes for this level).
    Common::Matrix2D PushTransformAbout(StringRef name, const Common::Matrix2D& matrix, double origin_x,
                                        double origin_y);
    // Pushes a clip entry carrying the top matrix: a clip moves nothing.
    void PushClip(StringRef name);
    // Drops the top entry; false (and nothing changes) when the stack is empty.
    bool Pop() noexcept;
    // Drops entries down to `count` (nothing when the stack holds fewer).
    void PopTo(UInt32 count) noexcept;
    // Drops every entry and frees the storage.
    void Destroy() noexcept;

    // The top entry's matrix, or the identity when empty.
    Common::Matrix2D TopMatrix() const noexcept;
    const Entry* Top() const noexcept { return m_entries.empty() ? nullptr : &m_entries.back(); }
    // Index of the innermost entry of that name and kind, or -1.
    Int64 FindInnermost(StringRef name, Kind kind) const noexcept;

    bool Empty() const noexcept { return m_entries.empty(); }
    UInt32 Size() const noexcept { return static_cast<UInt32>(m_entries.size()); }
    const Entry& At(UInt32 index) const { return m_entries.at(index); }

private:
    void Append(StringRef name, Kind kind, const Common::Matrix2D& matrix);

    std::vector<Entry> m_entries;
};

}  // namespace kzr::Layout
