// The raster records: placement matrices, blend modes and opacity, masks,
// tiling patterns of pattern brushes, the multi-record idioms, and bitmaps
// whose headers lie about their size. Pictures are written byte by byte;
// the form's content and its XObjects are read back.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfLimits.h"
#include "SDF/Name.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace bitmap_records_test {
namespace {

using testing::EmfBytes;

constexpr UInt32 kSrcCopy = 0x00CC0020;
constexpr UInt32 kSrcInvert = 0x00660046;
constexpr UInt32 kSrcAnd = 0x008800C6;
constexpr UInt32 kSrcPaint = 0x00EE0086;

// Little-endian bytes.
struct Blob {
    std::string bytes;
    Blob& U32(UInt32 v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i)));
        return *this;
    }
    Blob& I32(Int32 v) { return U32(UInt32(v)); }
    Blob& F32(float f) {
        UInt32 u = 0;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    Blob& Add(const std::string& s) {
        bytes += s;
        return *this;
    }
};

// A bitmap: the header with its colour table, and its rows.
struct Dib {
    std::string header;
    std::string bits;
};

// width x height at `bit_count`, every byte of the rows `fill`; the header
// fields can be overridden to lie.
struct DibSpec {
    Int32 width = 4;
    Int32 height = 2;
    UInt16 bit_count = 24;
    UInt32 compression = 0;
    UInt32 size_image = 0;
    UInt8 fill = 0x80;
    // Row bytes actually present: -1 for exactly the rows.
    Int64 bits_bytes = -1;
    UInt32 header_bytes = 40;
};

Dib MakeDib(const DibSpec& s) {
    Dib d;
    Blob h;
    h.U32(s.header_bytes).I32(s.width).I32(s.height).U32(1u | UInt32(s.bit_count) << 16).U32(s.compression);
    h.U32(s.size_image).U32(2835).U32(2835).U32(0).U32(0);
    h.bytes.resize(std::min<std::size_t>(h.bytes.size(), s.header_bytes));
    while (h.bytes.size() < s.header_bytes) h.bytes.push_back(0);
    // A colour table: black, then white (and the rest white).
    if (s.bit_count <= 8 && s.header_bytes >= 40)
        for (UInt32 i = 0; i < (1u << s.bit_count); ++i) h.U32(i == 0 ? 0 : 0x00FFFFFF);
    d.header = h.bytes;
    const UInt64 rows = s.height < 0 ? UInt64(-Int64(s.height)) : UInt64(s.height);
    const UInt64 stride = (UInt64(std::max(s.width, 0)) * s.bit_count + 31) / 32 * 4;
    const UInt64 n = s.bits_bytes >= 0 ? UInt64(s.bits_bytes) : stride * rows;
    d.bits.assign(n, char(s.fill));
    return d;
}

// A one-bit bitmap from rows of '0'/'1', top row first (stored bottom-up).
// Top-down rows (a negative height) when asked.
Dib MonoDib(const std::vector<std::string>& rows, bool top_down = false) {
    DibSpec s;
    s.width = Int32(rows[0].size());
    s.height = top_down ? -Int32(rows.size()) : Int32(rows.size());
    s.bit_count = 1;
    Dib d = MakeDib(s);
    const UInt64 stride = (UInt64(s.width) + 31) / 32 * 4;
    d.bits.assign(stride * rows.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t stored = top_down ? r : rows.size() - 1 - r;
        for (std::size_t x = 0; x < rows[r].size(); ++x)
            if (rows[r][x] == '1') d.bits[stored * stride + x / 8] |= char(0x80 >> (x % 8));
    }
    return d;
}

struct Rect4 {
    Int32 x, y, cx, cy;
};

// EMR_STRETCHDIBITS: fixed fields, then header and bits.
std::string StretchDibits(Rect4 dest, Rect4 src, UInt32 rop, const Dib& dib, UInt32 usage = 0) {
    const UInt32 fixed = 80;
    Blob b;
    b.I32(0).I32(0).I32(-1).I32(-1);
    b.I32(dest.x).I32(dest.y).I32(src.x).I32(src.y).I32(src.cx).I32(src.cy);
    b.U32(dib.header.empty() ? 0 : fixed).U32(UInt32(dib.header.size()));
    b.U32(dib.bits.empty() ? 0 : fixed + UInt32(dib.header.size())).U32(UInt32(dib.bits.size()));
    b.U32(usage).U32(rop).I32(dest.cx).I32(dest.cy);
    b.Add(dib.header).Add(dib.bits);
    return b.bytes;
}

// EMR_BITBLT (and EMR_STRETCHBLT with a source size).
std::string BitBlt(Rect4 dest, UInt32 rop, const Dib& dib, Int32 x_src = 0, Int32 y_src = 0,
                   const Rect4* stretch_src = nullptr) {
    const UInt32 fixed = stretch_src ? 108 : 100;
    Blob b;
    b.I32(0).I32(0).I32(-1).I32(-1);
    b.I32(dest.x).I32(dest.y).I32(dest.cx).I32(dest.cy).U32(rop).I32(x_src).I32(y_src);
    b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    b.U32(0x00FFFFFF).U32(0);
    b.U32(dib.header.empty() ? 0 : fixed).U32(UInt32(dib.header.size()));
    b.U32(dib.bits.empty() ? 0 : fixed + UInt32(dib.header.size())).U32(UInt32(dib.bits.size()));
    if (stretch_src) b.I32(stretch_src->cx).I32(stretch_src->cy);
    b.Add(dib.header).Add(dib.bits);
    return b.bytes;
}

std::string MaskBlt(Rect4 dest, UInt32 rop, const Dib& dib, const Dib& mask) {
    const UInt32 fixed = 128;
    const UInt32 src_end = fixed + UInt32(dib.header.size() + dib.bits.size());
    Blob b;
    b.I32(0).I32(0).I32(-1).I32(-1);
    b.I32(dest.x).I32(dest.y).I32(dest.cx).I32(dest.cy).U32(rop).I32(0).I32(0);
    b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    b.U32(0x00FFFFFF).U32(0);
    b.U32(fixed).U32(UInt32(dib.header.size())).U32(fixed + UInt32(dib.header.size())).U32(UInt32(dib.bits.size()));
    b.I32(0).I32(0).U32(0);
    b.U32(mask.header.empty() ? 0 : src_end).U32(UInt32(mask.header.size()));
    b.U32(mask.bits.empty() ? 0 : src_end + UInt32(mask.header.size())).U32(UInt32(mask.bits.size()));
    b.Add(dib.header).Add(dib.bits).Add(mask.header).Add(mask.bits);
    return b.bytes;
}

std::string PlgBlt(const Int32 (&points)[6], Rect4 src, const Dib& dib) {
    const UInt32 fixed = 140;
    Blob b;
    b.I32(0).I32(0).I32(-1).I32(-1);
    for (Int32 p : points) b.I32(p);
    b.I32(src.x).I32(src.y).I32(src.cx).I32(src.cy);
    b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    b.U32(0x00FFFFFF).U32(0);
    b.U32(fixed).U32(UInt32(dib.header.size())).U32(fixed + UInt32(dib.header.size())).U32(UInt32(dib.bits.size()));
    b.I32(0).I32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    b.Add(dib.header).Add(dib.bits);
    return b.bytes;
}

std::string AlphaBlend(Rect4 dest, UInt8 constant_alpha, UInt8 alpha_format, const Dib& dib) {
    const UInt32 fixed = 108;
    Blob b;
    b.I32(0).I32(0).I32(-1).I32(-1);
    b.I32(dest.x).I32(dest.y).I32(dest.cx).I32(dest.cy);
    b.U32(UInt32(constant_alpha) << 16 | UInt32(alpha_format) << 24);
    b.I32(0).I32(0);
    b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    b.U32(0x00FFFFFF).U32(0);
    b.U32(fixed).U32(UInt32(dib.header.size())).U32(fixed + UInt32(dib.header.size())).U32(UInt32(dib.bits.size()));
    b.I32(dib.header.size() >= 8 ? 4 : 0).I32(2);
    b.Add(dib.header).Add(dib.bits);
    return b.bytes;
}

std::string PatternBrush(UInt32 index, const Dib& dib) {
    Blob b;
    b.U32(index).U32(0).U32(32).U32(UInt32(dib.header.size())).U32(32 + UInt32(dib.header.size()));
    b.U32(UInt32(dib.bits.size()));
    b.Add(dib.header).Add(dib.bits);
    return b.bytes;
}

// The converter with its last closed path in view.
struct PathSpy : EMF_ConvertBase {
    using EMF_ConvertBase::EMF_ConvertBase;
    const EmfPathData& LastPath() const { return m_currentPath; }
};

// A picture of 100 x 50 device pixels drawn into a box of the same size:
// logical (x, y) is output (x, 50 - y).
struct BitmapRun : testing::ConverterRun {
    SDF::Obj* form = nullptr;
    Common::WarningCapture warnings;

    BitmapRun() { options.m_targetBox = Rect(0, 0, 100, 50); }

    void RunRecords(const std::vector<std::pair<UInt32, std::string>>& records, UInt32 handles = 4) {
        EmfBytes e;
        EmfBytes::HeaderFields h;
        h.handles = handles;
        e.Header(h);
        for (const auto& [type, payload] : records) e.RecBytes(type, payload);
        e.Eof();
        bytes = e.Bytes();
        converter = std::make_unique<PathSpy>(nullptr, writer, *doc, options);
        writer->Begin(*doc, false);
        try {
            result = converter->EnumEMF(bytes.data(), bytes.size());
        } catch (const Common::Exception& e) {
            threw = true;
            message = e.GetMessage();
        }
        form = writer->End();
        content = testing::StreamText(form);
    }

    // The XObjects of the form's resources, by name.
    std::vector<SDF::Obj*> XObjects() const {
        std::vector<SDF::Obj*> out;
        SDF::Obj* resources = form->Resolve(true)->FindObj(SDF::Name("Resources"));
        SDF::Obj* xobjects = resources ? resources->Resolve(true)->FindObj(SDF::Name("XObject")) : nullptr;
        if (!xobjects) return out;
        xobjects = xobjects->Resolve(true);
        for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) out.push_back(it->second->Resolve(true));
        return out;
    }
    int Count(const std::string& op) const {
        std::istringstream in(content);
        int n = 0;
        for (std::string t; in >> t;) n += t == op;
        return n;
    }
    // The operands of every "cm".
    std::vector<std::vector<double>> Matrices() const {
        std::istringstream in(content);
        std::vector<std::vector<double>> out;
        std::vector<double> numbers;
        for (std::string t; in >> t;) {
            char* end = nullptr;
            const double v = std::strtod(t.c_str(), &end);
            if (end && *end == 0 && !t.empty()) {
                numbers.push_back(v);
                continue;
            }
            if (t == "cm" && numbers.size() >= 6) out.emplace_back(numbers.end() - 6, numbers.end());
            numbers.clear();
        }
        return out;
    }
};

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = dict ? dict->Resolve(true)->FindObj(SDF::Name(key)) : nullptr;
    return v ? v->Resolve(true) : nullptr;
}
double Number(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = Entry(dict, key);
    return v && v->IsNumber() ? v->GetNumber() : -1;
}
std::string NameOf(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = Entry(dict, key);
    return v && v->IsName() ? v->GetName() : "";
}
std::vector<double> Numbers(SDF::Obj* dict, const char* key) {
    std::vector<double> out;
    SDF::Obj* v = Entry(dict, key);
    for (UInt32 i = 0; v && v->IsArray() && i < v->Size(); ++i) out.push_back(v->GetAt(i)->Resolve(true)->GetNumber());
    return out;
}

void ExpectMatrix(const std::vector<double>& m, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(m.size(), 6u) << what;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], want[i], 1e-3) << what << " [" << i << "]";
}

// The placement of a stretched bitmap: upright or flipped by the signs of
// the source and destination heights and the mapping, scaled by the
// horizontal source extent only.
TEST(EmfBitmapRecords, StretchedBitmapsArePlacedUprightOrFlipped) {
    struct Case {
        const char* name;
        Rect4 dest, src;
        // The SETMAPMODE before it (0: none).
        UInt32 map_mode;
        std::vector<double> matrix;
    };
    const Case cases[] = {
        // Lower-left at (10, 50 - 30): upright, 40 x 20.
        {"upright", {10, 10, 40, 20}, {0, 0, 4, 2}, 0, {40, 0, 0, 20, 10, 20}},
        // A negative destination height draws upwards from y, flipped.
        {"destination height negative", {10, 40, 40, -20}, {0, 0, 4, 2}, 0, {40, 0, 0, -20, 10, 30}},
        // Both negative: upright again.
        {"both heights negative", {10, 40, 40, -20}, {0, 0, 4, -2}, 0, {40, 0, 0, 20, 10, 10}},
        // No horizontal mirroring.
        {"destination width negative", {10, 10, -40, 20}, {0, 0, 4, 2}, 0, {40, 0, 0, 20, 10, 20}},
        // Half the bitmap's width as source: the bitmap drawn twice as wide.
        {"source width half", {10, 10, 40, 20}, {0, 0, 2, 2}, 0, {80, 0, 0, 20, 10, 20}},
        // A source width of 0 keeps the destination width (no infinity).
        {"source width zero", {10, 10, 40, 20}, {0, 0, 0, 2}, 0, {40, 0, 0, 20, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{EMR_STRETCHDIBITS, StretchDibits(c.dest, c.src, kSrcCopy, MakeDib({}))}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full) << run.content;
        EXPECT_EQ(run.Count("Do"), 1);
        const auto matrices = run.Matrices();
        ASSERT_FALSE(matrices.empty()) << run.content;
        ExpectMatrix(matrices.back(), c.matrix, run.content);
        const auto xobjects = run.XObjects();
        ASSERT_EQ(xobjects.size(), 1u);
        EXPECT_EQ(NameOf(xobjects[0], "Subtype"), "Image");
        // Lossless: bitmaps are line art as often as photographs.
        EXPECT_EQ(NameOf(xobjects[0], "Filter"), "FlateDecode");
        EXPECT_EQ(Number(xobjects[0], "Width"), 4);
        EXPECT_EQ(Number(xobjects[0], "Height"), 2);
    }
}

// The front-ends: what each record draws, with which blend mode and
// opacity, and when it draws nothing.
TEST(EmfBitmapRecords, RasterRecordsDrawTheirBitmapsWithTheirOperations) {
    const Dib dib = MakeDib({});
    const Rect4 dest{10, 10, 40, 20};
    const Rect4 src{0, 0, 4, 2};
    struct Case {
        const char* name;
        UInt32 type;
        std::string payload;
        int images;  // Do operators
        std::string blend;  // /BM of the written state ("" none)
        std::string alpha;  // /ca ("" none)
        bool full;
    };
    const Case cases[] = {
        {"stretchdibits srcand (not one-bit)", EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, dib), 1,
         "Multiply", "", true},
        {"stretchdibits srcpaint", EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcPaint, dib), 1, "Screen", "", true},
        {"stretchdibits destination unchanged", EMR_STRETCHDIBITS, StretchDibits(dest, src, 0x00AA0029, dib), 0, "",
         "", true},
        {"bitblt srcinvert", EMR_BITBLT, BitBlt(dest, kSrcInvert, dib), 1, "Difference", "", true},
        {"bitblt destination unchanged", EMR_BITBLT, BitBlt(dest, 0x00AA0029, dib), 0, "", "", true},
        // The whole bitmap at the destination, with a warning.
        {"bitblt source origin", EMR_BITBLT, BitBlt(dest, kSrcCopy, dib, 2, 1), 1, "", "", false},
        {"stretchblt", EMR_STRETCHBLT, BitBlt(dest, kSrcCopy, dib, 0, 0, &src), 1, "", "", true},
        {"alphablend constant 128", EMR_ALPHABLEND, AlphaBlend(dest, 128, 0, dib), 1, "HardLight", "0.50196", true},
        {"alphablend per pixel", EMR_ALPHABLEND, AlphaBlend(dest, 128, 1, dib), 1, "HardLight", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{c.type, c.payload}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.Count("Do"), c.images) << run.content;
        EXPECT_EQ(run.converter->GetOutcome() == EmfOutcome::e_full, c.full) << run.content;
        std::string blend, alpha;
        SDF::Obj* resources = Entry(run.form, "Resources");
        SDF::Obj* states = Entry(resources, "ExtGState");
        for (auto it = states ? states->DictBegin() : SDF::DictIterator(); states && it != states->DictEnd(); ++it) {
            const std::string bm = NameOf(it->second, "BM");
            if (!bm.empty() && bm != "Normal") blend = bm;
            if (Number(it->second, "ca") >= 0 && Number(it->second, "ca") < 1) {
                std::ostringstream s;
                s.precision(5);
                s << Number(it->second, "ca");
                alpha = s.str();
            }
        }
        EXPECT_EQ(blend, c.blend) << run.content;
        EXPECT_EQ(alpha, c.alpha) << run.content;
    }
}

// The fourth byte of 32-bit pixels is alpha for EMR_ALPHABLEND with
// AC_SRC_ALPHA only; every other record draws the bitmap opaque.
TEST(EmfBitmapRecords, ThirtyTwoBitPixelsCarryAlphaOnlyForAlphaBlend) {
    DibSpec spec;
    spec.bit_count = 32;
    Dib dib = MakeDib(spec);
    // Half the pixels clear, half opaque.
    for (std::size_t i = 3; i < dib.bits.size(); i += 8) dib.bits[i] = char(0xFF);
    const Rect4 dest{10, 10, 40, 20};
    struct Case {
        const char* name;
        UInt32 type;
        std::string payload;
        bool soft_mask;
    };
    const Case cases[] = {
        {"stretchdibits", EMR_STRETCHDIBITS, StretchDibits(dest, {0, 0, 4, 2}, kSrcCopy, dib), false},
        {"bitblt", EMR_BITBLT, BitBlt(dest, kSrcCopy, dib), false},
        {"alphablend per pixel", EMR_ALPHABLEND, AlphaBlend(dest, 255, 1, dib), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{c.type, c.payload}});
        const auto xobjects = run.XObjects();
        ASSERT_EQ(xobjects.size(), 1u) << run.content;
        EXPECT_EQ(Entry(xobjects[0], "SMask") != nullptr, c.soft_mask);
    }
}

// EMR_PLGBLT: the bitmap's upper-left corner on the first point, its
// upper-right on the second and its lower-left on the third.
TEST(EmfBitmapRecords, ParallelogramMapsTheBitmapCorners) {
    BitmapRun run;
    const Int32 points[6] = {10, 5, 30, 5, 10, 25};
    run.RunRecords({{EMR_PLGBLT, PlgBlt(points, {0, 0, 4, 2}, MakeDib({}))}});
    run.ExpectSoundContent();
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    const auto m = run.Matrices();
    ASSERT_FALSE(m.empty()) << run.content;
    const auto& t = m.back();
    auto at = [&](double u, double v) {
        return std::make_pair(t[0] * u + t[2] * v + t[4], t[1] * u + t[3] * v + t[5]);
    };
    // Image space (0, 1) is the first row, the bitmap's top.
    EXPECT_EQ(at(0, 1), std::make_pair(10.0, 45.0));
    EXPECT_EQ(at(1, 1), std::make_pair(30.0, 45.0));
    EXPECT_EQ(at(0, 0), std::make_pair(10.0, 25.0));
}

// EMR_MASKBLT: the mask of the foreground SRCCOPY is a soft mask of its set
// bits; with another operation an explicit stencil. A mask header stating a
// huge image size is expanded from its width and rows only.
TEST(EmfBitmapRecords, MaskBltMasksTheImage) {
    const Dib mono = MonoDib({"1100", "0011"});
    Dib lying = mono;
    // biSizeImage 0x7FFFFFFF: 32 bytes per byte of it would be 64 GiB.
    lying.header[20] = char(0xFF), lying.header[21] = char(0xFF), lying.header[22] = char(0xFF);
    lying.header[23] = char(0x7F);
    struct Case {
        const char* name;
        UInt32 rop;
        Dib mask;
        const char* key;  // where the mask is
    };
    const Case cases[] = {
        {"srccopy where set", 0xAACC0020, mono, "SMask"},
        {"plain srccopy", kSrcCopy, mono, "SMask"},
        {"another operation", 0xAA660046, mono, "Mask"},
        {"lying image size", 0xAACC0020, lying, "SMask"},
        {"top-down mask", 0xAACC0020, MonoDib({"1100", "0011"}, true), "SMask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{EMR_MASKBLT, MaskBlt({10, 10, 40, 20}, c.rop, MakeDib({}), c.mask)}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
        const auto xobjects = run.XObjects();
        ASSERT_EQ(xobjects.size(), 1u) << run.content;
        SDF::Obj* mask = Entry(xobjects[0], c.key);
        ASSERT_TRUE(mask) << c.key;
        EXPECT_EQ(Number(mask, "Width"), 4);
        EXPECT_EQ(Number(mask, "Height"), 2);
        EXPECT_EQ(Number(mask, "BitsPerComponent"), 1);
        // A soft mask is a grey image, never a stencil.
        SDF::Obj* stencil = Entry(mask, "ImageMask");
        EXPECT_EQ(stencil && stencil->GetBool(), std::string(c.key) == "Mask");
        // The set bits, top row first; the row padding set.
        EXPECT_EQ(testing::StreamText(mask), std::string("\xCF\x3F"));
    }
}

// Pattern brushes get a tiling pattern of their bitmap: a one-bit
// monochrome brush or hatch is an uncoloured stencil, a DIB brush a
// coloured image.
TEST(EmfBitmapRecords, PatternBrushesTileTheirBitmaps) {
    const Dib mono8 = MonoDib({"10000000", "01000000", "00100000", "00010000", "00001000", "00000100",
                               "00000010", "00000001"});
    DibSpec colour;
    colour.width = 8;
    colour.height = 8;
    const Dib colour8 = MakeDib(colour);
    colour.width = 16;
    const Dib colour16 = MakeDib(colour);
    Blob hatch;
    hatch.U32(1).U32(2).U32(0).U32(3);
    struct Case {
        const char* name;
        UInt32 type;
        std::string payload;
        int paint_type;
        double width;
    };
    const Case cases[] = {
        {"dib pattern brush", EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(1, colour8), 1, 8},
        // Its pixels as large as those of the 8 x 8 one.
        {"16 x 8 dib pattern brush", EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(1, colour16), 1, 16},
        {"monochrome brush", EMR_CREATEMONOBRUSH, PatternBrush(1, mono8), 2, 8},
        {"hatched brush", EMR_CREATEBRUSHINDIRECT, hatch.bytes, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{c.type, c.payload}});
        const EMF_ObjectEntry* entry = run.converter->ObjectTable()->Entry(1);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->brush_pattern.IsValid());
        SDF::Obj* pattern = entry->brush_pattern.GetSDFObj()->Resolve(true);
        EXPECT_EQ(NameOf(pattern, "Type"), "Pattern");
        EXPECT_EQ(Number(pattern, "PatternType"), 1);
        EXPECT_EQ(Number(pattern, "PaintType"), c.paint_type);
        EXPECT_EQ(Number(pattern, "TilingType"), 1);
        EXPECT_EQ(Numbers(pattern, "BBox"), (std::vector<double>{0, 0, c.width, 8}));
        EXPECT_EQ(Number(pattern, "XStep"), c.width);
        EXPECT_EQ(Number(pattern, "YStep"), 8);
        const double s = run.converter->ScaleX() * run.options.m_patternPixelSize;
        const auto m = Numbers(pattern, "Matrix");
        ASSERT_EQ(m.size(), 6u);
        EXPECT_NEAR(m[0], 800 * s, 1e-9);
        EXPECT_NEAR(m[3], -800 * s, 1e-9);
        // The cell draws the bitmap once; an uncoloured one only a stencil.
        SDF::Obj* xobjects = Entry(Entry(pattern, "Resources"), "XObject");
        ASSERT_TRUE(xobjects);
        ASSERT_EQ(xobjects->Size(), 1u);
        SDF::Obj* image = xobjects->DictBegin()->second->Resolve(true);
        SDF::Obj* stencil = Entry(image, "ImageMask");
        EXPECT_EQ(stencil && stencil->GetBool(), c.paint_type == 2);
        // Drawn upside down in the cell, which the matrix turns upright.
        EXPECT_NE(testing::StreamText(pattern).find(std::to_string(int(c.width)) + " 0 0 -8 0 8 cm"), std::string::npos)
            << testing::StreamText(pattern);
        // The stencil's first (top) row: the backward diagonal (/) is
        // painted (clear) at the right of it; the monochrome bitmap's top
        // row is set at the left.
        if (c.type == EMR_CREATEBRUSHINDIRECT) EXPECT_EQ(UInt8(testing::StreamText(image)[0]), 0xFE);
        if (c.type == EMR_CREATEMONOBRUSH) EXPECT_EQ(UInt8(testing::StreamText(image)[0]), 0x80);
    }
}

// The idioms that spread one masked image over several records become one
// image with its mask, and the records they consumed are not drawn again.
TEST(EmfBitmapRecords, MaskIdiomsBecomeOneMaskedImage) {
    const Rect4 dest{10, 10, 40, 20};
    const Rect4 src{0, 0, 4, 2};
    const Dib image = MakeDib({});
    const Dib mask = MonoDib({"1100", "0011"});
    DibSpec other;
    other.width = 5;
    struct Case {
        const char* name;
        std::vector<std::pair<UInt32, std::string>> records;
        int images;
        const char* key;  // the mask of the first image ("" none)
    };
    const Case cases[] = {
        {"invert, and, invert",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, mask)},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)}},
         1, "Mask"},
        {"monochrome mask, then the image",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, mask)},
          {EMR_SETBKMODE, Blob().U32(1).bytes},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcPaint, image)}},
         1, "SMask"},
        // Not a pair: the second bitmap has another width; both drawn.
        {"mask and image of other widths",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, mask)},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcPaint, MakeDib(other))}},
         2, ""},
        // The triple needs its records one after the other.
        {"invert, other, and, invert",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)},
          {EMR_SETBKMODE, Blob().U32(1).bytes},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, mask)},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)}},
         3, ""},
        // The partner beyond the look-ahead window is not looked for.
        {"monochrome pair farther apart than the look-ahead",
         [&] {
             std::vector<std::pair<UInt32, std::string>> r;
             r.push_back({EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcAnd, mask)});
             for (UInt32 i = 0; i < Limits::kMaxLookAheadRecords; ++i)
                 r.push_back({EMR_SETBKMODE, Blob().U32(1).bytes});
             r.push_back({EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcPaint, image)});
             return r;
         }(),
         2, ""},
        // XOR, a filled path, XOR: the image once, the fill not drawn.
        {"invert, filled path, invert",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)},
          {EMR_BEGINPATH, ""},
          {EMR_RECTANGLE, Blob().I32(15).I32(12).I32(40).I32(28).bytes},
          {EMR_ENDPATH, ""},
          {EMR_FILLPATH, Blob().I32(0).I32(0).I32(-1).I32(-1).bytes},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)}},
         1, ""},
        // A clip path that gives no figure: both images drawn, the saved
        // level taken back.
        {"invert, empty path, invert",
         {{EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)},
          {EMR_BEGINPATH, ""},
          {EMR_ENDPATH, ""},
          {EMR_STRETCHDIBITS, StretchDibits(dest, src, kSrcInvert, image)}},
         2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords(c.records);
        run.ExpectSoundContent();
        EXPECT_EQ(run.Count("Do"), c.images) << run.content;
        EXPECT_EQ(run.converter->SavedLevels(), 0u);
        EXPECT_EQ(run.Count("f") + run.Count("f*"), 0) << run.content;
        // Only the clipped image comes with a clip: the path's figure.
        const bool clipped = std::string(c.name) == "invert, filled path, invert";
        EXPECT_EQ(run.Count("W") + run.Count("W*") > 0, clipped) << run.content;
        const auto xobjects = run.XObjects();
        ASSERT_FALSE(xobjects.empty());
        if (*c.key) {
            SDF::Obj* m = Entry(xobjects[0], c.key);
            ASSERT_TRUE(m) << c.key;
            EXPECT_EQ(Number(m, "Width"), 4);
            // The mask record's bits (the image's would read as 1000 1000);
            // after SRCPAINT the clear ones are shown.
            EXPECT_EQ(testing::StreamText(m), std::string(*c.key == 'M' ? "\xCF\x3F" : "\x3F\xCF"));
        } else {
            for (SDF::Obj* x : xobjects) EXPECT_FALSE(Entry(x, "Mask") || Entry(x, "SMask"));
        }
    }
}

// PATINVERT around a one-bit SRCAND bitmap: the bitmap's clear bits
// painted with the brush as a stencil, the PATINVERT fills not drawn. A
// PATINVERT without its partner fills black.
TEST(EmfBitmapRecords, PatInvertAroundAMaskPaintsAStencil) {
    const Rect4 dest{10, 10, 40, 20};
    const std::string patinvert = BitBlt(dest, 0x005A0049, Dib());
    {
        BitmapRun run;
        run.RunRecords({{EMR_SELECTOBJECT, Blob().U32(0x80000003).bytes},
                        {EMR_BITBLT, patinvert},
                        {EMR_STRETCHDIBITS, StretchDibits(dest, {0, 0, 4, 2}, kSrcAnd, MonoDib({"1100", "0011"}))},
                        {EMR_BITBLT, patinvert}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full) << run.content;
        EXPECT_EQ(run.Count("Do"), 1) << run.content;
        EXPECT_EQ(run.Count("f") + run.Count("f*"), 0) << run.content;
        EXPECT_NE(run.content.find("0.25 0.25 0.25 rg"), std::string::npos) << run.content;
        const auto xobjects = run.XObjects();
        ASSERT_EQ(xobjects.size(), 1u);
        SDF::Obj* stencil = Entry(xobjects[0], "ImageMask");
        EXPECT_TRUE(stencil && stencil->GetBool());
    }
    {
        BitmapRun run;
        run.RunRecords({{EMR_BITBLT, patinvert}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.Count("Do"), 0);
        EXPECT_EQ(run.Count("f") + run.Count("f*"), 1) << run.content;
        EXPECT_NE(run.content.find("0 0 0 rg"), std::string::npos) << run.content;
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
    }
}

// Bitmaps whose header, offsets or sizes do not fit their record are
// reported and not drawn; nothing is allocated from a size they state.
TEST(EmfBitmapRecords, UntrustedBitmapsAreCheckedBeforeDecoding) {
    const Rect4 dest{10, 10, 40, 20};
    const Rect4 src{0, 0, 4, 2};
    auto spec = [](auto change) {
        DibSpec s;
        change(s);
        return MakeDib(s);
    };
    std::string past_record = StretchDibits(dest, src, kSrcCopy, MakeDib({}));
    // offBitsSrc past the record's end.
    past_record[56 - 8] = char(0xF0);
    std::string header_past = StretchDibits(dest, src, kSrcCopy, MakeDib({}));
    // cbBmiSrc reaching past the end.
    header_past[52 - 8] = char(0xFF), header_past[53 - 8] = char(0xFF);
    const UInt64 side = 5000;  // 25 million pixels, over the cap
    struct Case {
        const char* name;
        UInt32 type;
        std::string payload;
    };
    const Case cases[] = {
        {"bits past the record", EMR_STRETCHDIBITS, past_record},
        {"header past the record", EMR_STRETCHDIBITS, header_past},
        {"header shorter than 40 bytes", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.header_bytes = 12; }))},
        {"no width", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.width = 0; s.bits_bytes = 8; }))},
        {"negative width", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.width = -4; s.bits_bytes = 32; }))},
        {"no height", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.height = 0; s.bits_bytes = 8; }))},
        {"most negative height", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.height = INT32_MIN; s.bits_bytes = 64; }))},
        {"unknown bit count", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.bit_count = 7; s.bits_bytes = 64; }))},
        {"bits shorter than the rows", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) { s.bits_bytes = 16; }))},
        {"huge bitmap, few bits", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) {
             s.width = s.height = 1000000;
             s.bit_count = 32;
             s.bits_bytes = 16;
         }))},
        {"more pixels than the cap", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([&](DibSpec& s) {
             s.width = s.height = Int32(side);
             s.bit_count = 1;
         }))},
        {"run-length size past the bits", EMR_STRETCHDIBITS,
         StretchDibits(dest, src, kSrcCopy, spec([](DibSpec& s) {
             s.bit_count = 8;
             s.compression = 1;
             s.size_image = 0x7FFFFFFF;
         }))},
        {"bitblt bits past the record", EMR_BITBLT,
         [&] {
             std::string p = BitBlt(dest, kSrcCopy, MakeDib({}));
             p[92 - 8] = char(0xF0);
             return p;
         }()},
        {"plgblt huge bitmap", EMR_PLGBLT,
         PlgBlt({0, 0, 10, 0, 0, 10}, src, spec([](DibSpec& s) {
             s.width = s.height = 0x7FFFFFFF;
             s.bits_bytes = 16;
         }))},
        {"alphablend huge bitmap", EMR_ALPHABLEND, AlphaBlend(dest, 255, 1, spec([](DibSpec& s) {
             s.width = s.height = 0x7FFFFFFF;
             s.bit_count = 32;
             s.bits_bytes = 16;
         }))},
        // Records that draw only their bitmap, without one.
        {"maskblt without a source", EMR_MASKBLT, MaskBlt(dest, 0xAACC0020, Dib(), MonoDib({"1100", "0011"}))},
        {"alphablend without a bitmap", EMR_ALPHABLEND, AlphaBlend(dest, 255, 0, Dib())},
        {"bitblt with bits but no header", EMR_BITBLT,
         [&] {
             std::string p = BitBlt(dest, kSrcCopy, MakeDib({}));
             p[84 - 8] = 0;  // offBmiSrc
             return p;
         }()},
        {"maskblt mask of huge size", EMR_MASKBLT,
         MaskBlt(dest, 0xAACC0020, MakeDib({}), spec([](DibSpec& s) {
             s.width = s.height = 0x7FFFFFFF;
             s.bit_count = 1;
             s.size_image = 0x7FFFFFFF;
             s.bits_bytes = 16;
         }))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapRun run;
        run.RunRecords({{c.type, c.payload}});
        EXPECT_FALSE(run.threw) << run.message;
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
        EXPECT_GE(run.warnings.Count(), 1u);
        // The huge mask leaves the image unmasked; the others draw nothing.
        if (std::string(c.name) == "maskblt mask of huge size") {
            ASSERT_EQ(run.XObjects().size(), 1u);
            EXPECT_FALSE(Entry(run.XObjects()[0], "SMask"));
        } else {
            EXPECT_EQ(run.Count("Do"), 0) << run.content;
        }
    }
}

// A bitmap with no bits to draw (a bit count of 0, as compressed JPEG and
// PNG bitmaps have) draws nothing and loses nothing; a stretch record
// without a bitmap and with a source as large as its destination is
// EMR_BITBLT's fill, which leaves the DC's brush and blend mode as they were.
TEST(EmfBitmapRecords, RecordsWithoutPixelsDrawNoImage) {
    DibSpec none;
    none.bit_count = 0;
    none.bits_bytes = 8;
    {
        BitmapRun run;
        run.RunRecords({{EMR_STRETCHDIBITS, StretchDibits({10, 10, 40, 20}, {0, 0, 4, 2}, kSrcCopy, MakeDib(none))}});
        EXPECT_EQ(run.Count("Do"), 0);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    }
    struct Case {
        UInt32 type;
        UInt32 rop;
        const char* fill;  // the fill colour written
    };
    const Case cases[] = {
        {EMR_STRETCHBLT, 0x00000042u, "0 0 0 rg"},
        {EMR_STRETCHBLT, 0x00FF0062u, "1 1 1 rg"},
        // The selected dark grey brush.
        {EMR_STRETCHBLT, 0x00F00021u, "0.25 0.25 0.25 rg"},
        {EMR_STRETCHBLT, 0x00550009u, "0.25 0.25 0.25 rg"},
        // Its own fields, not EMR_BITBLT's offsets, which lie past its end.
        {EMR_STRETCHDIBITS, 0x00000042u, "0 0 0 rg"},
        {EMR_SETDIBITSTODEVICE, 0, "0.25 0.25 0.25 rg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        SCOPED_TRACE(c.type);
        BitmapRun run;
        const Rect4 dest{10, 10, 40, 20};
        std::string payload;
        if (c.type == EMR_STRETCHBLT) {
            payload = BitBlt(dest, c.rop, Dib(), 0, 0, &dest);
        } else if (c.type == EMR_STRETCHDIBITS) {
            payload = StretchDibits(dest, {0, 0, 40, 20}, c.rop, Dib());
        } else {
            // SRCCOPY's fill of the destination at the source size.
            payload = StretchDibits(dest, {0, 0, 40, 20}, 0, Dib()).substr(0, 76 - 8);
        }
        run.RunRecords({{EMR_SELECTOBJECT, Blob().U32(0x80000003).bytes}, {c.type, payload}});
        run.ExpectSoundContent();
        EXPECT_EQ(run.Count("Do"), 0);
        if (c.type != EMR_SETDIBITSTODEVICE) {
            EXPECT_NE(run.content.find(c.fill), std::string::npos) << run.content;
            // The destination's corners: output (10, 20) to (50, 40).
            EXPECT_NE(run.content.find("10 20 m"), std::string::npos) << run.content;
            EXPECT_NE(run.content.find("50 40 l"), std::string::npos) << run.content;
        }
        // The fill's quadrilateral is not the picture's last closed path.
        EXPECT_TRUE(static_cast<const PathSpy&>(*run.converter).LastPath().ops.empty());
        const EMF_DeviceContext& dc = run.converter->CurrentDC();
        EXPECT_EQ(dc.m_selection.brush, run.converter->ObjectTable()->StockIndex(e_stock_dkgray_brush));
        EXPECT_EQ(dc.m_selection.pen, 0u);
        EXPECT_EQ(dc.m_blendMode, 1);
    }
}

}  // namespace
}  // namespace bitmap_records_test
}  // namespace kzr::PDF::EMF
