#pragma once
// kzr::PDF::Color::ColorLookupTable: for an image of 8-bit indices or
// samples, the converted colour of each of the 256 byte values, filled the
// first time a value is met, so each is converted at most once per image.
//
// An entry is entry_size bytes: 1 gray, 3 RGB stored B, G, R, 4 CMYK, or in
// the base-colour mode the caller's channel count. The colour-space handle
// is borrowed and may be empty (the samples are then gray levels).
#include <vector>

#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"

namespace kzr::PDF::Color {

class ColorLookupTable {
public:
    // entry_size must be at least 1. separation_base or devicen_base: the
    // image is drawn through the base colour of its Indexed space, a
    // Separation or DeviceN space.
    ColorLookupTable(const ColorSpace* cs, int entry_size, bool indexed_mode = false,
                     bool separation_base = false, bool devicen_base = false);

    // Fills the entry of value and marks it filled.
    void FillEntry(UInt8 value);
    // The entry of value, filled first when it is not yet.
    const UInt8* GetEntry(UInt8 value) {
        if (!m_filled[value]) FillEntry(value);
        return &m_entries[static_cast<std::size_t>(value) * m_entry_size];
    }
    bool IsFilled(UInt8 value) const noexcept { return m_filled[value]; }
    int GetEntrySize() const noexcept { return m_entry_size; }
    bool IsIndexedMode() const noexcept { return m_indexed_mode; }
    // The destination paints separate colorants: the samples are tints of
    // one colorant and the entries are not used.
    void SetNColorMode(bool on) noexcept { m_ncolor_mode = on; }
    bool IsNColorMode() const noexcept { return m_ncolor_mode; }
    // The borrowed colour space; null or empty for gray samples.
    const ColorSpace* GetColorSpace() const noexcept { return mp_cs; }

private:
    const ColorSpace* mp_cs;
    bool m_filled[256] = {};
    std::vector<UInt8> m_entries;
    int m_entry_size;
    bool m_indexed_mode;
    bool m_separation_base;
    bool m_devicen_base;
    bool m_ncolor_mode = false;
};

}  // namespace kzr::PDF::Color
