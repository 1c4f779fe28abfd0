#include "PDF/Content/Element.h"

#include <vector>

#include "Common/UString.h"
#include "PDF/Content/GState.h"
#include "PDF/Shading/Shading.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

// CharIterator -------------------------------------------------------------------

CharIterator::CharIterator(Int32 count, const double* positions, const Int32* code_lengths,
                           const UInt8* data, Int32 data_size) noexcept
    : m_count(count > 0 && positions ? count : 0),
      mp_pos(positions),
      mp_code_len(code_lengths),
      mp_data(data),
      m_data_size(data && data_size > 0 ? data_size : 0) {
    if (m_count > 0) Load();
}

void CharIterator::Load() noexcept {
    m_code_length = mp_code_len ? *mp_code_len : 1;
    m_x = mp_pos[0];
    m_y = mp_pos[1];
    mp_char = mp_data;
    // The bytes of the code; those past the end of the data count as 0.
    // A length of 1 or less reads one byte, one above 4 reads two.
    const Int32 n = m_code_length;
    const Int32 read = n <= 1 ? 1 : (n == 3 ? 3 : (n == 4 ? 4 : 2));
    UInt32 b[4] = {0, 0, 0, 0};
    for (Int32 i = 0; i < read && i < m_data_size; ++i) b[i] = mp_data[i];
    switch (read) {
        case 1: m_char_code = b[0]; break;
        case 2: m_char_code = b[0] * 256 + b[1]; break;
        case 3: m_char_code = (b[0] * 256 + b[1]) * 256 + b[2]; break;
        default: {
            // A UTF-16 surrogate pair, high unit first, each with the bits
            // of its surrogate range cleared; the masks are wider than the
            // pair's payload, which other four-byte codes notice.
            const UInt32 high = (b[0] * 256 + b[1]) & ~UInt32{0xD800};
            const UInt32 low = (b[2] * 256 + b[3]) & ~UInt32{0xDC00};
            m_char_code = (high * 1024 + 0x10000) | low;
            break;
        }
    }
}

void CharIterator::Next() noexcept {
    if (m_count <= 0) return;
    --m_count;
    mp_pos += 2;
    if (mp_code_len) ++mp_code_len;
    const Int32 step = m_code_length > 0 ? m_code_length : 0;
    if (step >= m_data_size) {
        mp_data += m_data_size;
        m_data_size = 0;
    } else {
        mp_data += step;
        m_data_size -= step;
    }
    if (m_count > 0) Load();
}

// Element defaults -------------------------------------------------------------------

SDF::Obj* Element::GetSoftMask() const {
    if (GetType() == e_inline_image) return nullptr;
    SDF::Obj* xobject = GetXObject();
    return xobject ? xobject->FindObj(SDF::Name("SMask")) : nullptr;
}

UString Element::GetTextString() const {
    UString text;
    CharIterator it = GetCharIterator();
    if (it.IsEnd()) return text;
    const Font font = GetGState().GetFont();
    if (GetTextDataSize() > 0) text.Reserve(GetTextDataSize());
    constexpr Int32 kUnitsPerCode = 10;
    Unicode units[kUnitsPerCode];
    for (; !it.IsEnd(); it.Next()) {
        // An unmapped code still gives what the font writes for it (a
        // private-use value, U+FFFD).
        Int32 count = 0;
        font.MapToUnicode(it.GetCharCode(), units, kUnitsPerCode, &count, true);
        for (Int32 i = 0; i < count && i < kUnitsPerCode; ++i) text.PushBack(units[i]);
    }
    return text;
}

void Element::SetTextData(const UString& text) {
    const int n = text.GetLength();
    std::vector<UInt8> bytes(static_cast<std::size_t>(n > 0 ? n : 0) * 2);
    for (int i = 0; i < n; ++i) {
        const Unicode unit = text.GetAt(i);
        bytes[2 * i] = static_cast<UInt8>(unit >> 8);
        bytes[2 * i + 1] = static_cast<UInt8>(unit & 0xFF);
    }
    SetTextData(bytes.data(), static_cast<Int32>(bytes.size()));
}

Shading Element::GetShading() const { return Shading(); }

}  // namespace kzr::PDF
