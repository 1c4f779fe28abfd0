// Fuzz target for decoding untrusted bytes as UTF-8 and through the byte
// encodings of UString: the buffer converters (in pieces of every room size),
// the whole-string routines, the backwards decoder, and UString built from
// the bytes in each text encoding.
// Contract: returns, or throws kzr::Common::Exception (UnicodeException for
// malformed UTF-8 or UTF-16, the base class for a bad name escape), which the
// target catches; no sanitizer report; time and memory linear in the input.
// Checked on the way: the piecewise converters agree with the whole-string
// routines; strictly valid UTF-8 comes back unchanged from a UString; name
// bytes come back from ConvertToName; PDF text comes back from its decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace {

using namespace kzr;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Well-formed UTF-8 in the strict sense: shortest forms, no surrogates,
// nothing above 0x10FFFF.
bool StrictUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        std::size_t len;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// The piecewise UTF-8 to UTF-16 conversion with a room of `room` units per call.
bool Utf16InPieces(const char* bytes, std::size_t n, std::size_t room, std::vector<Unicode>& out) {
    std::vector<Unicode> piece(room);
    std::size_t done = 0;
    while (done < n) {
        std::size_t consumed = 0;
        std::size_t written = 0;
        Uni::ConvertUTF8ToUTF16Nat(bytes + done, n - done, piece.data(), room, consumed, written);
        if (consumed == 0) return false;  // cut off, or no room for a pair
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(written));
        done += consumed;
    }
    return true;
}

void Conversions(const char* bytes, std::size_t n, std::size_t room) {
    std::string whole;
    bool whole_ok = true;
    try {
        Uni::ToUTF16Native(bytes, n, whole);
    } catch (const Common::Exception&) {
        whole_ok = false;
    }
    std::vector<Unicode> direct(n);
    bool direct_ok = true;
    std::size_t direct_n = 0;
    try {
        direct_n = Uni::DecodeUTF8ToUTF16Nat(bytes, n, direct.data());
    } catch (const Common::Exception&) {
        direct_ok = false;
    }
    Check(whole_ok == direct_ok);
    if (whole_ok) {
        Check(whole.size() == direct_n * 2);
        Check(direct_n == 0 || std::memcmp(whole.data(), direct.data(), whole.size()) == 0);
    }
    std::vector<Unicode> pieces;
    bool pieces_ok = false;
    try {
        pieces_ok = Utf16InPieces(bytes, n, room, pieces);
    } catch (const Common::Exception&) {
    }
    if (pieces_ok) {
        Check(whole_ok);
        Check(pieces.size() == direct_n && (direct_n == 0 || std::memcmp(pieces.data(), direct.data(), direct_n * 2) == 0));
    }

    // UTF-32 in both orders must agree with each other.
    std::vector<UInt32> nat(n);
    std::vector<UInt32> swp(n);
    try {
        std::size_t c1 = 0, w1 = 0, c2 = 0, w2 = 0;
        Uni::ConvertUTF8ToUTF32Nat(bytes, n, nat.data(), room, c1, w1);
        Uni::ConvertUTF8ToUTF32Swp(bytes, n, swp.data(), room, c2, w2);
        Check(c1 == c2 && w1 == w2 && w1 <= room);
        for (std::size_t i = 0; i < w1; ++i) Check(__builtin_bswap32(swp[i]) == nat[i]);
        // And back to UTF-8: the strictly valid part reproduces the bytes.
        if (StrictUtf8(reinterpret_cast<const std::uint8_t*>(bytes), c1)) {
            std::vector<char> back(c1 + 4);
            std::size_t c3 = 0, w3 = 0;
            Uni::ConvertUTF32NatToUTF8(nat.data(), w1, back.data(), back.size(), c3, w3);
            Check(c3 == w1 && w3 == c1 && std::memcmp(back.data(), bytes, c1) == 0);
        }
    } catch (const Common::Exception&) {
    }

    if (n) {
        try {
            UInt32 cp = 0;
            std::size_t used = 0;
            Uni::CodePoint_from_UTF8_Back(bytes, n, cp, used);
            Check(used <= 4 && used <= n);
        } catch (const Common::Exception&) {
        }
    }
}

void Strings(const char* bytes, std::size_t n) {
    const bool strict = StrictUtf8(reinterpret_cast<const std::uint8_t*>(bytes), n);
    try {
        const UString s(StringRef(bytes, static_cast<UInt32>(n)));
        const std::string back = s.ConvertToUtf8();
        if (strict) Check(back.size() == n && std::memcmp(back.data(), bytes, n) == 0);
        Check(s.ConvertToUtf8(nullptr, 0, false) == static_cast<int>(back.size()));
    } catch (const Common::Exception&) {
        Check(!strict);
    }

    for (int code = 0; code <= 8; ++code) {
        try {
            UString s(bytes, static_cast<int>(n), code);
            Check(s.CGetBuffer()[s.GetLength()] == 0);
            if (code == UString::e_name) {
                const bool light = GuessUTF8Encoding(StringRef(bytes, static_cast<UInt32>(n))) == 1;
                StdStringStream stream;
                s.ConvertToName(stream);
                if (!light || strict) Check(stream.GetString() == std::string(bytes, n));
            }
            // Every string comes back from its PDF text (in UTF-16 form).
            FlexVector<char, 128> text;
            s.ConvertToPDFText(text, true);
            const UString again(text.data(), static_cast<int>(text.size()), UString::e_pdftext);
            int zero_at = -1;
            for (int i = 0; i < s.GetLength() && zero_at < 0; ++i) {
                if (s.GetAt(i) == 0) zero_at = i;
            }
            if (zero_at < 0) Check(again == s);
            const std::string ascii = s.ConvertToAscii(false);
            Check(static_cast<int>(ascii.size()) == s.ConvertToAscii(nullptr, 0, false, false));
        } catch (const Common::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::size_t room = 1 + data[0] % 64;
    // A private copy of exactly the bytes after the first, so reads past them show.
    std::vector<char> bytes(data + 1, data + size);
    const char* p = bytes.empty() ? "" : bytes.data();
    Conversions(p, bytes.size(), room);
    Strings(p, bytes.size());
    return 0;
}
