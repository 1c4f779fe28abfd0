/*
 * Computes the output bytes for a one-byte colour value, so that they can be looked up by that
 * value. The constructor zeroes 256 entries; FillEntry fills one, from the space's base colour or
 * by converting to gray, RGB or CMYK by entry size.
 */
#include "PDF/Color/ColorLookupTable.h"

#include <algorithm>
#include <utility>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::PDF::Color {

ColorLookupTable::ColorLookupTable(const ColorSpace* cs, int entry_size, bool indexed_mode,
                                   bool separation_base, bool devicen_base)
    : mp_cs(cs),
      m_entry_size(entry_size),
      m_indexed_mode(indexed_mode),
      m_separation_base(separation_base),
      m_devicen_base(devicen_base) {
    // Checked before the multiplication below, where a negative size would turn into a huge
    // unsigned one.
    KZR_VERIFY(entry_size >= 1, "Bad lookup table entry size");
    m_entries.assign(256 * static_cast<std::size_t>(entry_size), 0);
}

void ColorLookupTable::FillEntry(UInt8 value) {
    m_filled[value] = true;
    UInt8* entry = &m_entries[static_cast<std::size_t>(value) * m_entry_size];
    if (mp_cs == nullptr || mp_cs->IsEmpty()) {
        if (m_entry_size == 1) {
            entry[0] = value;
        } else if (m_entry_size == 3) {
            entry[0] = entry[1] = entry[2] = value;
        } else if (m_entry_size == 4) {
            // Without a space the byte counts as gray, inverted for four components: value 0 gives
            // 255 in all four.
            entry[0] = entry[1] = entry[2] = entry[3] = static_cast<UInt8>(255 - value);
        }
        return;
    }
    if (m_separation_base) {
        Common::ColorComponents base;
        mp_cs->GetBaseColor(value, base);
        // Just the first byte is written; the others keep the constructor's 0.
        entry[0] = ToByte(base[0]);
        return;
    }
    if (m_devicen_base) {
        Common::ColorComponents base;
        mp_cs->GetBaseColor(value, base);
        // GetBaseColor may have left the value inline (four slots) or given
        // it the base's count.
        const int n = std::min({mp_cs->GetBaseCompNum(), m_entry_size, base.GetCount()});
        // A three-component base in a four-byte entry leaves the fourth byte 0.
        for (int i = 0; i < n; ++i) entry[i] = ToByte(base[i]);
        return;
    }
    switch (m_entry_size) {
        case 1:
            mp_cs->Convert2Gray(&value, 1, entry);
            break;
        case 3:
            mp_cs->Convert2RGB(&value, 1, entry);
            // Three-byte entries are stored in B, G, R order.
            std::swap(entry[0], entry[2]);
            break;
        case 4:
            mp_cs->Convert2CMYK(&value, 1, entry);
            break;
        default:
            break;
    }
}

}  // namespace kzr::PDF::Color
