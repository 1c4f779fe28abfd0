#include "PDF/Annots/AnnotDiffRules.h"

#include <cmath>
#include <string>

#include "Common/ColorComponents.h"
#include "PDF/Annot.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/GState.h"
#include "PDF/Field.h"
#include "SDF/AnnotDataHelpers.h"

namespace kzr::PDF {

using SDF::Obj;

SDF::SDFDoc& ScratchDoc::Get() {
    if (!m_doc) m_doc = std::make_unique<SDF::SDFDoc>();
    return *m_doc;
}

namespace {

bool DiffRulesClose(double x, double y) noexcept { return std::fabs(x - y) < kMergeNumberTolerance; }

bool DiffRulesSameColor(const GState& sa, const GState& sb, bool stroke) {
    const ColorSpace cs_a = stroke ? sa.GetStrokeColorSpace() : sa.GetFillColorSpace();
    const ColorSpace cs_b = stroke ? sb.GetStrokeColorSpace() : sb.GetFillColorSpace();
    const Common::ColorComponents& a = stroke ? sa.GetStrokeColor() : sa.GetFillColor();
    const Common::ColorComponents& b = stroke ? sb.GetStrokeColor() : sb.GetFillColor();
    // b's colour is taken to RGB too: a gray or CMYK arriving colour would
    // otherwise be read as red, green and blue.
    Common::ColorComponents target;
    if (!cs_b.IsEmpty() && cs_b.GetComponentNum() >= 1) cs_b.Convert2RGB(b, target);
    return CompareRGBColor(a, cs_a, target);
}

}  // namespace

bool CompareDA(Obj* a, Obj* b) {
    if (!a || !b) return !a && !b;
    Obj* da_a = MergeValue(Field(a).FindInheritedAttribute("DA"));
    Obj* da_b = MergeEntry(b, "DA");
    if (!da_a || !da_b) return !da_a && !da_b;

    bool from_da = false;
    const std::string name_a = GetResolvedDAFontName(Field(a), from_da);
    double size_b = 0;
    const std::string name_b = SDF::FontFromDA(da_b, size_b);
    // Our own export writes a DA whose font could not be resolved under the
    // standard name.
    if (name_a != name_b && !(from_da && name_b == "Helvetica")) return false;
    return CompareFieldDA(a, b, size_b);
}

bool CompareFieldDA(Obj* a, Obj* b, double size_b) {
    if (!b || !b->GetDoc()) {
        return MergeDeepEqual(MergeEntry(a, "DA"), MergeEntry(b, "DA"));
    }
    FieldDA reader_a{Field(a)};
    FieldDA reader_b{Field(b)};
    const GState& sa = reader_a.GetDAGraphicsState();
    const GState& sb = reader_b.GetDAGraphicsState();
    return DiffRulesClose(sa.GetFontSize(), size_b) && DiffRulesClose(sa.GetTextRenderMode(), sb.GetTextRenderMode()) &&
           DiffRulesClose(sa.GetHorizontalScale(), sb.GetHorizontalScale()) && DiffRulesSameColor(sa, sb, false) &&
           DiffRulesSameColor(sa, sb, true);
}

}  // namespace kzr::PDF
