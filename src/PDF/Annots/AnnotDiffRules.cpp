#include "PDF/Annots/AnnotDiffRules.h"

#include <cmath>
#include <optional>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/StyleDeclarations.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceCollector.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextStyle.h"
#include "PDF/Annots/XFDFCompare.h"
#include "PDF/Annots/XFDFEntryRules.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/DocSupport.h"
#include "PDF/Field.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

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

// A /DS string as UTF-8; nothing for a missing entry or another kind.
std::optional<std::string> DiffRulesStyleText(Obj* dict) {
    Obj* ds = MergeEntry(dict, "DS");
    if (!ds || !ds->IsString()) return std::nullopt;
    return ds->GetAsPDFText();
}

constexpr const char kDiffRulesSpace[] = " \t\r\n";

// Whether a's free-text style shows what b's declaration value says.
bool DiffRulesSameDeclaration(const Annots::FreeText& a, const std::string& name, StringRef value) {
    if (name == "font-family") return a.GetFontName() == value.ToString();
    if (name == "font-size") return DiffRulesClose(a.GetFontSize(), Common::ParsePointSize(value));
    if (name == "color") {
        const Common::StyleColor color = Common::ParseCssColor(value);
        if (!color.valid) return false;
        Common::ColorComponents text;
        int count = 0;
        a.GetTextColor(text, count);
        return CompareRGBColor(text, DeviceColorSpaceForComponents(count), color.components);
    }
    // Alignment, line height and the rest do not decide the merge.
    return true;
}

// The collector's recording of a form inside its own /BBox (all zeros
// without one); false when the form cannot be recorded.
bool DiffRulesFingerprint(AppearanceCollector& collector, Obj* form) {
    Rect box;
    box.Clear();
    if (Obj* bbox = form->FindObj(SDF::Name("BBox"))) {
        if (!ReadFiniteRect(bbox, box)) return false;
    }
    ElementReader reader;
    return collector.CollectAppearanceItems(form, reader, box, Common::Matrix2D());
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

bool CompareDefaultStyles(Obj* a, Obj* b) {
    if (Obj* ds_a = MergeEntry(a, "DS"); ds_a && MergeDeepEqual(ds_a, MergeEntry(b, "DS"))) return true;
    if (Annots::GetEffectiveDefaultStyle(MergeValue(a)) == Annots::GetEffectiveDefaultStyle(MergeValue(b))) return true;
    const std::optional<std::string> text_a = DiffRulesStyleText(a);
    const std::optional<std::string> text_b = DiffRulesStyleText(b);
    if (!text_a || !text_b) return false;
    const Annots::FreeText annot(MergeValue(a));
    if (annot.GetType() != Annot::e_FreeText) return false;

    const Common::StyleDeclarations style_a = Common::ParseStyleDeclarations(*text_a);
    const Common::StyleDeclarations style_b = Common::ParseStyleDeclarations(*text_b);
    auto pa = style_a.map.begin();
    auto pb = style_b.map.begin();
    // Walked side by side in key order: a declaration only one side has
    // shifts the pairs, and the first pair of different names decides.
    for (; pa != style_a.map.end() && pb != style_b.map.end(); ++pa, ++pb) {
        const StringRef name_a = StringRef(pa->first).TrimRight(kDiffRulesSpace);
        const StringRef name_b = StringRef(pb->first).TrimRight(kDiffRulesSpace);
        if (!(name_a == name_b)) return false;
        const StringRef value_a = StringRef(pa->second).TrimRight(kDiffRulesSpace);
        const StringRef value_b = StringRef(pb->second).TrimRight(kDiffRulesSpace);
        if (value_a == value_b) continue;
        if (!DiffRulesSameDeclaration(annot, name_a.ToString(), value_b)) return false;
    }
    return true;
}

bool CompareAppearances(Obj* a, Obj* b) {
    a = MergeValue(a);
    b = MergeValue(b);
    if (!a || !b) return false;
    const bool has_ap = MergeEntry(a, "AP") != nullptr;
    const bool has_refs = MergeEntry(b, "Aprefs") != nullptr;
    if (has_ap == has_refs) return true;
    if (has_refs) return false;
    // Only b's lack of appearance references is left: a's own appearance
    // agrees when a refresh would draw it again.
    const Annot annot(a);
    if (!annot.GetAppearance(Annot::e_normal)) return true;
    ScratchDoc scratch;
    return IsAppearanceCurrent(annot, Annot::e_normal, nullptr, scratch);
}

bool IsAppearanceCurrent(const Annot& annot, int kind, const char* state, ScratchDoc& scratch) {
    Obj* stored = annot.GetAppearance(kind, state);
    if (!stored || stored->IsFree() || !stored->IsStream()) return false;
    AppearanceCollector before(AppearanceCollector::e_record_text);
    if (!before.IsComparable(annot, stored) || !DiffRulesFingerprint(before, stored)) return false;

    // Drawn into a document of its own, so that the annotation keeps its
    // appearance and rectangle; a rectangle the generator wants to change
    // comes back as "AnnotBBox".
    Obj* fresh = SDF::CreateIndirectStream(scratch.Get(), StringRef(" "));
    AppearanceRefreshOptions options;
    options.SetBool("ActiveOnly", true);
    if (state) options.SetStateToRefresh(state);
    Annots::RefreshAnnotAppearance(annot, options, fresh);

    Obj* drawn_rect = MergeValue(fresh->FindObj(SDF::Name("AnnotBBox")));
    if (drawn_rect && !MergeDeepEqual(drawn_rect, MergeEntry(annot.GetSDFObj(), "Rect"))) return false;
    if (!fresh->FindObj(SDF::Name("BBox"))) return false;
    AppearanceCollector after(AppearanceCollector::e_record_text);
    return DiffRulesFingerprint(after, fresh) && after.GetContentBuffer() == before.GetContentBuffer();
}

}  // namespace kzr::PDF
