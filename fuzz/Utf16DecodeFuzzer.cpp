// Fuzz target for decoding untrusted bytes as UTF-16: the native and swapped
// converters to UTF-8 and UTF-32 (in pieces of every room size), the
// whole-string routines and the counting routine, UString's UTF-32 forms and
// code-point walk, the UTF-16BE and PDF-text byte decoders (odd lengths
// included), and the unit views' searches.
// Contract: returns, or throws kzr::Common::Exception (UnicodeException for
// malformed UTF-16), which the target catches; no sanitizer report; time and
// memory linear in the input.
// Checked on the way: the count of UTF-8 bytes matches the conversion; the
// swapped converters agree with the native ones on valid text; strictly valid
// UTF-16 comes back unchanged through UTF-8 and through UTF-32.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Common/UStringRef.h"
#include "Common/UnicodeUtils.h"

namespace {

using namespace kzr;

void Check(bool ok) {
    if (!ok) std::abort();
}

bool StrictUtf16(const std::vector<Unicode>& u) {
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) return false;
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
            if (i + 1 == u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

std::vector<Unicode> Swapped(std::vector<Unicode> u) {
    for (Unicode& x : u) x = static_cast<Unicode>((x << 8) | (x >> 8));
    return u;
}

// UTF-16 to UTF-8 in pieces of `room` bytes; false when a piece makes no progress.
template <class Fn>
bool Utf8InPieces(Fn fn, const std::vector<Unicode>& units, std::size_t room, std::string& out) {
    std::vector<char> piece(room);
    std::size_t done = 0;
    while (done < units.size()) {
        std::size_t consumed = 0;
        std::size_t written = 0;
        fn(units.data() + done, units.size() - done, piece.data(), room, consumed, written);
        if (consumed == 0) return false;
        Check(written <= room);
        out.append(piece.data(), written);
        done += consumed;
    }
    return true;
}

void Conversions(const std::vector<Unicode>& units, std::size_t room) {
    const bool strict = StrictUtf16(units);
    std::string whole;
    bool whole_ok = true;
    try {
        Uni::FromUTF16Native(units.data(), units.size(), whole);
    } catch (const Common::Exception&) {
        whole_ok = false;
    }
    if (strict) Check(whole_ok);
    try {
        const std::size_t count = Uni::CountUTF8BytesFromUTF16Native(units.data(), units.size());
        Check(whole_ok && count == whole.size());
    } catch (const Common::Exception&) {
        Check(!whole_ok);
    }
    std::string pieces;
    bool pieces_ok = false;
    try {
        pieces_ok = Utf8InPieces(Uni::ConvertUTF16NatToUTF8, units, room, pieces);
    } catch (const Common::Exception&) {
    }
    if (pieces_ok && room >= 4) Check(whole_ok && pieces == whole);

    // Swapped input gives the same bytes where the text is strictly valid.
    const std::vector<Unicode> swapped = Swapped(units);
    std::string swp;
    try {
        const bool ok = Utf8InPieces(Uni::ConvertUTF16SwpToUTF8, swapped, room, swp);
        if (strict && room >= 4) Check(ok && swp == whole);
    } catch (const Common::Exception&) {
        Check(!strict);
    }

    // UTF-16 to UTF-32 and back.
    std::vector<UInt32> cps(units.size());
    try {
        std::size_t c = 0, w = 0;
        Uni::ConvertUTF16NatToUTF32Nat(units.data(), units.size(), cps.data(), cps.size(), c, w);
        std::vector<UInt32> cps_swp(units.size());
        std::size_t c2 = 0, w2 = 0;
        Uni::ConvertUTF16SwpToUTF32Swp(swapped.data(), swapped.size(), cps_swp.data(), cps_swp.size(), c2, w2);
        if (strict) {
            Check(c == units.size() && c2 == c && w2 == w);
            for (std::size_t i = 0; i < w; ++i) Check(__builtin_bswap32(cps_swp[i]) == cps[i]);
            std::vector<Unicode> back(units.size());
            std::size_t c3 = 0, w3 = 0;
            Uni::ConvertUTF32NatToUTF16Nat(cps.data(), w, back.data(), back.size(), c3, w3);
            Check(w3 == units.size() && (w3 == 0 || std::memcmp(back.data(), units.data(), w3 * 2) == 0));
        }
    } catch (const Common::Exception&) {
        Check(!strict);
    }

    // Strictly valid text comes back from UTF-8.
    if (strict) {
        std::string native;
        Uni::ToUTF16Native(whole.data(), whole.size(), native);
        Check(native.size() == units.size() * 2 &&
              (units.empty() || std::memcmp(native.data(), units.data(), native.size()) == 0));
    }
}

void Strings(const std::vector<Unicode>& units, const std::uint8_t* bytes, std::size_t n) {
    const UString s(units.empty() ? nullptr : units.data(), static_cast<int>(units.size()));
    // The UTF-32 forms: sized by a counting pass, never more than the units.
    const int count = s.ConvertToUtf32(nullptr, 0, false);
    Check(count <= s.GetLength());
    const std::basic_string<UInt32> cps = s.ConvertToUtf32();
    Check(static_cast<int>(cps.size()) == count);
    int walked = 0;
    for (auto it = s.CodePointBegin(); it != s.CodePointEnd() && walked <= s.GetLength(); ++it) {
        try {
            (void)*it;
        } catch (const Common::Exception&) {
            break;  // a lone low surrogate stops the walk
        }
        ++walked;
    }
    Check(walked <= s.GetLength());
    try {
        if (StrictUtf16(units)) Check(UString(cps) == s);
    } catch (const Common::Exception&) {
        Check(false);
    }

    // Unit views over the same units, with a set taken from the input.
    const UStringRef view(s);
    const UStringRef set = view.SubRef(0, units.empty() ? 0 : units[0] % 24);
    const UInt32 found = view.FindFirstOf(set, 1);
    Check(found == UStringRef::npos || (found >= 1 && found < view.size() && set.Find(view[found]) != UStringRef::npos));
    Check(view.TrimLeft(set).size() <= view.size());
    Check(view.TrimRight(set).size() <= view.size());
    Check(view.EndsWith(view.SubRef(-static_cast<Int64>(view.size() / 2))));

    // The raw bytes as UTF-16BE and as PDF text, odd lengths included.
    const char* raw = reinterpret_cast<const char*>(bytes);
    const UString be(raw, static_cast<int>(n), UString::e_utf16be);
    Check(be.GetLength() <= static_cast<int>(n / 2));
    try {
        const UString text(raw, static_cast<int>(n), UString::e_pdftext);
        Check(text.GetLength() <= static_cast<int>(n));
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::size_t room = 1 + data[0] % 64;
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;
    std::vector<Unicode> units(n / 2);
    if (!units.empty()) std::memcpy(units.data(), bytes, units.size() * 2);
    Conversions(units, room);
    Strings(units, bytes, n);
    return 0;
}
