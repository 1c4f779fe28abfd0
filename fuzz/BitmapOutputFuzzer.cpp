// Fuzz target for the bitmap output handler and its raster back end.
// Input: a header (resolution byte, sink origin, optional clip), then
// operations of one byte each with little-endian int32 arguments: moves,
// lines, curves, closes, rectangles, colours, widths, caps, joins, miter
// limits, fill rules and page boundaries; a short input reads 0. Bytes
// 0xF0 and above are text operations: a face from the input's own bytes,
// text states, glyph runs, and attaching or detaching a 48 x 48 colour sink
// (its area placed by the input).
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report,
// and no input costs work beyond the sinks' pixels.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Stream/BitmapWritingContentStream.h"
#include "Layout/Stream/PixArrayAlphaSink.h"
#include "Layout/Stream/PixArrayBGRASink.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

class BitmapOutputFuzzReader {
public:
    BitmapOutputFuzzReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    Int32 I32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
        return static_cast<Int32>(v);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;

public:
    std::size_t m_at = 0;
    // The next n bytes (fewer at the end), skipped.
    const std::uint8_t* Take(std::size_t* n) {
        *n = std::min(*n, m_size - m_at);
        const std::uint8_t* p = m_data + m_at;
        m_at += *n;
        return p;
    }
};

// A colour sink over its own pixels whose area the input places.
struct BitmapOutputFuzzColor {
    BitmapOutputFuzzColor(Int32 x, Int32 y) : m_pixels(48 * 48, 0xFFFFFFFFu), m_sink(m_pixels.data(), x, y, 48, 48, 48) {}
    std::vector<UInt32> m_pixels;
    PixArrayBGRASink m_sink;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    BitmapOutputFuzzReader in(data, size);
    const double dpi = 1 + in.Byte() * 4;  // 1 .. 1021
    const Int32 ox = in.I32(), oy = in.I32();
    const bool clipped = in.Byte() & 1;
    const PixelRect clip{in.I32(), in.I32(), in.I32(), in.I32()};
    std::vector<UInt8> pixels(48 * 48, 0);
    PixArrayAlphaSink sink(pixels.data(), ox, oy, 48, 48, 48);
    static FT::FreeTypeLibrary library(UString(), nullptr);
    std::unique_ptr<FT::FreeTypeFace> face;
    std::unique_ptr<BitmapOutputFuzzColor> color;
    std::vector<PositionedGlyph> glyphs;
    try {
        BitmapWritingContentStream out(&sink, clipped ? &clip : nullptr, dpi);
        while (in.More()) {
            const std::uint8_t op = in.Byte();
            if (op >= 0xF0) {
                switch (op & 3) {
                    case 0: {  // a face from the next bytes (borrowed: they outlive the handler's use)
                        std::size_t n = std::uint16_t(in.I32());
                        const std::uint8_t* bytes = in.Take(&n);
                        face.reset();
                        try {
                            face = std::make_unique<FT::FreeTypeFace>(library, bytes, UInt32(n), FT::kMeasuringSizeKey);
                        } catch (const Common::Exception&) {
                        }
                        FontRequest request;
                        const Int32 metrics[3] = {0, 0, 0};
                        out.SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face.get()));
                        break;
                    }
                    case 1: {
                        TextState state;
                        state.m_font_size = in.I32();
                        state.m_fill_color = static_cast<UInt32>(in.I32());
                        out.SetTextState(state);
                        break;
                    }
                    case 2: {
                        glyphs.assign(in.Byte() % 40, PositionedGlyph{});
                        for (PositionedGlyph& g : glyphs) {
                            g.m_x = in.I32();
                            g.m_y = in.I32() >> (in.Byte() & 31);
                            g.m_glyph = in.I32() >> (in.Byte() & 31);
                            g.m_advance = in.I32();
                        }
                        out.AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
                        break;
                    }
                    default: {
                        const Int32 x = in.I32(), y = in.I32();
                        if (color || (x & 1)) {
                            out.AttachColorSink(nullptr);
                            color.reset();
                        } else {
                            color = std::make_unique<BitmapOutputFuzzColor>(x, y);
                            out.AttachColorSink(&color->m_sink);
                        }
                        break;
                    }
                }
                continue;
            }
            switch (op % 16) {
                case 0: { const Int32 x = in.I32(); out.MoveTo(x, in.I32()); break; }
                case 1: { const Int32 x = in.I32(); out.LineTo(x, in.I32()); break; }
                case 2: {
                    CurveSegment c;
                    c.m_x1 = in.I32(), c.m_y1 = in.I32(), c.m_x2 = in.I32(), c.m_y2 = in.I32();
                    c.m_x3 = in.I32(), c.m_y3 = in.I32();
                    out.CurveTo(c);
                    break;
                }
                case 3: {
                    QuadSegment q;
                    q.m_x1 = in.I32(), q.m_y1 = in.I32(), q.m_x2 = in.I32(), q.m_y2 = in.I32();
                    out.QuadTo(q);
                    break;
                }
                case 4: out.ClosePath(); break;
                case 5: {
                    const Int32 x = in.I32(), y = in.I32(), w = in.I32();
                    out.Rect(x, y, w, in.I32());
                    break;
                }
                case 6: out.SetFillColor(static_cast<UInt32>(in.I32())); break;
                case 7: out.SetStrokeColor(static_cast<UInt32>(in.I32())); break;
                case 8: out.SetLineWidth(in.I32()); break;
                case 9: out.SetLineStartCap(in.Byte() % 5); break;
                case 10: out.SetLineJoin(in.Byte() % 5); break;
                case 11: {
                    const Int32 bits_hi = in.I32(), bits_lo = in.I32();
                    std::uint64_t bits = (std::uint64_t(std::uint32_t(bits_hi)) << 32) | std::uint32_t(bits_lo);
                    double m;
                    std::memcpy(&m, &bits, sizeof m);
                    out.SetMiterLimit(m);
                    break;
                }
                case 12: out.SetFillRule(in.Byte() % 3); break;
                case 13: { const Int32 w = in.I32(); out.BeginPage(w, in.I32()); break; }
                case 14: out.EndPage(); break;
                default: out.SetClipRect(in.Byte() & 1 ? &clip : nullptr); break;
            }
        }
        out.EndPage();
        out.AttachColorSink(nullptr);
    } catch (const Common::Exception&) {
    }
    return 0;
}
