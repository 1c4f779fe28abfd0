/*
 * Turns the glyph names of a simple font into Unicode values. BuildGlyphUnicodeTable drives the
 * work: for each code it tries the glyph lists, then for symbolic fonts the base encoding, then
 * hexadecimal spellings, and last a number hidden in the name. The lists are constant sorted
 * arrays searched by bisection and need no lock. The two reverse look-ups use maps filled on first
 * use, and the maps and their built flags are touched only under the one mutex in GlyphNameMaps.
 */
#include "PDF/Font/GlyphNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/GlyphListTables.h"

namespace kzr::PDF::Fnt {

namespace {

// Bisects by strcmp, so the list must be sorted by the bytes of its names. On a miss `value` is
// left as it was, and callers that read it anyway must set it first.
bool FindIn(const GlyphListEntry* list, UInt32 count, const char* name, UInt16& value) noexcept {
    if (!name) return false;
    UInt32 lo = 0, hi = count;
    while (lo < hi) {
        const UInt32 mid = lo + (hi - lo) / 2;
        const int cmp = std::strcmp(list[mid].Name(), name);
        if (cmp == 0) {
            value = list[mid].m_value;
            return true;
        }
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return false;
}

// Runs of the corporate-use fold: from, to (inclusive), the value of `from`;
// the values of a run count up with its codes.
struct FoldRun {
    UInt16 m_from;
    UInt16 m_to;
    UInt16 m_value;
};

// The runs ascend and do not overlap, so the first match is the only one. Codes in the gaps, such
// as 0xF6BE, have no plain form here and keep their value.
constexpr FoldRun kFoldRuns[] = {
    {0xF634, 0xF634, 0x0020}, {0xF635, 0xF635, 0x0020}, {0xF636, 0xF636, 0x03D6}, {0xF637, 0xF637, 0x0068},
    {0xF638, 0xF638, 0x0030}, {0xF639, 0xF639, 0x0030}, {0xF63A, 0xF641, 0x0032}, {0xF642, 0xF642, 0x0025},
    {0xF643, 0xF64C, 0x0030}, {0xF64D, 0xF64D, 0x20A1}, {0xF64E, 0xF64E, 0x20AC}, {0xF64F, 0xF64F, 0x0192},
    {0xF650, 0xF650, 0x0023}, {0xF651, 0xF651, 0x00A3}, {0xF652, 0xF652, 0x00A5}, {0xF653, 0xF653, 0x0024},
    {0xF654, 0xF654, 0x00A2}, {0xF655, 0xF65E, 0x0030}, {0xF65F, 0xF65F, 0x002C}, {0xF660, 0xF660, 0x002E},
    {0xF661, 0xF66A, 0x0030}, {0xF66B, 0xF66B, 0x002C}, {0xF66C, 0xF66C, 0x002E}, {0xF66D, 0xF66D, 0x0103},
    {0xF66E, 0xF66E, 0x0101}, {0xF66F, 0xF66F, 0x0105}, {0xF670, 0xF670, 0x01FD}, {0xF671, 0xF671, 0x0107},
    {0xF672, 0xF672, 0x010D}, {0xF673, 0xF673, 0x0109}, {0xF674, 0xF674, 0x010B}, {0xF675, 0xF675, 0x010F},
    {0xF676, 0xF676, 0x0111}, {0xF677, 0xF677, 0x0115}, {0xF678, 0xF678, 0x011B}, {0xF679, 0xF679, 0x0117},
    {0xF67A, 0xF67A, 0x0113}, {0xF67B, 0xF67B, 0x014B}, {0xF67C, 0xF67C, 0x0119}, {0xF67D, 0xF67D, 0x011F},
    {0xF67E, 0xF67E, 0x011D}, {0xF67F, 0xF67F, 0x0123}, {0xF680, 0xF680, 0x0121}, {0xF681, 0xF681, 0x0127},
    {0xF682, 0xF682, 0x0125}, {0xF683, 0xF683, 0x012D}, {0xF684, 0xF684, 0x0133}, {0xF685, 0xF685, 0x012B},
    {0xF686, 0xF686, 0x012F}, {0xF687, 0xF687, 0x0129}, {0xF688, 0xF688, 0x0135}, {0xF689, 0xF689, 0x0137},
    {0xF68A, 0xF68A, 0x013A}, {0xF68B, 0xF68B, 0x013E}, {0xF68C, 0xF68C, 0x013C}, {0xF68D, 0xF68D, 0x0140},
    {0xF68E, 0xF68E, 0x0144}, {0xF68F, 0xF68F, 0x0148}, {0xF690, 0xF690, 0x0146}, {0xF691, 0xF691, 0x014F},
    {0xF692, 0xF692, 0x0151}, {0xF693, 0xF693, 0x014D}, {0xF694, 0xF694, 0x01FF}, {0xF695, 0xF695, 0x0155},
    {0xF696, 0xF696, 0x0159}, {0xF697, 0xF697, 0x0157}, {0xF698, 0xF698, 0x015B}, {0xF699, 0xF699, 0x1E9F},
    {0xF69A, 0xF69A, 0x015D}, {0xF69B, 0xF69B, 0x015F}, {0xF69C, 0xF69C, 0x0167}, {0xF69D, 0xF69D, 0x0165},
    {0xF69E, 0xF69E, 0x0163}, {0xF69F, 0xF69F, 0x016D}, {0xF6A0, 0xF6A0, 0x0171}, {0xF6A1, 0xF6A1, 0x016B},
    {0xF6A2, 0xF6A2, 0x0173}, {0xF6A3, 0xF6A3, 0x016F}, {0xF6A4, 0xF6A4, 0x0169}, {0xF6A5, 0xF6A5, 0x1E83},
    {0xF6A6, 0xF6A6, 0x0175}, {0xF6A7, 0xF6A7, 0x1E85}, {0xF6A8, 0xF6A8, 0x1E81}, {0xF6A9, 0xF6A9, 0x0177},
    {0xF6AA, 0xF6AA, 0x1EF3}, {0xF6AB, 0xF6AB, 0x017A}, {0xF6AC, 0xF6AC, 0x017C}, {0xF6AD, 0xF6AD, 0x0130},
    {0xF6AE, 0xF6AF, 0x0028}, {0xF6B0, 0xF6B0, 0x005B}, {0xF6B1, 0xF6B1, 0x005D}, {0xF6B2, 0xF6B2, 0x007B},
    {0xF6B3, 0xF6B3, 0x007D}, {0xF6B4, 0xF6B4, 0x00A1}, {0xF6B5, 0xF6B5, 0x00BF}, {0xF6B6, 0xF6B6, 0x00AB},
    {0xF6B7, 0xF6B7, 0x00BB}, {0xF6B8, 0xF6B9, 0x2039}, {0xF6BA, 0xF6BA, 0x002D}, {0xF6BB, 0xF6BC, 0x2013},
    {0xF6BD, 0xF6BD, 0x00B7}, {0xF6BF, 0xF6BF, 0x004C}, {0xF6C0, 0xF6C0, 0x006C}, {0xF6C1, 0xF6C1, 0x0053},
    {0xF6C2, 0xF6C2, 0x0073}, {0xF6C3, 0xF6C3, 0x0020}, {0xF6C4, 0xF6C4, 0x0433}, {0xF6C5, 0xF6C5, 0x0431},
    {0xF6C6, 0xF6C6, 0x0434}, {0xF6C7, 0xF6C7, 0x043F}, {0xF6C8, 0xF6C8, 0x0442}, {0xF6C9, 0xF6C9, 0x00B4},
    {0xF6CA, 0xF6CA, 0x02C7}, {0xF6CB, 0xF6CB, 0x00A8}, {0xF6CC, 0xF6CC, 0x0020}, {0xF6CD, 0xF6CD, 0x0020},
    {0xF6CE, 0xF6CE, 0x0060}, {0xF6CF, 0xF6CF, 0x02DD}, {0xF6D0, 0xF6D0, 0x00AF}, {0xF6D1, 0xF6D1, 0x02D8},
    {0xF6D2, 0xF6D2, 0x02C6}, {0xF6D3, 0xF6D3, 0x0020}, {0xF6D4, 0xF6D4, 0x02D8}, {0xF6D5, 0xF6D5, 0x02C6},
    {0xF6D6, 0xF6D6, 0x0020}, {0xF6D7, 0xF6D7, 0x0020}, {0xF6D8, 0xF6D8, 0x0020}, {0xF6D9, 0xF6D9, 0x00A9},
    {0xF6DA, 0xF6DA, 0x00AE}, {0xF6DB, 0xF6DB, 0x2122}, {0xF6DC, 0xF6DC, 0x0031}, {0xF6DD, 0xF6DD, 0x0052},
    {0xF6DE, 0xF6DE, 0x2014}, {0xF6DF, 0xF6DF, 0x00A2}, {0xF6E0, 0xF6E0, 0x00A2}, {0xF6E1, 0xF6E1, 0x002C},
    {0xF6E2, 0xF6E2, 0x002C}, {0xF6E3, 0xF6E3, 0x0024}, {0xF6E4, 0xF6E4, 0x0024}, {0xF6E5, 0xF6E5, 0x002D},
    {0xF6E6, 0xF6E7, 0x002D}, {0xF6E8, 0xF6E8, 0x002E}, {0xF6E9, 0xF6EA, 0x0061}, {0xF6EB, 0xF6EC, 0x0064},
    {0xF6ED, 0xF6ED, 0x0069}, {0xF6EE, 0xF6EF, 0x006C}, {0xF6F0, 0xF6F0, 0x006F}, {0xF6F1, 0xF6F3, 0x0072},
    {0xF6F4, 0xF6F4, 0x02D8}, {0xF6F5, 0xF6F5, 0x02C7}, {0xF6F6, 0xF6F6, 0x02C6}, {0xF6F7, 0xF6F7, 0x02D9},
    {0xF6F8, 0xF6F8, 0x02DD}, {0xF6F9, 0xF6F9, 0x0142}, {0xF6FA, 0xF6FA, 0x0153}, {0xF6FB, 0xF6FB, 0x02DB},
    {0xF6FC, 0xF6FC, 0x02DA}, {0xF6FD, 0xF6FD, 0x0161}, {0xF6FE, 0xF6FE, 0x02DC}, {0xF6FF, 0xF6FF, 0x017E},
    {0xF721, 0xF721, 0x0021}, {0xF724, 0xF724, 0x0024}, {0xF726, 0xF726, 0x0026}, {0xF730, 0xF739, 0x0030},
    {0xF73F, 0xF73F, 0x003F}, {0xF760, 0xF77A, 0x0060}, {0xF7A1, 0xF7A2, 0x00A1}, {0xF7A8, 0xF7A8, 0x00A8},
    {0xF7AF, 0xF7AF, 0x00AF}, {0xF7B4, 0xF7B4, 0x00B4}, {0xF7B8, 0xF7B8, 0x00B8}, {0xF7BF, 0xF7BF, 0x00BF},
    {0xF7E0, 0xF7F6, 0x00E0}, {0xF7F8, 0xF7FF, 0x00F8}, {0xF8E8, 0xF8E8, 0x00AE}, {0xF8E9, 0xF8E9, 0x00A9},
    {0xF8EA, 0xF8EA, 0x2122},
};

bool IsUpperHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Expects a character that IsUpperHex accepted; a lower-case digit would give a wrong value.
UInt32 HexValue(char c) noexcept { return c <= '9' ? static_cast<UInt32>(c - '0') : static_cast<UInt32>(c - 'A' + 10); }

}  // namespace

bool ReadHexGlyphName(const std::string& n, std::vector<UInt32>& code_points) {
    code_points.clear();
    const std::size_t len = n.size();
    // At least one group of four digits must follow "uni", with nothing left over: "uni0041"
    // passes and "uni041" does not.
    if (len >= 7 && (len - 3) % 4 == 0 && n.compare(0, 3, "uni") == 0) {
        for (std::size_t i = 3; i < len; i += 4) {
            UInt32 v = 0;
            for (std::size_t k = i; k < i + 4; ++k) {
                if (!IsUpperHex(n[k])) {
                    // Groups read before the bad digit are dropped, so a failed call leaves no
                    // partial result.
                    code_points.clear();
                    return false;
                }
                v = (v << 4) | HexValue(n[k]);
            }
            // Producers write a character beyond U+FFFF as its UTF-16 pair.
            if (v >= 0xDC00 && v <= 0xDFFF && !code_points.empty() && code_points.back() >= 0xD800 &&
                code_points.back() <= 0xDBFF) {
                // The high half was stored as a value of its own and is now replaced by the joined
                // character: "uniD835DC4E" gives 0x10000 + (0x35 << 10) + 0x4E = 0x1D44E. A half
                // without its partner stays in the list as it is.
                code_points.back() = 0x10000 + ((code_points.back() - 0xD800) << 10) + (v - 0xDC00);
            } else {
                code_points.push_back(v);
            }
        }
        return true;
    }
    if (len > 4 && n[0] == 'u' && n[1] != 'n' && len - 1 <= 6) {
        UInt32 v = 0;
        for (std::size_t i = 1; i < len; ++i) {
            if (!IsUpperHex(n[i])) return false;
            v = (v << 4) | HexValue(n[i]);
        }
        // Six digits can reach 0xFFFFFF, beyond the last Unicode code point.
        if (v > 0x10FFFF) return false;
        code_points.push_back(v);
        return true;
    }
    return false;
}

namespace {

// Compares the whole name, suffix included: "f_i" gives 0xFB01, while "f_i.alt" gives kComposite.
UInt16 CompositeValue(const char* name) {
    static const struct {
        const char* m_name;
        UInt16 m_value;
    } kLigatures[] = {{"f_f", 0xFB00}, {"f_i", 0xFB01},   {"f_l", 0xFB02}, {"f_f_i", 0xFB03},
                      {"f_f_l", 0xFB04}, {"f_t", 0xFB05}, {"s_t", 0xFB06}};
    for (const auto& l : kLigatures) {
        if (std::strcmp(name, l.m_name) == 0) return l.m_value;
    }
    return kComposite;
}

}  // namespace

bool FindGlyphListValue(const char* name, UInt16& value) noexcept {
    return FindIn(kGlyphList, kGlyphListCount, name, value);
}

bool FindZapfDingbatsValue(const char* name, UInt16& value) noexcept {
    return FindIn(kZapfDingbatsList, kZapfDingbatsListCount, name, value);
}

namespace {

// The two name maps, built on first use and released by terminate.
struct GlyphNameMaps {
    std::mutex mutex;
    // Glyph name to its lowest MacRomanEncoding code.
    std::map<std::string, UInt32> mac_roman;
    // Set only after the map is filled. If an insertion throws, the flag stays false and the next
    // look-up goes through the table again, keeping the entries already there.
    bool mac_roman_built = false;
    // Unicode value to the first name the glyph list gives for it; the names
    // point into the constant list.
    std::map<UInt16, const char*> unicode;
    bool unicode_built = false;
};

GlyphNameMaps& NameMaps() {
    // Never destroyed: a look-up from a static destructor still finds it.
    static GlyphNameMaps* const maps = new GlyphNameMaps();
    return *maps;
}

}  // namespace

// The glyph list is sorted by name, so among names that share a value the one lowest in byte order
// wins. The first caller fills the map while holding the lock, and others wait for it.
const char* GetStandardGlyphName(UInt16 value) {
    GlyphNameMaps& maps = NameMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    if (!maps.unicode_built) {
        // A value already present keeps its first name.
        for (const GlyphListEntry& entry : kGlyphList) maps.unicode.emplace(entry.m_value, entry.Name());
        maps.unicode_built = true;
    }
    const auto found = maps.unicode.find(value);
    return found != maps.unicode.end() ? found->second : nullptr;
}

bool FindMacRomanCode(const char* name, UInt32& code) {
    // The map is keyed by std::string, which cannot be made from a null pointer.
    if (!name) return false;
    GlyphNameMaps& maps = NameMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    if (!maps.mac_roman_built) {
        // In code order: an empty entry is skipped, a repeated name keeps
        // its first code.
        for (UInt32 c = 0; c < 256; ++c) {
            if (kMacRomanEncodingNames[c]) maps.mac_roman.emplace(kMacRomanEncodingNames[c], c);
        }
        maps.mac_roman_built = true;
    }
    const auto found = maps.mac_roman.find(name);
    if (found == maps.mac_roman.end()) return false;
    code = found->second;
    return true;
}

// Flags and maps are reset under one lock, so no look-up can see a built flag beside an emptied
// map. The holder and its mutex live on, which lets later look-ups fill the maps again.
void ReleaseGlyphNameMaps() noexcept {
    GlyphNameMaps& maps = NameMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    maps.mac_roman_built = false;
    std::map<std::string, UInt32>().swap(maps.mac_roman);
    maps.unicode_built = false;
    std::map<UInt16, const char*>().swap(maps.unicode);
}

// A snapshot: another thread may build or release the maps as soon as the lock is gone.
GlyphNameMapState GetGlyphNameMapState() {
    GlyphNameMaps& maps = NameMaps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    GlyphNameMapState state;
    state.m_mac_roman = maps.mac_roman_built;
    state.m_unicode = maps.unicode_built;
    return state;
}

const char* const* GetBaseEncodingNames(Int32 kind) noexcept {
    switch (kind) {
        case kEncodingStandard: return kStandardEncodingNames;
        case kEncodingWinAnsi: return kWinAnsiEncodingNames;
        case kEncodingMacRoman: return kMacRomanEncodingNames;
        default: return nullptr;
    }
}

UInt16 FoldCorporateUse(UInt16 value) noexcept {
    // These bounds are the first and last codes of kFoldRuns and spare other values the scan. A
    // run added outside them would have no effect until they are widened.
    if (value < 0xF634 || value > 0xF8EA) return value;
    for (const FoldRun& run : kFoldRuns) {
        // The offset within the run carries over: 0xF645 lies in the run from 0xF643 and gives
        // 0x0030 + 2 = 0x0032.
        if (value >= run.m_from && value <= run.m_to) return static_cast<UInt16>(run.m_value + (value - run.m_from));
    }
    return value;
}

// Each code ends with one value in `table`, found by the first step that knows the name. Numeric
// names need two passes: the loop reads them with a provisional radix and notes their codes, and
// once all names have been seen the block at the end may read them again as decimal.
void BuildGlyphUnicodeTable(const GlyphNameSource& source, UInt32 table[256]) {
    // Radix of numeric names: hexadecimal when every /Differences name is
    // short enough to be a code written in hex.
    int radix = 16;
    for (UInt32 i = 0; i < source.m_difference_count; ++i) {
        // One name longer than three characters switches the whole font to decimal: "G41" is 0x41
        // when all names are short and 41 otherwise.
        if (source.m_differences[i] && std::strlen(source.m_differences[i]) > 3) radix = 10;
    }
    const char* const* base = GetBaseEncodingNames(source.m_base_encoding);
    std::vector<UInt32> numeric;
    bool all_plain = true;
    std::string n;
    std::vector<UInt32> spelled;
    for (UInt32 c = 0; c < 256; ++c) {
        const char* name = source.m_names ? source.m_names[c] : nullptr;
        // Zero is the answer for every path that gives up with "continue" without storing
        // something else.
        table[c] = 0;
        if (!name) continue;
        n.assign(name);
        // Components joined by "_", and suffixes after ".".
        const std::size_t dot = n.empty() ? std::string::npos : n.find('.', 1);
        // The dot is sought from the second character on, so ".notdef" is not cut to nothing. An
        // underscore counts only before the dot: "a.s_t" is looked up as "a", not taken for a
        // composite.
        const std::size_t stem = dot == std::string::npos ? n.size() : dot;
        if (!n.empty() && (n[0] == '_' || n.find('_') < stem)) {
            table[c] = CompositeValue(name);
            continue;
        }
        if (dot != std::string::npos) n.resize(dot);

        UInt16 listed = 0;
        // The Zapf Dingbats list is consulted only for standard font 13 and goes first there; a
        // name it lacks still gets its chance in the standard list.
        bool found = source.m_standard_font == 13 && FindZapfDingbatsValue(n.c_str(), listed);
        if (!found) {
            listed = 0;
            FindGlyphListValue(n.c_str(), listed);
            // A listed value of 0 counts as not found, so the later steps still run.
            found = listed != 0;
        }
        UInt32 value = listed;
        // `base` is null for kinds without a table and must be tested before it is indexed. Names
        // that begin with "uni" never take the base encoding's value, even when their digits are
        // malformed.
        if (!found && source.m_symbolic && !(n.size() > 2 && n.compare(0, 3, "uni") == 0) && base && base[c] &&
            !ReadHexGlyphName(n, spelled)) {
            // A symbolic font's own names say nothing: the base encoding's
            // name of the same code may. A name that spells its character
            // ("u1D44E") says enough.
            UInt16 v = 0;
            if (FindGlyphListValue(base[c], v) && v != 0) {
                value = v;
                found = true;
            }
        }
        if (!found) {
            value = 0;
            // Names that remain have at least two characters, so index `start` below, 0 or 1, lies
            // inside the name.
            if (n.size() <= 1) continue;
            if (ReadHexGlyphName(n, spelled)) {
                // A name that spells several characters is mapped whole
                // when its text is asked for.
                if (spelled.size() != 1) {
                    table[c] = kComposite;
                    continue;
                }
                value = spelled[0];
            } else {
                value = 0;
                const std::size_t start = std::isalpha(static_cast<unsigned char>(n[0])) ? 1 : 0;
                // A number is guessed only for fonts without a ToUnicode map. "afii" names are
                // kept out because their "f" is itself a hexadecimal digit and would pass the
                // test.
                if (!source.m_has_to_unicode && std::isxdigit(static_cast<unsigned char>(n[start])) &&
                    n.compare(0, 4, "afii") != 0) {
                    int r = radix;
                    long add = 0;
                    if (n[0] == 'A' || n[0] == 'a') {
                        r = 10;
                    } else if (n[0] == 'g') {
                        r = 10;
                        // After "g" the number is decimal and counts from 30: "g35" gives 65.
                        add = 30;
                    } else if (n[0] != 'G') {
                        // Names with no special first letter are noted for the second pass. One of
                        // them that is not a decimal number up to 255 cancels that pass for the
                        // whole font.
                        numeric.push_back(c);
                        Int32 v = 0;
                        if (!(n.size() <= 3 && StringRef(n).ToInt(v) && v <= 255)) all_plain = false;
                    }
                    // strtol stops at the first character that is no digit in radix `r` and gives
                    // 0 when there is none; the mask keeps the result within 16 bits.
                    value = static_cast<UInt32>((std::strtol(n.c_str() + start, nullptr, r) + add) & 0xFFFF);
                    // For TrueType fonts the code itself replaces the number read, though the
                    // second pass can still overrule it.
                    if (source.m_true_type) value = c;
                }
            }
        }
        // The fold works on 16-bit values only; a cast without this test would cut 0x1D44E down to
        // 0xD44E.
        table[c] = value <= 0xFFFF ? FoldCorporateUse(static_cast<UInt16>(value)) : value;
    }
    // Fonts whose unknown names are all small decimal numbers: the numbers
    // are the values.
    if (!numeric.empty() && all_plain) {
        // A name "65" read with radix 16 gave 0x65 in the first pass and becomes 65 here.
        // `m_names` cannot be null, since a code is noted only after its name was found there.
        for (UInt32 c : numeric) {
            UInt32 v = 0;
            const char* name = source.m_names[c];
            if (StringRef(name, static_cast<UInt32>(std::strlen(name))).ToUInt(v)) table[c] = v;
        }
    }
}

}  // namespace kzr::PDF::Fnt
