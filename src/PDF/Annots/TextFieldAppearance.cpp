#include "PDF/Annots/TextFieldAppearance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/StringRef.h"
#include "Common/icu/BIDIwrap.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/FieldNumberFormat.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/TextLineLayout.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/FormScripts.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

const char* const kTextFieldFormattedKey = "kzr-formatted-value";
const char* const kTextFieldWrappedKey = "kzr-wrapped-text-lines";
const char* const kTextFieldFontMapKey = "__kzrImportedFontMap";
// The automatic single-line size takes 5% off at each step, at most this
// often (down to about 0.0035 of where it started).
constexpr int kTextFieldShrinkSteps = 200;
constexpr int kTextFieldBisectionSteps = 100;

bool TextFieldHasLineBreak(const UString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text.GetAt(i) == 0x0A || text.GetAt(i) == 0x0D) return true;
    }
    return false;
}

bool TextFieldHasInk(const UString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        const Unicode u = text.GetAt(i);
        if (u != ' ' && u != '\t' && u != 0x0A && u != 0x0D) return true;
    }
    return false;
}

// What decides the ink height of a text block: the first line's glyph tops
// and whether later lines reach higher, which depends only on which units
// they hold. So each distinct unit once: the first line's, a break, then
// the later lines' (a megabyte value measures in a few glyphs).
UString TextFieldInkSample(const UString& text) {
    std::vector<bool> first_seen(0x10000, false), rest_seen(0x10000, false);
    UString first, rest;
    bool broken = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const Unicode u = text.GetAt(i);
        if (u == 0x0A || u == 0x0D) {
            broken = true;
            continue;
        }
        std::vector<bool>& seen = broken ? rest_seen : first_seen;
        if (seen[u]) continue;
        seen[u] = true;
        (broken ? rest : first).PushBack(u);
    }
    if (!broken) return first;
    first.PushBack(0x0A);
    first += rest;
    return first;
}

// The width of text at size in the builder's font: run widths grow with
// the size by a fixed part (character and word spacing stay), so two runs
// give every size.
class TextFieldWidth {
public:
    TextFieldWidth(ElementBuilder& builder, const Font& font, const UString& text) {
        GState& gs = builder.GetBuilder().GetGState();
        const double kept = gs.GetFontSize();
        gs.SetFont(font, 1);
        const double one = CreateFieldTextRun(builder, font, text).GetTextLength();
        gs.SetFont(font, 2);
        const double two = CreateFieldTextRun(builder, font, text).GetTextLength();
        gs.SetFont(font, kept);
        m_per_size = std::isfinite(two - one) ? two - one : 0;
        m_fixed = std::isfinite(one) ? one - m_per_size : 0;
    }
    double At(double size) const { return m_fixed + m_per_size * size; }

private:
    double m_per_size = 0;
    double m_fixed = 0;
};

// The display text of one /Opt entry: a string, or element 1 of an array of
// two or more; false for any other entry.
bool TextFieldOptionText(SDF::Obj* entry, UString& out) {
    if (!entry) return false;
    if (entry->IsArray()) {
        if (entry->Size() < 2) return false;
        entry = entry->GetAt(1);
        if (!entry || !entry->IsString()) return false;
    } else if (!entry->IsString()) {
        return false;
    }
    return GetFieldText(entry, out);
}

// The font dictionary named in the /Font category of dr, or null.
SDF::Obj* TextFieldResourceFont(SDF::Obj* dr, const std::string& name) {
    if (!dr || !dr->IsDict() || name.empty()) return nullptr;
    ContentResources resources;
    resources.PushResources(dr);
    SDF::Obj* font = resources.Find("Font", name.c_str());
    // The DA reader reads the resource "Helv" as the family it stands for.
    if (!font && name == "Helvetica") font = resources.Find("Font", "Helv");
    if (!font || font->IsFree() || !font->IsDict()) return nullptr;
    return font;
}

// The font itself when it is of target, else its copy through the map.
Font TextFieldFontIn(const Font& font, SDF::SDFDoc& target) {
    SDF::Obj* dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    if (!dict || dict->GetDoc() == &target || !dict->GetDoc()) return font;
    return Font(ImportFieldFont(dict, target));
}

// The font that shows the text, set with the DA size into the
// builder's state (size 0: automatic); the chosen font.
Font ChooseTextFieldFont(const Field& field, const UString& text, SDF::SDFDoc& target, ElementBuilder& builder) {
    FieldDA da(field);
    GState& gs = da.GetDAGraphicsState();
    double size = gs.GetFontSize();
    if (!std::isfinite(size) || size < 0) size = 0;
    Font font = gs.GetFont();
    const bool multiline = field.GetFlag(Field::e_multiline);
    // A single-line field shows line breaks as spaces.
    const bool breaks_as_spaces = !multiline && TextFieldHasLineBreak(text);
    SDF::SDFDoc* field_doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr;

    Font chosen;
    if (font.IsEmpty()) {
        chosen = Fnt::FindSubstituteFont(target, da.GetDAFontName().c_str(), &text, 0);
    } else if (font.IsEmbedded() && (!font.IsSimple() || font.CanMapToByteEncoding(text, breaks_as_spaces)) &&
               font.CanEncodeAll(text)) {
        chosen = TextFieldFontIn(font, target);
    } else {
        if (field.GetType() == Field::e_text && TextFieldHasInk(text) && field_doc) {
            SDF::Obj* acro_form = GetAcroFormDict(*field_doc);
            SDF::Obj* dr = acro_form ? acro_form->FindObj(SDF::Name("DR")) : nullptr;
            if (SDF::Obj* dict = TextFieldResourceFont(dr, da.GetDAFontName())) {
                const Font candidate(dict);
                const bool fits = candidate.IsSimple() ? candidate.CanMapToByteEncoding(text, breaks_as_spaces)
                                                       : candidate.CanEncodeAll(text);
                if (fits) chosen = TextFieldFontIn(candidate, target);
            }
        }
        if (chosen.IsEmpty()) chosen = Fnt::FindFontForText(target, font, &text);
    }
    gs.SetFont(chosen, size);
    builder.SetGState(&gs);
    return chosen;
}

// The text as displayed; false when the value's kind shows nothing.
bool TextFieldDisplayText(const Field& field, Annot& widget, UString& text, double& width_factor) {
    width_factor = 1;
    text = widget.GetCustomData(UString(kTextFieldFormattedKey));
    SDF::SDFDoc* doc = field.GetSDFObj()->GetDoc();
    if (text.Empty()) {
        SDF::Obj* value = field.GetValue();
        if (value && value->IsString()) {
            GetFieldText(value, text);
            if (!field.GetFlag(Field::e_multiselect)) text = field.GetOptDisplayValue(text);
            if (!text.Empty() && !(doc && FormScriptsOn(*doc))) text = JsFormatText(field, text);
            const UString wrapped = widget.GetCustomData(UString(kTextFieldWrappedKey));
            if (!wrapped.Empty()) {
                text = CreateContentsFromKzrWrappedTextLines(wrapped);
                width_factor = 1.05;
            }
        } else if (value && value->IsStream()) {
            text = UString(GetFieldValueStreamData(*value), UString::e_pdftext);
        } else if (value && !value->IsArray() && !value->IsNull()) {
            return false;
        }
    }
    if (doc && FormScriptsOn(*doc)) {
        widget.DeleteCustomData(UString(kTextFieldFormattedKey));
        const FormScriptHooks* hooks = GetFormScriptHooks();
        if (hooks && hooks->run_format_event) text = hooks->run_format_event(field);
    }
    if (field.GetFlag(Field::e_password)) {
        const int units = text.GetLength();
        text = UString();
        text.Resize(units, '*');
    }
    if (!text.Empty()) text = LogicalToVisual(text, HasRightToLeftText(text) ? 1 : 0, false);
    return true;
}

struct TextFieldBox {
    double w = 0;   // W
    double h = 0;   // H
    double bw = 0;  // border width
    double wi = 0;  // inner width, with the width factor
    double hi = 0;  // inner height
};

// The options of a list box from the first line shown, the
// selected ones on a highlight.
void WriteListBoxOptions(const Field& field, const Font& font, double size, const TextFieldBox& box,
                         ElementBuilder& builder, ElementWriter& writer) {
    SDF::Obj* opt = field.GetOpt();
    const Int32 count = opt ? static_cast<Int32>(std::min<UInt32>(opt->Size(), 0x7FFFFFFF)) : 0;
    if (size == 0) {
        double widest = 0;
        for (Int32 i = 0; i < count; ++i) {
            SDF::Obj* entry = opt->GetAt(static_cast<UInt32>(i));
            UString option;
            if (!entry || !entry->IsString() || !GetFieldText(entry, option)) continue;
            widest = std::max(widest, TextFieldWidth(builder, font, option).At(12));
        }
        size = widest <= box.wi ? 12 : std::floor(box.wi / widest * 12);
    }
    const double leading = 1.2 * size;
    // A size that shows nothing leaves the list undrawn.
    if (!(leading > 0) || !std::isfinite(leading) || count == 0) return;
    builder.GetBuilder().GetGState().SetFont(font, size);

    // Rows one leading apart from the top of the inner box, the first
    // baseline as far below it as the glyphs of "he" reach up: every row
    // counted shows whole (a first baseline a whole row and more down lets
    // the last row fall out of a box just tall enough for the options).
    // Descenders are taken as at most a quarter of the size: the font's
    // descent often holds its line gap too.
    double ascent = 0;
    MeasureTextBlock(font, UString(StringRef("he")), &ascent, size);
    double descent = std::fabs(font.GetDescent() / 1000 * size);
    if (!std::isfinite(ascent) || ascent <= 0 || ascent > leading) ascent = 0.75 * size;
    if (!std::isfinite(descent)) descent = 0;
    descent = std::min({descent, 0.25 * size, leading - ascent});
    const double top = box.h - box.bw;
    const double pad = (leading - ascent - descent) / 2;
    Common::Matrix2D tm(1, 0, 0, 1, box.bw + 2, top - ascent);

    const double room = box.hi - ascent - descent;
    const double fit = room >= 0 ? std::floor(room / leading + 0.001) + 1 : 1;
    Int32 lines = static_cast<Int32>(std::min<double>(fit, count));
    const std::vector<Int32> selected = GetSelectedOptionIndices(field);
    Int32 first = 0;
    if (!selected.empty()) {
        const Int32 s = selected.front();
        // A selection among the rows shown from the top leaves the list
        // there; one further down is brought into view, the list scrolled
        // to its end when the rest is shorter than the rows.
        if (s >= lines) first = count - s < lines ? count - lines : s;
    }

    for (Int32 i = first; i < first + lines && i < count; ++i) {
        const bool highlight = std::find(selected.begin(), selected.end(), i) != selected.end();
        ElementBuilderImpl& b = builder.GetBuilder();
        if (highlight) {
            writer.WriteElement(builder.CreateTextEnd());
            b.ResetElement();
            b.q();
            writer.WriteElement(b);
            const double band_top = std::min(top, tm.v + ascent + pad);
            const double band_bottom = std::max(box.bw, tm.v - descent - pad);
            Element& rect = builder.CreateRect(box.bw, band_bottom, box.wi, std::max(0.0, band_top - band_bottom));
            rect.SetPathFill(true);
            rect.SetPathStroke(false);
            rect.SetPathClip(false);
            GState& gs = b.GetGState();
            gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
            gs.SetFillColor(Common::ColorComponents(0.6, 0.75, 0.85, 0));
            writer.WriteElement(rect);
            Element& begin = builder.CreateTextBeginWithFont(font, size);
            begin.GetGState().SetFillColor(Common::ColorComponents(0, 0, 0, 0));
            writer.WriteElement(begin);
        }
        UString option;
        if (TextFieldOptionText(opt->GetAt(static_cast<UInt32>(i)), option)) {
            Element& run = CreateFieldTextRun(builder, font, option);
            run.SetTextMatrix(tm);
            writer.WriteElement(run);
        }
        if (highlight) {
            writer.WriteElement(builder.CreateTextEnd());
            b.ResetElement();
            b.Q();
            writer.WriteElement(b);
            writer.WriteElement(builder.CreateTextBeginWithFont(font, size));
        }
        tm.v -= leading;
    }
}

// One line, or one character a cell for a comb field.
void WriteSingleLineText(const Field& field, const UString& text, const Font& font, double size,
                         const TextFieldBox& box, bool comb, bool combo, ElementBuilder& builder,
                         ElementWriter& writer) {
    GState& gs = builder.GetBuilder().GetGState();
    if (size == 0) {
        const TextFieldWidth width(builder, font, text);
        size = 0.85 * box.h;
        double room = 0.95 * box.w;
        if (combo) {
            const double button = std::min(24.0, std::max(12.0, 0.8 * box.h));
            if (box.w - room < button) room = std::max(0.75 * box.w, box.w - button);
        }
        for (int step = 0; step < kTextFieldShrinkSteps && size > 4 && width.At(size) > room; ++step) size *= 0.95;
    }
    gs.SetFont(font, size);
    double d = std::fabs(font.GetDescent() / 1000.0);
    if (!std::isfinite(d)) d = 0;
    double y = (box.h - (1 - d) * size) / 2;
    if (y < box.bw) y = d * size + box.bw;
    const int quadding = field.GetJustification();

    if (!comb) {
        Element& run = CreateFieldTextRun(builder, font, text);
        const double tw = run.GetTextLength();
        const double x = quadding == 1 ? (box.w - tw) / 2 : quadding == 2 ? box.w - tw - box.bw : box.bw;
        run.SetTextMatrix(1, 0, 0, 1, x, y);
        writer.WriteElement(run);
        return;
    }
    const Int32 cells = field.GetMaxLen();
    if (cells <= 0) return;
    const double c = box.w / cells;
    const Int32 drawn = std::min<Int32>(text.GetLength(), cells);
    const double offset = quadding == 1 || quadding == 2 ? (cells - drawn) * c : 0;
    for (Int32 i = 0; i < drawn; ++i) {
        const UString unit(text.GetAt(i));
        Element& run = CreateFieldTextRun(builder, font, unit);
        const double x = (c - run.GetTextLength()) / 2 + i * c + offset;
        run.SetTextMatrix(1, 0, 0, 1, x, y);
        writer.WriteElement(run);
    }
}

// The text wrapped into lines from the top of the box.
void WriteMultiLineText(const Field& field, const UString& text, const Font& font, double size,
                        const TextFieldBox& box, ElementBuilder& builder, ElementWriter& writer) {
    GState& gs = builder.GetBuilder().GetGState();
    const int quadding = field.GetJustification();
    const TextTokens tokens = PrepareTextTokens(text);

    double ink = 0;
    MeasureTextBlock(font, TextFieldInkSample(text), &ink, 12);
    const double t = ink / 9.6 - 1;
    const double k = t >= 1 ? 1.8 : t > 0 ? t + 0.8 : 0.8;

    const bool automatic = size == 0;
    const double room = 0.85 * box.h;
    double leading = 0;
    if (automatic) {
        if (room > 0.1 && std::isfinite(room)) {
            double low = 0, high = room;
            for (int step = 0; step < kTextFieldBisectionSteps; ++step) {
                size = (low + high) / 2;
                leading = 1.2 * size;
                gs.SetFont(font, size);
                const double max_lines = room / leading;
                Common::Matrix2D probe;
                // Once the lines reach more than 1 past the room, counting
                // on changes no decision.
                const double stop = std::min(std::ceil((room + 1) / leading) + 1, 1e9);
                const int lines = LayoutTextTokens(tokens, font, quadding, probe, builder, nullptr, box.w, leading,
                                                   static_cast<int>(std::min(max_lines, 1e9)), static_cast<int>(stop));
                const double used = lines * leading;
                if (std::fabs(room - used) < 1) break;
                if (used < room) {
                    low = size;
                } else {
                    high = size;
                }
                if (high - low < 0.1) break;
            }
        }
        if (size < 4) size = 4;
        if (size > 12) size = 12;
        leading = 1.2 * size;
    } else {
        leading = gs.GetLeading();
        if (!(leading != 0) || !std::isfinite(leading)) leading = 1.2 * size;
    }
    // A size of nothing lays nothing out.
    if (!(leading > 0) || !std::isfinite(leading)) return;
    gs.SetFont(font, size);
    const double line_width = automatic ? box.w : box.wi;
    const double max_lines = std::floor((automatic ? room : box.hi) / leading);
    const int max = max_lines >= 1 ? static_cast<int>(std::min(max_lines, 1e9)) : 1;

    const double a = box.h < 1.2 * size ? box.h * k : 1.2 * size;
    const double e = box.h - a > 3 ? 1.5 : 0;
    Common::Matrix2D tm(1, 0, 0, 1, box.bw, box.h - a);
    tm.h += quadding == 1 || quadding == 2 ? 0 : 2;
    tm.v -= e;
    Common::Matrix2D probe = tm;
    if (LayoutTextTokens(tokens, font, quadding, probe, builder, nullptr, line_width, leading, max, 2) > 1) {
        tm.v += (a + e - size * k) / 3;
    }
    LayoutTextTokens(tokens, font, quadding, tm, builder, &writer, line_width, leading, max);
}

}  // namespace

UString CreateContentsFromKzrWrappedTextLines(const UString& json) {
    JsonDom dom = JsonDom::Parse(StringRef(json.ConvertToUtf8()));
    struct Freed {
        JsonDom& d;
        ~Freed() { d.Free(); }
    } freed{dom};
    if (!dom.IsArray()) Common::Report(KZR_SITE("valType == kzr::kJsonArray", KZR_FUNCTION), "Expected JSON string");
    std::string joined;
    for (UInt32 i = 0; i < dom.Size(); ++i) {
        JsonTypedValue item{};
        if (dom.GetElement(i, item) != kJsonString) {
            Common::Report(KZR_SITE("valType == kzr::kJsonString", KZR_FUNCTION), "Expected JSON string");
        }
        if (i) joined.push_back('\n');
        joined.append(item.m_chars, item.m_string_length);
    }
    return UString::FromStdStringUtf8(joined);
}

std::vector<Int32> GetSelectedOptionIndices(const Field& field) {
    std::vector<Int32> out;
    const OptIndexList found = ChoiceSelectedIndices(field);
    for (UInt32 i = 0; i < found.size(); ++i) {
        if (found[i] >= 0) out.push_back(found[i]);
    }
    return out;
}

SDF::Obj* ImportFieldFont(SDF::Obj* font_dict, SDF::SDFDoc& target) {
    if (!font_dict->IsIndirect()) return target.ImportObj(font_dict, true);
    SDF::Obj* root = FindCatalog(target);
    if (!root || !root->IsDict()) return target.ImportObj(font_dict, true);
    SDF::Obj* map = root->FindObj(SDF::Name(kTextFieldFontMapKey));
    if (!map || !map->IsDict()) map = SDF::PutDict(*root, kTextFieldFontMapKey);
    char key[16];
    std::snprintf(key, sizeof key, "%u", font_dict->GetObjNum());
    SDF::Obj* known = map->FindObj(SDF::Name(key));
    if (known && known->IsNumber()) {
        const double number = known->GetNumber();
        if (number >= 1 && number <= 4294967295.0 && number == std::floor(number)) {
            SDF::Obj* copy = target.FindEntry(static_cast<UInt32>(number));
            if (copy && !copy->IsFree() && copy->IsDict()) {
                SDF::Obj* type = copy->FindObj(SDF::Name("Type"));
                if (type && type->IsName() && std::string(type->GetName()) == "Font") return copy;
            }
        }
    }
    SDF::Obj* copy = target.ImportObj(font_dict, true);
    SDF::PutNumberByName(*map, key, copy->GetObjNum());
    return copy;
}

void WriteTextContent(const Field& field, const Rect& box_rect, ElementWriter& writer, SDF::SDFDoc& target,
                      int /*rotation*/) {
    if (!field.GetSDFObj() || !field.GetSDFObj()->GetDoc()) return;
    Annot widget(field.GetSDFObj());
    UString text;
    double width_factor = 1;
    if (!TextFieldDisplayText(field, widget, text, width_factor)) return;

    ElementBuilder builder;
    const Font font = ChooseTextFieldFont(field, text, target, builder);
    // Without a font no run can be made.
    if (font.IsEmpty()) return;
    const double size = builder.GetBuilder().GetGState().GetFontSize();

    Rect r = box_rect;
    r.Normalize();
    TextFieldBox box;
    box.w = r.Width();
    box.h = r.Height();
    if (!std::isfinite(box.w) || !std::isfinite(box.h)) return;
    const BorderStyle border = widget.GetBorderStyle();
    box.bw = std::isfinite(border.m_width) ? border.m_width : 0;
    if (border.m_style == BorderStyle::e_beveled || border.m_style == BorderStyle::e_inset) box.bw *= 2;
    box.wi = (box.w - 2 * box.bw) * width_factor;
    box.hi = box.h - 2 * box.bw;

    const Field::Type type = field.GetType();
    const bool multiline = field.GetFlag(Field::e_multiline);
    const bool combo = type == Field::e_choice && field.GetFlag(Field::e_combo);
    const bool comb = field.GetFlag(Field::e_comb) && !multiline && !field.GetFlag(Field::e_password);

    if (type == Field::e_choice && !combo) {
        WriteListBoxOptions(field, font, size, box, builder, writer);
        return;
    }
    bool single = !multiline;
    if (multiline && size == 0 && !text.Empty() && box.hi < 24 && !TextFieldHasLineBreak(text)) {
        const TextFieldWidth width(builder, font, text);
        const double small = width.At(5.9);
        single = width.At(12) > box.wi && small > 0 && small < box.wi;
    }
    if (single) {
        WriteSingleLineText(field, text, font, size, box, comb, combo, builder, writer);
    } else {
        WriteMultiLineText(field, text, font, size, box, builder, writer);
    }
}

}  // namespace kzr::PDF::Annots
