/*
 * Works out the font, size and colour of a free-text annotation and turns them into style text and
 * back. The facts come from three places: the annotation's own colour and DS entries, its DA run
 * through DAParser into a builder's graphics state, and the content of its appearance stream. The
 * FreeText getters try these in an order that differs from property to property, so a change to
 * one fallback chain does not carry over to the others. GetOrGenerateDefaultStyle also stores its
 * result in the annotation, which makes later getter calls see a DS. In the getters a failed parse
 * becomes a warning and a fallback, while resource failures are thrown on.
 */
#include "PDF/Annots/FreeTextStyle.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/StyleDeclarations.h"
#include "Common/UString.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Color/CSSColorText.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Rect.h"
#include "SDF/Str.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kFreeTextStyleFile[] = "PDF/Annots/FreeText";
constexpr double kFreeTextDefaultSize = 12;

// NaN fails both comparisons and so counts as unusable, as do 0 and the -1 that stands for a size
// without "pt". Callers then go on to their next source.
bool FreeTextUsableSize(double size) noexcept { return size > 0 && size <= kMaxAppearanceFontSize; }

// A string entry as UTF-8; nothing for an absent entry or another kind.
std::optional<std::string> FreeTextStringEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* obj = dict->FindObj(SDF::Name(key));
    // An absent entry and one of another kind look the same to callers, which then try their next
    // source. An empty string is still a value and stops that search.
    if (!obj || !obj->IsString()) return std::nullopt;
    UString text;
    obj->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

StringRef FreeTextTrimEnd(StringRef value) noexcept {
    // The result is a view of the same characters, so it lives no longer than the text behind it.
    // A value of blanks alone shrinks to an empty view, because end is compared with begin before
    // end[-1] is read.
    const char* begin = value.begin();
    const char* end = value.end();
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    return StringRef(begin, end);
}

// The value of a declaration of /DS, trailing blanks cut.
std::optional<std::string> FreeTextStyleValue(const Common::StyleDeclarations& style, const char* name) {
    const auto it = style.map.find(name);
    if (it == style.map.end()) return std::nullopt;
    // The copy matters: callers pass a temporary made by ParseStyleDeclarations, which is gone at
    // the end of the calling expression, so a view into its map would dangle.
    return FreeTextTrimEnd(it->second).ToString();
}

// Maps a resource name to the font's real name, for instance a resource F1 whose BaseFont is Arial
// gives "Arial". With nothing returned, callers still hold the resource name and can use that.
std::optional<std::string> FreeTextBaseFont(SDF::Obj* dr, const std::string& name) {
    SDF::Obj* font = FindDAFontResource(dr, name);
    SDF::Obj* base = font ? font->FindObj(SDF::Name("BaseFont")) : nullptr;
    if (!base) return std::nullopt;
    if (base->IsName()) return std::string(base->GetName());
    if (base->IsString()) {
        UString text;
        base->GetAsPDFText(text);
        return text.ConvertToUtf8();
    }
    return std::nullopt;
}

// The DA read for its font: name as the parser gives it and size.
struct FreeTextDAFont {
    std::string name;
    double size = 0;
};

// The parser's name and size are read after Parse has run over the DA. Failures are not caught
// here, since each caller has its own fallback.
FreeTextDAFont ParseFreeTextDAFont(SDF::Obj* da, SDF::Obj* dr) {
    ElementBuilderImpl builder;
    DAParser parser(da);
    parser.Parse(builder, nullptr, da, nullptr, dr);
    return {parser.GetFontName(), parser.GetFontSize()};
}

void FreeTextWarnBadDA(const char* function) {
    // The line recorded is this one for every caller, so the function name passed in is what tells
    // the warnings apart.
    Common::Warn({"false", __LINE__, kFreeTextStyleFile, function}, "Bad DA string");
}

// A font name placed in a style text: the characters that end a
// declaration or its name, and control characters, are dropped.
std::string FreeTextStyleFontName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The cast keeps the bytes of non-ASCII UTF-8 characters: as a signed char they would be
        // negative and be dropped as control characters. A name such as "Ari;al" comes out as
        // "Arial", so it can't end the declaration early.
        if (c == ';' || c == ':' || c == '"' || static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out.empty() ? std::string("Helvetica") : out;
}

// The y scale of a matrix's decomposition; 1 when it fails.
double FreeTextVerticalScale(const Common::Matrix2D& m) noexcept {
    Common::Matrix2D scale, stretch, rotation, translation;
    if (!m.Decompose(scale, stretch, rotation, translation)) return 1;
    return scale.d;
}

// Walks one open level of the reader and calls itself for forms. The reader and stats are shared
// by all levels, while depth follows the nesting, so the element and form limits hold for the
// whole walk and not for each form.
void CollectFreeTextStyleLevel(IElementReader& reader, AppearanceStyleStatistics& stats, double scale,
                               UInt32 depth) {
    for (Element* element = reader.Next(); element; element = reader.Next()) {
        // Once the limit is passed inside a form, the outer levels stop too: each fetches one more
        // element, counts it past the same limit and returns. What was gathered until then stays
        // in stats.
        if (++stats.elements > kMaxAppearanceScanElements) return;
        switch (element->GetType()) {
            case Element::e_text: {
                GState& gs = element->GetGState();
                const Font font = gs.GetFont();
                // A run without a font still adds its size and colour below, so sizes can be
                // filled while fonts is empty. DeriveStyleFromAppearance tests both for that
                // reason.
                if (!font.IsEmpty()) {
                    AppearanceStyleStatistics::FontUse& use = stats.fonts[font.GetImpl()];
                    if (use.count == 0) use.name = font.GetName();
                    ++use.count;
                }
                // The absolute value makes mirrored text count with its upright size. For example,
                // Tf size 12, text matrix scale 1, scale 0.5 and a CTM scale of -2 give 12.
                const double size = std::fabs(gs.GetFontSize() * FreeTextVerticalScale(element->GetTextMatrix()) *
                                              scale * FreeTextVerticalScale(element->GetCTM()));
                // NaN has no place in the ordering of a map and would corrupt the lookups, so such
                // a size is left out along with infinite ones.
                if (std::isfinite(size)) ++stats.sizes[size];
                ++stats.text_colors[ColorToHexString(gs.GetFillColor(), gs.GetFillColorSpace())];
                break;
            }
            case Element::e_path: {
                if (!element->IsStroked()) break;
                const UInt8* types = element->GetPathTypes();
                const Int32 count = element->GetPathTypesCount();
                if (!types) break;
                GState& gs = element->GetGState();
                // One path can hold several rectangles, and each adds one to the colour's count. A
                // path of three stroked rectangles therefore outweighs two paths of one.
                for (Int32 i = 0; i < count; ++i) {
                    if (types[i] != Element::e_rect) continue;
                    ++stats.rect_colors[ColorToHexString(gs.GetStrokeColor(), gs.GetStrokeColorSpace())];
                }
                break;
            }
            case Element::e_form: {
                // A form that is too deep is skipped before it is counted, as the second test is
                // not reached. The break leaves the switch alone, so the walk goes on with the
                // element after the form.
                if (depth + 1 >= kMaxAppearanceFormDepth || ++stats.forms > kMaxAppearanceFormEntries) break;
                // FormBegin opens the form on the same reader, and the recursive call then reads
                // it until Next gives null. The guard is made after the level is open, as in
                // DeriveStyleFromAppearance.
                reader.FormBegin();
                ElementReaderGuard level(&reader);
                CollectFreeTextStyleLevel(reader, stats, scale, depth + 1);
                break;
            }
            default:
                break;
        }
    }
}

// The key with the highest count; the last in order among equals.
UInt32 FreeTextUseCount(UInt32 count) noexcept { return count; }
// This overload lets FreeTextMostUsed work on the font map as well as on the maps that hold bare
// counts.
UInt32 FreeTextUseCount(const AppearanceStyleStatistics::FontUse& use) noexcept { return use.count; }

// Gives end() for an empty map, so callers test for that before they dereference. With sizes 10
// and 12 counted three times each, 12 wins; for fonts a tie falls to the later key, which is an
// address and not a name.
template <typename Map>
typename Map::const_iterator FreeTextMostUsed(const Map& map) {
    auto best = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (FreeTextUseCount(it->second) >= FreeTextUseCount(best->second)) best = it;
    }
    return best;
}

// The leading number of a value; false when it does not begin with one.
bool FreeTextLeadingNumber(StringRef value, double& out) {
    char buffer[64];
    // strtod needs a terminated string, which a view does not promise, so up to 63 characters are
    // copied. The copy is skipped for an empty value, whose data pointer may be null.
    const UInt32 take = value.size() < 63 ? value.size() : 63;
    if (take) std::memcpy(buffer, value.data(), take);
    buffer[take] = '\0';
    char* end = nullptr;
    const int saved_errno = errno;
    const double number = std::strtod(buffer, &end);
    // strtod sets errno when a number is out of range; putting the old value back hides that from
    // the caller.
    errno = saved_errno;
    // Text after the number is ignored, so "18pt" gives 18. "1e999" overflows to infinity and is
    // refused like "inf" and "nan", and out then keeps its old value.
    if (end == buffer || !std::isfinite(number)) return false;
    out = number;
    return true;
}

}  // namespace

SDF::Obj* FindDAFontResource(SDF::Obj* dr, const std::string& name) {
    // An empty name is what a DA without a Tf leads to, and a missing DR arrives as null; both
    // mean that no resource is found.
    if (!dr || !dr->IsDict() || name.empty()) return nullptr;
    SDF::Obj* fonts = dr->FindObj(SDF::Name("Font"));
    if (!fonts || !fonts->IsDict()) return nullptr;
    SDF::Obj* font = fonts->FindObj(SDF::Name(name));
    return font && font->IsDict() ? font : nullptr;
}

// Runs the DA like page content and reads the fill colour it leaves behind: "1 0 0 rg" gives 1, 0,
// 0 with a count of 3. An absent DA gives one component 0. Parse failures reach the caller, and
// FreeTextDAColorOrDefault handles them for the two colour getters.
void FreeText::GetColorFromDA(Common::ColorComponents& color, int& count) const {
    SDF::Obj* dict = GetSDFObj();
    SDF::Obj* da = dict->FindObj(SDF::Name("DA"));
    if (!da) {
        color.Init4(0, 0, 0, 0);
        count = 1;
        return;
    }
    ElementBuilderImpl builder;
    DAParser parser(da);
    parser.Parse(builder, nullptr, da, nullptr, dict->FindObj(SDF::Name("DR")));
    // This is a reference into the builder, so the builder has to outlive the reads below, and
    // Parse must already have filled it.
    const GState& gs = builder.GetGState();
    const ColorSpace space = gs.GetFillColorSpace();
    const Common::ColorComponents& fill = gs.GetFillColor();
    switch (space.GetType()) {
        case ColorSpace::e_device_gray:
            color.Init4(fill[0], 0, 0, 0);
            count = 1;
            return;
        case ColorSpace::e_device_rgb:
            color.Init4(fill[0], fill[1], fill[2], 0);
            count = 3;
            return;
        case ColorSpace::e_device_cmyk:
            color.Init4(fill[0], fill[1], fill[2], fill[3]);
            count = 4;
            return;
        // Colours of the remaining spaces become RGB, so callers meet counts of 1, 3 or 4 and can
        // tell the space from the count.
        default: {
            Common::ColorComponents rgb;
            space.Convert2RGB(fill, rgb);
            color.Init4(rgb[0], rgb[1], rgb[2], 0);
            count = 3;
            return;
        }
    }
}

namespace {

// The DA colour, or one component 0 for a DA that does not parse.
void FreeTextDAColorOrDefault(const FreeText& annot, Common::ColorComponents& color, int& count,
                              const char* function) {
    try {
        annot.GetColorFromDA(color, count);
    } catch (const Common::Exception& e) {
        // A resource failure, such as running out of memory, says nothing about the DA and must
        // not be turned into a black colour.
        if (Common::IsResourceFailure(e)) throw;
        FreeTextWarnBadDA(function);
        color.Init4(0, 0, 0, 0);
        count = 1;
    }
}

// A non-empty colour array under key: true with its components.
bool FreeTextColorArray(SDF::Obj* dict, const char* key, Common::ColorComponents& color, int& count) {
    SDF::Obj* array = dict->FindObj(SDF::Name(key));
    if (!array || !array->IsArray() || array->Size() == 0) return false;
    // The array is read into locals first, so the caller's colour and count stay as they were if
    // the reading throws.
    Common::ColorComponents read(0, 0, 0, 0);
    int n = 0;
    ReadColorComponents(array, read, n);
    color = read;
    count = n;
    return true;
}

}  // namespace

// Tries the TextColor array, then the colour of the DS, then the DA. A DS that fails to parse or
// has no valid colour drops through to the DA instead of ending the search.
void FreeText::GetTextColor(Common::ColorComponents& color, int& count) const {
    CheckValid(kFreeTextStyleFile, "GetTextColor");
    SDF::Obj* dict = GetSDFObj();
    if (FreeTextColorArray(dict, "TextColor", color, count)) return;
    try {
        if (const std::optional<std::string> ds = FreeTextStringEntry(dict, "DS")) {
            const Common::StyleColor css = Common::GetStyleColor(Common::ParseStyleDeclarations(*ds));
            if (css.valid) {
                color.Init4(css.components[0], css.components[1], css.components[2], 0);
                count = 3;
                return;
            }
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kFreeTextStyleFile, "GetTextColor"}, "%s", e.what());
    }
    FreeTextDAColorOrDefault(*this, color, count, "GetTextColor");
}

// The DS is not asked here, since its colour is that of the text: a missing LineColor goes
// straight to the DA.
void FreeText::GetLineColor(Common::ColorComponents& color, int& count) const {
    CheckValid(kFreeTextStyleFile, "GetLineColor");
    if (FreeTextColorArray(GetSDFObj(), "LineColor", color, count)) return;
    FreeTextDAColorOrDefault(*this, color, count, "GetLineColor");
}

// Here the DA comes before the DS, the reverse of GetFontSize. If the DA names F1 and the DR has a
// BaseFont for it, that wins; if not, the font-family of the DS does, and without one the result
// is F1 itself.
std::string FreeText::GetFontName() const {
    SDF::Obj* dict = GetSDFObj();
    SDF::Obj* dr = dict->FindObj(SDF::Name("DR"));
    std::string name;
    try {
        SDF::Str da(GetDefaultAppearance());
        name = ParseFreeTextDAFont(&da, dr).name;
        if (std::optional<std::string> base = FreeTextBaseFont(dr, name)) return *base;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        FreeTextWarnBadDA("GetFontName");
    }
    if (const std::optional<std::string> ds = FreeTextStringEntry(dict, "DS")) {
        if (std::optional<std::string> family = FreeTextStyleValue(Common::ParseStyleDeclarations(*ds), "font-family")) {
            return *family;
        }
    }
    // No Tf, or a DA that does not parse: the default font.
    return name.empty() ? std::string("Helvetica") : name;
}

double FreeText::GetFontSize() const {
    CheckValid(kFreeTextStyleFile, "GetFontSize");
    SDF::Obj* dict = GetSDFObj();
    if (const std::optional<std::string> ds = FreeTextStringEntry(dict, "DS")) {
        if (std::optional<std::string> value = FreeTextStyleValue(Common::ParseStyleDeclarations(*ds), "font-size")) {
            // A value without "pt", such as "14px", comes back as -1 and is rejected by the next
            // test, so the DA is asked instead of a bad size being returned.
            const double size = Common::ParsePointSize(*value);
            if (FreeTextUsableSize(size)) return size;
        }
    }
    if (SDF::Obj* da = dict->FindObj(SDF::Name("DA"))) {
        try {
            const double size = ParseFreeTextDAFont(da, dict->FindObj(SDF::Name("DR"))).size;
            if (FreeTextUsableSize(size)) return size;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kFreeTextStyleFile, "GetFontSize"}, "%s", e.what());
        }
    }
    return kFreeTextDefaultSize;
}

std::string FreeText::GetOrGenerateDefaultStyle() {
    SDF::Obj* dict = GetSDFObj();
    // An existing DS is returned untouched, even an empty one, so generation happens at most once:
    // the text stored at the end is found here by the next call.
    if (std::optional<std::string> ds = FreeTextStringEntry(dict, "DS")) return *ds;
    SDF::Obj* dr = dict->FindObj(SDF::Name("DR"));
    std::string name;
    double size = kFreeTextDefaultSize;
    try {
        // A DA that is no string fails here as one that does not parse.
        SDF::Str da(GetDefaultAppearance());
        const FreeTextDAFont font = ParseFreeTextDAFont(&da, dr);
        name = font.name;
        size = font.size;
        if (std::optional<std::string> base = FreeTextBaseFont(dr, name)) name = *base;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        FreeTextWarnBadDA("GetOrGenerateDefaultStyle");
        // The failure can come from the BaseFont lookup, when name and size are already set from
        // the DA. Both are reset so that the style does not mix halves of two sources.
        name = "Helv";
        size = kFreeTextDefaultSize;
    }
    // A size of 0 (auto), NaN or beyond any page would make a useless style.
    if (!FreeTextUsableSize(size)) size = kFreeTextDefaultSize;
    Common::ColorComponents color;
    int count = 1;
    // There is no DS string at this point, so the colour comes from TextColor or the DA.
    GetTextColor(color, count);
    char text[512];
    // The name is cut to 256 bytes so that the size and colour behind it still fit into the
    // 512-byte buffer. For Helvetica at 12 the text begins "font: Helvetica 12.00pt; color: ".
    std::snprintf(text, sizeof text, "font: %s %.2fpt; color: %s", FreeTextStyleFontName(name).substr(0, 256).c_str(),
                  size, ColorToCSSString(color, count).c_str());
    const std::string style = text;
    SDF::PutText(*dict, "DS", UString::FromStdStringUtf8(style));
    return style;
}

// Stats is added to and not reset, so a second call with the same object continues its counts and
// uses up the same limits.
void CollectAppearanceStyleStatistics(IElementReader& reader, AppearanceStyleStatistics& stats, double scale) {
    CollectFreeTextStyleLevel(reader, stats, scale, 0);
}

void DeriveStyleFromAppearance(SDF::Obj* annot_obj, std::string& style, std::string& color, bool unscaled) {
    try {
        const Annot annot(annot_obj);
        if (!annot.IsValid() || annot.GetType() != Annot::e_FreeText) return;
        SDF::Obj* ap = annot.GetAppearance();
        if (!ap || !ap->IsStream()) return;
        double scale = 1;
        if (!unscaled) {
            const Rect rect = annot.GetRect();
            SDF::Rect box;
            if (SDF::Obj* bbox = ap->FindObj(SDF::Name("BBox")); bbox && bbox->IsArray() && bbox->Size() >= 4) {
                box.Attach(bbox);
                box.Normalize();
            }
            const double from = box.Width() + box.Height();
            const double to = rect.Width() + rect.Height();
            // A box of 100 x 20 shown in a rectangle of 200 x 40 gives 240 / 120 = 2, so text
            // drawn at 12 counts as 24. When either sum is zero, negative or not finite, the scale
            // stays 1.
            if (from > 0 && to > 0 && std::isfinite(from) && std::isfinite(to)) scale = to / from;
        }
        AppearanceStyleStatistics stats;
        {
            ElementReader reader;
            reader.Begin(ap);
            ElementReaderGuard level(&reader);
            CollectAppearanceStyleStatistics(reader, stats, scale);
        }
        std::string text;
        // The font part needs a name and a size together, and either map can be empty without the
        // other.
        if (!stats.fonts.empty() && !stats.sizes.empty()) {
            std::string name = FreeTextMostUsed(stats.fonts)->second.name;
            const std::size_t plus = name.find('+');
            // A subset font such as "ABCDEF+Arial" becomes "Arial".
            if (plus != std::string::npos) name.erase(0, plus + 1);
            // The size is cut to whole points, and the 0.01 saves sizes that scaling left just
            // short of one: 11.995 becomes 12.005 and gives 12, while 11.5 still gives 11.
            const double size = FreeTextMostUsed(stats.sizes)->first + 0.01;
            // Converting a double beyond the range of unsigned is undefined, so larger sizes are
            // held to its maximum.
            const unsigned whole = size < 4294967295.0 ? static_cast<unsigned>(size) : 4294967295u;
            text = "font: " + FreeTextStyleFontName(name) + " " + std::to_string(whole) + "pt;";
            if (!stats.text_colors.empty()) {
                text += "color: " + FreeTextMostUsed(stats.text_colors)->first;
            } else if (!stats.rect_colors.empty()) {
                text += "color: " + FreeTextMostUsed(stats.rect_colors)->first;
            } else {
                text += "color:#FF0000";
            }
        }
        // The alignment is added even when no text was drawn, so the style can be
        // ";text-align:center" alone. That is not empty, and GetEffectiveDefaultStyle then does
        // not go on to the DS.
        if (SDF::Obj* q = annot_obj->FindObj(SDF::Name("Q")); q && q->IsNumber()) {
            const double quadding = q->GetNumber();
            if (quadding == 1) text += ";text-align:center";
            if (quadding == 2) text += ";text-align:right";
        }
        // The outputs are assigned here at the end, after the steps that can fail, which keeps the
        // caller's values intact on the way through the catch below.
        style = text;
        if (!stats.text_colors.empty()) color = FreeTextMostUsed(stats.text_colors)->first;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
}

std::string GetEffectiveDefaultStyle(SDF::Obj* annot) {
    std::string style;
    std::string color;
    DeriveStyleFromAppearance(annot, style, color, false);
    if (!style.empty()) return style;
    if (!annot || !annot->IsDict()) return style;
    const std::optional<std::string> ds = FreeTextStringEntry(annot, "DS");
    if (!ds) return style;
    for (char c : *ds) {
        // Compared as unsigned, the bytes of non-ASCII UTF-8 characters are not mistaken for
        // control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        style += c;
    }
    return style;
}

void ReadStyleAttribute(StringRef text, UInt32 start, std::string& family, double& size,
                        Common::ColorComponents& color, ColorSpace& space, double& line_height) {
    if (start > text.size()) {
        // The report does not return, so the subtraction below can't wrap around. A start equal to
        // the size passes and reads an empty attribute.
        Common::ReportText({"start <= text.size()", __LINE__, kFreeTextStyleFile, "ReadStyleAttribute"},
                           "Start index beyond the end of the text");
    }
    StringRef rest(text.data() + start, text.size() - start);
    const UInt32 quote = rest.Find('"', 0);
    // The cut comes before the parse, or the markup after the closing quote would be read as
    // declarations: from font-size:12pt" dir="ltr" just the font size is left.
    if (quote != StringRef::npos) rest = StringRef(rest.data(), quote);
    const Common::StyleDeclarations style = Common::ParseStyleDeclarations(rest);
    if (std::optional<std::string> value = FreeTextStyleValue(style, "font-size")) {
        size = Common::ParsePointSize(*value);
    }
    if (std::optional<std::string> value = FreeTextStyleValue(style, "font-family")) family = *value;
    if (const auto it = style.map.find("color"); it != style.map.end()) {
        const Common::StyleColor css = Common::ParseCssColor(FreeTextTrimEnd(it->second));
        // Colour and space change together or not at all, so an unreadable colour can't leave RGB
        // components in the caller's old space.
        if (css.valid) {
            color.Init4(css.components[0], css.components[1], css.components[2], 0);
            space = ColorSpace::CreateDeviceRGB();
        }
    }
    if (std::optional<std::string> value = FreeTextStyleValue(style, "line-height")) {
        // This has to follow the font-size step: "line-height:normal;font-size:14pt" gives 14
        // whichever is written first, and without a font-size the caller's own size is used.
        if (*value == "normal") {
            line_height = size;
        } else if (!FreeTextLeadingNumber(*value, line_height)) {
            Common::ReportText({"false", __LINE__, kFreeTextStyleFile, "ReadStyleAttribute"},
                               "Line height is neither normal nor a number");
        }
    }
}

}  // namespace kzr::PDF::Annots
