#pragma once
// The coding layer of our JBIG2 encoder: the MQ arithmetic encoder, the
// integer and symbol-ID coders built on it, generic-region bitmap coding
// (template 0, nominal adaptive pixels, no typical prediction) and the
// segment header writer. Internal to Filters; JBIG2Encode.h is the surface.
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters::jbig2 {

class MQEncoder {
public:
    MQEncoder();
    // Codes bit d in the context whose state byte is cx (index << 1 | MPS).
    void Encode(int d, unsigned char& cx);
    // Flushes the coder and returns the coded bytes; the encoder is spent.
    std::vector<unsigned char> Finish();

private:
    void RenormE();
    void ByteOut();

    UInt32 m_a = 0x8000;
    UInt32 m_c = 0;
    int m_ct = 12;
    // m_out.back() is the byte B of the coder; m_out[0] is the virtual byte
    // before the data, never output.
    std::vector<unsigned char> m_out;
};

// An integer coder's 512 contexts (IADH, IADW, IAEX, IADT, IAFS, IADS, ...).
struct IntContexts {
    unsigned char cx[512] = {};
};
void EncodeInteger(MQEncoder& mq, IntContexts& ctx, Int64 value);
void EncodeOOB(MQEncoder& mq, IntContexts& ctx);
// IAID: `bits` bits of the symbol ID, contexts sized 2^(bits + 1).
void EncodeSymbolID(MQEncoder& mq, std::vector<unsigned char>& ctx, UInt32 id, int bits);

// One pixel per byte (1 = black), rows of `width` bytes.
struct ByteBitmap {
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<unsigned char> px;
    unsigned char At(Int64 x, Int64 y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : px[static_cast<std::size_t>(y * width + x)];
    }
};

// Codes the bitmap as a generic region with template 0 and the nominal
// adaptive pixels, in the given contexts (65536 state bytes), so that the
// bitmaps of a symbol dictionary share them.
void EncodeGenericBitmap(MQEncoder& mq, std::vector<unsigned char>& contexts, const ByteBitmap& bitmap);
// The nominal adaptive pixels of template 0 as the segments store them.
extern const signed char kGenericAT[8];

enum SegmentType : int {
    e_symbol_dictionary = 0,
    e_immediate_text_region = 6,
    e_immediate_generic_region = 38,
    e_immediate_lossless_generic_region = 39,
    e_page_information = 48,
};

void PutUInt32(std::vector<unsigned char>& out, UInt32 v);
// Appends a segment: its header, then the data.
void AppendSegment(std::vector<unsigned char>& out, UInt32 number, SegmentType type,
                   const std::vector<UInt32>& referred, UInt32 page, const std::vector<unsigned char>& data);
// The data of a page information segment (no striping, default pixel 0,
// combination operator OR).
std::vector<unsigned char> PageInformation(UInt32 width, UInt32 height, int xres, int yres, bool lossless);
// The region segment information field: size, position, operator OR.
void PutRegionInfo(std::vector<unsigned char>& out, UInt32 width, UInt32 height, UInt32 x, UInt32 y);

}  // namespace kzr::Filters::jbig2
