// The graphics-state side of the content writer: the operators that bring
// the written state up to the state of the element about to be written.
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// Writes the operators that take the stream from the state it has reached to the state of the next
// element. WriteGStateChanges drives it: attributes that have no operator of their own are
// gathered into one ExtGState dictionary and set with a single gs, then come the transform,
// rendering intent, colours, line state and text state. Attributes are compared with mp_written
// and recorded there when written, which is what lets the next element skip them. Pending text is
// flushed before an operator goes out, because that text was queued under the old state; where
// nothing differs there is no flush, so text runs can go on across elements.
constexpr const char* kSourceFile = "PDF/ElementWriterImpl";

SDF::Obj* CosOf(const ColorSpace& cs) { return cs.GetImpl() ? cs.GetImpl()->GetSDFObj() : nullptr; }

// Compares by identity, not by content: two separate objects with equal values count as different,
// while a reference and the object it resolves to count as the same. Two nulls are the same, and
// one null differs from any object.
bool SameObj(const SDF::Obj* a, const SDF::Obj* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->Resolve(false) == b->Resolve(false);
}

// The value put under TR2, BG2, UCR2 and HT: the object, or /Default.
void PutFunctionEntry(SDF::Obj& dict, const char* key, SDF::Obj* value) {
    // A null has to be spelled out as /Default, because a gs operator changes just the parameters
    // its dictionary names; leaving the key out would keep the earlier function in force.
    if (value) dict.Put(SDF::Name(key), value->Clone());
    else SDF::PutName(dict, key, "Default");
}

// Exact comparison of the first n components; the rest are ignored, so left-over values from a
// wider colour space do not count. With n of 0 the result is true.
bool SameComponents(const Common::ColorComponents& a, const Common::ColorComponents& b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

// Catches what a comparison of values misses: an attribute marked as changed in the element's
// state but not in the written state. If fill alpha is 1 in both but marked only in the element,
// the values agree, yet ca 1 is still written. The callers therefore join this test with "or" to
// the comparison.
bool ElementWriterImpl::MustWrite(GState& gs, int attribute) const {
    return gs.IsChanged(attribute) && !mp_written->IsChanged(attribute);
}

void ElementWriterImpl::BeginExtGState() {
    // The first differing attribute opens the dictionary and later ones add to it, so an element
    // needs one gs however many entries differ.
    if (mp_pending_gs) return;
    FlushText();
    // The spare is a dictionary that WriteExtGState found to be a duplicate. Its number was not
    // filed in m_gs_table by that lookup, so it can be emptied and filled again instead of
    // creating another indirect object.
    if (mp_spare_gs) {
        mp_pending_gs = mp_spare_gs;
        mp_spare_gs = nullptr;
        SDF::Obj* d = mp_pending_gs->Resolve(true);
        // The key names are copied out first, since erasing entries while iterating over the
        // dictionary could invalidate the iterator.
        std::vector<std::string> keys;
        for (auto it = d->DictBegin(), end = d->DictEnd(); it != end; ++it) keys.emplace_back(it->first->GetNameText());
        for (const std::string& k : keys) d->Erase(SDF::Name(k));
    } else {
        mp_pending_gs = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    }
}

// The result is dropped on purpose: the lookup itself files the dictionary's number when no equal
// one is known.
void ElementWriterImpl::RegisterExtGState(SDF::Obj* dict) { FindEqualExtGState(dict); }

// Returns an equal dictionary filed earlier, or dict itself after filing it. The hash picks a
// short list and IsEqualValue decides, so a shared hash alone does not make two dictionaries
// equal. The hash is taken from the present content, so dict must be complete before this call.
SDF::Obj* ElementWriterImpl::FindEqualExtGState(SDF::Obj* dict) {
    SDF::Obj* d = dict->Resolve(true);
    const SDF::Indirect* own = dict->GetIndirect();
    const UInt32 own_num = own ? own->GetObjNum() : 0;
    std::vector<UInt32>& list = m_gs_table[d->GetHash()];
    SDF::ComparisonOptions options;
    options.tolerance = SDF::kDefaultComparisonTolerance;
    for (UInt32 num : list) {
        // A dictionary that is already filed must not be reported as its own duplicate;
        // WriteExtGState would then treat it as an equal found elsewhere.
        if (num == own_num) continue;
        SDF::Indirect* stored = mp_doc->FindEntry(num);
        SDF::Obj* sd = stored ? stored->Resolve(true) : nullptr;
        // An object number may no longer lead to a dictionary, so missing entries and other object
        // types are passed over.
        if (sd && sd->IsDict() && sd->IsEqualValue(d, false, options)) return stored;
    }
    // The table holds object numbers, so a direct dictionary (number 0 here) is returned but not
    // filed.
    if (own_num) list.push_back(own_num);
    return dict;
}

// Must run after all entries are in, because the dictionary is compared and possibly shared here.
// When an equal one is found, the pending dictionary becomes the spare; the slot is free by then,
// as BeginExtGState takes any spare before it creates a new dictionary.
void ElementWriterImpl::WriteExtGState() {
    SDF::Obj* found = FindEqualExtGState(mp_pending_gs);
    if (found != mp_pending_gs) mp_spare_gs = mp_pending_gs;
    mp_pending_gs = nullptr;
    m_last_gs_name = GetResourceName("ExtGState", "G", found);
    Name(m_last_gs_name);
    Op(" gs");
}

// Each block follows one pattern: compare, open the pending dictionary, record the value in
// mp_written, put the entry. If nothing differs, mp_pending_gs stays null, which tells the caller
// to write no gs. local is in and out: the soft mask block may write part of the transform itself
// and leave the remainder in it.
void ElementWriterImpl::WriteExtGStateEntries(GState& gs, Common::Matrix2D& local) {
    GStateImpl& w = *mp_written;
    if (gs.GetBlendMode() != w.GetBlendMode() || MustWrite(gs, GState::e_blend_mode)) {
        BeginExtGState();
        w.SetBlendMode(gs.GetBlendMode());
        const char* name = GStateImpl::BlendModeName(gs.GetBlendMode());
        // A code outside the table would give the empty name /.
        SDF::PutName(*mp_pending_gs, "BM", *name ? name : "Normal");
    }
    const SoftMask* mask = gs.GetSoftMask();
    const SoftMask* wmask = w.GetSoftMask();
    const SDF::Obj* mask_obj = mask ? mask->GetSDFObj() : nullptr;
    const SDF::Obj* wmask_obj = wmask ? wmask->GetSDFObj() : nullptr;
    if (!SameObj(mask_obj, wmask_obj) || MustWrite(gs, GState::e_soft_mask)) {
        BeginExtGState();
        w.SetSoftMask(mask);
        w.SetSoftMaskMatrix(gs.GetSoftMaskMatrix());
        // Removing a mask takes an explicit /None, since an absent SMask key would leave the old
        // mask active.
        if (mask_obj) mp_pending_gs->Put(SDF::Name("SMask"), mask_obj->Clone());
        else SDF::PutName(*mp_pending_gs, "SMask", "None");
        const Common::Matrix2D& m = gs.GetSoftMaskMatrix();
        if (mask_obj && !m.IsZero()) {
            // The mask is drawn under the CTM it was set with: go there, and
            // come back through the rest of the element's transform.
            const Common::Matrix2D c = local * m_current_ctm.Inverse() * m;
            // Example with translations along x: the element's local transform is 10, its CTM 10
            // and the mask's matrix 4. Then c is 10 - 10 + 4 = 4, written as a cm now, ahead of
            // the gs that sets the mask. The remainder is -4 + 10 = 6, and the caller's later cm
            // brings the total back to 10.
            if (!c.IsIdentity()) {
                FlushText();
                Matrix(c, "cm");
            }
            local = c.Inverse() * local;
        }
    }
    if (gs.GetFillAlpha() != w.GetFillAlpha() || MustWrite(gs, GState::e_fill_alpha)) {
        BeginExtGState();
        w.SetFillAlpha(gs.GetFillAlpha());
        SDF::PutNumberByName(*mp_pending_gs, "ca", gs.GetFillAlpha());
    }
    if (gs.GetStrokeAlpha() != w.GetStrokeAlpha() || MustWrite(gs, GState::e_stroke_alpha)) {
        BeginExtGState();
        w.SetStrokeAlpha(gs.GetStrokeAlpha());
        SDF::PutNumberByName(*mp_pending_gs, "CA", gs.GetStrokeAlpha());
    }
    if (gs.GetAlphaIsShape() != w.GetAlphaIsShape() || MustWrite(gs, GState::e_alpha_is_shape)) {
        BeginExtGState();
        w.SetAlphaIsShape(gs.GetAlphaIsShape());
        SDF::PutBool(*mp_pending_gs, "AIS", gs.GetAlphaIsShape());
    }
    // The two flags are written as a pair even if one differs, because in PDF an OP entry without
    // op sets overprint for filling as well as stroking.
    if (gs.GetStrokeOverprint() != w.GetStrokeOverprint() || gs.GetFillOverprint() != w.GetFillOverprint() ||
        MustWrite(gs, GState::e_stroke_overprint) || MustWrite(gs, GState::e_fill_overprint)) {
        BeginExtGState();
        w.SetStrokeOverprint(gs.GetStrokeOverprint());
        w.SetFillOverprint(gs.GetFillOverprint());
        SDF::PutBool(*mp_pending_gs, "OP", gs.GetStrokeOverprint());
        SDF::PutBool(*mp_pending_gs, "op", gs.GetFillOverprint());
    }
    if (gs.GetOverprintMode() != w.GetOverprintMode() || MustWrite(gs, GState::e_overprint_mode)) {
        BeginExtGState();
        w.SetOverprintMode(gs.GetOverprintMode());
        SDF::PutNumberByName(*mp_pending_gs, "OPM", gs.GetOverprintMode());
    }
    if (gs.GetStrokeAdjustment() != w.GetStrokeAdjustment() || MustWrite(gs, GState::e_stroke_adjustment)) {
        BeginExtGState();
        w.SetStrokeAdjustment(gs.GetStrokeAdjustment());
        SDF::PutBool(*mp_pending_gs, "SA", gs.GetStrokeAdjustment());
    }
    if (gs.GetSmoothness() != w.GetSmoothness() || MustWrite(gs, GState::e_smoothness)) {
        BeginExtGState();
        w.SetSmoothness(gs.GetSmoothness());
        SDF::PutNumberByName(*mp_pending_gs, "SM", gs.GetSmoothness());
    }
    if (!SameObj(gs.GetTransfer(), w.GetTransfer()) || MustWrite(gs, GState::e_transfer)) {
        BeginExtGState();
        w.SetTransfer(gs.GetTransfer());
        PutFunctionEntry(*mp_pending_gs, "TR2", gs.GetTransfer());
    }
    if (!SameObj(gs.GetBlackGeneration(), w.GetBlackGeneration()) || MustWrite(gs, GState::e_black_generation)) {
        BeginExtGState();
        w.SetBlackGeneration(gs.GetBlackGeneration());
        PutFunctionEntry(*mp_pending_gs, "BG2", gs.GetBlackGeneration());
    }
    if (!SameObj(gs.GetUndercolorRemoval(), w.GetUndercolorRemoval()) ||
        MustWrite(gs, GState::e_undercolor_removal)) {
        BeginExtGState();
        w.SetUndercolorRemoval(gs.GetUndercolorRemoval());
        PutFunctionEntry(*mp_pending_gs, "UCR2", gs.GetUndercolorRemoval());
    }
    if (!SameObj(gs.GetHalftone(), w.GetHalftone()) || MustWrite(gs, GState::e_halftone)) {
        BeginExtGState();
        w.SetHalftone(gs.GetHalftone());
        PutFunctionEntry(*mp_pending_gs, "HT", gs.GetHalftone());
    }
    if (gs.GetTextKnockout() != w.GetTextKnockout() || MustWrite(gs, GState::e_text_knockout)) {
        BeginExtGState();
        w.SetTextKnockout(gs.GetTextKnockout());
        SDF::PutBool(*mp_pending_gs, "TK", gs.GetTextKnockout());
    }
}

// The order matters at the start: gs goes before the element's cm, because a soft mask is bound to
// the CTM in force when gs runs, and because WriteExtGStateEntries may shorten local. kind is used
// only for the text state.
void ElementWriterImpl::WriteGStateChanges(Element& element, int kind, GState& gs, bool reset) {
    mp_pending_gs = nullptr;
    m_current_ctm = element.GetCTM();
    Common::Matrix2D local = gs.GetLocalTransform();
    WriteExtGStateEntries(gs, local);
    if (mp_pending_gs) WriteExtGState();

    // What is compared is the remainder left by the soft mask step, not the element's full
    // transform. A remainder equal to the default matrix writes no cm.
    if (!(local == Common::Matrix2D())) {
        FlushText();
        mp_written->SetLocalTransform(local);
        Matrix(local, "cm");
        if (reset) {
            if (gs.IsGStateImpl()) static_cast<GStateImpl&>(gs).ClearLocalTransform();
            else gs.ResetLocalTransform();
        }
    }

    GStateImpl& w = *mp_written;
    if (gs.GetRenderingIntent() != w.GetRenderingIntent() || MustWrite(gs, GState::e_rendering_intent)) {
        FlushText();
        w.SetRenderingIntent(gs.GetRenderingIntent());
        switch (gs.GetRenderingIntent()) {
            case GState::e_absolute_colorimetric: Op("/AbsoluteColorimetric ri"); break;
            case GState::e_saturation: Op("/Saturation ri"); break;
            case GState::e_perceptual: Op("/Perceptual ri"); break;
            // Any other code is written as RelativeColorimetric, which is also the PDF default.
            default: Op("/RelativeColorimetric ri"); break;
        }
    }
    WriteColor(gs, true);
    WriteColor(gs, false);
    WriteLineState(gs);
    WriteTextState(element, kind, gs);
}

// Writes gray, RGB or CMYK with the short operators, which select the space and set the colour at
// once: red as a fill becomes "1 0 0 rg". Returns false with nothing written or recorded for any
// other space, and the caller then goes on with cs and scn. It records just the components; a
// change of space must be recorded by the caller beforehand.
bool ElementWriterImpl::WriteDeviceColor(GState& gs, bool stroke) {
    const ColorSpace cs = stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace();
    const Common::ColorComponents& color = stroke ? gs.GetStrokeColor() : gs.GetFillColor();
    const char* op = nullptr;
    int n = 0;
    switch (cs.IsEmpty() ? ColorSpace::e_null : cs.GetType()) {
        case ColorSpace::e_device_gray: op = stroke ? " G" : " g"; n = 1; break;
        case ColorSpace::e_device_rgb: op = stroke ? " RG" : " rg"; n = 3; break;
        case ColorSpace::e_device_cmyk: op = stroke ? " K" : " k"; n = 4; break;
        default: return false;
    }
    FlushText();
    if (stroke) mp_written->SetStrokeColor(color);
    else mp_written->SetFillColor(color);
    for (int i = 0; i < n; ++i) {
        if (i) mp_out->WriteUChar(' ');
        Num(color[i]);
    }
    Op(op);
    return true;
}

// Three outcomes: a device colour through WriteDeviceColor, components with SCN or scn, or a
// pattern name with SCN or scn. A state without a colour space writes nothing.
void ElementWriterImpl::WriteColor(GState& gs, bool stroke) {
    GStateImpl& w = *mp_written;
    const int cs_index = stroke ? GState::e_stroke_cs : GState::e_fill_cs;
    const int color_index = stroke ? GState::e_stroke_color : GState::e_fill_color;
    const ColorSpace cs = stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace();
    const ColorSpace wcs = stroke ? w.GetStrokeColorSpace() : w.GetFillColorSpace();
    if (cs.IsEmpty()) return;

    bool space_written = false;
    // Spaces are compared by implementation pointer, so an equal space held by another
    // implementation object is selected again.
    if (cs.GetImpl() != wcs.GetImpl() || MustWrite(gs, cs_index)) {
        const int family = cs.GetType();
        SDF::Obj* cos = CosOf(cs);
        // A pattern space with no object, or one that is just a name, needs no resource entry:
        // /Pattern may be given to cs directly. A pattern space with an underlying space is an
        // array and goes through the resources.
        const bool bare_pattern =
            family == ColorSpace::e_pattern && (!cos || (cos->Resolve(false)->IsName()));
        const bool device = family == ColorSpace::e_device_gray || family == ColorSpace::e_device_rgb ||
                            family == ColorSpace::e_device_cmyk;
        // Without an object there is nothing to name in the resources. Returning before mp_written
        // is touched keeps it in line with the bytes, and the colour is left out too, as its
        // components would be read in the wrong space.
        if (!device && !bare_pattern && !cos) {
            Common::Warn({"cos", __LINE__, kSourceFile, "WriteGStateChanges"},
                         "Skipping colorspace without its object.");
            return;
        }
        if (stroke) w.SetStrokeColorSpace(cs);
        else w.SetFillColorSpace(cs);
        if (WriteDeviceColor(gs, stroke)) return;
        FlushText();
        if (bare_pattern) {
            Op(stroke ? "/Pattern CS" : "/Pattern cs");
        } else {
            Name(GetResourceName("ColorSpace", "CS", cos));
            Op(stroke ? " CS" : " cs");
        }
        // CS and cs reset the current colour to the initial value of the space, so the colour has
        // to follow even if it equals the one written last.
        space_written = true;
    }

    const Common::ColorComponents& color = stroke ? gs.GetStrokeColor() : gs.GetFillColor();
    const Common::ColorComponents& wcolor = stroke ? w.GetStrokeColor() : w.GetFillColor();
    const int n = cs.GetComponentNum();
    if (n >= 1) {
        // Example: 0 g was written and the element is gray 0.5. The space is unchanged, the first
        // component differs, so the next line writes a new g operator.
        if (!space_written && SameComponents(color, wcolor, n) && !MustWrite(gs, color_index)) return;
        if (WriteDeviceColor(gs, stroke)) return;
        FlushText();
        if (stroke) w.SetStrokeColor(color);
        else w.SetFillColor(color);
        for (int i = 0; i < n; ++i) NumSp(color[i]);
        // No leading space here, as NumSp has left one after the last number; after a name,
        // further down, the operator brings its own.
        Op(stroke ? "SCN" : "scn");
        return;
    }

    const PatternColor& pattern = stroke ? gs.GetStrokePattern() : gs.GetFillPattern();
    const PatternColor& wpattern = stroke ? w.GetStrokePattern() : w.GetFillPattern();
    SDF::Obj* pattern_obj = pattern.GetSDFObj();
    if (!pattern_obj) return;
    const bool same_pattern = SameObj(pattern_obj, wpattern.GetSDFObj());
    // An uncolored tiling pattern carries no colour itself, so the components in the base space go
    // before the pattern name: for an RGB base, three numbers, the name, then scn. Both the
    // pattern and those components must match for the write to be skipped.
    if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern) {
        const ColorSpace base = cs.GetBaseColorSpace();
        if (base.IsEmpty()) {
            Common::Warn({"base", __LINE__, kSourceFile, "WriteGStateChanges"},
                         "Skipping uncolored pattern without base colorspace.");
            return;
        }
        const int bn = base.GetComponentNum();
        if (!space_written && same_pattern && !MustWrite(gs, color_index) && SameComponents(color, wcolor, bn)) {
            return;
        }
        FlushText();
        for (int i = 0; i < bn; ++i) NumSp(color[i]);
        if (stroke) w.SetStrokePattern(pattern, color);
        else w.SetFillPattern(pattern, color);
    } else if (pattern.GetType() == PatternColor::e_colored_tiling_pattern ||
               pattern.GetType() == PatternColor::e_shading) {
        // Colored tiling patterns and shadings bring their own colours, so the pattern object
        // alone decides.
        if (!space_written && same_pattern && !MustWrite(gs, color_index)) return;
        FlushText();
        if (stroke) w.SetStrokePattern(pattern);
        else w.SetFillPattern(pattern);
    } else {
        return;
    }
    Name(GetResourceName("Pattern", "PT", pattern_obj));
    Op(stroke ? " SCN" : " scn");
}

// A number attribute and the operator that sets it.
struct NumberAttr {
    // The attribute code passed to MustWrite; it has to belong to the same attribute as the getter
    // and setter beside it.
    int index;
    // Members of GState, so one table entry serves both the element's state and mp_written.
    double (GState::*get)() const;
    void (GState::*set)(double);
    // Starts with a space, because Num writes the number without one.
    const char* op;
};

void ElementWriterImpl::WriteNumberAttrs(GState& gs, const NumberAttr* attrs, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const NumberAttr& a = attrs[i];
        const double v = (gs.*a.get)();
        // The comparison is exact, so the smallest difference is written. A NaN differs even from
        // itself and is therefore written each time, as zero.
        if (v != (mp_written->*a.get)() || MustWrite(gs, a.index)) {
            FlushText();
            (mp_written->*a.set)(v);
            Num(v);
            Op(a.op);
        }
    }
}

void ElementWriterImpl::WriteLineState(GState& gs) {
    GStateImpl& w = *mp_written;
    static const NumberAttr kFlatness[] = {{GState::e_flatness, &GState::GetFlatness, &GState::SetFlatness, " i"}};
    WriteNumberAttrs(gs, kFlatness, 1);
    // The same scheme as NumberAttr for attributes whose accessors use int; these are written as
    // integers.
    struct IntAttr {
        int index;
        int (GState::*get)() const;
        void (GState::*set)(int);
        const char* op;
    };
    static const IntAttr kInts[] = {{GState::e_line_cap, &GState::GetLineCap, &GState::SetLineCap, " J"},
                                    {GState::e_line_join, &GState::GetLineJoin, &GState::SetLineJoin, " j"}};
    for (const IntAttr& a : kInts) {
        const int v = (gs.*a.get)();
        if (v != (w.*a.get)() || MustWrite(gs, a.index)) {
            FlushText();
            (w.*a.set)(v);
            Int(v);
            Op(a.op);
        }
    }
    static const NumberAttr kLine[] = {
        {GState::e_line_width, &GState::GetLineWidth, &GState::SetLineWidth, " w"},
        {GState::e_miter_limit, &GState::GetMiterLimit, &GState::SetMiterLimit, " M"}};
    WriteNumberAttrs(gs, kLine, 2);
    std::vector<double> dashes, wdashes;
    gs.GetDashArray(dashes);
    w.GetDashArray(wdashes);
    // Array and phase are operands of one operator, so a change in either writes both. Dashes 3
    // and 2 with phase 0 give "[3 2 ] 0 d"; an empty array gives "[] 0 d", a solid line.
    if (dashes != wdashes || gs.GetDashPhase() != w.GetDashPhase() || MustWrite(gs, GState::e_dash_pattern)) {
        FlushText();
        w.SetDashPattern(dashes, gs.GetDashPhase());
        mp_out->WriteUChar('[');
        for (double d : dashes) NumSp(d);
        Raw("] ");
        Num(gs.GetDashPhase());
        Op(" d");
    }
    const std::vector<double> metrics = gs.GetType3GlyphMetrics();
    if (metrics != w.GetType3GlyphMetrics() || MustWrite(gs, GState::e_glyph_metrics)) {
        w.SetType3GlyphMetrics(metrics);
        // The count selects the operator: d0 takes the two width values, d1 takes these and the
        // four of the bounding box. Metrics of any other size, such as none, are recorded but
        // write nothing.
        if (metrics.size() == 2 || metrics.size() == 6) {
            FlushText();
            for (double m : metrics) NumSp(m);
            Op(metrics.size() == 2 ? "d0" : "d1");
        }
    }
}

void ElementWriterImpl::WriteTextState(Element& element, int kind, GState& gs) {
    GStateImpl& w = *mp_written;
    // The matrix is written whenever the element has one, without comparison, since showing text
    // moves the text position and an equal matrix may still be needed to return to it. Strings
    // queued earlier are flushed first so that they stay at their old place.
    if ((kind == Element::e_text || kind == Element::e_text_new_line) && element.HasTextMatrix()) {
        FlushText();
        Matrix(element.GetTextMatrix(), "Tm");
    }
    static const NumberAttr kText[] = {
        {GState::e_char_spacing, &GState::GetCharSpacing, &GState::SetCharSpacing, " Tc"},
        {GState::e_word_spacing, &GState::GetWordSpacing, &GState::SetWordSpacing, " Tw"},
        {GState::e_horizontal_scale, &GState::GetHorizontalScale, &GState::SetHorizontalScale, " Tz"},
        {GState::e_leading, &GState::GetLeading, &GState::SetLeading, " TL"},
    };
    WriteNumberAttrs(gs, kText, 4);
    const Font font = gs.GetFont();
    if (!font.IsEmpty()) {
        const Font wfont = w.GetFont();
        const bool other_font = font.GetImpl() != wfont.GetImpl();
        // Tf sets font and size together, so a change in either writes both. Fonts are compared by
        // implementation pointer.
        if (other_font || MustWrite(gs, GState::e_font) || gs.GetFontSize() != w.GetFontSize() ||
            MustWrite(gs, GState::e_font_size)) {
            SDF::Obj* dict = font.GetImpl()->GetSDFObj();
            // As with colour spaces, a font that cannot be named in the resources leaves
            // mp_written unchanged, so the font written before stays the recorded one.
            if (!dict) {
                Common::Warn({"dict", __LINE__, kSourceFile, "WriteGStateChanges"}, "Skipping font without its object.");
            } else {
                FlushText();
                w.SetFont(font, gs.GetFontSize());
                Name(GetResourceName("Font", "F", dict));
                mp_out->WriteUChar(' ');
                Num(gs.GetFontSize());
                Op(" Tf");
            }
        }
    }
    if (gs.GetTextRenderMode() != w.GetTextRenderMode() || MustWrite(gs, GState::e_text_render_mode)) {
        FlushText();
        w.SetTextRenderMode(gs.GetTextRenderMode());
        Int(gs.GetTextRenderMode());
        Op(" Tr");
    }
    static const NumberAttr kRise[] = {{GState::e_text_rise, &GState::GetTextRise, &GState::SetTextRise, " Ts"}};
    WriteNumberAttrs(gs, kRise, 1);
}

}  // namespace kzr::PDF
