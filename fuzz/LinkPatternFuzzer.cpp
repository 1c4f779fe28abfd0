// Fuzz target for the link pattern's matcher over untrusted page text.
// The first byte picks case folding and whether the rest is read as one
// unit per byte (mostly ASCII, where addresses live) or as UTF-16 pairs.
// Contract: returns normally for every input; no sanitizer report; time and
// memory linear in the input. Traps when a match is empty, out of order or
// out of bounds, when a match found again on its own text is not the same
// match, when a target is anything but an http, https or mailto URI, or,
// for short ASCII texts, when std::regex running the pattern disagrees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/StdRegex.h"
#include "PDF/Text/LinkPattern.h"

namespace {

using kzr::PDF::LinkKind;
using kzr::PDF::LinkMatch;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void CompareWithRegex(const std::vector<kzr::Unicode>& units, const std::vector<LinkMatch>& ours, bool ignore_case) {
    std::string ascii(units.begin(), units.end());
    static const std::regex exact(kzr::PDF::kLinkPattern, std::regex::ECMAScript);
    static const std::regex folded(kzr::PDF::kLinkPattern, std::regex::ECMAScript | std::regex::icase);
    std::size_t k = 0;
    for (std::sregex_iterator it(ascii.begin(), ascii.end(), ignore_case ? folded : exact), end; it != end;
         ++it, ++k) {
        if (k >= ours.size()) __builtin_trap();
        const LinkKind kind = (*it)[1].matched ? LinkKind::e_web : LinkKind::e_email;
        if (static_cast<std::size_t>(it->position()) != ours[k].m_begin ||
            static_cast<std::size_t>(it->length()) != ours[k].m_end - ours[k].m_begin || kind != ours[k].m_kind) {
            __builtin_trap();
        }
    }
    if (k != ours.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 262144) return 0;
    const bool ignore_case = (data[0] & 1) != 0;
    const bool wide = (data[0] & 2) != 0;
    std::vector<kzr::Unicode> units;
    if (wide) {
        for (std::size_t i = 1; i + 1 < size; i += 2) {
            units.push_back(static_cast<kzr::Unicode>(data[i] | data[i + 1] << 8));
        }
    } else {
        units.assign(data + 1, data + size);
    }
    const std::vector<LinkMatch> matches = kzr::PDF::FindLinkMatches(units.data(), units.size(), ignore_case);
    std::size_t last_end = 0;
    for (const LinkMatch& m : matches) {
        if (m.m_begin < last_end || m.m_end <= m.m_begin || m.m_end > units.size()) __builtin_trap();
        last_end = m.m_end;
        const kzr::Unicode* text = units.data() + m.m_begin;
        const std::size_t length = m.m_end - m.m_begin;
        const std::vector<LinkMatch> again = kzr::PDF::FindLinkMatches(text, length, ignore_case);
        if (again.size() != 1 || again[0].m_begin != 0 || again[0].m_end != length || again[0].m_kind != m.m_kind) {
            __builtin_trap();
        }
        const std::string target = kzr::PDF::LinkTargetOf(text, length, m.m_kind);
        if (!target.empty() && !StartsWith(target, "http://") && !StartsWith(target, "https://") &&
            !StartsWith(target, "mailto:")) {
            __builtin_trap();
        }
    }
    // The reference engine recurses per character: keep its texts short.
    bool ascii = units.size() <= 64;
    for (kzr::Unicode u : units) ascii = ascii && u != 0 && u < 0x80;
    if (ascii) CompareWithRegex(units, matches, ignore_case);
    return 0;
}
