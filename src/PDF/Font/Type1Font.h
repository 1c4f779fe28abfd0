#pragma once
// A simple Type 1 font over its font dictionary: its name, whether it is one
// of the standard 14, the glyph name and advance width of each of its 256
// codes, the metrics of its descriptor (or of the built-in record of a
// standard font without one), and its embedded program.
//
// Everything but the program is read in the constructor; the object is
// read-only afterwards. The font dictionary is not owned and must outlive
// the font, unless the font holds its document. Failures of a malformed dictionary throw kzr::Common::Exception
// ("Font has invalid advance widths.", "Font has invalid encoding
// differences.", the COS layer's wrong-type errors).
#include <memory>
#include <string>
#include <vector>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/SimpleFont.h"

namespace kzr::SDF {
class Obj;
class SDFDoc;
}

namespace kzr::PDF::Fnt {

// The decoded program of a FontFile stream with the lengths of its parts:
// the clear-text part, the encrypted binary part and the trailer of zeros.
struct Type1Program {
    std::vector<UInt8> m_data;
    UInt64 m_length1 = 0;
    UInt64 m_length2 = 0;
    UInt64 m_length3 = 0;
};

class Type1Font : public SimpleFont {
public:
    // `font_dict` is the font dictionary (may be null: a font without one,
    // which borrows the Helvetica metrics and StandardEncoding).
    explicit Type1Font(SDF::Obj* font_dict);
    // The same, and the font keeps `owner` (the dictionary's document) alive
    // with a counted reference for its own life: for a document the caller
    // does not hold, such as the built-in resource document, which a later
    // SetResourceDoc or terminate releases.
    Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner);
    ~Type1Font() override;
    Type1Font(const Type1Font&) = delete;
    Type1Font& operator=(const Type1Font&) = delete;

    SDF::Obj* GetDescriptor() const noexcept { return mp_descriptor; }
    // /BaseFont; empty when absent.
    const std::string& GetName() const noexcept { return m_name; }

    double GetAscent() const noexcept { return m_ascent; }
    double GetDescent() const noexcept { return m_descent; }
    // llx lly urx ury
    const double* GetBBox() const noexcept { return m_bbox; }
    double GetMissingWidth() const noexcept { return m_missing_width; }
    Int32 GetFlags() const noexcept { return m_flags; }
    double GetItalicAngle() const noexcept { return m_italic_angle; }
    double GetCapHeight() const noexcept { return m_cap_height; }
    double GetStemV() const noexcept { return m_stem_v; }

    // The /FontFile stream of the descriptor, or null.
    SDF::Obj* GetEmbeddedFont() const noexcept { return mp_font_file; }
    // Decodes the program (at most kType1MaxProgramBytes); the lengths are
    // /Length1, /Length2 and /Length3 where they are whole numbers that fit
    // the decoded data one after another, else the split that the program's
    // own eexec marker and trailer of zeros give. Null without a program.
    std::unique_ptr<Type1Program> ReadProgram() const;

private:
    void ReadDescriptor();
    void UseBuiltInMetrics(Int32 index);

    // The document held alive for the font, or null.
    Common::CountedRef<SDF::SDFDoc> mp_owner;
    SDF::Obj* mp_descriptor = nullptr;
    SDF::Obj* mp_font_file = nullptr;
    std::string m_name;
    double m_ascent = 0;
    double m_descent = 0;
    double m_bbox[4] = {};
    double m_italic_angle = 0;
    double m_cap_height = 0;
    double m_stem_v = 0;
};

}  // namespace kzr::PDF::Fnt
