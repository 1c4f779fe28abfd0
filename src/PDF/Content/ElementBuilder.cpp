/*
 * Builds content elements by running operator calls on a single ElementBuilderImpl, which holds
 * the element and is also what the operations here return. A returned reference therefore shows
 * the newest element, and the caller must use it before asking for the next. A new element starts
 * with ResetElement and continues with calls such as BT, re or q, while the graphics state carries
 * over from one element to the next. Text in its various forms is first brought to plain bytes,
 * and TextRun makes the string object from them.
 */
#include "PDF/Content/ElementBuilder.h"

#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "PDF/Rect.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Str.h"

namespace kzr::PDF {

// CreateNew leaves the element with m_holder, whose destructor deletes it; mp_builder is just a
// second pointer to it.
ElementBuilder::ElementBuilder() : mp_builder(ElementBuilderImpl::CreateNew(m_holder)) {}

// The cast gives null both for a null element and for another kind, so one test covers the two.
// m_holder is not given the element, which stays with its owner and must outlive this facade.
ElementBuilder::ElementBuilder(Element* element) : mp_builder(dynamic_cast<ElementBuilderImpl*>(element)) {
    if (!mp_builder) {
        Common::ReportText(KZR_SITE("m_builder", "ElementBuilder"), "Cannot use existing Element");
    }
}

ElementBuilder::~ElementBuilder() = default;

void ElementBuilder::SetGState(const GState* gs) {
    // A foreign state is reported before Reset runs, so the builder is still unchanged when that
    // fails. A successful call also drops the saved q levels and any element in progress.
    const GStateImpl* impl = gs ? dynamic_cast<const GStateImpl*>(gs) : nullptr;
    if (gs && !impl) Common::ReportText(KZR_SITE("gs", "SetGState"), "Bad graphics state");
    mp_builder->Reset(impl);
}

Element& ElementBuilder::CreateXObject(SDF::Obj* stream) {
    mp_builder->ResetElement();
    mp_builder->SetXObjectType(stream);
    return *mp_builder;
}

Element& ElementBuilder::CreateTextBeginWithFont(const Font& font, double size) {
    mp_builder->ResetElement();
    mp_builder->BT();
    mp_builder->SetFont(font, size);
    return *mp_builder;
}

Element& ElementBuilder::CreateTextEnd() {
    mp_builder->ResetElement();
    mp_builder->ET();
    return *mp_builder;
}

// Does not call ResetElement itself: the callers do that first, because some of them set the font
// in between. Null bytes or a length of 0 or less still make a string object, an empty one.
Element& ElementBuilder::TextRun(const char* bytes, Int32 length) {
    const UInt32 count = bytes && length > 0 ? static_cast<UInt32>(length) : 0;
    OwnedObj str(new SDF::Str(reinterpret_cast<const UInt8*>(bytes), count));
    mp_builder->TjOwned(std::move(str));
    return *mp_builder;
}

Element& ElementBuilder::CreateTextRunWithFont(const char* bytes, Int32 length, const Font& font, double size) {
    mp_builder->ResetElement();
    // The font has to be in the state before TextRun, since a run without a font is not made.
    mp_builder->SetFont(font, size);
    return TextRun(bytes, length);
}

Element& ElementBuilder::CreateTextRun(const char* bytes, Int32 length) {
    mp_builder->ResetElement();
    return TextRun(bytes, length);
}

Element& ElementBuilder::CreateTextRun(const char* text) {
    const std::size_t length = text ? std::char_traits<char>::length(text) : 0;
    // Clamped because a larger length could turn negative in the cast, and TextRun would then take
    // the text as empty.
    return CreateTextRun(text, length > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(length));
}

Element& ElementBuilder::CreateTextRun(const std::string& bytes) {
    const std::size_t length = bytes.size();
    // The size comes from the string and not from a terminator, so zero bytes inside it, common in
    // two-byte codes, stay in the run.
    return CreateTextRun(bytes.data(),
                         length > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(length));
}

Element& ElementBuilder::CreateTextRun(const char* text, const Font& font, double size) {
    const std::size_t length = text ? std::char_traits<char>::length(text) : 0;
    return CreateTextRunWithFont(text, length > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<Int32>(length),
                                 font, size);
}

Element& ElementBuilder::CreateRect(double x, double y, double width, double height) {
    mp_builder->ResetElement();
    mp_builder->re(x, y, width, height);
    // ResetElement drops the points of a path only when the path is ready; unmarked, this
    // rectangle would still be in the buffers when the next element is built.
    mp_builder->MarkReady();
    return *mp_builder;
}

Element& ElementBuilder::CreateRect(const Rect& rect) {
    Rect r = rect;
    // Corners (10, 20) and (4, 5) become (4, 5) and (10, 20), which gives a width of 6 and a
    // height of 15, never negative ones.
    r.Normalize();
    return CreateRect(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

namespace {

// Each UTF-16 unit as two bytes, high byte first.
std::vector<char> BigEndianUnitBytes(const UInt16* units, Int32 count) {
    std::vector<char> bytes;
    if (units && count > 0) {
        // Two bytes a unit: the count stays within the Int32 range.
        if (count > INT32_MAX / 2) count = INT32_MAX / 2;
        bytes.reserve(static_cast<std::size_t>(count) * 2);
        for (Int32 i = 0; i < count; ++i) {
            // The unit 0x20AC becomes the bytes 0x20, 0xAC.
            bytes.push_back(static_cast<char>(units[i] >> 8));
            bytes.push_back(static_cast<char>(units[i] & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

Element& ElementBuilder::CreateUnicodeTextRun(const UInt16* units, Int32 count) {
    mp_builder->ResetElement();
    const std::vector<char> bytes = BigEndianUnitBytes(units, count);
    // An empty vector may have a null data(), which TextRun accepts. The size fits the cast
    // because BigEndianUnitBytes limits the count.
    return TextRun(bytes.data(), static_cast<Int32>(bytes.size()));
}

Element& ElementBuilder::CreateCodePointTextRun(UInt32 code_point) {
    // Beyond the Unicode range no pair can say it: the replacement character.
    if (code_point > 0x10FFFF) code_point = 0xFFFD;
    UInt16 units[2];
    Int32 count = 1;
    if (code_point < 0x10000) {
        units[0] = static_cast<UInt16>(code_point);
    } else {
        // U+1F600 leaves v = 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits 0x200
        // give 0xDE00, written as the four bytes D8 3D DE 00.
        const UInt32 v = code_point - 0x10000;
        units[0] = static_cast<UInt16>(0xD800 | (v >> 10));
        units[1] = static_cast<UInt16>(0xDC00 | (v & 0x3FF));
        count = 2;
    }
    return CreateUnicodeTextRun(units, count);
}

Element& ElementBuilder::CreateUTF16TextRunWithFont(const UInt16* units, Int32 count, const Font& font, double size) {
    mp_builder->ResetElement();
    mp_builder->SetFont(font, size);
    const std::vector<char> bytes = BigEndianUnitBytes(units, count);
    return TextRun(bytes.data(), static_cast<Int32>(bytes.size()));
}

Element& ElementBuilder::TjFromUnicode(const UString& text, const Font& font) {
    return TjFromUnicodeN(text, font, -1);
}

// The font only decides how the text is encoded; it is not put into the state. The caller must
// already have made it the current font, or the codes will be shown with another one.
Element& ElementBuilder::TjFromUnicodeN(const UString& text, const Font& font, Int32 length) {
    const Int32 size = text.GetLength();
    // For a text of 5 units, a length of 3 takes 3, while -1 and 9 both take 5.
    const Int32 count = length < 0 || length > size ? size : length;
    const Unicode* units = text.CGetBuffer();
    if (!font.IsSimple()) return CreateUnicodeTextRun(units, count);
    std::vector<char> bytes(static_cast<std::size_t>(count), 0);
    // ZapfDingbats text is given in the font's own codes.
    const bool dingbats = font.GetStandardType1FontType() == Font::e_zapf_dingbats;
    for (Int32 i = 0; i < count; ++i) {
        UInt32 code = 0;
        if (dingbats) {
            code = units[i];
        } else if (!font.MapToCharcode(units[i], &code)) {
            // Set again because a failed lookup may have written to code. Unmapped units keep
            // their place as a zero byte, so there is one byte for each unit.
            code = 0;
        }
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(code & 0xFF);
    }
    return CreateTextRun(bytes.data(), count);
}

Element& ElementBuilder::CreateTextRunArray(SDF::Obj* array) {
    mp_builder->ResetElement();
    mp_builder->TJ(array);
    return *mp_builder;
}

Element& ElementBuilder::CreatePath(const double* points, Int32 point_count, const UInt8* types, Int32 type_count) {
    mp_builder->ResetElement();
    // The two setters below do not touch the element kind, so this move-to is what starts the
    // path. Its point does not stay, because both setters replace the whole buffer.
    mp_builder->MoveTo(0, 0);
    mp_builder->SetPathPoints(points, point_count);
    mp_builder->SetPathTypes(types, type_count);
    mp_builder->MarkReady();
    return *mp_builder;
}

Element& ElementBuilder::CreateArtifactBegin() {
    mp_builder->ResetElement();
    mp_builder->BMC(OwnedObj(new SDF::Name("Artifact")));
    return *mp_builder;
}

Element& ElementBuilder::CreateMarkedContentBeginInlineProperties(const char* tag, SDF::Obj* properties) {
    // Taken over before anything else, so that the dictionary is released even when a later step
    // throws.
    OwnedObj owned(properties);
    mp_builder->ResetElement();
    mp_builder->BDC(OwnedObj(new SDF::Name(tag ? tag : "")), std::move(owned), nullptr);
    return *mp_builder;
}

Element& ElementBuilder::CreateMarkedContentEnd() {
    mp_builder->ResetElement();
    mp_builder->EMC();
    return *mp_builder;
}

Element& ElementBuilder::CreateMarkedContentBegin(const char* tag, SDF::Obj* properties) {
    mp_builder->ResetElement();
    OwnedObj name(new SDF::Name(tag ? tag : ""));
    // BDC takes an owned dictionary second and a borrowed one third; here it is borrowed, so the
    // element will not release it.
    if (properties) {
        mp_builder->BDC(std::move(name), nullptr, properties);
    } else {
        mp_builder->BMC(std::move(name));
    }
    return *mp_builder;
}

Element& ElementBuilder::CreateSaveState() {
    mp_builder->ResetElement();
    mp_builder->q();
    return *mp_builder;
}

Element& ElementBuilder::CreateGroupEnd() {
    mp_builder->ResetElement();
    // Q returns 1 when there is no level to restore and then makes no element, so the group end is
    // marked separately. The caller can thus still write a Q that closes a level opened outside
    // this builder.
    if (mp_builder->Q() != 0) mp_builder->MarkGroupEnd();
    return *mp_builder;
}

Element& ElementBuilder::CreateMarkedContentPoint(const char* tag) {
    mp_builder->ResetElement();
    mp_builder->MP(OwnedObj(new SDF::Name(tag ? tag : "")));
    return *mp_builder;
}

Element& ElementBuilder::CreateMarkedContentPointWithDict(const char* tag) {
    mp_builder->ResetElement();
    mp_builder->DP(OwnedObj(new SDF::Name(tag ? tag : "")), OwnedObj(new SDF::Dict()), nullptr);
    return *mp_builder;
}

}  // namespace kzr::PDF
