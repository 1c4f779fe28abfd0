/*
 * Holds the labelling rules of a list as a row of levels, turns label templates such as "{0}.{1}."
 * into parts and back, and builds item labels from those parts. Property input reaches a level
 * through GetPropertyTarget or GetSubProperties, which make missing levels, and then SetProperty
 * fills it; Serialize writes the same property ids out. BuildListLabel reads the finished levels
 * together with the caller's current numbers. ExtendListStyle adds deeper levels in ascending
 * order, because each one is derived from levels that already exist. Levels sit in one vector, so
 * adding a level can invalidate references taken earlier.
 */
#include "Layout/Style/SimpleListStyle.h"

#include "Common/Exception.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleValueReaders.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kzr::Layout {

namespace {

// The reference of a "{n}" segment when n names a level: the text must parse
// whole as an integer (the template reader's rule) and its value, read
// without wrapping, must be a level of the style.
enum class ListRefParse { kBad, kLevel, kOutside };

// level is written only when the result is kLevel; the other two results leave the caller's value
// alone.
ListRefParse ParseLevelReference(StringRef text, Int32& level) {
    Int32 parsed = 0;
    if (!text.ToInt(parsed)) return ListRefParse::kBad;
    // ToInt keeps the low 32 bits: "{4294967296}" must not become level 0.
    char buffer[33];
    // memcpy must not be given a null pointer even for zero bytes, hence the test. The buffer has
    // room for 32 characters and the terminator, so longer text must not get this far.
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    const int saved_errno = errno;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // look like an overflow here. The caller's value is put back afterwards.
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x2" reads as 2 and "010" as 8.
    const long long wide = std::strtoll(buffer, nullptr, 0);
    const bool overflow = errno == ERANGE;
    errno = saved_errno;
    // The range is tested on the 64-bit value, so the narrowing cast below cannot change it.
    if (overflow || wide < 0 || wide >= static_cast<long long>(Limits::kMaxListLevels))
        return ListRefParse::kOutside;
    level = static_cast<Int32>(wide);
    return ListRefParse::kLevel;
}

// Literal text joins the part before it instead of starting a new one: "{0}{4294967296}." gives a
// single part, level 0 followed by the text "{4294967296}.".
void AppendLiteral(std::vector<ListFormatPart>& parts, StringRef text) {
    if (parts.empty()) {
        parts.push_back(ListFormatPart{text.ToString(), -1});
    } else {
        parts.back().m_text.append(text.data(), text.size());
    }
}

void AppendBounded(std::string& out, StringRef text) {
    // The sizes are unsigned, so a plain subtraction would wrap to a huge room if out were already
    // longer than the limit. The limit counts bytes.
    const std::size_t room = Limits::kMaxLabelLength > out.size() ? Limits::kMaxLabelLength - out.size() : 0;
    out.append(text.data(), text.size() < room ? text.size() : room);
}

}  // namespace

// "Chapter {0}-{1}" gives three parts: "Chapter " with level -1, "-" with level 0, and an empty
// text with level 1. Parts already in the vector stay in front of the new ones.
void ParseListFormat(StringRef format, std::vector<ListFormatPart>& parts) {
    UInt32 open = format.Find('{');
    if (open == StringRef::npos) open = format.size();
    if (open > 0) parts.push_back(ListFormatPart{StringRef(format.data(), open).ToString(), -1});
    while (open < format.size()) {
        UInt32 next = format.Find('{', open + 1);
        if (next == StringRef::npos) next = format.size();
        // The segment between this "{" and the next one.
        const StringRef segment(format.data() + open + 1, next - open - 1);
        UInt32 close = segment.Find('}');
        // Without a closing brace the whole segment is taken as the number and no text follows, so
        // "{2" means the same as "{2}".
        const StringRef number = close == StringRef::npos ? segment : StringRef(segment.data(), close);
        const StringRef text = close == StringRef::npos
                                   ? StringRef()
                                   : StringRef(segment.data() + close + 1, segment.size() - close - 1);
        Int32 level = -1;
        switch (ParseLevelReference(number, level)) {
        case ListRefParse::kBad:
            // Parts found so far are kept and the rest of the template is dropped: "a{0}b{x}c{1}"
            // yields "a" and level 0 with "b", nothing more.
            return;
        case ListRefParse::kOutside:
            // A number that names no level is shown as it stands.
            AppendLiteral(parts, StringRef(format.data() + open, next - open));
            break;
        case ListRefParse::kLevel:
            parts.push_back(ListFormatPart{text.ToString(), level});
            break;
        }
        open = next;
    }
}

// The result is normalised rather than a copy of the input: a reference read from "{0x2}" comes
// back as "{2}". With a count of 0, parts is not touched and may be null.
std::string RenderListFormat(const ListFormatPart* parts, UInt32 count) {
    std::string out;
    for (UInt32 i = 0; i < count; ++i) {
        if (parts[i].m_level_reference >= 0) {
            out += '{';
            out += std::to_string(parts[i].m_level_reference);
            out += '}';
        }
        out += parts[i].m_text;
    }
    return out;
}

// LegacySpacingInfo ----------------------------------------------------------

bool iListStyle::iLevel::LegacySpacingInfo::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    if (id != ListPropertyId::kSpace && id != ListPropertyId::kIndent) return false;
    // The stored value is an integer length while the fields are in points; Serialize converts the
    // other way with PointsToLength.
    const double points = LengthToPoints(value.AsInt32());
    (id == ListPropertyId::kSpace ? m_space : m_indent) = points;
    return true;
}

iSettableProperties* iListStyle::iLevel::GetPropertyTarget(UInt16 id) {
    if (id != ListPropertyId::kLegacySpacing) return nullptr;
    // The object is only written when the spacing is present: reading it
    // back must keep it so, or a second write loses it.
    LegacySpacingInfo& spacing = GetLegacySpacingForWrite();
    spacing.m_present = true;
    return &spacing;
}

// Asking for kLevels is not a plain lookup: each call appends a level until the style is full,
// after which the result is null.
iSettableProperties* iListStyle::GetPropertyTarget(UInt16 id) {
    // The elements of a "Levels" array arrive in order: each is the next level.
    return GetSubProperties(id, static_cast<Int32>(GetLevelCount()));
}

iSettableProperties* iListStyle::GetSubProperties(UInt16 id, Int32 index) {
    if (id != ListPropertyId::kLevels) return nullptr;
    // A stream may name any index; only the levels the counters know are made.
    if (index < 0 || static_cast<UInt32>(index) >= Limits::kMaxListLevels) return nullptr;
    // Levels below index are made as well, so naming index 3 in an empty style creates levels 0 to
    // 3. The pointer is good only until the vector of levels grows again.
    return &GetOrCreateLevel(static_cast<UInt32>(index));
}

// SimpleListStyleLevel -------------------------------------------------------

SimpleListStyleLevel::SimpleListStyleLevel(Int32 level_index)
    : m_level_index(level_index), m_restart_level(level_index - 1) {}

// Returns whether the id was recognised, not whether the value changed anything.
bool SimpleListStyleLevel::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    using namespace ListPropertyId;
    switch (id) {
    case kJustification:
        m_justification = StyleValues::IntegerOfWidth<UInt8>(value);
        return true;
    case kOrdered:
        m_ordered = StyleValues::Boolean(value);
        return true;
    case kNumberFormat:
        m_number_format = StyleValues::IntegerOfWidth<UInt8>(value);
        return true;
    case kNumberingStart:
        m_numbering_start = StyleValues::IntegerOfWidth<Int32>(value);
        return true;
    case kRestartLevel:
        m_restart_level = StyleValues::IntegerOfWidth<Int32>(value);
        return true;
    case kFormat:
        // A none value counts as handled but leaves the present parts as they are.
        if (!StyleValues::IsNone(value)) SetFormat(StyleValues::String(value));
        return true;
    case kLegalNumFormat:
        m_legal_numbering = StyleValues::Boolean(value);
        return true;
    case kSeparator:
        SetSeparator(StyleValues::String(value));
        return true;
    case kParagraphStyle:
        // A plain value for this id, whatever it holds, drops the label paragraph style.
        m_paragraph_style = StyleHandle();
        return true;
    case kLegacySpacing:
        // Spacing given as an object goes through GetPropertyTarget, which marks it present. A
        // plain value, such as the null Serialize writes for absent spacing, ends up here and
        // marks it absent.
        m_legacy_spacing.m_present = false;
        return true;
    default:
        return false;
    }
}

void SimpleListStyleLevel::AddFormatPart(Int32 level_reference, StringRef text) {
    m_format_parts.push_back(ListFormatPart{text.ToString(), level_reference});
}

// The pointer leads into the level's own vector, so adding or clearing parts invalidates it.
const ListFormatPart* SimpleListStyleLevel::GetFormatParts(UInt32& count) const {
    count = static_cast<UInt32>(m_format_parts.size());
    return count ? m_format_parts.data() : nullptr;
}

void SimpleListStyleLevel::SetLabelParagraphStyle(const StyleHandle& style) {
    // The non-const GetLabelParagraphStyle hands out this very member, so a caller may pass it
    // straight back.
    if (&style == &m_paragraph_style) return;
    m_paragraph_style = style;
}

void SimpleListStyleLevel::SetSeparator(StringRef separator) {
    // GetSeparator returns a view of m_separator; handing that view back needs no copy.
    if (separator.data() == m_separator.data() && separator.size() == m_separator.size()) return;
    m_separator.assign(separator.data(), separator.size());
}

void SimpleListStyleLevel::SetFormat(StringRef format) { ParseListFormat(format, m_format_parts); }

std::string SimpleListStyleLevel::GetFormat() const {
    return RenderListFormat(m_format_parts.data(), static_cast<UInt32>(m_format_parts.size()));
}

void SimpleListStyleLevel::SetLegacySpacing(bool present, double space, double indent) {
    m_legacy_spacing.m_present = present;
    m_legacy_spacing.m_space = space;
    m_legacy_spacing.m_indent = indent;
}

void SimpleListStyleLevel::Serialize(iTreeSerializer& serializer, UInt32 options) const {
    using namespace ListPropertyId;
    const bool all = (options & 0x1) != 0;
    // Without bit 0, a property is left out when it equals the value tested here. Those values
    // match the member initialisers, so change both together or an omitted property will read back
    // differently.
    if (m_ordered || all) serializer.PutBoolAtIndex(kOrdered, m_ordered);
    // The string needs a name because StringRef only views it during the call below.
    const std::string format = GetFormat();
    serializer.PutStringAtIndex(kFormat, StringRef(format));
    if (m_number_format != kListFormatDecimal || all) serializer.PutInt32AtIndex(kNumberFormat, m_number_format);
    if (m_numbering_start != 1 || all)
        serializer.PutUInt32AtIndex(kNumberingStart, static_cast<UInt32>(m_numbering_start));
    if (m_justification != 1 || all) serializer.PutInt32AtIndex(kJustification, m_justification);
    // A new level starts with its index minus 1, so only level 0 has -1 by default; an untouched
    // level 2 holds 1 and does write it.
    if (m_restart_level != -1 || all) serializer.PutInt32AtIndex(kRestartLevel, m_restart_level);
    if (m_legal_numbering || all) serializer.PutBoolAtIndex(kLegalNumFormat, m_legal_numbering);
    if (m_separator != "\t" || all) serializer.PutStringAtIndex(kSeparator, StringRef(m_separator));
    if (m_legacy_spacing.m_present) {
        serializer.StartObjectAtIndex(kLegacySpacing);
        serializer.PutInt32AtIndex(kSpace, PointsToLength(m_legacy_spacing.m_space));
        serializer.PutInt32AtIndex(kIndent, PointsToLength(m_legacy_spacing.m_indent));
        serializer.EndObject();
    } else if (all) {
        serializer.PutNullAtIndex(kLegacySpacing);
    }
    if (const iParagraphStyle* style = m_paragraph_style.ParagraphStyle()) {
        serializer.BeginNamedObjectAtIndex("PStyle", kParagraphStyle);
        style->WriteProperties(serializer, options);
        serializer.EndNamedObject();
    } else if (all) {
        serializer.PutNullAtIndex(kParagraphStyle);
    }
    if (options & 0x8) {
        // A resource id of 0 counts as having no image here.
        if (m_image && m_image->GetResourceId() != 0)
            serializer.PutUInt32AtIndex(kImage, m_image->GetResourceId());
        else if (all)
            serializer.PutNullAtIndex(kImage);
    } else if (m_image) {
        serializer.BeginNamedObjectAtIndex("Bullet", kImage);
        m_image->Serialize(serializer, options);
        serializer.EndNamedObject();
    } else if (all) {
        serializer.PutNullAtIndex(kImage);
    }
}

// SimpleListStyle ------------------------------------------------------------

SimpleListStyle::~SimpleListStyle() {
    while (!m_levels.empty()) m_levels.pop_back();
}

// The reference points into the vector, so a later call that adds levels may leave it dangling.
iListStyle::iLevel& SimpleListStyle::GetOrCreateLevel(UInt32 index) {
    if (index >= Limits::kMaxListLevels)
        KZR_THROW(LayoutException, "index < Limits::kMaxListLevels", "list level %u is beyond the last level %u",
                  index, Limits::kMaxListLevels - 1);
    while (m_levels.size() <= index) m_levels.emplace_back(static_cast<Int32>(m_levels.size()));
    return m_levels[index];
}

iListStyle::iLevel& SimpleListStyle::GetLevel(UInt32 index) {
    if (index >= m_levels.size())
        KZR_THROW(LayoutAssertException, "index < GetLevelCount()", "no list level %u", index);
    return m_levels[index];
}

const iListStyle::iLevel& SimpleListStyle::GetLevel(UInt32 index) const {
    // Casting const away is sound because the other overload only checks the index and reads.
    return const_cast<SimpleListStyle*>(this)->GetLevel(index);
}

void SimpleListStyle::CopyFrom(const iListStyle& other) {
    if (&other == this) return;
    if (const auto* simple = dynamic_cast<const SimpleListStyle*>(&other)) {
        // Copying first and swapping afterwards leaves this style unchanged if the copy throws.
        std::vector<SimpleListStyleLevel> copy = simple->m_levels;
        m_levels.swap(copy);
        return;
    }
    // Other implementations are read through the interface alone, so a property added to iLevel
    // must be added to this list too.
    std::vector<SimpleListStyleLevel> copy;
    for (UInt32 i = 0; i < other.GetLevelCount(); ++i) {
        const iLevel& from = other.GetLevel(i);
        SimpleListStyleLevel level(from.GetLevelIndex());
        level.SetOrdered(from.IsOrdered());
        level.SetNumberFormat(from.GetNumberFormat());
        level.SetLegalNumFormat(from.GetLegalNumFormat());
        level.SetNumberingStart(from.GetNumberingStart());
        level.SetRestartLevel(from.GetRestartLevel());
        UInt32 count = 0;
        const ListFormatPart* parts = from.GetFormatParts(count);
        for (UInt32 p = 0; p < count; ++p) level.AddFormatPart(parts[p].m_level_reference, StringRef(parts[p].m_text));
        // Only the pointer is shared: the bullet must outlive both styles.
        level.SetImage(from.GetImage());
        level.SetJustification(from.GetJustification());
        level.SetLabelParagraphStyle(from.GetLabelParagraphStyle());
        level.SetSeparator(from.GetSeparator());
        const auto& spacing = from.GetLegacySpacing();
        level.SetLegacySpacing(spacing.m_present, spacing.m_space, spacing.m_indent);
        copy.push_back(std::move(level));
    }
    m_levels.swap(copy);
}

void SimpleListStyle::Serialize(iTreeSerializer& serializer, UInt32 options) const {
    // The level index is not written. Position in the array identifies a level, since reading
    // appends elements in order.
    serializer.StartArrayAtIndex(ListPropertyId::kLevels);
    for (const SimpleListStyleLevel& level : m_levels) {
        serializer.StartObject(StringRef());
        level.Serialize(serializer, options);
        serializer.EndObject();
    }
    serializer.EndArray();
}

// Labels ---------------------------------------------------------------------

void RenderListNumberDecimal(Int32 number, UInt8 format, std::string& out) {
    UInt32 width = 1;
    // Relies on the four zero-padded formats having consecutive values: 11 gives width 2 and 14
    // gives width 5, so 7 in format 12 becomes "007".
    if (format >= kListFormatDecimalZero && format <= kListFormatDecimalQuadrupleZero)
        width = 2u + (format - kListFormatDecimalZero);
    // Negating in 64 unsigned bits keeps the lowest Int32 valid: -2147483648 gives 2147483648,
    // which Int32 cannot hold.
    const UInt64 magnitude = number < 0 ? UInt64{0} - static_cast<UInt64>(static_cast<Int64>(number))
                                        : static_cast<UInt64>(number);
    std::string digits = std::to_string(magnitude);
    if (number < 0) out += '-';
    // The sign is not part of the width: -5 in format 11 becomes "-05".
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::string BuildListLabel(const iListStyle& style, UInt32 level, const Int32* numbers, UInt32 count,
                           ListNumberRenderer render) {
    std::string label;
    // A level the style does not have gives an empty label, not an exception.
    if (level >= style.GetLevelCount()) return label;
    const iListStyle::iLevel& own = style.GetLevel(level);
    UInt32 part_count = 0;
    const ListFormatPart* parts = own.GetFormatParts(part_count);
    std::string number_text;
    for (UInt32 i = 0; i < part_count && label.size() < Limits::kMaxLabelLength; ++i) {
        const Int32 ref = parts[i].m_level_reference;
        // A reference without a current number loses the number but keeps its text.
        if (ref >= 0 && static_cast<UInt32>(ref) < count) {
            UInt8 format = kListFormatDecimal;
            // The format belongs to the level referred to, not to the item's own: with level 0 in
            // upper roman and level 1 in decimal, "{0}.{1}" and numbers 2 and 3 give "II.3".
            if (static_cast<UInt32>(ref) < style.GetLevelCount()) format = style.GetLevel(ref).GetNumberFormat();
            // Legal numbering turns that example into "2.3". It also makes a kListFormatNone level
            // show its number, because this runs before the test for none.
            if (own.GetLegalNumFormat() && format != kListFormatDecimalZero) format = kListFormatDecimal;
            // The renderer appends, so the previous part's number must be cleared first.
            number_text.clear();
            if (format != kListFormatNone) render(numbers[ref], format, number_text);
            AppendBounded(label, StringRef(number_text));
        }
        AppendBounded(label, StringRef(parts[i].m_text));
    }
    return label;
}

}  // namespace kzr::Layout

namespace kzr::Layout {

namespace {

// The label parts a new level L takes from its source's k parts.
void DeriveLevelParts(const iListStyle::iLevel& source, UInt32 new_level, iListStyle::iLevel& target) {
    // A source that fits none of the shapes below leaves the target without parts, and so with an
    // empty label.
    UInt32 k = 0;
    const ListFormatPart* parts = source.GetFormatParts(k);
    const Int32 level = static_cast<Int32>(new_level);
    // A lone literal is a bullet and is repeated unchanged.
    if (k == 1 && parts[0].m_level_reference < 0) {
        target.AddFormatPart(parts[0].m_level_reference, StringRef(parts[0].m_text));
    } else if (k == 1 && parts[0].m_level_reference == level - 1) {
        // A lone reference moves down one level: "{0}." becomes "{1}." at level 1. This is tested
        // before the multi-level case, which a single part at level 1 would also match.
        target.AddFormatPart(level, StringRef(parts[0].m_text));
    } else if (k != 0 && k == new_level) {
        // One part per earlier level means multi-level numbering: at level 2, "{0}.{1}." becomes
        // "{0}.{1}.{2}.", the last text being reused.
        for (UInt32 i = 0; i < k; ++i) target.AddFormatPart(parts[i].m_level_reference, StringRef(parts[i].m_text));
        target.AddFormatPart(level, StringRef(parts[k - 1].m_text));
    }
}

}  // namespace

void ExtendListStyle(iListStyle& style, UInt32 level) {
    // The loop reads level l - 1, so at least one level must exist.
    if (style.GetLevelCount() == 0) style.GetOrCreateLevel(0);
    // n stays fixed while levels are added, so templates come from the levels present before the
    // loop.
    const UInt32 n = style.GetLevelCount();
    if (level < n) return;
    if (level >= Limits::kMaxListLevels)
        KZR_THROW(LayoutException, "level < Limits::kMaxListLevels", "list level %u is beyond the last level %u",
                  level, Limits::kMaxListLevels - 1);
    for (UInt32 l = n; l <= level; ++l) {
        // The new level is made before the two references below are taken, since growing the
        // vector could invalidate them.
        iListStyle::iLevel& added = style.GetOrCreateLevel(l);
        // With three or more original levels the first three repeat in turn, so level 4 follows
        // level 1; with fewer, the last one serves for all.
        const iListStyle::iLevel& templ = style.GetLevel(n >= 3 ? l % 3 : n - 1);
        const iListStyle::iLevel& previous = style.GetLevel(l - 1);
        added.SetOrdered(templ.IsOrdered());
        added.SetNumberingStart(templ.GetNumberingStart());
        added.SetNumberFormat(templ.GetNumberFormat());
        added.SetRestartLevel(static_cast<Int32>(l) - 1);
        // Ordered levels build on the one just before, so numbering deepens step by step;
        // unordered ones use the template, so bullets cycle.
        DeriveLevelParts(templ.IsOrdered() ? previous : templ, l, added);

        const StyleHandle& base =
            templ.GetLabelParagraphStyle() ? templ.GetLabelParagraphStyle() : previous.GetLabelParagraphStyle();
        const iParagraphStyle* base_style = base.ParagraphStyle();
        if (!base_style) continue;
        // The indent is changed below, so the new level needs its own style rather than the one
        // its source uses.
        StyleHandle copy = base.GetManager()->AddParagraphStyle(*base_style);
        // The indent builds on the previous level even when the style came from the template: 72
        // pt there gives 108 here, and no previous style gives 36.
        const iParagraphStyle* before = previous.GetLabelParagraphStyle().ParagraphStyle();
        if (iParagraphStyle* made = copy.ParagraphStyle())
            made->SetStartIndent((before ? before->GetStartIndent() : 0.0) + 36.0);
        // The next pass reads this style as its previous level's, so it must be set before the
        // loop goes on.
        added.SetLabelParagraphStyle(copy);
    }
}

}  // namespace kzr::Layout
