#pragma once
// kzr::Layout::PropertyContainer: properties an element keeps for others
// without knowing them (a QR code's text and level on an image, say): each id
// once, in the order first set, with a copy of its value. Strings and binary
// values are copied into buffers of the container; pointers are kept as they
// are and never written as numbers.
#include <memory>
#include <optional>
#include <unordered_map>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

class PropertyContainer {
public:
    struct Entry {
        Int16 id = 0;
        UInt8 kind = 0;  // PropertyValue's kinds, 0 to 5
        bool flag = false;
        double number = 0;
        FlexVector<UInt8> bytes;  // strings and binary values
        const void* pointer = nullptr;
    };

    // A stored value: the same kinds as PropertyValue, with `text` viewing the
    // container's copy (valid until the entry changes).
    struct Value {
        UInt8 kind = 0;
        bool flag = false;
        double number = 0;
        StringRef text;
        const void* pointer = nullptr;
    };

    PropertyContainer() = default;
    PropertyContainer(const PropertyContainer&) = delete;
    PropertyContainer& operator=(const PropertyContainer&) = delete;
    ~PropertyContainer();

    // Replaces the value of `id` or appends it; true. More than
    // Limits::kMaxElements entries raise LayoutException.
    bool SetContainerProperty(UInt16 id, const PropertyValue& value);
    // None when the id is not stored.
    std::optional<Value> GetContainerProperty(UInt16 id) const;
    bool HasContainerProperty(UInt16 id) const { return Find(id) != nullptr; }
    UInt32 ContainerSize() const noexcept { return m_entries.size(); }
    void ClearContainer() noexcept;

    // Every entry in order under its id, with a put of its kind. A pointer
    // value is written as null: an address is no value a reader can use, and
    // it would make equal documents write different bytes.
    void WriteContainer(KeyValueSerializerBase& out) const;

private:
    const Entry* Find(UInt16 id) const;

    FlexVector<Entry> m_entries;
    // Positions by id once there are many entries, so that a stream setting
    // every id stays linear.
    std::unique_ptr<std::unordered_map<UInt16, UInt32>> m_index;
};

}  // namespace kzr::Layout
