/*
 * Walks a block of Photoshop resources in memory and collects channel names and Lab colours.
 * ParsePhotoshopResources splits the block and hands two kinds of resource to the other parsers,
 * which fill the same PhotoshopResources. Lengths are compared with the bytes left before the data
 * is read, so a malformed block ends the walk early.
 */
#include "Image/PhotoshopResources.h"

#include <cstring>

#include "Common/UString.h"

namespace kzr::Img {

namespace {
UInt32 Be16(const unsigned char* p) { return (UInt32(p[0]) << 8) | p[1]; }
UInt32 Be32(const unsigned char* p) { return (Be16(p) << 16) | Be16(p + 2); }
}  // namespace

void ParsePhotoshopResources(const unsigned char* p, UInt64 r, PhotoshopResources& resources) {
    while (r >= 12) {
        if (std::memcmp(p, "8BIM", 4) != 0) return;
        const UInt32 id = Be16(p + 4);
        r -= 6;
        // The name is a length byte plus text, padded to an even size: length 0 takes 2 bytes,
        // length 4 takes 6.
        const UInt64 name = (UInt64(p[6]) + 2) & ~UInt64(1);
        if (r < name) return;
        r -= name;
        if (r <= 3) return;
        const unsigned char* size_at = p + 6 + name;
        const UInt64 size = Be32(size_at);
        r -= 4;
        if (size > r) return;
        const unsigned char* data = size_at + 4;
        if (id == 1045) ParseUnicodeAlphaNames(resources, data, size);
        else if (id == 1067) ParseAlternateSpotColors(resources, data, size);
        const UInt64 padded = (size + 1) & ~UInt64(1);
        // Checked after parsing, so a last resource whose pad byte is absent has still been used.
        if (padded > r) return;
        r -= padded;
        p = data + padded;
    }
}

void ParseUnicodeAlphaNames(PhotoshopResources& resources, const unsigned char* data, UInt64 size) {
    resources.alpha_names.clear();
    UInt64 left = size;
    while (left > 4) {
        const UInt64 n = Be32(data);
        if (left < 2 * n + 4) return;
        std::vector<Unicode> units;
        for (UInt64 i = 0; i < n; ++i) {
            const Unicode u = static_cast<Unicode>(Be16(data + 4 + 2 * i));
            if (u == 0) break;
            units.push_back(u);
        }
        // An empty name is stored too, so later names keep their positions.
        resources.alpha_names.push_back(UString(units.data(), int(units.size())).ConvertToUtf8());
        data += 2 * n + 4;
        left -= 2 * n + 4;
    }
}

void ParseAlternateSpotColors(PhotoshopResources& resources, const unsigned char* data, UInt64 size) {
    if (size < 4) return;
    const UInt64 count = Be16(data + 2);
    // Four header bytes, then 14 per entry: 32 bytes hold at most two entries.
    if (count == 0 || (size - 4) / 14 < count) return;
    for (UInt64 e = 0; e < count; ++e) {
        const unsigned char* entry = data + 4 + 14 * e;
        const UInt32 channel = Be32(entry);
        if (channel == 0) continue;
        // A channel number is at most the entry count away from useful; a
        // huge one would grow the slot table to gigabytes.
        if (channel > 65536) continue;
        if (resources.slot_of_channel.size() < channel) resources.slot_of_channel.resize(channel, -1);
        Int32& slot = resources.slot_of_channel[channel - 1];
        if (slot < 0) slot = Int32(resources.lab_table.size());
        if (Be16(entry + 4) != 7) continue;
        if (resources.lab_table.size() <= UInt64(slot)) resources.lab_table.resize(UInt64(slot) + 1);
        LabColor& c = resources.lab_table[UInt64(slot)];
        // Values are in hundredths, L unsigned, a and b signed: 5000 is 50.0 and FF38 is -2.0.
        c.L = Be16(entry + 6) / 100.0;
        c.a = Int16(Be16(entry + 8)) / 100.0;
        c.b = Int16(Be16(entry + 10)) / 100.0;
    }
}

}  // namespace kzr::Img
