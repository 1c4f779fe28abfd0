/*
 * Records drawing items as 64-bit words and compares or prints such recordings. Each adding method
 * writes a header with the number of words to follow, then exactly that many words. Equality is a
 * plain memory comparison, so equal content has to produce equal words down to the padding. ToText
 * walks the words from header to header and relies on those counts to find the next item.
 */
#include "Common/BasicContentBuffer.h"

#include <cstring>
#include <string>


namespace kzr::Layout {

namespace {

UInt64 ContentBufferPointWord(Int32 x, Int32 y) noexcept {
    // The casts to UInt32 keep a negative x from sign-extending into the half that holds y: x =
    // -1, y = 2 gives 0x00000002FFFFFFFF.
    return UInt64{static_cast<UInt32>(x)} | (UInt64{static_cast<UInt32>(y)} << 32);
}

Int32 ContentBufferLow(UInt64 word) noexcept { return static_cast<Int32>(static_cast<UInt32>(word)); }
Int32 ContentBufferHigh(UInt64 word) noexcept { return static_cast<Int32>(static_cast<UInt32>(word >> 32)); }

}  // namespace

void BasicContentBuffer::AddHeader(UInt32 kind, UInt32 count) {
    m_words.PushBack((UInt64{kind} << 32) | count);
}

void BasicContentBuffer::AddPoints(UInt32 kind, const Int32* xs, const Int32* ys, UInt32 count) {
    AddHeader(kind, count);
    for (UInt32 i = 0; i < count; ++i) m_words.PushBack(ContentBufferPointWord(xs[i], ys[i]));
}

void BasicContentBuffer::CurveTo(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Int32 x3, Int32 y3) {
    const Int32 xs[3] = {x1, x2, x3};
    const Int32 ys[3] = {y1, y2, y3};
    AddPoints(e_curve_to, xs, ys, 3);
}

void BasicContentBuffer::AddInts(UInt32 kind, const Int32* values, UInt32 count) {
    AddHeader(kind, count);
    for (UInt32 i = 0; i < count; ++i) m_words.PushBack(static_cast<UInt64>(static_cast<Int64>(values[i])));
}

void BasicContentBuffer::AddString(const void* bytes, UInt32 length) {
    // Rounded up to whole words: 9 bytes take 2 words, and the header counts 3 because the length
    // word is included.
    const UInt32 packed = length / 8 + (length % 8 != 0 ? 1 : 0);
    AddHeader(e_string, packed + 1);
    m_words.PushBack(length);
    const auto* in = static_cast<const UInt8*>(bytes);
    for (UInt32 w = 0; w < packed; ++w) {
        UInt64 word = 0;
        // Shifting puts the first byte lowest on any host. The word starts at zero, so the unused
        // bytes of the last word are equal in equal strings.
        for (UInt32 k = 0; k < 8 && w * 8 + k < length; ++k) word |= UInt64{in[w * 8 + k]} << (8 * k);
        m_words.PushBack(word);
    }
}

bool BasicContentBuffer::operator==(const BasicContentBuffer& other) const noexcept {
    // The sizes are compared first, so memcmp reads the same number of bytes from both; empty
    // buffers skip it, as their data pointer may be null.
    return m_words.size() == other.m_words.size() &&
           (m_words.empty() || std::memcmp(m_words.data(), other.m_words.data(), GetByteSize()) == 0);
}

std::string BasicContentBuffer::ToText() const {
    std::string out;
    const UInt32 total = m_words.size();
    UInt32 i = 0;
    while (i < total) {
        const UInt32 kind = static_cast<UInt32>(m_words[i] >> 32);
        const UInt32 count = static_cast<UInt32>(m_words[i]);
        ++i;
        // Since i is at most total here, the subtraction cannot wrap, whereas i + count could.
        if (count > total - i) {
            out += "?\n";
            break;
        }
        const UInt64* w = m_words.data() + i;
        if (kind == e_move_to || kind == e_line_to || kind == e_curve_to) {
            out += kind == e_move_to ? "M" : kind == e_line_to ? "L" : "C";
            for (UInt32 k = 0; k < count; ++k) {
                out += " " + std::to_string(ContentBufferLow(w[k])) + " " + std::to_string(ContentBufferHigh(w[k]));
            }
        } else if (kind == e_close_path) {
            out += "h";
        } else if (kind == e_string) {
            const UInt64 length = count ? w[0] : 0;
            // The length word has to fit the words that follow it: a count of 3 leaves 2 words, so
            // at most 16 bytes. This check bounds the indexing below.
            if (length > UInt64{count ? count - 1 : 0} * 8) {
                out += "?\n";
                break;
            }
            out += "S ";
            for (UInt64 b = 0; b < length; ++b) {
                // Byte 10 is found in w[2], shifted down by 16 bits.
                const auto c = static_cast<unsigned char>(w[1 + b / 8] >> (8 * (b % 8)));
                if (c < 0x20 || c > 0x7e) {
                    static const char kHex[] = "0123456789abcdef";
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
        } else {
            out += std::to_string(kind) + ":";
            for (UInt32 k = 0; k < count; ++k) out += " " + std::to_string(static_cast<Int64>(w[k]));
        }
        out += '\n';
        i += count;
    }
    return out;
}

}  // namespace kzr::Layout
