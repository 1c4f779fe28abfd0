/*
 * Turns integers, symbol IDs and bitmaps into arithmetic-coded JBIG2 data, and writes the
 * byte-aligned headers and fields that surround it. The integer, ID and bitmap coders reduce their
 * input to single bits and pass each with a context byte to one encoder, which narrows an interval
 * and pushes out bytes as its register fills. The caller owns the contexts, and they adapt from
 * call to call, so the order of calls shapes the output. Finish comes last; its bytes can then
 * serve as the data of a segment.
 */
#include "Filters/JBIG2Coder.h"

namespace kzr::Filters::jbig2 {
namespace {

// A row holds the interval share of the less probable symbol and the next row after either symbol.
// With switch_mps set, a less probable symbol also flips which bit value counts as the more
// probable. A zeroed context byte starts at row 0 with 0 as the more probable bit.
struct QeEntry {
    UInt16 qe;
    unsigned char nmps, nlps, switch_mps;
};

// The probability estimation table of the MQ coder.
constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

// The virtual byte lets ByteOut look at m_out.back() on its first call; being 0, it selects the
// ordinary eight-bit path.
MQEncoder::MQEncoder() { m_out.push_back(0); }

void MQEncoder::Encode(int d, unsigned char& cx) {
    const int index = cx >> 1;
    const int mps = cx & 1;
    const UInt32 qe = kQe[index].qe;
    m_a -= qe;
    if (d == mps) {
        // While A keeps its top bit no renormalisation is due, and the context state stays as it
        // is.
        if ((m_a & 0x8000) != 0) {
            m_c += qe;
            return;
        }
        // The smaller part must go to the less probable symbol, so the two parts swap when the
        // remainder falls below qe. From A = 0x8000 and qe = 0x5601 the remainder is 0x29FF, so
        // the more probable bit takes 0x5601 and C stays put.
        if (m_a < qe) {
            m_a = qe;
        } else {
            m_c += qe;
        }
        cx = static_cast<unsigned char>((kQe[index].nmps << 1) | mps);
    } else {
        if (m_a < qe) {
            m_c += qe;
        } else {
            m_a = qe;
        }
        const int new_mps = kQe[index].switch_mps ? 1 - mps : mps;
        cx = static_cast<unsigned char>((kQe[index].nlps << 1) | new_mps);
    }
    RenormE();
}

// Shifts at least once, which is right because Encode comes here only with A below 0x8000. A and C
// move together, and m_ct counts the shifts left until C holds a full byte.
void MQEncoder::RenormE() {
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0) ByteOut();
    } while ((m_a & 0x8000) == 0);
}

void MQEncoder::ByteOut() {
    // After 0xFF only seven fresh bits go out, with the carry bit on top of them, so a later carry
    // never has to pass through the 0xFF.
    if (m_out.back() == 0xFF) {
        m_out.push_back(static_cast<unsigned char>(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
        return;
    }
    // Bit 27 is the carry; below it, bits 19 to 26 are the next byte.
    if (m_c < 0x8000000) {
        m_out.push_back(static_cast<unsigned char>(m_c >> 19));
        m_c &= 0x7FFFF;
        m_ct = 8;
        return;
    }
    // The carry goes into the last byte; a byte that becomes 0xFF is
    // followed by a stuffed byte of seven bits.
    ++m_out.back();
    if (m_out.back() == 0xFF) {
        // The carry is already in the previous byte, so it is cleared here, or the shift by 20
        // would put it into the new byte too.
        m_c &= 0x7FFFFFF;
        m_out.push_back(static_cast<unsigned char>(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
    } else {
        m_out.push_back(static_cast<unsigned char>(m_c >> 19));
        m_c &= 0x7FFFF;
        m_ct = 8;
    }
}

std::vector<unsigned char> MQEncoder::Finish() {
    // Sets as many low bits of C as the interval allows, then pushes out the
    // two bytes still in the register.
    const UInt32 temp = m_c + m_a;
    m_c |= 0xFFFF;
    if (m_c >= temp) m_c -= 0x8000;
    m_c <<= m_ct;
    ByteOut();
    m_c <<= m_ct;
    ByteOut();
    // A final 0xFF doubles as the first byte of the 0xFF 0xAC end marker.
    if (m_out.back() != 0xFF) m_out.push_back(0xFF);
    m_out.push_back(0xAC);
    return std::vector<unsigned char>(m_out.begin() + 1, m_out.end());
}

namespace {

// Codes the bits of one value, choosing each context from the bits before it. Every value needs a
// fresh object, since m_prev must start again at 1, while the adapted states live on in ctx.
class IntBits {
public:
    IntBits(MQEncoder& mq, IntContexts& ctx) : m_mq(mq), m_ctx(ctx) {}
    void Bit(int d) {
        m_mq.Encode(d, m_ctx.cx[m_prev]);
        // Once nine bits long, m_prev keeps the last eight bits under a fixed top bit, so the
        // index stays between 256 and 511.
        m_prev = m_prev < 256 ? (m_prev << 1) | d : (((m_prev << 1) | d) & 511) | 256;
    }
    void Bits(UInt64 v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(static_cast<int>((v >> i) & 1));
    }

private:
    MQEncoder& m_mq;
    IntContexts& m_ctx;
    UInt32 m_prev = 1;
};

}  // namespace

void EncodeInteger(MQEncoder& mq, IntContexts& ctx, Int64 value) {
    IntBits b(mq, ctx);
    // Negating in unsigned arithmetic keeps the smallest Int64 from overflowing.
    const UInt64 m = value < 0 ? 0 - static_cast<UInt64>(value) : static_cast<UInt64>(value);
    b.Bit(value < 0 ? 1 : 0);
    // Prefix of ones ending in a zero selects the range; the last range has no zero.
    struct Range {
        UInt64 low;
        int bits;
    };
    // Each low is the previous low plus the 2^bits values that range covers. For -25 the sign bit
    // is 1, the prefix 110 selects low 20, and 5 follows in six bits as 000101.
    static const Range kRanges[] = {{0, 2}, {4, 4}, {20, 6}, {84, 8}, {340, 12}, {4436, 32}};
    for (int r = 0; r < 6; ++r) {
        const bool last = r == 5;
        const UInt64 high = last ? ~UInt64{0} : kRanges[r + 1].low;
        if (m < high) {
            if (!last) b.Bit(0);
            b.Bits(m - kRanges[r].low, kRanges[r].bits);
            return;
        }
        b.Bit(1);
    }
}

// EncodeInteger gives 0 a sign bit of 0, so this pattern never collides with a number.
void EncodeOOB(MQEncoder& mq, IntContexts& ctx) {
    IntBits b(mq, ctx);
    b.Bit(1);  // negative zero
    b.Bit(0);
    b.Bits(0, 2);
}

// The leading 1 in prev keeps prefixes of different lengths apart. With 3 bits, ID 5 (101) uses
// contexts 1, 3 and 6.
void EncodeSymbolID(MQEncoder& mq, std::vector<unsigned char>& ctx, UInt32 id, int bits) {
    UInt32 prev = 1;
    for (int i = bits - 1; i >= 0; --i) {
        const int d = static_cast<int>((id >> i) & 1);
        mq.Encode(d, ctx[prev]);
        prev = (prev << 1) | static_cast<UInt32>(d);
    }
}

// Four x, y pairs relative to the current pixel.
const signed char kGenericAT[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// Pixels go in raster order and the context uses only those already coded, which a decoder has as
// well. Neighbours outside the bitmap read as 0. Pixels must be exactly 0 or 1: a larger value
// would spill into other context bits.
void EncodeGenericBitmap(MQEncoder& mq, std::vector<unsigned char>& contexts, const ByteBitmap& b) {
    for (Int64 y = 0; y < b.height; ++y) {
        for (Int64 x = 0; x < b.width; ++x) {
            UInt32 cx = 0;
            cx |= UInt32{b.At(x - 1, y)} << 0;
            cx |= UInt32{b.At(x - 2, y)} << 1;
            cx |= UInt32{b.At(x - 3, y)} << 2;
            cx |= UInt32{b.At(x - 4, y)} << 3;
            cx |= UInt32{b.At(x + kGenericAT[0], y + kGenericAT[1])} << 4;
            cx |= UInt32{b.At(x + 2, y - 1)} << 5;
            cx |= UInt32{b.At(x + 1, y - 1)} << 6;
            cx |= UInt32{b.At(x, y - 1)} << 7;
            cx |= UInt32{b.At(x - 1, y - 1)} << 8;
            cx |= UInt32{b.At(x - 2, y - 1)} << 9;
            cx |= UInt32{b.At(x + kGenericAT[2], y + kGenericAT[3])} << 10;
            cx |= UInt32{b.At(x + kGenericAT[4], y + kGenericAT[5])} << 11;
            cx |= UInt32{b.At(x + 1, y - 2)} << 12;
            cx |= UInt32{b.At(x, y - 2)} << 13;
            cx |= UInt32{b.At(x - 1, y - 2)} << 14;
            cx |= UInt32{b.At(x + kGenericAT[6], y + kGenericAT[7])} << 15;
            mq.Encode(b.px[static_cast<std::size_t>(y * b.width + x)], contexts[cx]);
        }
    }
}

void PutUInt32(std::vector<unsigned char>& out, UInt32 v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void AppendSegment(std::vector<unsigned char>& out, UInt32 number, SegmentType type,
                   const std::vector<UInt32>& referred, UInt32 page, const std::vector<unsigned char>& data) {
    PutUInt32(out, number);
    const bool long_page = page > 255;
    out.push_back(static_cast<unsigned char>(type | (long_page ? 0x40 : 0)));
    // Up to four referred segments fit the short form; none is retained.
    out.push_back(static_cast<unsigned char>(referred.size() << 5));
    for (const UInt32 r : referred) {
        // The width follows this segment's own number, as it refers to lower ones: segment 256
        // refers at most to 255, which fits one byte.
        if (number <= 256) {
            out.push_back(static_cast<unsigned char>(r));
        } else if (number <= 65536) {
            out.push_back(static_cast<unsigned char>(r >> 8));
            out.push_back(static_cast<unsigned char>(r));
        } else {
            PutUInt32(out, r);
        }
    }
    if (long_page) {
        PutUInt32(out, page);
    } else {
        out.push_back(static_cast<unsigned char>(page));
    }
    PutUInt32(out, static_cast<UInt32>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Builds 19 bytes; a resolution that is zero or negative is written as 0, meaning unknown.
std::vector<unsigned char> PageInformation(UInt32 width, UInt32 height, int xres, int yres, bool lossless) {
    std::vector<unsigned char> d;
    PutUInt32(d, width);
    PutUInt32(d, height);
    PutUInt32(d, xres > 0 ? static_cast<UInt32>(xres) : 0);
    PutUInt32(d, yres > 0 ? static_cast<UInt32>(yres) : 0);
    d.push_back(lossless ? 1 : 0);
    d.push_back(0);  // no striping
    d.push_back(0);
    return d;
}

void PutRegionInfo(std::vector<unsigned char>& out, UInt32 width, UInt32 height, UInt32 x, UInt32 y) {
    PutUInt32(out, width);
    PutUInt32(out, height);
    PutUInt32(out, x);
    PutUInt32(out, y);
    out.push_back(0);  // combination operator OR
}

}  // namespace kzr::Filters::jbig2
