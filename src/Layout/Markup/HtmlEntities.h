#pragma once
// The named character references the template HTML reader decodes: HTML
// 4.01's 252 names and the upper-case AMP, GT, LT and QUOT, sorted by the
// bytes of the name (a generated table, see gen/HtmlEntitiesGen.py).
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout::Template {

struct HtmlEntity {
    const char* m_name;
    UInt8 m_length;
    UInt32 m_code_point;
};

const HtmlEntity* HtmlEntityTable(UInt32& count) noexcept;

// The code point of a name that equals a table name exactly; 0 for none.
UInt32 FindHtmlEntity(StringRef name) noexcept;

}  // namespace kzr::Layout::Template
