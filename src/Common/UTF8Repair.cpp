#include "Common/UTF8Repair.h"

namespace kzr {

namespace {

// Bytes of the sequence at p that are right so far (the lead and the
// continuation bytes in range), and the length the lead asks for (0 for a
// byte that cannot lead).
std::size_t UTF8GoodPrefix(const unsigned char* p, std::size_t available, std::size_t& wanted) noexcept {
    wanted = 0;
    if (available == 0) return 0;
    const unsigned lead = p[0];
    if (lead < 0x80) {
        wanted = 1;
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    wanted = length;
    if (available < 2 || p[1] < low || p[1] > high) return 1;
    std::size_t good = 2;
    while (good < length && good < available && (p[good] & 0xC0) == 0x80) ++good;
    return good;
}

}  // namespace

std::size_t UTF8SequenceLength(const unsigned char* p, std::size_t available) noexcept {
    std::size_t wanted = 0;
    const std::size_t good = UTF8GoodPrefix(p, available, wanted);
    return wanted != 0 && good == wanted ? wanted : 0;
}

std::size_t FirstInvalidUTF8(StringRef text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        if (p[at] < 0x80) {
            ++at;
            continue;
        }
        const std::size_t n = UTF8SequenceLength(p + at, size - at);
        if (n == 0) return at;
        at += n;
    }
    return size;
}

std::string RepairUTF8(StringRef text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    out.reserve(size + 8);
    std::size_t at = 0;
    while (at < size) {
        std::size_t wanted = 0;
        const std::size_t good = UTF8GoodPrefix(p + at, size - at, wanted);
        if (wanted == 0 || good != wanted) {
            // One replacement for the longest start of a sequence that is
            // right so far, as decoders commonly do.
            out += "\xEF\xBF\xBD";
            at += good ? good : 1;
        } else {
            const std::size_t n = good;
            out.append(reinterpret_cast<const char*>(p + at), n);
            at += n;
        }
    }
    return out;
}

}  // namespace kzr
