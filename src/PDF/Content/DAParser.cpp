/*
 * Parses a default appearance string into a builder's graphics state and lets a field read that
 * state and its font name. FieldDA works on first demand: ParseInto fetches the resource
 * dictionaries, tries a kept state, and otherwise runs DAParser, whose Dispatch functions apply
 * one operator at a time to the ElementBuilderImpl. While a FieldDAReuse object lives, its
 * thread-local store keeps finished states, keyed by the string's bytes and the two dictionaries.
 * The parser notes which lookups it made, since only a state that rests on at most one font lookup
 * may be kept.
 */
#include "PDF/Content/DAParser.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Filters/StridedBitmapFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kDAParserSource = "PDF/DAParser";

// The operand-count conditions, indexed by the count they require.
constexpr const char* kDAOperandConditions[] = {
    nullptr,
    "m_operand_stack.size() == 1",
    "m_operand_stack.size() == 2",
    "m_operand_stack.size() == 3",
    "m_operand_stack.size() == 4",
    nullptr,
    "m_operand_stack.size() == 6",
};

[[noreturn]] void FailDA(const char* condition, const char* message) {
    Common::ReportText({condition, __LINE__, kDAParserSource, "Parse"}, message);
}

bool DAStartsWith(const char* keyword, const char* prefix) {
    return std::strncmp(keyword, prefix, std::strlen(prefix)) == 0;
}

bool DAIs(const char* keyword, const char* name) { return std::strcmp(keyword, name) == 0; }

SDF::SDFDocImpl* DocImplOf(SDF::Obj* da) {
    SDF::SDFDoc* doc = da ? da->GetDoc() : nullptr;
    return doc ? doc->GetImpl() : nullptr;
}

// The process-wide space of a colour-space family that a bare name selects;
// false for any other name.
bool DAFamilySpace(const char* name, ColorSpace& out) {
    if (DAIs(name, "DeviceGray")) {
        out = ColorSpace::CreateDeviceGray();
    } else if (DAIs(name, "DeviceRGB")) {
        out = ColorSpace::CreateDeviceRGB();
    } else if (DAIs(name, "DeviceCMYK")) {
        out = ColorSpace::CreateDeviceCMYK();
    } else if (DAIs(name, "Pattern")) {
        out = ColorSpace::CreatePattern();
    } else {
        return false;
    }
    return true;
}

// Detaches the parser from the filter over the string when the parse ends,
// however it ends: the filter lives on the parse's stack.
struct DAInputGuard {
    SDF::Parser& parser;
    ~DAInputGuard() { parser.SetInput(nullptr); }
};

}  // namespace

DAParser::DAParser(SDF::Obj* da) : SDF::Parser(DocImplOf(da)) {}

DAParser::~DAParser() = default;

// count indexes kDAOperandConditions, so a new operator needs a non-null entry there for its
// count; 0 and 5 have none. A wrong count throws and ends the whole parse, with the operators
// before it already applied to the builder.
void DAParser::RequireOperands(UInt32 count, const char* keyword) const {
    if (GetValueCount() != count) FailDA(kDAOperandConditions[count], keyword);
}

const char* DAParser::NameAt(UInt32 index, const char* keyword) {
    const char* name = GetNameAt(static_cast<Int32>(index));
    if (!name) FailDA("name != nullptr", keyword);
    return name;
}

void DAParser::Parse(ElementBuilderImpl& builder, Element* element, SDF::Obj* da, SDF::Obj* first_resources,
                     SDF::Obj* second_resources) {
    const GStateImpl* initial = element ? dynamic_cast<const GStateImpl*>(&element->GetGState()) : nullptr;
    // The builder is reset and its text object begun before the string is looked at, so a null or
    // non-string da still leaves a defined state. An element whose state is no GStateImpl counts
    // as no element.
    builder.Reset(initial);
    builder.BT();
    builder.ResetElement();

    // Lookups only: no conformance records for a DA.
    ContentResources resources;
    // The level pushed last is searched first: if both dictionaries define /Font /F1, the second
    // one's is used. TakeKeptDAState repeats this order and has to change with it.
    if (first_resources) resources.PushResources(first_resources);
    if (second_resources) resources.PushResources(second_resources);

    if (!da || !da->IsString()) return;
    const UInt32 size = da->Size();
    // One row over the string's own bytes: the tokenizer reads them in place.
    Filters::StridedExtBufFilter input(da->GetBuffer(), size, size, size ? 1 : 0);
    SetInput(&input);
    // Declared after input, so it is destroyed before it and the parser never holds a dead filter,
    // even when an operator throws.
    DAInputGuard guard{*this};
    for (;;) {
        const char* keyword = NextOperator();
        if (!keyword[0]) break;
        Dispatch(builder, resources, keyword);
    }
    ClearValues();
}

// Chooses by the first letter, then by as much of the rest as a case checks. What matches no case
// is ignored without a look at its operands; a match with the wrong operand count fails, except
// for ri.
void DAParser::Dispatch(ElementBuilderImpl& builder, const ContentResources& resources, const char* keyword) {
    GStateImpl& gs = builder.GetGStateImpl();
    auto num = [this](UInt32 index) { return GetNumberAt(static_cast<Int32>(index)); };
    switch (keyword[0]) {
        case 'C':
            RequireOperands(1, "CS");
            DispatchColorSpace(builder, resources, true);
            return;
        case 'c':
            // The second letter sorts out operators such as c and cm before the count test, which
            // would fail on their operands. For a plain c it is the terminating zero, so the read
            // stays in bounds.
            if (keyword[1] != 's') return;
            RequireOperands(1, "cs");
            DispatchColorSpace(builder, resources, false);
            return;
        case 'G':
            RequireOperands(1, "G");
            builder.G(num(0));
            return;
        case 'g':
            if (DAIs(keyword, "g")) {
                RequireOperands(1, "g");
                builder.g(num(0));
            } else if (keyword[1] == 's') {
                RequireOperands(1, "gs");
                // An unknown name leaves the state as it is.
                m_other_lookups = true;
                // The flag is set before the search, so a name that is not found bars the state
                // from reuse as well: a later parse could find it.
                SDF::Obj* ext = resources.Find("ExtGState", NameAt(0, "gs"));
                if (ext) builder.ApplyExtGState(ext);
            }
            return;
        case 'R':
            RequireOperands(3, "RG");
            builder.RG(num(0), num(1), num(2));
            return;
        case 'r':
            if (keyword[1] == 'g') {
                RequireOperands(3, "rg");
                builder.rg(num(0), num(1), num(2));
            } else if (keyword[1] == 'i') {
                if (GetValueCount() == 0) return;
                const Value& first = GetValue(0);
                const bool is_name = first.m_type == eName ||
                                     (first.m_type == eObject && first.m_obj && first.m_obj->IsName());
                if (is_name) gs.SetRenderingIntent(GetRenderingIntentFromName(GetNameAt(0)));
            }
            return;
        case 'K':
            RequireOperands(4, "K");
            builder.K(num(0), num(1), num(2), num(3));
            return;
        case 'k':
            RequireOperands(4, "k");
            builder.k(num(0), num(1), num(2), num(3));
            return;
        case 'S':
            if (DAIs(keyword, "SC")) {
                DispatchColor(builder, true);
            } else if (DAStartsWith(keyword, "SCN")) {
                DispatchColorN(builder, resources, true);
            }
            return;
        case 's':
            if (DAIs(keyword, "sc")) {
                DispatchColor(builder, false);
            } else if (DAStartsWith(keyword, "scn")) {
                DispatchColorN(builder, resources, false);
            }
            return;
        case 'J':
            RequireOperands(1, "J");
            builder.J(ContentNumberToInt(num(0)));
            return;
        case 'j':
            RequireOperands(1, "j");
            builder.j(ContentNumberToInt(num(0)));
            return;
        case 'w':
            RequireOperands(1, "w");
            builder.w(num(0));
            return;
        case 'i':
            RequireOperands(1, "i");
            gs.SetFlatness(num(0));
            return;
        case 'd': {
            if (!DAIs(keyword, "d")) return;
            RequireOperands(2, "d");
            SDF::Obj* array = GetObjAt(0);
            if (!array || !array->IsArray()) FailDA("m_operand_stack[0].IsArray()", "d");
            std::vector<double> dashes;
            const UInt32 count = array->Size();
            dashes.reserve(count);
            // All dashes are read before the state is touched, so an element that is no number
            // fails with the old pattern still set. [3 2] 1 d gives dashes 3 and 2 and phase 1.
            for (UInt32 i = 0; i < count; ++i) dashes.push_back(array->GetAt(i)->GetNumber());
            gs.SetDashPattern(dashes, num(1));
            return;
        }
        case 'T':
            DispatchText(builder, resources, keyword);
            return;
        default:
            return;
    }
}

bool DAParser::DispatchText(ElementBuilderImpl& builder, const ContentResources& resources, const char* keyword) {
    GStateImpl& gs = builder.GetGStateImpl();
    // One row per operator that takes a single number: it goes both to the graphics state and to
    // the parser's own member, so the two agree after each operator.
    struct TextSetter {
        char second;
        const char* name;
        void (GStateImpl::*set)(double);
        double DAParser::*member;
    };
    static const TextSetter kDATextSetters[] = {
        {'c', "Tc", &GStateImpl::SetCharSpacing, &DAParser::m_char_spacing},
        {'w', "Tw", &GStateImpl::SetWordSpacing, &DAParser::m_word_spacing},
        {'z', "Tz", &GStateImpl::SetHorizontalScale, &DAParser::m_horiz_scale},
        {'L', "TL", &GStateImpl::SetLeading, &DAParser::m_leading},
        {'s', "Ts", &GStateImpl::SetTextRise, &DAParser::m_text_rise},
    };
    // Only the first two characters name the operator.
    const char second = keyword[1];
    for (const TextSetter& setter : kDATextSetters) {
        if (second != setter.second) continue;
        RequireOperands(1, setter.name);
        const double value = GetNumberAt(0);
        (gs.*setter.set)(value);
        this->*setter.member = value;
        return true;
    }
    switch (second) {
        case 'r':
            RequireOperands(1, "Tr");
            gs.SetTextRenderMode(ContentNumberToInt(GetNumberAt(0)));
            return true;
        case 'f':
            DispatchFont(builder, resources);
            return true;
        case 'm':
            RequireOperands(6, "Tm");
            builder.Tm(GetNumberAt(0), GetNumberAt(1), GetNumberAt(2), GetNumberAt(3), GetNumberAt(4),
                       GetNumberAt(5));
            return true;
        default:
            return false;
    }
}

void DAParser::DispatchColorSpace(ElementBuilderImpl& builder, const ContentResources& resources, bool stroke) {
    const char* name = NameAt(0, stroke ? "CS" : "cs");
    ColorSpace cs;
    // Family names are tried first and need no resources, so /DeviceRGB cs sets no lookup flag and
    // the state can be kept, while /CS0 cs depends on the dictionaries and cannot.
    if (!DAFamilySpace(name, cs)) {
        m_other_lookups = true;
        SDF::Obj* obj = resources.Find("ColorSpace", name);
        // A space the resources do not have changes nothing.
        if (!obj) return;
        cs = ColorSpace(obj);
    }
    if (stroke) {
        builder.CS(cs);
    } else {
        builder.cs(cs);
    }
}

void DAParser::DispatchColor(ElementBuilderImpl& builder, bool stroke) {
    const UInt32 n = GetValueCount();
    if (n != 1 && n != 3 && n != 4) {
        FailDA("false", stroke ? "Invalid number of arguments for SC operator."
                               : "Invalid number of arguments for sc operator.");
    }
    GStateImpl& gs = builder.GetGStateImpl();
    Common::ColorComponents color = stroke ? gs.GetStrokeColor() : gs.GetFillColor();
    // Works on a copy of the current colour that is grown when too short and not cut when too
    // long: with three components set, a one-operand sc replaces component 0 and leaves 1 and 2.
    if (color.GetCount() < static_cast<int>(n)) color.SetCount(static_cast<int>(n));
    for (UInt32 i = 0; i < n; ++i) color[static_cast<int>(i)] = GetNumberAt(static_cast<Int32>(i));
    if (stroke) {
        gs.SetStrokeColor(color);
    } else {
        gs.SetFillColor(color);
    }
}

void DAParser::DispatchColorN(ElementBuilderImpl& builder, const ContentResources& resources, bool stroke) {
    const char* keyword = stroke ? "SCN" : "scn";
    const UInt32 n = GetValueCount();
    if (n == 0) FailDA("m_operand_stack.size() > 0", keyword);
    const Value& last = GetValue(n - 1);
    // A name as last operand selects a pattern, and the numbers before it are its colour
    // components. For 0.2 0.4 0.6 /P1 scn, n is 4, components is 3 and the name sits at index 3;
    // for /P1 scn alone, components is 0.
    const bool pattern = last.m_type == eName || (last.m_type == eObject && last.m_obj && last.m_obj->IsName());
    const UInt32 components = pattern ? n - 1 : n;
    Common::ColorComponents color;
    color.SetCount(static_cast<int>(components));
    for (UInt32 i = 0; i < components; ++i) color[static_cast<int>(i)] = GetNumberAt(static_cast<Int32>(i));
    GStateImpl& gs = builder.GetGStateImpl();
    if (pattern) {
        m_other_lookups = true;
        SDF::Obj* found = resources.Find("Pattern", NameAt(n - 1, keyword));
        // A pattern the resources do not have changes nothing.
        if (!found) return;
        if (stroke) {
            builder.SetStrokePattern(found, color, -1);
        } else {
            builder.SetFillPattern(found, color, -1);
        }
        return;
    }
    if (stroke) {
        gs.SetStrokeColor(color);
    } else {
        gs.SetFillColor(color);
    }
}

void DAParser::DispatchFont(ElementBuilderImpl& builder, const ContentResources& resources) {
    RequireOperands(2, "Tf");
    const char* name = NameAt(0, "Tf");
    const double size = GetNumberAt(1);
    m_font_name = name;
    m_font_size = size;
    ++m_font_operators;
    // Kept as written in the string, because a later lookup has to use this name; m_font_name may
    // change below. /Helv 12 Tf leaves Helv here and Helvetica there.
    m_font_resource_name = name;
    SDF::Obj* dict = resources.Find("Font", name);
    mp_font_resource = dict && dict->IsDict() ? dict : nullptr;
    builder.SetTextFont(mp_font_resource, size);
    if (m_font_name == "Helv") m_font_name = "Helvetica";
}

// What one DA string parsed to against its two resource dictionaries.
struct FieldDAReuse::Store {
    struct Key {
        std::string bytes;
        SDF::Obj* first = nullptr;
        SDF::Obj* second = nullptr;
        // std::less orders unrelated pointers consistently, which the built-in < does not promise
        // and std::map needs. The bytes come last and are compared only when both dictionaries are
        // equal.
        bool operator<(const Key& other) const {
            if (first != other.first) return std::less<SDF::Obj*>()(first, other.first);
            if (second != other.second) return std::less<SDF::Obj*>()(second, other.second);
            return bytes < other.bytes;
        }
    };
    struct Parsed {
        GStateImpl state;
        std::string font_name;
        std::string font_resource_name;
        SDF::Obj* font_resource = nullptr;
        // Tells a string without Tf from one whose Tf found no font; font_resource is null in
        // both.
        bool has_font = false;
    };
    std::map<Key, Parsed> parsed;
};

namespace {

// Bounds on what a scope keeps, whatever the form holds.
constexpr std::size_t kMaxKeptDAStates = 1024;
constexpr UInt32 kMaxKeptDABytes = 4096;

thread_local FieldDAReuse::Store* tl_da_reuse = nullptr;

// The explicit length keeps zero bytes inside the string part of the key. da has to be non-null.
FieldDAReuse::Store::Key DAReuseKey(SDF::Obj* da, SDF::Obj* first, SDF::Obj* second) {
    const UInt32 size = da->Size();
    const char* bytes = size ? reinterpret_cast<const char*>(da->GetBuffer()) : "";
    return {std::string(bytes, size), first, second};
}

// Sets builder to the kept state of the key; false when none is kept or
// its font's name no longer finds the font it found.
bool TakeKeptDAState(const FieldDAReuse::Store& store, const FieldDAReuse::Store::Key& key,
                     ElementBuilderImpl& builder, std::string& font_name) {
    const auto found = store.parsed.find(key);
    if (found == store.parsed.end()) return false;
    const FieldDAReuse::Store::Parsed& kept = found->second;
    if (kept.has_font) {
        try {
            ContentResources resources;
            if (key.first) resources.PushResources(key.first);
            if (key.second) resources.PushResources(key.second);
            // The dictionaries may have been edited since the state was kept, so the font lookup
            // is done again. Two nulls count as equal below, so a font that was missing and still
            // is passes that test.
            SDF::Obj* dict = resources.Find("Font", kept.font_resource_name.c_str());
            if (!dict || !dict->IsDict()) dict = nullptr;
            if (dict != kept.font_resource) return false;
            // The same dictionary can still yield another font object; the kept state would then
            // hold the old one, so the string is parsed again.
            if (Font(dict).GetImpl() != kept.state.GetFont().GetImpl()) return false;
        } catch (const Common::Exception& e) {
            // The parse meets the same failure and leaves its own state.
            if (Common::IsResourceFailure(e)) throw;
            return false;
        }
    }
    // As a parse begins, with the operators' effect already in the state.
    builder.Reset(&kept.state);
    builder.BT();
    builder.ResetElement();
    font_name = kept.font_name;
    return true;
}

void KeepDAState(FieldDAReuse::Store& store, FieldDAReuse::Store::Key key, const DAParser& parser,
                 ElementBuilderImpl& builder) {
    // A state that depends on more than one font lookup, or on other
    // resources, is parsed each time.
    if (parser.LookedUpOtherResources() || parser.GetFontOperatorCount() > 1) return;
    SDF::Obj* font = parser.GetFontResource();
    // A direct font dictionary gets a font object of its own on every parse.
    if (font && !font->IsIndirect()) return;
    // A full store takes no new keys and drops none, but a key it has can still be overwritten,
    // which happens after TakeKeptDAState rejected its state.
    if (store.parsed.size() >= kMaxKeptDAStates && !store.parsed.count(key)) return;
    FieldDAReuse::Store::Parsed& kept = store.parsed[std::move(key)];
    kept.state = builder.GetGStateImpl();
    kept.font_name = parser.GetFontName();
    kept.font_resource_name = parser.GetFontResourceName();
    kept.font_resource = font;
    kept.has_font = parser.GetFontOperatorCount() == 1;
}

}  // namespace

// Scopes nest per thread: the new store starts empty and hides the outer one rather than sharing
// it.
FieldDAReuse::FieldDAReuse() : mp_store(std::make_unique<Store>()), mp_outer(tl_da_reuse) { tl_da_reuse = mp_store.get(); }

// Restoring the outer pointer means scopes on a thread have to end in reverse order of creation.
// The store itself is freed after this body, when the thread's pointer no longer refers to it.
FieldDAReuse::~FieldDAReuse() { tl_da_reuse = mp_outer; }

FieldDA::FieldDA(const Field& field) : m_field(field) {}

FieldDA::~FieldDA() = default;

ElementBuilderImpl& FieldDA::Builder() {
    if (!mp_builder) {
        mp_builder = std::make_unique<ElementBuilderImpl>();
        mp_builder->Reset();
    }
    return *mp_builder;
}

void FieldDA::ParseInto(SDF::Obj* da) {
    SDF::Obj* leaf = m_field.GetSDFObj();
    SDF::SDFDoc* doc = leaf ? leaf->GetDoc() : nullptr;
    SDF::Obj* form = doc ? GetAcroFormDict(*doc) : nullptr;
    SDF::Obj* form_dr = form ? form->FindObj(SDF::Name("DR")) : nullptr;
    SDF::Obj* field_dr = m_field.FindInheritedAttribute("DR");
    FieldDAReuse::Store* store = da->IsString() && da->Size() <= kMaxKeptDABytes ? tl_da_reuse : nullptr;
    FieldDAReuse::Store::Key key;
    if (store) {
        key = DAReuseKey(da, form_dr, field_dr);
        if (TakeKeptDAState(*store, key, Builder(), m_font_name)) {
            m_font_name_known = true;
            return;
        }
    }
    DAParser parser(da);
    // The field's own DR is passed second and so wins over the form's. No element is given, so the
    // parse starts from the builder's default state.
    parser.Parse(Builder(), nullptr, da, form_dr, field_dr);
    m_font_name = parser.GetFontName();
    m_font_name_known = true;
    // Reached only when Parse did not throw, so a half-applied state is never kept.
    if (store) KeepDAState(*store, std::move(key), parser, Builder());
}

GState& FieldDA::GetDAGraphicsState() {
    ElementBuilderImpl& builder = Builder();
    if (!m_parsed) {
        // Set first, so if the parse throws, the next call does not try again but answers the
        // builder's state as far as it got.
        m_parsed = true;
        builder.Reset();
        if (SDF::Obj* da = m_field.GetDefaultAppearance()) ParseInto(da);
    }
    return builder.GetGState();
}

std::string FieldDA::GetDAFontName() {
    SDF::Obj* da = m_field.GetDefaultAppearance();
    if (!da) return "Helvetica";
    if (!m_font_name_known) ParseInto(da);
    return m_font_name;
}

std::string GetResolvedDAFontName(const Field& field, bool& from_da) {
    FieldDA reader(field);
    // The state goes first, because its font carries the name of the actual font; the DA name is
    // the answer only when that font is empty. That second call normally costs no parse, as the
    // first one has stored the name.
    const Font font = reader.GetDAGraphicsState().GetFont();
    if (!font.IsEmpty()) {
        from_da = false;
        return font.GetName();
    }
    from_da = true;
    return reader.GetDAFontName();
}

}  // namespace kzr::PDF
