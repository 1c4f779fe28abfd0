// The raster records: bitmaps drawn as image XObjects through a placement
// matrix, raster operations mapped onto blend modes, fill opacity, stencils
// painted with the brush, masks and tiling patterns, and the idioms that
// spread one masked picture over several records.
//
// Every bitmap comes from the picture's bytes: its header fields, offsets
// and sizes are checked in 64 bits against the record, and its pixel count
// against a cap, before anything is allocated. A bitmap that cannot be
// decoded is reported, the run is partial, and nothing of it is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/DIBToBMP.h"
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"
#include "PDF/Image/Image.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::EMF {

// Made by CreateImageFromDib at the first bitmap and kept from record to record, because a bitmap
// of palette indices may need the colour table that an earlier bitmap of its depth brought along.
struct EMF_ConvertBase::BitmapCache {
    // The colour tables of the picture's bitmaps, by bit count.
    Common::DIBPaletteCache palettes;
};

namespace {

// These are the full 32-bit GDI raster operation codes. The handlers compare them whole, except
// where MASKBLT first strips the top byte, which holds its second operation.
constexpr UInt32 kSrcCopy = 0x00CC0020;
constexpr UInt32 kSrcInvert = 0x00660046;
constexpr UInt32 kSrcAnd = 0x008800C6;
constexpr UInt32 kSrcPaint = 0x00EE0086;
constexpr UInt32 kDestUnchanged = 0x00AA0029;
constexpr UInt32 kBlackness = 0x00000042;
constexpr UInt32 kWhiteness = 0x00FF0062;
constexpr UInt32 kPatCopy = 0x00F00021;
constexpr UInt32 kPatAndDest = 0x00A000C9;
constexpr UInt32 kPatInvert = 0x005A0049;
constexpr UInt32 kPatStencil = 0x00B8074A;
// The R2_COPYPEN drawing mode. The image idioms start only in this mode, and put it back after
// they have turned a pattern brush into an alpha brush.
constexpr UInt32 kCopyPen = 13;
constexpr int kHardLight = 10;

// Throws when the record ends before the field. The handlers read their fields before they draw,
// so a short record fails without leaving half of its output; the idioms catch the exception for
// records they only look ahead at.
UInt32 U32At(const EmfRecord& record, UInt64 offset) {
    UInt32 v = 0;
    if (!record.ReadU32(offset, v)) {
        KZR_THROW(Common::Exception, "record.Has(offset, 4)", "Malformed %s record: too short",
                  EmfRecordName(record.Type()));
    }
    return v;
}
// Keeps the bits and reads them as signed: 0xFFFFFFFF becomes -1, which matters for mirrored
// extents and negative positions.
Int32 I32At(const EmfRecord& record, UInt64 offset) { return static_cast<Int32>(U32At(record, offset)); }

EMF_ConvertBase::BltRect RectAt(const EmfRecord& record, UInt64 offset) {
    return {I32At(record, offset), I32At(record, offset + 4), I32At(record, offset + 8), I32At(record, offset + 12)};
}
// Nothing is checked against the record here beyond the presence of the fields. The offsets count
// from the start of the record, and ReadDib resolves them.
EMF_ConvertBase::BitmapFields BitmapAt(const EmfRecord& record, UInt64 offset) {
    return {U32At(record, offset), U32At(record, offset + 4), U32At(record, offset + 8), U32At(record, offset + 12)};
}

// The fields of EMR_STRETCHDIBITS.
struct StretchDibits {
    EMF_ConvertBase::BltRect dest, source;
    EMF_ConvertBase::BitmapFields bitmap;
    UInt32 usage = 0, rop = 0;
};
// The destination is split in this record: its position stands at 24 and its extents only at 72,
// so RectAt cannot read it. The last field ends at byte 80, the least size that does not throw.
StretchDibits ReadStretchDibits(const EmfRecord& record) {
    StretchDibits s;
    s.dest.x = I32At(record, 24);
    s.dest.y = I32At(record, 28);
    s.source = RectAt(record, 32);
    s.bitmap = BitmapAt(record, 48);
    s.usage = U32At(record, 64);
    s.rop = U32At(record, 68);
    s.dest.cx = I32At(record, 72);
    s.dest.cy = I32At(record, 76);
    return s;
}

// The fields of EMR_BITBLT (and the leading ones of EMR_STRETCHBLT).
struct BitBlt {
    EMF_ConvertBase::BltRect bounds, dest;
    UInt32 rop = 0;
    Int32 x_src = 0, y_src = 0;
    UInt32 usage = 0;
    EMF_ConvertBase::BitmapFields bitmap;
};
// BITBLT, STRETCHBLT and MASKBLT share this layout up to byte 100. What follows differs (source
// extents for STRETCHBLT, mask fields for MASKBLT) and is read by their own handlers.
BitBlt ReadBitBlt(const EmfRecord& record) {
    BitBlt b;
    // ConvertPatInvertMask compares the bounds for equality and nothing else looks at them, so it
    // does not matter here that the record holds edges rather than extents.
    b.bounds = RectAt(record, 8);
    b.dest = RectAt(record, 24);
    b.rop = U32At(record, 40);
    b.x_src = I32At(record, 44);
    b.y_src = I32At(record, 48);
    b.usage = U32At(record, 80);
    b.bitmap = BitmapAt(record, 84);
    return b;
}

// The encoder hint of every image: lossless Flate (a bare name would not
// be read as a filter).
struct FlateHint {
    // The images are created with the address of this array, so the hint object has to stay alive
    // until the create call returns.
    SDF::Array array;
    FlateHint() { array.PushBack(new SDF::Name("Flate")); }
};

// A 6-float XFORM as a matrix; the identity when it is not finite.
Common::Matrix2D XformAt(const EmfRecord& record, UInt64 offset) {
    float f[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) record.ReadF32(offset + 4 * i, f[i]);
    // One infinite or NaN element discards all six, since a matrix that is only partly usable
    // would send coordinates anywhere.
    for (float v : f)
        if (!std::isfinite(v)) return Common::Matrix2D();
    return Common::Matrix2D(f[0], f[1], f[2], f[3], f[4], f[5]);
}

}  // namespace

// -- bitmaps: checks, decoding, masks --

void EMF_ConvertBase::BitmapWarning(const char* condition, const char* text) {
    // Marks the run as partial besides warning. The picture name is appended straight to the text,
    // which is why the texts passed in end with a space.
    m_incomplete = true;
    Common::Warn(KZR_SITE(condition, KZR_FUNCTION), "%s%s", text, m_options.m_pictureName.c_str());
}

EMF_ConvertBase::DibStatus EMF_ConvertBase::CheckDib(const UInt8* header, UInt64 header_size, const UInt8* bits,
                                                     UInt64 bits_size, const char* name, DibView& dib) {
    // Cleared first so that nothing of a previous bitmap survives. A check that fails further down
    // leaves some fields filled in, so callers must go by the status and not by the fields.
    dib = DibView();
    // Gives each failed check the same three effects: the partial mark, a warning that names the
    // record, and the status e_bad.
    auto bad = [&](const char* why) {
        m_incomplete = true;
        Common::Warn(KZR_SITE("bitmap fits its record", name), "%s bitmap %s; it is not drawn %s", name, why,
                     m_options.m_pictureName.c_str());
        return DibStatus::e_bad;
    };
    // 40 bytes is the size of BITMAPINFOHEADER. The reads below reach byte 23 at most, so this one
    // check covers them.
    if (!header || header_size < 40) return bad("header is shorter than 40 bytes");
    // Assembled byte by byte, low byte first, because a header inside a record need not be aligned
    // for a 32-bit read.
    auto u32 = [&](UInt64 at) {
        return UInt32(header[at]) | UInt32(header[at + 1]) << 8 | UInt32(header[at + 2]) << 16 |
               UInt32(header[at + 3]) << 24;
    };
    dib.header = header;
    dib.header_size = header_size;
    dib.bits = bits;
    // Null bits count as 0 bytes whatever size was stated, so the row check below rejects them for
    // uncompressed bitmaps.
    dib.bits_size = bits ? bits_size : 0;
    dib.width = Int32(u32(4));
    dib.height = Int32(u32(8));
    // Planes and bit count share the dword at 12, planes in the low half: 0x00180001 is 1 plane
    // and 24 bits.
    dib.planes = UInt16(u32(12) & 0xFFFF);
    dib.bit_count = UInt16(u32(12) >> 16);
    dib.compression = u32(16);
    dib.size_image = u32(20);
    // Compressed JPEG and PNG bitmaps among them: nothing to draw.
    if (dib.bit_count == 0) return DibStatus::e_empty;
    // A negative height is legal and means that the top row is stored first; a negative width is
    // not.
    if (dib.width < 1 || dib.height == 0) return bad("has no pixels");
    // Widened before negation, because -2147483648 has no positive Int32 counterpart. As Int64 it
    // gives 2147483648 rows, which the cap can then judge.
    dib.rows = dib.height < 0 ? UInt64(-Int64(dib.height)) : UInt64(dib.height);
    // Width and rows are each at most 2^31, so their product fits in 64 bits and the comparison
    // cannot be fooled by a wrap.
    if (UInt64(dib.width) * dib.rows > Limits::kMaxBitmapPixels) return bad("has more pixels than are converted");
    const UInt16 b = dib.bit_count;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return bad("has an unknown bit count");
    // Rows are padded to whole 32-bit words. For 10 pixels of 24 bits, 240 + 31 = 271, divided by
    // 32 is 8, times 4 is 32 bytes.
    const UInt64 stride = (UInt64(dib.width) * b + 31) / 32 * 4;
    switch (dib.compression) {
        case 0:
        case 3:
            // Uncompressed rows have a known length, so the bits must hold all of them. The last
            // row counts with its padding too.
            if (stride * dib.rows > dib.bits_size) return bad("bits are shorter than its rows");
            break;
        case 1:
        case 2:
            // Run-length coding exists for 8 bits (compression 1) and 4 bits (compression 2). The
            // length of coded rows is not known ahead, so just the stated size is held against the
            // bits present.
            if ((dib.compression == 1 && b != 8) || (dib.compression == 2 && b != 4))
                return bad("compression does not fit its bit count");
            if (dib.size_image > dib.bits_size) return bad("bits are shorter than its stated size");
            break;
        default: return bad("compression is not converted");
    }
    return DibStatus::e_ok;
}

// Tells a missing bitmap (e_none, no warning) from one that is present but unusable (e_bad,
// already reported). Callers rely on that: a raster record without a bitmap can be a plain fill.
EMF_ConvertBase::DibStatus EMF_ConvertBase::ReadDib(const EmfRecord& record, const BitmapFields& f, const char* name,
                                                    DibView& dib) {
    dib = DibView();
    if (f.off_bmi == 0 || f.off_bits == 0) return DibStatus::e_none;
    const UInt8* header = record.Bytes(f.off_bmi, f.cb_bmi);
    const UInt8* bits = record.Bytes(f.off_bits, f.cb_bits);
    // Bytes gives null for a range that does not lie within the record, so neither pointer is used
    // before both ranges have held.
    if (!header || !bits) {
        m_incomplete = true;
        Common::Warn(KZR_SITE("offBmiSrc + cbBmiSrc <= nSize && offBitsSrc + cbBitsSrc <= nSize", name),
                     "%s bitmap lies outside its record; it is not drawn %s", name, m_options.m_pictureName.c_str());
        return DibStatus::e_bad;
    }
    return CheckDib(header, f.cb_bmi, bits, f.cb_bits, name, dib);
}

// True means that dib may be drawn. On false the caller just ends its record, as the reporting has
// been done: a missing bitmap here, a bad one in ReadDib. An empty one (bit count 0) is passed
// over without a warning.
bool EMF_ConvertBase::SourceBitmap(const EmfRecord& record, const BitmapFields& fields, const char* name,
                                   DibView& dib) {
    const DibStatus status = ReadDib(record, fields, name, dib);
    // These records draw their bitmap and nothing else: without one the
    // record is lost.
    if (status == DibStatus::e_none) {
        const std::string text = std::string(EmfRecordName(record.Type())) + " without a bitmap is not converted";
        ReportNotConverted(text.c_str());
    }
    return status == DibStatus::e_ok;
}

SDF::Obj* EMF_ConvertBase::CreateImageFromDib(const DibView& dib, UInt32 usage, UInt32 background,
                                              bool source_alpha) {
    // Also covers a default DibView, so a caller may pass one on and test the result for null.
    if (!dib.header || dib.bit_count == 0) return nullptr;
    if (!mp_bitmapCache) mp_bitmapCache = std::make_shared<BitmapCache>();
    Common::DIBSource source;
    source.header = dib.header;
    source.header_bytes = dib.header_size;
    source.bits = dib.bits;
    source.bits_bytes = dib.bits_size;
    source.stated_size = dib.size_image;
    // Palette indices (usage 1) go through the picture's palette, or the
    // last colour table of that depth when the picture has none.
    const bool indices = usage == 1;
    // Bitmaps with colours of their own get this empty palette, so the picture's palette cannot
    // affect them.
    static const Common::DIBPalette kNoPalette;
    try {
        AlignedBuffer<16> bmp;
        Common::ConvertDIBToBMP(source, indices ? m_palette : kNoPalette, indices && m_palette.empty(), background,
                                source_alpha, 0, mp_bitmapCache->palettes, bmp);
        if (!bmp.GetData()) return nullptr;
        const UInt8* data = bmp.GetData();
        // The converted data is a BMP file, whose header states the file size at bytes 2 to 5, low
        // byte first. The buffer's capacity may be larger than that, so it cannot serve as the
        // length; it is only the upper bound.
        const UInt32 size = UInt32(data[2]) | UInt32(data[3]) << 8 | UInt32(data[4]) << 16 | UInt32(data[5]) << 24;
        FlateHint flate;
        const UInt64 length = std::min<UInt64>(size, bmp.GetCapacity());
        SDF::Obj* image = Image::Create(m_doc, data, length, &flate.array).GetSDFObj();
        // Outside EMR_ALPHABLEND the fourth byte of 32-bit pixels is not
        // alpha: the bitmap is opaque.
        if (!source_alpha && image) image->Erase(SDF::Name("SMask"));
        return image;
    } catch (const Common::Exception& e) {
        // Running out of resources concerns the whole conversion and is passed on. Other failures
        // cost this one bitmap: the run becomes partial and the caller gets null.
        if (Common::IsResourceFailure(e)) throw;
        m_incomplete = true;
        Common::Warn(KZR_SITE("image", "CreateImageFromDib"), "A bitmap could not be decoded (%s) %s", e.GetMessage(),
                     m_options.m_pictureName.c_str());
        return nullptr;
    }
}

// Expands a one-bit bitmap to four bytes a pixel and makes a mask image of it. The callers pass
// mode 0 for a stencil and 2 for a soft mask; invert swaps the meaning of set and clear bits.
SDF::Obj* EMF_ConvertBase::CreateMaskFromDib(const DibView& dib, int mode, bool invert) {
    if (!dib.header || dib.bit_count != 1 || dib.compression != 0) {
        BitmapWarning("biBitCount == 1", "A mask bitmap is not a plain one-bit bitmap ");
        return nullptr;
    }
    // Four bytes a pixel, from width and rows (capped), whatever size the
    // header states.
    const UInt64 bytes = 4 * UInt64(dib.width) * dib.rows;
    try {
        std::vector<UInt8> pixels(bytes);
        Common::ConvertMonochromeMask(dib.bits, dib.bits_size, dib.width, dib.height, pixels.data(), bytes, invert);
        // The expansion puts the last stored row first, which is right for
        // bottom-up rows only.
        if (dib.height < 0) {
            const UInt64 row = 4 * UInt64(dib.width);
            // Swaps rows from both ends towards the middle: of 5 rows, 0 with 4 and 1 with 3,
            // while row 2 stays. It needs at least one row, which CheckDib ensures, since rows - 1
            // would wrap for none.
            for (UInt64 a = 0, b = dib.rows - 1; a < b; ++a, --b)
                std::swap_ranges(pixels.begin() + a * row, pixels.begin() + (a + 1) * row, pixels.begin() + b * row);
        }
        FlateHint flate;
        return Image::CreateImageMask(m_doc, pixels.data(), bytes, &flate.array, mode, dib.width, int(dib.rows));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        m_incomplete = true;
        Common::Warn(KZR_SITE("mask", "IMPL_KZR_ImageCreate"), "A mask bitmap could not be made (%s) %s",
                     e.GetMessage(), m_options.m_pictureName.c_str());
        return nullptr;
    }
}

// Prepares the element but does not write it. An image fills the unit square, so the matrix sends
// (0, 0) to (x, y) and (1, 1) to (x + width, y + height); a negative height turns the image upside
// down.
void EMF_ConvertBase::PlaceImageWithMatrix(ElementBuilderImpl& builder, SDF::Obj* image, double x, double y,
                                           double width, double height) {
    builder.ResetElement();
    builder.GetGStateImpl().SetLocalTransform(width, 0, 0, height, x, y);
    builder.SetXObjectType(image);
}

namespace {

// An image element of its own builder, written between q and Q.
void WritePlacedImage(ElementWriter& writer, ElementBuilderImpl& builder, double opacity, int blend) {
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetFillAlpha(opacity);
    gs.SetBlendMode(blend);
    writer.WriteSave(builder);
}

}  // namespace

// -- the virtual operations --

bool EMF_ConvertBase::StretchBlt_Helper(const char* name, const EmfRecord& record, const BitmapFields& bitmap,
                                        double opacity, const BltRect& source, const BltRect& dest, UInt32 usage,
                                        UInt32 rop, const Common::Matrix2D&) {
    // The result tells the caller whether the record is dealt with: true also when there was
    // nothing to draw, false when the bitmap could not be used. The idioms go on to other attempts
    // on false.
    if (bitmap.off_bmi != 0 && bitmap.off_bits != 0) {
        DibView dib;
        const DibStatus status = ReadDib(record, bitmap, name, dib);
        if (status == DibStatus::e_empty) return true;
        if (status != DibStatus::e_ok) return false;
        const Common::Matrix2D& to_device = CurrentDC().m_logicalToDevice;
        // An axis that the device mapping mirrors changes the sign of the extent, so from here on
        // the signs describe the direction on the page and not in logical units.
        const double cx = to_device.a < 0 ? -double(dest.cx) : double(dest.cx);
        const double cy = to_device.d < 0 ? -double(dest.cy) : double(dest.cy);
        // The bitmap stands upright when source and destination heights run the same way. Heights
        // 100 and 50 agree; 100 and -50 do not, and the image is flipped.
        const bool upright = (source.cy > 0 && cy > 0) || (source.cy <= 0 && cy <= 0);
        const double h = upright ? std::fabs(cy) : -std::fabs(cy);
        const auto origin = MapPoint(dest.x, dest.y);
        const auto size = MapDistance(std::fabs(cx), std::fabs(h));
        const double ox = origin.first, oy = origin.second, sx = size.first, sy = size.second;
        // Finds the lower edge. Say the origin maps to y 700 and the height to 5. With both
        // heights positive the image hangs below the origin, from 695 to 700. With a source height
        // of 10 and a destination height of -5 it rises from 700 to 705, and the flipped matrix
        // below starts at 705 and runs down.
        const double c = ((source.cy > 0 && h > 0) || (source.cy <= 0 && h < 1)) ? oy - sy : oy;
        // Only the horizontal source extent enters; a source width of 0
        // takes the whole bitmap rather than an infinite scale.
        const double a = source.cx != 0 ? double(dib.width) / std::fabs(double(source.cx)) * sx : sx;
        ElementBuilder local;
        ElementBuilderImpl& builder = local.GetBuilder();
        SDF::Obj* image = nullptr;
        int blend = 1;
        // A stencil has no colours, so the selected brush supplies them. A deeper bitmap with this
        // operation is drawn as an ordinary image.
        if (rop == kPatStencil && dib.bit_count == 1) {
            image = CreateMaskFromDib(dib, 0, false);
            if (!image) return false;
            builder.ResetElement();
            ApplyBrushAsFill(builder);
        } else {
            image = CreateImageFromDib(dib, usage);
            if (!image) return false;
            blend = BlendModeOfRasterOperation(rop);
        }
        builder.ResetElement();
        if (upright)
            builder.GetGStateImpl().SetLocalTransform(a, 0, 0, sy, ox, c);
        else
            builder.GetGStateImpl().SetLocalTransform(a, 0, 0, -sy, ox, c + sy);
        builder.SetXObjectType(image);
        WritePlacedImage(*mp_writer, builder, opacity, blend);
        return true;
    }
    // No bitmap: a fill of the destination as EMR_BITBLT makes it.
    if ((source.cx == 0 && source.cy == 0) || (source.cx == dest.cx && source.cy == dest.cy)) {
        BitBltFields(record, dest, rop, source.x, source.y, usage, BitmapFields());
        return true;
    }
    if (rop != kSrcCopy)
        BitmapWarning("dwRop == SRCCOPYx", "Raster operations other than SRCCOPY are not yet supported ");
    return true;
}

PatternColor EMF_ConvertBase::CreateTilingPatternFromDib(const DibView& dib, UInt32 usage, bool uncoloured) {
    // A stencil needs one-bit rows; a deeper bitmap keeps its colours.
    if (uncoloured && (dib.bit_count != 1 || dib.compression != 0)) uncoloured = false;
    // An uncoloured pattern may not carry colours of its own: its cell is
    // the stencil itself, painted in the colour the fill gives it.
    SDF::Obj* image = uncoloured ? CreateMaskFromDib(dib, 0, false) : CreateImageFromDib(dib, usage);
    // The invalid colour is the failure signal; MakeBrushPattern tests for it. The reason has been
    // reported by whichever function failed to make the image.
    if (!image) return PatternColor(nullptr, -1);
    // The cell is measured in bitmap pixels, one unit each, and the matrix set further down does
    // all the scaling.
    const double w = dib.width, h = double(dib.rows);
    ElementWriter writer;
    writer.Begin(m_doc, true);
    // The pattern matrix turns the cell upside down (y grows down in the
    // picture); the cell draws the bitmap upside down too, so that the
    // tiles show it upright.
    ElementBuilder local;
    // The unit square's lower edge lands at y = h and its upper edge at 0, which keeps the image
    // inside the BBox although it is upside down.
    PlaceImageWithMatrix(local.GetBuilder(), image, 0, h, w, -h);
    writer.WriteSave(local.GetBuilder());
    // The content written so far becomes a stream object, and the pattern's dictionary entries are
    // then added to that same object.
    SDF::Obj* pattern = writer.End();
    SDF::PutName(*pattern, "Type", "Pattern");
    SDF::PutNumberByName(*pattern, "PatternType", 1);
    // PaintType 2 is an uncoloured tiling pattern, which takes its colour from the fill that uses
    // it; 1 carries its own colours.
    SDF::PutNumberByName(*pattern, "PaintType", uncoloured ? 2 : 1);
    SDF::PutNumberByName(*pattern, "TilingType", 1);
    SDF::PutRect(*pattern, "BBox", 0, 0, w, h);
    // One bitmap pixel is 800 s (s: the output scale times the pattern
    // pixel size) along both axes whatever the bitmap's size: the size an
    // 8 x 8 brush (the hatches) has. Scaling by the bitmap's own width and
    // height would draw the pixels of a 16-pixel brush twice as large, and
    // those of a non-square one unequal.
    const double s = m_scaleX * m_options.m_patternPixelSize;
    // With s = 0.01 a bitmap pixel is 800 * 0.01 = 8 units, so an 8-pixel brush repeats every 64
    // and a 16-pixel one every 128.
    SDF::PutMatrix(*pattern, "Matrix", Common::Matrix2D(800 * s, 0, 0, -800 * s, 0, 0));
    // Steps equal to the BBox size put the tiles edge to edge, without gaps or overlap.
    SDF::PutNumberByName(*pattern, "XStep", w);
    SDF::PutNumberByName(*pattern, "YStep", h);
    return PatternColor(pattern, -1);
}

void EMF_ConvertBase::MakeBrushPattern(UInt32 index) {
    EMF_ObjectEntry* entry = mp_objectTable ? mp_objectTable->Entry(index) : nullptr;
    // A missing entry, another kind of object or a brush without a bitmap leaves the table as it
    // is, with no warning.
    if (!entry || entry->kind != e_emf_pattern_brush || !entry->brush_bitmap.header) return;
    const EMF_BrushBitmap& b = entry->brush_bitmap;
    DibView dib;
    // The bitmap kept in the entry passes the same checks as one read from a record, because the
    // decoding below relies on the fields CheckDib fills in.
    if (CheckDib(b.header, b.header_size, b.bits, b.bits_size, "CreateTilingPatternFromDib", dib) != DibStatus::e_ok)
        return;
    // The built-in hatch rows are kept top row first.
    if (b.hatch >= 0) dib.height = -dib.height;
    // Stored in the object table entry, so the pattern belongs to the brush and not to the record
    // that happens to be drawn.
    entry->brush_pattern = CreateTilingPatternFromDib(dib, b.usage, b.stencil);
    if (!entry->brush_pattern.IsValid()) m_incomplete = true;
}

// Draws a whole bitmap into the destination rectangle. Mind the parameter order: cy comes before
// cx, and the callers pass dest.cy and dest.cx to match.
void EMF_ConvertBase::DrawBitmap(const char* name, ElementBuilderImpl& builder, const DibView& dib, UInt32 usage,
                                 Int32 x, Int32 y, Int32 cy, Int32 cx, UInt32 rop) {
    SDF::Obj* image = CreateImageFromDib(dib, usage);
    if (!image) return;
    (void)name;
    // The image is placed by its lower-left corner, which is y + cy as the picture's y grows
    // downwards. The sum is made in double because two large Int32 values could overflow.
    const auto origin = MapPoint(x, double(y) + cy);
    const auto size = MapDistance(std::fabs(double(cx)), std::fabs(double(cy)));
    PlaceImageWithMatrix(builder, image, origin.first, origin.second, size.first, size.second);
    WritePlacedImage(*mp_writer, builder, 1, BlendModeOfRasterOperation(rop));
}

// -- the record front-ends --

int EMF_ConvertBase::Process_EMR_STRETCHBLT(const EmfRecord& record) {
    // All fields are read before the visibility test, so a truncated record fails the same way
    // whether or not drawing is on.
    const BitBlt b = ReadBitBlt(record);
    const BltRect source{b.x_src, b.y_src, I32At(record, 100), I32At(record, 104)};
    // An operation that leaves the destination as it is has nothing to draw, so the record counts
    // as converted.
    if (!CurrentDC().m_visible || b.rop == kDestUnchanged) return 1;
    const Common::Matrix2D transform = XformAt(record, 52);
    return StretchBlt_Helper("StretchBlt", record, b.bitmap, 1, source, b.dest, b.usage, b.rop, transform) ? 1 : 0;
}

int EMF_ConvertBase::Process_EMR_SETDIBITSTODEVICE(const EmfRecord& record) {
    const Int32 x = I32At(record, 24), y = I32At(record, 28);
    const BltRect source = RectAt(record, 32);
    const BitmapFields bitmap = BitmapAt(record, 48);
    const UInt32 usage = U32At(record, 64);
    if (!CurrentDC().m_visible) return 1;
    // The record has no destination extents. Reusing those of the source gives a one-to-one copy
    // in logical units.
    const BltRect dest{x, y, source.cx, source.cy};
    StretchBlt_Helper("SetDIBitsToDevice", record, bitmap, 1, source, dest, usage, kSrcCopy, Common::Matrix2D());
    return 1;
}

int EMF_ConvertBase::Process_EMR_STRETCHDIBITS(const EmfRecord& record) {
    const StretchDibits s = ReadStretchDibits(record);
    if (!CurrentDC().m_visible || s.rop == kDestUnchanged) return 1;
    UInt16 bit_count = 0;
    // biBitCount stands at offset 14 of the bitmap header. It is looked up here because the choice
    // of idiom comes before the full check of the bitmap; without a header it stays 0 and no mask
    // idiom is tried.
    if (s.bitmap.off_bmi != 0) record.ReadU16(UInt64(s.bitmap.off_bmi) + 14, bit_count);
    // A one-bit AND or OR is often half of a masked picture, and an XOR often its first step. An
    // idiom that returns true has drawn the series and set m_skipCount; on false this record is
    // drawn by itself below.
    if ((s.rop == kSrcAnd || s.rop == kSrcPaint) && bit_count == 1) {
        if (ConvertMonochromeMaskPair(record)) return 1;
    } else if (s.rop == kSrcInvert && CurrentDC().m_penRasterOperator == kCopyPen) {
        if (ConvertImageAndVectorMask(record)) return 1;
    }
    return StretchBlt_Helper("StretchDIBits", record, s.bitmap, 1, s.source, s.dest, s.usage, s.rop,
                             Common::Matrix2D())
               ? 1
               : 0;
}

int EMF_ConvertBase::Process_EMR_TRANSPARENTBLT(const EmfRecord& record) {
    const BltRect dest = RectAt(record, 24);
    const UInt32 usage = U32At(record, 80);
    const BitmapFields bitmap = BitmapAt(record, 84);
    if (!CurrentDC().m_visible) return 1;
    DibView dib;
    if (!SourceBitmap(record, bitmap, "TransparentBlt", dib)) return 1;
    ElementBuilder local;
    DrawBitmap("TransparentBlt", local.GetBuilder(), dib, usage, dest.x, dest.y, dest.cy, dest.cx, kSrcCopy);
    return 1;
}

int EMF_ConvertBase::Process_EMR_BITBLT(const EmfRecord& record) {
    const BitBlt b = ReadBitBlt(record);
    return BitBltFields(record, b.dest, b.rop, b.x_src, b.y_src, b.usage, b.bitmap);
}

// Also called by StretchBlt_Helper for a record without a bitmap, so it takes the fields one by
// one instead of reading the layout of BITBLT from the record.
int EMF_ConvertBase::BitBltFields(const EmfRecord& record, const BltRect& dest, UInt32 rop, Int32 x_src,
                                  Int32 y_src, UInt32 usage, const BitmapFields& bitmap) {
    if (!CurrentDC().m_visible || rop == kDestUnchanged) return 1;
    // The size of the bits decides: above 0 there is a source bitmap, and 0 makes the record a
    // fill of the rectangle with a brush.
    if (bitmap.cb_bits != 0) {
        DibView dib;
        if (!SourceBitmap(record, bitmap, "BitBlt", dib)) return 1;
        if (x_src != 0) BitmapWarning("xSrc == 0", "BitBlt has non-zero xSrc.  Unimplemented. ");
        if (y_src != 0) BitmapWarning("ySrc == 0", "BitBlt has non-zero ySrc.  Unimplemented. ");
        ElementBuilder local;
        DrawBitmap("BitBlt", local.GetBuilder(), dib, usage, dest.x, dest.y, dest.cy, dest.cx, rop);
        return 1;
    }
    // A builder of its own: an open bracket keeps its path, and the last
    // closed path (which a later record may still clip or fill with) is
    // not replaced by this fill's.
    ElementBuilder separate;
    ElementBuilderImpl& builder = separate.GetBuilder();
    // The four corners are mapped one by one, as under a rotated or skewed mapping the rectangle
    // becomes a general quadrilateral that no mapped width and height could describe.
    const auto p0 = MapPoint(dest.x, double(dest.y) + dest.cy);
    const auto p1 = MapPoint(double(dest.x) + dest.cx, double(dest.y) + dest.cy);
    const auto p2 = MapPoint(double(dest.x) + dest.cx, dest.y);
    const auto p3 = MapPoint(dest.x, dest.y);
    EMF_DeviceContext& dc = CurrentDC();
    // Copies, not references: paint changes the selection and the blend mode for its own fill and
    // puts these back afterwards.
    const EMF_Selection selection = dc.m_selection;
    const Int32 blend_mode = dc.m_blendMode;
    auto paint = [&](UInt32 brush, bool stroke, const char*) {
        // Brush 0 keeps the selected brush. The stock indexes are 0 too when there is no object
        // table, so that case also paints with the current selection.
        if (brush != 0) dc.m_selection.brush = brush;
        dc.m_blendMode = 1;
        ElementBuilderImpl* quad =
            AddClosedQuad(builder, p0.first, p0.second, p1.first, p1.second, p2.first, p2.second, p3.first, p3.second);
        if (quad) {
            if (stroke) {
                ApplyPenAndBrush(*quad, true);
            } else {
                // These operations fill only. The selected pen must not draw an outline around the
                // rectangle.
                quad->SetPathStroke(false);
                ApplyBrushAsFill(*quad);
            }
            quad->GetGStateImpl().SetBlendMode(1);
            mp_writer->WriteSave(*quad);
        }
        // Runs even when no quad was made, so a failed fill cannot leave the stock brush selected
        // for the records that follow.
        mp_currentDc->m_selection = selection;
        mp_currentDc->m_blendMode = blend_mode;
    };
    const UInt32 black = mp_objectTable ? mp_objectTable->StockIndex(e_stock_black_brush) : 0;
    const UInt32 white = mp_objectTable ? mp_objectTable->StockIndex(e_stock_white_brush) : 0;
    switch (rop) {
        case kBlackness: paint(black, false, "BitBlt"); break;
        case kWhiteness: paint(white, false, "BitBlt"); break;
        case kPatInvert:
            // A PATINVERT may open a masked picture that spans several records. The rectangle is
            // painted black only when that series is not recognised.
            if (!ConvertPatInvertMask(record)) paint(black, false, "BitBlt");
            break;
        case kPatAndDest: paint(0, false, "PatBlt"); break;
        case kPatCopy: paint(0, false, "BitBlt"); break;
        default: {
            BitmapWarning("false", "Unimplemented BitBlt/PatBlt/FillRect Raster Operator ");
            const UInt32 pen = mp_objectTable ? mp_objectTable->StockIndex(e_stock_black_pen) : 0;
            // Changing the pen directly does not outlast this record, since selection was copied
            // before and paint restores it. An unknown operation thus appears as a filled
            // rectangle with a black outline.
            dc.m_selection.pen = pen;
            paint(0, true, "BitBlt");
            break;
        }
    }
    return 1;
}

int EMF_ConvertBase::Process_EMR_MASKBLT(const EmfRecord& record) {
    const BitBlt b = ReadBitBlt(record);
    const UInt32 usage_mask = U32At(record, 108);
    const BitmapFields mask_fields = BitmapAt(record, 112);
    (void)usage_mask;
    if (b.rop == kDestUnchanged) return 1;
    DibView dib;
    if (!SourceBitmap(record, b.bitmap, "MaskBlt", dib)) return 1;
    Image image(CreateImageFromDib(dib, b.usage));
    if (!image.GetSDFObj()) return 1;
    if (mask_fields.off_bmi != 0) {
        DibView mask;
        const DibStatus status = ReadDib(record, mask_fields, "MaskBlt", mask);
        UInt32 mask_size = 0;
        if (status == DibStatus::e_ok) mask_size = mask.size_image;
        // An uncompressed bitmap may state an image size of 0, so a missing size counts against
        // compressed masks only.
        if (status == DibStatus::e_ok && (mask_size > 0 || mask.compression == 0)) {
            // Where the mask is set the foreground operation (the low three
            // bytes) applies. With SRCCOPY the mask is a soft mask of the
            // set bits; otherwise a stencil, an explicit mask (a soft mask
            // must not be a stencil).
            const bool copy = (b.rop & 0x00FFFFFFu) == kSrcCopy;
            Image m(CreateMaskFromDib(mask, copy ? 2 : 0, false));
            // Without a usable mask the image is still drawn, unmasked. CreateMaskFromDib has then
            // marked the run as partial.
            if (m.GetSDFObj()) {
                if (copy)
                    image.SetSoftMask(m);
                else
                    image.SetMask(m);
            }
        }
    }
    const auto origin = MapPoint(b.dest.x, double(b.dest.y) + b.dest.cy);
    const auto size = MapDistance(std::fabs(double(b.dest.cx)), std::fabs(double(b.dest.cy)));
    ElementBuilder local;
    PlaceImageWithMatrix(local.GetBuilder(), image.GetSDFObj(), origin.first, origin.second, size.first, size.second);
    WritePlacedImage(*mp_writer, local.GetBuilder(), 1, 1);
    return 1;
}

int EMF_ConvertBase::Process_EMR_PLGBLT(const EmfRecord& record) {
    double pts[6];
    // Three points as pairs of x and y in bytes 24 to 47: upper left, upper right and lower left.
    // The fourth corner follows from them, as the shape is a parallelogram.
    for (int i = 0; i < 6; ++i) pts[i] = I32At(record, 24 + 4 * i);
    const BltRect source = RectAt(record, 48);
    const UInt32 usage = U32At(record, 92);
    const BitmapFields bitmap = BitmapAt(record, 96);
    const UInt32 off_bits_mask = U32At(record, 132);
    if (!CurrentDC().m_visible) return 1;
    if (off_bits_mask != 0) BitmapWarning("emr->offBitsMask == 0", "PLGBLT masks are not implemented ");
    DibView dib;
    if (!SourceBitmap(record, bitmap, "PlgBlt", dib)) return 1;
    SDF::Obj* image = CreateImageFromDib(dib, usage);
    if (!image) return 1;
    // A source extent that differs from the bitmap asks for cropping. The run is marked partial,
    // and the whole bitmap is drawn into the parallelogram.
    if (dib.width != source.cx)
        BitmapWarning("imgWidth == cxSrc", "EMR_PLGBLT does not support cropping of source bitmaps ");
    else if (Int64(dib.rows) != source.cy)
        BitmapWarning("imgHeight == cySrc", "EMR_PLGBLT does not support cropping of source bitmaps ");
    const auto a = MapPoint(pts[0], pts[1]);
    const auto b = MapPoint(pts[2], pts[3]);
    const auto c = MapPoint(pts[4], pts[5]);
    // The bitmap's upper-left corner (the image's (0, 1)) goes to the first
    // point, its upper-right to the second and its lower-left to the third.
    ElementBuilder local;
    ElementBuilderImpl& builder = local.GetBuilder();
    builder.ResetElement();
    // With a = (0, 100), b = (50, 100) and c = (0, 0) the matrix is 50, 0, 0, 100, 0, 0. In
    // general (0, 0) goes to c, (0, 1) to a, (1, 0) to c + b - a and (1, 1) to b.
    builder.GetGStateImpl().SetLocalTransform(b.first - a.first, b.second - a.second, a.first - c.first,
                                              a.second - c.second, c.first, c.second);
    builder.SetXObjectType(image);
    WritePlacedImage(*mp_writer, builder, 1, BlendModeOfRasterOperation(kSrcCopy));
    return 1;
}

int EMF_ConvertBase::Process_EMR_ALPHABLEND(const EmfRecord& record) {
    const BltRect dest = RectAt(record, 24);
    // The BLENDFUNCTION bytes at 42 and 43 replace these starting values, which stand for an
    // opaque bitmap without alpha of its own.
    UInt8 constant_alpha = 255, alpha_format = 0;
    record.ReadU8(42, constant_alpha);
    record.ReadU8(43, alpha_format);
    const UInt32 background = U32At(record, 76);
    const UInt32 usage = U32At(record, 80);
    const BitmapFields bitmap = BitmapAt(record, 84);
    DibView dib;
    if (!SourceBitmap(record, bitmap, "AlphaBlend", dib)) return 1;
    // The background in the pixels' byte order, blue first.
    const UInt32 bgr = (background & 0xFF) << 16 | (background & 0xFF00) | ((background >> 16) & 0xFF);
    // The fourth byte of a pixel is taken as alpha only when the record says so with format 1, and
    // palette indices have no such byte.
    SDF::Obj* image = CreateImageFromDib(dib, usage, bgr, usage != 1 && alpha_format == 1);
    if (!image) return 1;
    const auto origin = MapPoint(dest.x, double(dest.y) + dest.cy);
    const auto size = MapDistance(std::fabs(double(dest.cx)), std::fabs(double(dest.cy)));
    WriteSaveState();
    ElementBuilder local;
    ElementBuilderImpl& builder = local.GetBuilder();
    ElementBuilderImpl::CreateFormWithMatrix(builder, image, size.first, 0, 0, size.second, origin.first,
                                             origin.second);
    // Without alpha in the pixels the constant applies to the whole bitmap: 51 / 255 gives an
    // opacity of 0.2.
    WritePlacedImage(*mp_writer, builder, alpha_format == 1 ? 1.0 : constant_alpha / 255.0, kHardLight);
    WriteRestoreState();
    return 1;
}

void EMF_ConvertBase::ApplyPenAndBrush(ElementBuilderImpl& builder, bool fill) {
    // The pen is applied in both cases. Without a fill, the path's fill has to be switched off
    // explicitly below so that just the outline is painted.
    ApplyPenAsStroke(builder);
    if (fill)
        ApplyBrushAsFill(builder);
    else
        builder.SetPathFill(false);
}

// -- the idioms --

namespace {

// A record found ahead, with its distance from the first.
struct Ahead {
    EmfRecord record;
    UInt32 distance = 0;
};

}  // namespace

// Joins a one-bit mask and a colour bitmap, drawn at the same place by two records, into one image
// with a soft mask. Each return of false comes before anything is written or replayed, so the
// caller can draw the record alone.
bool EMF_ConvertBase::ConvertMonochromeMaskPair(const EmfRecord& record) {
    Ahead next;
    if (!FindFollowingRecord(record, EMR_STRETCHDIBITS, next.record, next.distance)) return false;
    const StretchDibits first = ReadStretchDibits(record);
    StretchDibits second;
    // A malformed record ahead is no fault of the present one. It ends the attempt, and the
    // exception goes no further.
    try {
        second = ReadStretchDibits(next.record);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    if (second.rop != kSrcAnd && second.rop != kSrcPaint) return false;
    // Unequal rectangles mean two separate pictures, not a mask and its image.
    if (!(second.source == first.source) || !(second.dest == first.dest)) return false;
    DibView mask, colour;
    if (ReadDib(record, first.bitmap, "StretchDIBits", mask) != DibStatus::e_ok) return false;
    if (ReadDib(next.record, second.bitmap, "StretchDIBits", colour) != DibStatus::e_ok) return false;
    // The heights are compared with their sign, so both bitmaps must also store their rows in the
    // same direction.
    if (colour.width != mask.width || colour.height != mask.height || colour.rows == 1) return false;
    Image image(CreateImageFromDib(colour, second.usage));
    if (!image.GetSDFObj()) return false;
    // The image shows where the mask bit is 0 (SRCAND keeps what the mask
    // whitens): a soft mask of the clear bits.
    Image soft(CreateMaskFromDib(mask, 2, second.rop == kSrcPaint));
    if (!soft.GetSDFObj()) return false;
    image.SetSoftMask(soft);
    double x = 0, y = 0, w = 0, h = 0;
    StretchedDestination(first.dest.x, first.dest.y, first.source.cy, first.dest.cx, first.dest.cy, x, y, w, h);
    ElementBuilder local;
    PlaceImageWithMatrix(local.GetBuilder(), image.GetSDFObj(), x, y, w, h);
    WritePlacedImage(*mp_writer, local.GetBuilder(), 1, 1);
    // The records between the halves still have to take effect, because the skip below passes over
    // them. For a distance of 3, two records are replayed and three skipped.
    ProcessFollowingRecords(record, next.distance - 1, 0);
    // Assigned after the replay, so that this count stands whatever the replayed records have left
    // in it.
    m_skipCount = next.distance;
    return true;
}

// Recognises three ways to show a picture through a mask after an XORed image: a pattern fill
// between two images, a filled path between them, and a one-bit image between them. On false the
// caller draws the image alone, and m_skipCount covers what has been replayed by then.
bool EMF_ConvertBase::ConvertImageAndVectorMask(const EmfRecord& record) {
    const StretchDibits current = ReadStretchDibits(record);
    Ahead blt, next;
    const bool have_blt = FindFollowingRecord(record, EMR_BITBLT, blt.record, blt.distance);
    const bool have_next = FindFollowingRecord(record, EMR_STRETCHDIBITS, next.record, next.distance);
    // Makes a record that is too short simply not match, while resource failures still pass
    // through.
    auto read_stretch = [](const EmfRecord& r, StretchDibits& out) {
        try {
            out = ReadStretchDibits(r);
            return true;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            return false;
        }
    };

    // Image, pattern mask, image.
    if (have_blt && (!have_next || blt.distance < next.distance)) {
        BitBlt b;
        bool read = true;
        try {
            b = ReadBitBlt(blt.record);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            read = false;
        }
        // The pattern fill acts as the mask only when it covers exactly the image's rectangle and
        // has the same source origin.
        if (read && b.rop == kPatAndDest && b.dest.x == current.dest.x && b.dest.y == current.dest.y &&
            b.dest.cx == current.dest.cx && b.dest.cy == current.dest.cy && b.x_src == current.source.x &&
            b.y_src == current.source.y) {
            Ahead brush;
            UInt32 replayed = 0;
            // A pattern brush created before the fill holds the transparency. It is made as an
            // alpha brush here instead of being replayed like its neighbours, so the records
            // before it, the brush and those after it are handled in this order.
            if (FindFollowingRecord(record, EMR_CREATEDIBPATTERNBRUSHPT, brush.record, brush.distance) &&
                brush.distance < blt.distance) {
                // With the brush at distance 2 and the fill at 5, the counts are 1 before, 1 for
                // the brush and 5 - 2 - 1 = 2 after: 4, which is all that precedes the fill.
                replayed += ProcessFollowingRecords(record, brush.distance - 1, 0);
                try {
                    if (!mp_objectTable->CreateAlphaBrushFromDibPatternBrushPt(brush.record, CurrentDC().m_selection,
                                                                               ObjectContext()))
                        m_incomplete = true;
                } catch (const Common::Exception& e) {
                    if (Common::IsResourceFailure(e)) throw;
                    m_incomplete = true;
                }
                ++replayed;
                if (CurrentDC().m_penRasterOperator != kCopyPen)
                    BitmapWarning("mp_currentDc->m_penRasterOperator == e_R2_COPYPEN", "Unexpected pen operator.");
                CurrentDC().m_penRasterOperator = kCopyPen;
                replayed += ProcessFollowingRecords(brush.record, blt.distance - brush.distance - 1, 0);
            } else {
                replayed += ProcessFollowingRecords(record, blt.distance - 1, 0);
            }
            const EMF_ObjectEntry* entry = nullptr;
            Common::ColorComponents colour;
            GetPaintSource(2, colour, nullptr, &entry);
            // The selected brush hands its opacity to the image; without an entry the image is
            // opaque.
            const double opacity = entry ? entry->brush_opacity : 1.0;
            // The XOR steps and the mask collapse into one ordinary copy with that opacity, which
            // is why SRCCOPY is passed instead of the record's own operation.
            if (StretchBlt_Helper("ConvertImageAndVectorMask", record, current.bitmap, opacity, current.source,
                                  current.dest, current.usage, kSrcCopy, Common::Matrix2D())) {
                // The series ends with the closing image if there is one, otherwise with the fill.
                // The records between the two are replayed, since the skip passes over them.
                UInt32 end = blt.distance;
                if (have_next) {
                    ProcessFollowingRecords(blt.record, next.distance - blt.distance - 1, 0);
                    end = next.distance;
                }
                m_skipCount = end;
                return true;
            }
            BitmapWarning("success", "Unrecognized StretchDIBits pattern ");
            // What was replayed is not replayed again.
            m_skipCount = replayed;
            return false;
        }
    }

    StretchDibits second, third;
    // Clipped image: the image XORed in, a path filled, the image XORed
    // again shows the image inside the path. Without a path bracket in
    // between there is nothing to clip with, and the records in between
    // are not replayed ahead of the image.
    Ahead begin;
    // XOR twice cancels out: a pixel D becomes D ^ S and then D again. Where the path was filled
    // with black in between, 0 ^ S leaves S, so the image appears inside the path alone.
    if (have_next && read_stretch(next.record, second) && second.rop == kSrcInvert && second.source == current.source &&
        second.dest == current.dest && next.distance > 1 &&
        FindFollowingRecord(record, EMR_BEGINPATH, begin.record, begin.distance) && begin.distance < next.distance)
        return ConvertClippedImage(record, current.bitmap, current.usage, current.source, current.dest, next.distance);

    Ahead after;
    // Image, mask, image: the two records right after this one.
    if (have_next && next.distance == 1 && read_stretch(next.record, second) && second.rop == kSrcAnd &&
        second.dest == current.dest &&
        FindFollowingRecord(next.record, EMR_STRETCHDIBITS, after.record, after.distance) && after.distance == 1 &&
        read_stretch(after.record, third) && third.rop == kSrcInvert && third.dest == current.dest &&
        third.source == current.source) {
        DibView dib, mask;
        if (ReadDib(record, current.bitmap, "StretchDIBits", dib) != DibStatus::e_ok) return false;
        Image image(CreateImageFromDib(dib, current.usage));
        if (!image.GetSDFObj()) return false;
        // The middle record's bitmap is the mask: the image shows where its
        // bits are 0, which a stencil of the set bits masks out.
        if (ReadDib(next.record, second.bitmap, "StretchDIBits", mask) == DibStatus::e_ok && mask.bit_count == 1) {
            Image stencil(CreateMaskFromDib(mask, 0, false));
            if (stencil.GetSDFObj()) image.SetMask(stencil);
        }
        double x = 0, y = 0, w = 0, h = 0;
        StretchedDestination(current.dest.x, current.dest.y, current.source.cy, current.dest.cx, current.dest.cy, x, y,
                             w, h);
        ElementBuilder local;
        PlaceImageWithMatrix(local.GetBuilder(), image.GetSDFObj(), x, y, w, h);
        WritePlacedImage(*mp_writer, local.GetBuilder(), 1, 1);
        // The mask and the closing image have both been absorbed into this drawing.
        m_skipCount = 2;
        return true;
    }
    return false;
}

// Replays the records between the two images to collect their path, clips to it inside a saved
// level and draws the image once. The distance is that of the closing image, counted from record.
bool EMF_ConvertBase::ConvertClippedImage(const EmfRecord& record, const BitmapFields& bitmap, UInt32 usage,
                                          const BltRect& source, const BltRect& dest, UInt32 distance) {
    DibView dib;
    // The bitmap is decoded before any state is touched, so these early returns leave nothing to
    // undo.
    if (ReadDib(record, bitmap, "StretchDIBits", dib) != DibStatus::e_ok) return false;
    SDF::Obj* image = CreateImageFromDib(dib, usage);
    if (!image) return false;
    // The level saved and taken back as EMR_SAVEDC and EMR_RESTOREDC -1 do.
    static const UInt8 kSave[8] = {EMR_SAVEDC, 0, 0, 0, 8, 0, 0, 0};
    static const UInt8 kRestore[12] = {EMR_RESTOREDC, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Type, size 12 and mode 1 (RGN_AND): the path narrows the clip already in force and does not
    // replace it.
    static const UInt8 kClipAnd[12] = {EMR_SELECTCLIPPATH, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0};
    // The replayed records may save and restore levels themselves. Comparing with this count keeps
    // restore from taking back a level that was there before.
    const UInt32 saved = UInt32(SavedLevels());
    Process_EMR_SAVEDC(EmfRecord(kSave, sizeof kSave));
    auto restore = [&] {
        if (SavedLevels() > saved) Process_EMR_RESTOREDC(EmfRecord(kRestore, sizeof kRestore));
    };
    // Emptied so that a path left over from earlier records cannot pass for the one collected
    // here.
    m_currentPath = EmfPathData();
    BeginPathIfNeeded(PathBuilder());
    Ahead fill;
    UInt32 replayed = 0;
    if (FindFollowingRecord(record, EMR_FILLPATH, fill.record, fill.distance) && fill.distance < distance) {
        // The picture's own EMR_ENDPATH closes the bracket; its fill is
        // the mask, not drawn.
        replayed = ProcessFollowingRecords(record, fill.distance - 1, 0) + 1;
        replayed += ProcessFollowingRecords(fill.record, distance - fill.distance - 1, 0);
    } else {
        replayed = ProcessFollowingRecords(record, distance - 1, 0);
        // Without a fill record the attempt is given up at this point only if closing the bracket
        // failed and no path operations were collected either.
        if (!EndPathBracket() && m_currentPath.ops.empty()) {
            BitmapWarning("e", "Unable to extract clipping path for image. ");
            restore();
            m_skipCount = replayed;
            return false;
        }
    }
    // The records may have left the bracket open, and the path has to be finished before it can
    // serve as a clip.
    if (m_inPath) EndPathBracket();
    if (m_currentPath.coords.empty() || m_currentPath.ops.empty()) {
        BitmapWarning("m_currentPath.points.size() != 0 && m_currentPath.types.size() != 0",
                      "Unable to extract clipping path for image. ");
        restore();
        // Those records have already run, so the count keeps them from running again although the
        // idiom failed. The caller then draws the image without the clip.
        m_skipCount = replayed;
        return false;
    }
    Process_EMR_SELECTCLIPPATH(EmfRecord(kClipAnd, sizeof kClipAnd));
    double x = 0, y = 0, w = 0, h = 0;
    StretchedDestination(dest.x, dest.y, source.cy, dest.cx, dest.cy, x, y, w, h);
    ElementBuilder local;
    PlaceImageWithMatrix(local.GetBuilder(), image, x, y, w, h);
    WritePlacedImage(*mp_writer, local.GetBuilder(), 1, 1);
    // Takes the clip away again, so that it affects this image and not the records that follow.
    restore();
    m_skipCount = distance;
    return true;
}

// Handles a pair of equal PATINVERT fills with a mask in between, which paints a brush through
// that mask. On false BitBltFields paints the rectangle black instead.
bool EMF_ConvertBase::ConvertPatInvertMask(const EmfRecord& record) {
    Ahead found;
    if (!FindFollowingRecord(record, EMR_BITBLT, found.record, found.distance)) {
        BitmapWarning("rec2", "Unable to find next PatInvert record ");
        return false;
    }
    const BitBlt first = ReadBitBlt(record);
    BitBlt middle_blt;
    try {
        middle_blt = ReadBitBlt(found.record);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    // The next BITBLT is either the closing fill itself or a PATANDDEST mask with the closing fill
    // behind it.
    Ahead closing = found;
    if (middle_blt.rop == kPatAndDest) {
        Ahead after;
        if (!FindFollowingRecord(found.record, EMR_BITBLT, after.record, after.distance)) return false;
        closing.record = after.record;
        // The second search counted from the mask, so the distances add up: a mask at 3 and a
        // closing fill 2 further on give 5.
        closing.distance = found.distance + after.distance;
    }
    BitBlt last;
    try {
        last = ReadBitBlt(closing.record);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
    // The first and last fills must be identical, as only then do they cancel outside the mask: D
    // ^ P ^ P is D.
    if (!(last.bounds == first.bounds) || last.x_src != first.x_src || last.y_src != first.y_src ||
        !(last.dest == first.dest) || last.rop != first.rop)
        return false;
    auto alpha_brush = [&](const EmfRecord& brush) {
        try {
            if (!mp_objectTable->CreateAlphaBrushFromDibPatternBrushPt(brush, CurrentDC().m_selection, ObjectContext()))
                m_incomplete = true;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            m_incomplete = true;
        }
        // The inverting mode belongs to the masking trick. With the mask now in the brush, what
        // follows has to paint normally.
        CurrentDC().m_penRasterOperator = kCopyPen;
    };
    if (middle_blt.rop == kPatInvert) {
        // Two equal inversions with nothing in between cancel out and show no picture.
        if (found.distance == 1) {
            BitmapWarning("false", "Unrecognized Patinvert pattern ");
            return false;
        }
        if (found.distance == 2) {
            // The single record in between begins where this one ends and has to fill the gap up
            // to the closing fill; IsWhole checks it before its fields are read.
            const UInt8* at = record.Data() + record.Size();
            const EmfRecord middle(at, UInt64(found.record.Data() - at));
            if (!middle.IsWhole() || middle.Type() != EMR_STRETCHDIBITS) return false;
            StretchDibits s;
            try {
                s = ReadStretchDibits(middle);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                return false;
            }
            UInt16 bit_count = 0;
            if (s.bitmap.off_bmi != 0) middle.ReadU16(UInt64(s.bitmap.off_bmi) + 14, bit_count);
            if (s.rop == kSrcAnd && bit_count == 1) {
                // Where the mask bit is 0 the AND leaves black and the closing inversion puts the
                // pattern there; where it is 1 the two inversions cancel. That is a stencil
                // painted with the brush, which is what kPatStencil selects in the helper.
                if (StretchBlt_Helper("ConvertPatInvertMask", middle, s.bitmap, 1, s.source, s.dest, s.usage,
                                      kPatStencil, Common::Matrix2D())) {
                    m_skipCount = 2;
                    return true;
                }
                BitmapWarning("success", "Unrecognized StretchDIBits pattern ");
                return false;
            }
            BitmapWarning("stretchBitsEmr->dwRop == SRCANDx && gdiBitmapInfo->bmiHeader.biBitCount == 1",
                          "Unrecognized Patinvert pattern ");
            return false;
        }
        Ahead brush;
        // A longer series is accepted only with a pattern brush created inside it. The two
        // inversions are then dropped, and the replayed records draw with the alpha brush.
        if (!FindFollowingRecord(record, EMR_CREATEDIBPATTERNBRUSHPT, brush.record, brush.distance) ||
            brush.distance >= found.distance)
            return false;
        ProcessFollowingRecords(record, brush.distance - 1, 0);
        alpha_brush(brush.record);
        ProcessFollowingRecords(brush.record, found.distance - brush.distance - 1, 0);
        m_skipCount = found.distance;
        return true;
    }
    // A PATANDDEST mask needs at least two records in front of it to count as this idiom.
    if (middle_blt.rop != kPatAndDest || found.distance < 3) return false;
    Ahead brush;
    UInt32 replayed = 0;
    if (FindFollowingRecord(record, EMR_CREATEDIBPATTERNBRUSHPT, brush.record, brush.distance) &&
        brush.distance < found.distance) {
        replayed += ProcessFollowingRecords(record, brush.distance - 1, 0);
        alpha_brush(brush.record);
        ++replayed;
        replayed += ProcessFollowingRecords(brush.record, found.distance - brush.distance - 1, 0);
    } else {
        replayed += ProcessFollowingRecords(record, found.distance - 1, 0);
    }
    // The mask fill is dispatched as a record of its own. If it fails, the count covers only the
    // records before it, so it is not skipped.
    if (DispatchRecord(found.record) == 0) {
        m_skipCount = replayed;
        return false;
    }
    // With the mask at 4 and the closing fill at 6, one record lies between them and is replayed
    // before all six are skipped.
    ProcessFollowingRecords(found.record, closing.distance - found.distance - 1, 0);
    m_skipCount = closing.distance;
    return true;
}

}  // namespace kzr::PDF::EMF
