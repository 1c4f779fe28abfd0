#pragma once
// kzr::Layout::Tab: one tab stop of a paragraph style. A tab is a value: it is
// copied into and out of the style's list and returned by value from
// NextTabStop. The fill string is owned by the tab, so a tab read from a
// property stream stays valid after the reader's bytes are gone.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"

#include <string>

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class Tab : public iSettableProperties {
public:
    // Property ids of a tab's entries.
    static constexpr UInt16 kFillStringId = 108;
    static constexpr UInt16 kPositionId = 109;
    static constexpr UInt16 kAlignmentId = 110;
    static constexpr UInt16 kIsListIndentTabId = 111;

    Tab() = default;
    Tab(const Tab& other);
    Tab& operator=(const Tab& other);
    ~Tab() override = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    virtual Tab& CopyFrom(const Tab& other);
    // Fill string, alignment, position and list-indent flag; the default-stop
    // flag is not compared.
    virtual bool Equals(const Tab& other) const;
    // Flag 0x1 writes every entry, also those at their defaults.
    virtual void Serialize(KeyValueSerializerBase& serializer, UInt32 flags) const;

    virtual StringRef GetFillString() const;
    virtual Tab& SetFillString(StringRef fill);
    virtual Int32 GetPosition() const { return m_position; }
    virtual Tab& SetPosition(Int32 position);
    virtual Int32 GetAlignment() const { return m_alignment; }
    virtual Tab& SetAlignment(Int32 alignment);
    virtual bool GetIsListIndentTab() const { return m_is_list_indent_tab; }
    virtual Tab& SetIsListIndentTab(bool value);

    bool IsDefaultStop() const { return m_is_default_stop; }
    void SetIsDefaultStop(bool value) { m_is_default_stop = value; }

private:
    std::string m_fill_string;
    Int32 m_alignment = 1;
    Int32 m_position = 0;
    bool m_is_list_indent_tab = false;
    bool m_is_default_stop = false;
};

// A read-only view of a tab list: a null pointer when the count is 0.
struct TabStopsView {
    const Tab* m_tabs = nullptr;
    UInt32 m_count = 0;
};

// Sorts a tab list by ascending position (equal positions keep no order).
void SortTabsByPosition(Tab* tabs, UInt32 count);

}  // namespace kzr::Layout
