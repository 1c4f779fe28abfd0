/*
 * Splits the transform into an abstract interface and a final class that keeps the values in plain
 * members. The setters replace values without checking them, while Rotate and Scale modify the
 * matrix already held, so a SetMatrix call has to come before them, not after. Copying reads the
 * source through its getters alone, which lets any implementation of the interface serve as the
 * source.
 */
#pragma once
// kzr::Layout::iTransformation / SimpleTransformation: the affine transform
// attached to a box, with the point of the box it turns about (its centre
// alignments) and how it affects the placed result.
#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr {
class BasicAllocator;
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {



class iTransformation {
public:
    virtual ~iTransformation() = default;
    // Overwrites the alignments, matrix, flags and depth level; the target keeps its own
    // allocator, and copying from itself changes nothing.
    virtual void CopyFrom(const iTransformation& other) = 0;
    virtual void WriteDebugTree(KeyValueSerializerBase& out) const = 0;
    virtual void SetHorizontalCenterAlignment(UInt8 alignment) = 0;
    virtual UInt8 GetHorizontalCenterAlignment() const = 0;
    virtual void SetVerticalCenterAlignment(UInt8 alignment) = 0;
    virtual UInt8 GetVerticalCenterAlignment() const = 0;
    virtual void SetMatrix(const Common::Matrix2D& matrix) = 0;
    // SimpleTransformation returns a reference to its own member, so the result shows later
    // SetMatrix, Rotate and Scale calls and must not outlive the object. Copy it to keep an
    // earlier state.
    virtual const Common::Matrix2D& GetMatrix() const = 0;
    virtual void SetAffectsResultBox(bool value) = 0;
    virtual bool GetAffectsResultBox() const = 0;
    virtual void SetAdjustAllowedSpace(bool value) = 0;
    virtual bool GetAdjustAllowedSpace() const = 0;
    // Level and flag are set in one call so that a level is not left paired with the flag of an
    // earlier one.
    virtual void SetDepthLevel(double level, bool is_relative) = 0;
    virtual double GetDepthLevel() const = 0;
    virtual bool GetDepthLevelIsRelative() const = 0;
    // Rotation by `degrees` applied before the current matrix.
    virtual void Rotate(double degrees) = 0;
    // a, b times sx and c, d times sy; the translation stays.
    virtual void Scale(double sx, double sy) = 0;
    virtual BasicAllocator* GetAllocator() const = 0;
};

class SimpleTransformation final : public iTransformation {
public:
    // The pointer is only stored and may be null, so callers of GetAllocator have to allow for
    // that.
    explicit SimpleTransformation(BasicAllocator* allocator = nullptr) noexcept : m_allocator(allocator) {}

    void CopyFrom(const iTransformation& other) override;
    // The centre alignments by name, "Matrix" as text, the two booleans,
    // "DepthLevel" and "DepthLevelIsRelative".
    void WriteDebugTree(KeyValueSerializerBase& out) const override;
    void SetHorizontalCenterAlignment(UInt8 alignment) override { m_horizontal_center_alignment = alignment; }
    UInt8 GetHorizontalCenterAlignment() const override { return m_horizontal_center_alignment; }
    void SetVerticalCenterAlignment(UInt8 alignment) override { m_vertical_center_alignment = alignment; }
    UInt8 GetVerticalCenterAlignment() const override { return m_vertical_center_alignment; }
    void SetMatrix(const Common::Matrix2D& matrix) override { m_matrix = matrix; }
    const Common::Matrix2D& GetMatrix() const override { return m_matrix; }
    void SetAffectsResultBox(bool value) override { m_affects_result_box = value; }
    bool GetAffectsResultBox() const override { return m_affects_result_box; }
    void SetAdjustAllowedSpace(bool value) override { m_adjust_allowed_space = value; }
    bool GetAdjustAllowedSpace() const override { return m_adjust_allowed_space; }
    void SetDepthLevel(double level, bool is_relative) override {
        m_depth_level = level;
        m_depth_level_is_relative = is_relative;
    }
    double GetDepthLevel() const override { return m_depth_level; }
    bool GetDepthLevelIsRelative() const override { return m_depth_level_is_relative; }
    void Rotate(double degrees) override;
    void Scale(double sx, double sy) override;
    BasicAllocator* GetAllocator() const override { return m_allocator; }

private:
    // Not owned: nothing in this class allocates through it or frees it. It is set at construction
    // and has no setter.
    BasicAllocator* m_allocator;
    // Both alignments are raw UInt8 codes stored without a range check; the debug output turns
    // them into names.
    UInt8 m_horizontal_center_alignment = 2;
    UInt8 m_vertical_center_alignment = 2;
    Common::Matrix2D m_matrix;
    bool m_affects_result_box = false;
    bool m_adjust_allowed_space = false;
    double m_depth_level = 0;
    // With the level of 0 above, a new object starts at a relative depth of 0, not an absolute
    // one.
    bool m_depth_level_is_relative = true;
};

}  // namespace kzr::Layout
