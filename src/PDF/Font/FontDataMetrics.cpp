/*
 * Measures an open FreeType face and writes what it finds into a PDF font descriptor, then embeds
 * the font program. The calls build on one another: PutFaceDescriptor writes the entries that need
 * no face size and answers the ascent, SetThousandthsSize sizes the face, and PutCapHeightAndStemV
 * reads glyph metrics that are thousandths only after that sizing, with the ascent as its
 * fallback. PutFontFile2 needs only the descriptor and the bytes.
 */
#include "PDF/Font/FontDataMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Fnt {

// 1456 units at 2048 to the em are 710.94 thousandths, written as 711. The divisor must not be
// zero; PutFaceDescriptor takes it from UnitsPerEm, which has refused a zero by then.
double ScaleToThousandths(double font_units, UInt32 units_per_em) {
    return std::nearbyint(font_units * 1000.0 / units_per_em);
}

UInt32 UnitsPerEm(FT_FaceRec_* face, const ReportOrigin& origin) {
    FT::FreeTypeLock lock;
    // Bitmap-only faces have none; every width below divides by it.
    if (face->units_per_EM == 0) {
        Common::ReportText({"face->units_per_EM > 0", __LINE__, origin.module, origin.function},
                           "There was an error reading the font");
    }
    return face->units_per_EM;
}

double PutFaceDescriptor(SDF::Obj& descriptor, FT_FaceRec_* face, const std::string& font_name,
                         const ReportOrigin& origin) {
    const UInt32 upem = UnitsPerEm(face, origin);
    FT_Short ascender, descender;
    FT_BBox box;
    float italic_angle = 0;
    UInt32 flags = FontImpl::e_symbolic;
    {
        // The face is read into locals in this block so that the lock is released before the
        // descriptor is written.
        FT::FreeTypeLock lock;
        ascender = face->ascender;
        descender = face->descender;
        box = face->bbox;
        // The angle is 16.16 fixed point: -819200 is -12.5 degrees. A face without a post table
        // keeps the angle 0.
        if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
            italic_angle = static_cast<float>(post->italicAngle) / 65536.0f;
        if (FT_IS_FIXED_WIDTH(face)) flags |= FontImpl::e_fixed_pitch;
        if (face->style_flags & FT_STYLE_FLAG_ITALIC) flags |= FontImpl::e_italic;
    }
    const double ascent = ScaleToThousandths(ascender, upem);
    SDF::PutName(descriptor, "Type", "FontDescriptor");
    SDF::PutName(descriptor, "FontName", font_name);
    SDF::PutNumberByName(descriptor, "Ascent", ascent);
    SDF::PutNumberByName(descriptor, "Descent", ScaleToThousandths(descender, upem));
    SDF::PutRect(descriptor, "FontBBox", ScaleToThousandths(box.xMin, upem), ScaleToThousandths(box.yMin, upem),
                 ScaleToThousandths(box.xMax, upem), ScaleToThousandths(box.yMax, upem));
    SDF::PutNumberByName(descriptor, "ItalicAngle", italic_angle);
    SDF::PutNumberByName(descriptor, "Flags", flags);
    return ascent;
}

void SetThousandthsSize(FT_FaceRec_* face, const ReportOrigin& origin) {
    FT::FreeTypeLock lock;
    const FT_Error error = FT_Set_Char_Size(face, 0, 64000, 72, 72);
    if (error) Common::ReportText({"!error", __LINE__, origin.module, origin.function}, "There was an error reading the font");
}

void PutCapHeightAndStemV(SDF::Obj& descriptor, FT_FaceRec_* face, double ascent) {
    double cap_height = ascent, stem_v = 0;
    {
        FT::FreeTypeLock lock;
        // Both loads fill the same glyph slot, so the height is taken before 'l' is loaded. The
        // fraction is dropped: 45860 in 26.6 units is 716.56 and gives 716.
        if (FT_Load_Char(face, 'X', FT_LOAD_DEFAULT) == 0)
            cap_height = std::trunc(static_cast<float>(face->glyph->metrics.height) * (1.0f / 64));
        if (FT_Load_Char(face, 'l', FT_LOAD_DEFAULT) == 0)
            stem_v = std::trunc(static_cast<float>(face->glyph->metrics.width) * (1.0f / 64));
    }
    SDF::PutNumberByName(descriptor, "CapHeight", cap_height);
    SDF::PutNumberByName(descriptor, "StemV", stem_v);
}

void PutFontFile2(SDF::SDFDoc& doc, SDF::Obj& descriptor, const UInt8* data, UInt64 size, bool subset) {
    Filters::ExtBufInputFilter input(data, size);
    Filters::FilterReader reader(&input);
    Filters::FilterPtr encoder;
    if (!subset) encoder = std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096);
    SDF::Indirect* stream = SDF::CreateIndirectStream(doc, reader, std::move(encoder));
    // Length1 is the size before encoding, so it is the same number whether or not the stream is
    // compressed.
    SDF::PutNumberByName(*stream, "Length1", static_cast<double>(size));
    descriptor.Put(SDF::Name("FontFile2"), stream);
}

}  // namespace kzr::PDF::Fnt
