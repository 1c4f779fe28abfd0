#pragma once
// The settable-properties protocol by which a document tree is rebuilt from
// a stream of numbered properties, the value a setter receives, and the
// smallest settable classes (direction containers, padding).
#include <cstddef>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/Direction.h"

namespace kzr::Layout {

// The value handed to a setter. It refers to the value and does not own it:
// the referenced bytes live until the setter returns, so a setter that keeps
// a string or block copies it.
class PropertyValue {
public:
    enum Kind : UInt8 { eEmpty = 0, eBool = 1, eNumber = 2, eString = 3, eBinary = 4, eObject = 5 };

    PropertyValue() noexcept = default;
    static PropertyValue Bool(const bool& value) noexcept { return PropertyValue(eBool, &value, 1); }
    static PropertyValue Number(const double& value) noexcept { return PropertyValue(eNumber, &value, 8); }
    static PropertyValue String(StringRef value) noexcept { return PropertyValue(eString, value.data(), value.size()); }
    static PropertyValue Binary(const void* data, UInt32 size) noexcept { return PropertyValue(eBinary, data, size); }
    static PropertyValue Object(void* object) noexcept { return PropertyValue(eObject, object, 0); }

    Kind GetKind() const noexcept { return m_kind; }

    // Each reader gives the neutral value (false, 0, empty, null) for a value
    // of another kind.
    bool AsBool() const noexcept;
    double AsNumber() const noexcept;
    StringRef AsString() const noexcept;
    StringRef AsBinary() const noexcept;
    void* AsObject() const noexcept;

    // Numbers truncated toward zero; out-of-range values saturate and NaN
    // gives 0, so no input reaches an undefined conversion.
    Int64 AsInt64() const noexcept;
    Int32 AsInt32() const noexcept;
    UInt32 AsUInt32() const noexcept;
    // The low 16 bits of the truncated number.
    UInt16 AsUInt16() const noexcept { return static_cast<UInt16>(static_cast<UInt64>(AsInt64())); }

private:
    PropertyValue(Kind kind, const void* data, UInt32 size) noexcept : m_kind(kind), mp_data(data), m_size(size) {}

    Kind m_kind = eEmpty;
    const void* mp_data = nullptr;
    UInt32 m_size = 0;
};

// Lengths are stored in 1/40 point.
constexpr double kLengthUnitsPerPoint = 40.0;
// Points to 1/40 point, rounded to nearest (ties to even), saturated to the
// 32-bit range; NaN gives 0.
Int32 PointsToLength(double points) noexcept;
inline double LengthToPoints(Int32 length) noexcept { return length * 0.025; }
// Truncation toward zero with the same saturation.
Int32 SaturatingTruncate(double value) noexcept;

class iSettableProperties {
public:
    virtual ~iSettableProperties() = default;

    // Stores the property and returns true, or false for an unknown id. The
    // index selects the element of an array-valued property.
    virtual bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index);
    // The object that receives the nested properties of an object-valued
    // property, or null.
    virtual iSettableProperties* GetPropertyTarget(UInt16 id);
    // Called when the nested properties of an object are complete.
    virtual bool EndProperties();
};

// Four direction values settable by "Left", "Up", "Right", "Down".
template <class T>
class DirectionContainerSz : public DirectionContainer<T>, public iSettableProperties {
public:
    using DirectionContainer<T>::DirectionContainer;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
};

extern template class DirectionContainerSz<bool>;
extern template class DirectionContainerSz<double>;

// Four signed lengths (1/40 point) in the order Left, Up, Right, Down.
class PaddingX4 : public iSettableProperties {
public:
    PaddingX4() = default;
    PaddingX4(Int32 left, Int32 up, Int32 right, Int32 down) : m_left(left), m_up(up), m_right(right), m_down(down) {}
    PaddingX4(const PaddingX4&) = default;
    PaddingX4& operator=(const PaddingX4&) = default;

    // Raises LayoutAssertException for a direction outside 0..3.
    Int32& operator[](UInt8 direction);
    Int32 operator[](UInt8 direction) const;
    bool IsZero() const noexcept { return m_left == 0 && m_up == 0 && m_right == 0 && m_down == 0; }
    bool operator==(const PaddingX4& o) const noexcept {
        return m_left == o.m_left && m_up == o.m_up && m_right == o.m_right && m_down == o.m_down;
    }
    bool operator!=(const PaddingX4& o) const noexcept { return !(*this == o); }

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    Int32 m_left = 0;
    Int32 m_up = 0;
    Int32 m_right = 0;
    Int32 m_down = 0;
};

}  // namespace kzr::Layout
