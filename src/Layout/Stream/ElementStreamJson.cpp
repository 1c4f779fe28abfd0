/*
 * Reads a JSON object whose list "elements" describes handler operations, and makes those calls on
 * a content handler. Replay parses the text once and walks it twice: first against a null handler,
 * so that a faulty text is refused before the real handler hears anything, then for the calls
 * themselves. List goes through the elements, and Element reads an operation's members through the
 * strict member readers and then calls. Nested lists are recorded into sinks first and passed on
 * as spans. What the calls point at lives in the reader's Store, which both walks share.
 */
#include "Layout/Stream/ElementStreamJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/Matrix2D.h"
#include "Common/StringStream.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/iContentHandler.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {

// What the calls of one text point at, kept until the reader goes.
struct ElementStreamJsonReader::Store {
    // Deques, because growth at the back leaves existing entries in place: a handler may still
    // hold the address of an earlier one when later elements add theirs.
    std::deque<std::vector<PositionedGlyph>> glyphs;
    // An outer sink is still being recorded into when a list nested in it adds its own sink here.
    std::deque<std::unique_ptr<ContentBufferSink>> sinks;
    // A std::string may keep short contents inside the object itself, so a string must not move
    // once an image's m_data points into it.
    std::deque<std::string> bytes;
    std::deque<FontRequest> requests;
    // Faces by file name and index; the same file opens once.
    std::map<std::string, std::shared_ptr<FT::FreeTypeFace>> faces;
};

namespace {

// Named as the place of failure in all reports made here, including those raised deep inside the
// walk.
constexpr const char* kJsonReaderFunction = "ElementStreamJsonReader::Replay";

// The operations, by their names in "op".
enum class JsonOp {
    // The seven path operations must stay in front, with eClosePath as the last of them:
    // PathRecords tells path elements by comparing with it.
    eMoveTo, eLineTo, eCurveTo, eQuadTo, eArcTo, eRect, eClosePath, eAddPathElements,
    eSetLineWidth, eSetStrokeGradient, eSetStrokeColor, eSetFillColor, eSetFillGradient,
    eSetLineStartCap, eSetLineEndCap, eSetLineJoin, eSetMiterLimit, eSetDash, eSetFillRule,
    eSetBlendMode, eSignal, eBeginTag, eEndTag, eSetTextState, eSetFont, eAddGlyphs,
    eOnBoundingBox, eOnImage, eSetMarker, eAddBasicElements, eBeginPage, eEndPage,
    eBeginDocument, eEndDocument, eLink, eSetClip, ePushClip, ePushRegionClip, ePopClip,
    ePushTransform, ePopTransform, eNamedSpan, eAddElements, eComment, eMarkPosition,
    eOnInternalData, eAddAttachedElements, eAddReference, ePushOffset, ePopOffset, eFlush,
};

// The names are literals, so the walk can keep a bare pointer to one for its messages.
struct JsonOpName {
    const char* name;
    JsonOp op;
};

// In the interface's order.
constexpr JsonOpName kJsonOps[] = {
    {"MoveTo", JsonOp::eMoveTo},
    {"LineTo", JsonOp::eLineTo},
    {"CurveTo", JsonOp::eCurveTo},
    {"QuadTo", JsonOp::eQuadTo},
    {"ArcTo", JsonOp::eArcTo},
    {"Rect", JsonOp::eRect},
    {"ClosePath", JsonOp::eClosePath},
    {"AddPathElements", JsonOp::eAddPathElements},
    {"SetLineWidth", JsonOp::eSetLineWidth},
    {"SetStrokeGradient", JsonOp::eSetStrokeGradient},
    {"SetStrokeColor", JsonOp::eSetStrokeColor},
    {"SetFillColor", JsonOp::eSetFillColor},
    {"SetFillGradient", JsonOp::eSetFillGradient},
    {"SetLineStartCap", JsonOp::eSetLineStartCap},
    {"SetLineEndCap", JsonOp::eSetLineEndCap},
    {"SetLineJoin", JsonOp::eSetLineJoin},
    {"SetMiterLimit", JsonOp::eSetMiterLimit},
    {"SetDash", JsonOp::eSetDash},
    {"SetFillRule", JsonOp::eSetFillRule},
    {"SetBlendMode", JsonOp::eSetBlendMode},
    {"Signal", JsonOp::eSignal},
    {"BeginTag", JsonOp::eBeginTag},
    {"EndTag", JsonOp::eEndTag},
    {"SetTextState", JsonOp::eSetTextState},
    {"SetFont", JsonOp::eSetFont},
    {"AddGlyphs", JsonOp::eAddGlyphs},
    {"OnBoundingBox", JsonOp::eOnBoundingBox},
    {"OnImage", JsonOp::eOnImage},
    {"SetMarker", JsonOp::eSetMarker},
    {"AddBasicElements", JsonOp::eAddBasicElements},
    {"BeginPage", JsonOp::eBeginPage},
    {"EndPage", JsonOp::eEndPage},
    {"BeginDocument", JsonOp::eBeginDocument},
    {"EndDocument", JsonOp::eEndDocument},
    {"Link", JsonOp::eLink},
    {"SetClip", JsonOp::eSetClip},
    {"PushClip", JsonOp::ePushClip},
    {"PushRegionClip", JsonOp::ePushRegionClip},
    {"PopClip", JsonOp::ePopClip},
    {"PushTransform", JsonOp::ePushTransform},
    {"PopTransform", JsonOp::ePopTransform},
    {"NamedSpan", JsonOp::eNamedSpan},
    {"AddElements", JsonOp::eAddElements},
    {"Comment", JsonOp::eComment},
    {"MarkPosition", JsonOp::eMarkPosition},
    {"OnInternalData", JsonOp::eOnInternalData},
    {"AddAttachedElements", JsonOp::eAddAttachedElements},
    {"AddReference", JsonOp::eAddReference},
    {"PushOffset", JsonOp::ePushOffset},
    {"PopOffset", JsonOp::ePopOffset},
    {"Flush", JsonOp::eFlush},
};

// One walk over the text: the first with the null handler checks it all,
// the second makes the calls.
class JsonElementWalk {
public:
    // One object serves one walk: element count, page state and level start afresh with it, while
    // the store is shared with the walks before and after.
    JsonElementWalk(ElementStreamJsonReader::Store& store, const ResourcePolicy* policy, bool pages)
        : m_store(store), mp_policy(policy), m_pages(pages) {}

    // The depth is 0 for the text's own list and grows by one with each list recorded inside
    // another.
    void List(const JsonDom& list, iContentHandler& handler, UInt32 depth);
    // Nested elements are included, as their lists run through the same List function.
    UInt64 Count() const noexcept { return m_count; }

private:
    // Being noreturn, it can end the value-returning readers without a dummy result.
    [[noreturn]] void Fail(const char* format, const std::string& detail) const;

    void Element(const JsonDom& element, iContentHandler& handler, UInt32 depth);
    JsonOp OpOf(const JsonDom& element);

    // Member readers: each fails with the member's name unless it is
    // present in the stated form (or absent where a default is given).
    Int32 Int(const JsonDom& o, const char* name) const;
    // The fallback covers an absent member only; one that is present but malformed still fails.
    Int32 Int(const JsonDom& o, const char* name, Int32 fallback) const;
    Int64 Int64Of(const JsonDom& o, const char* name) const;
    double Number(const JsonDom& o, const char* name) const;
    double Number(const JsonDom& o, const char* name, double fallback) const;
    bool Bool(const JsonDom& o, const char* name, bool fallback) const;
    // The fallback has no effect when required is true.
    UInt32 Color(const JsonDom& o, const char* name, UInt32 fallback, bool required) const;
    StringRef Text(const JsonDom& o, const char* name, bool required) const;
    // An array member of exactly count numbers (any count when count is 0).
    JsonDom Array(const JsonDom& o, const char* name, UInt32 count, bool required) const;
    Int32 IntAt(const JsonDom& array, UInt32 index, const char* name) const;
    // The list member of exactly count 32-bit integers into out.
    void Ints(const JsonDom& o, const char* name, Int32* out, UInt32 count) const;
    double NumberAt(const JsonDom& array, UInt32 index, const char* name) const;
    UInt32 ColorOf(const JsonTypedValue& value, Int32 type, const char* name) const;

    void Gradient(const JsonDom& o, GradientFill& gradient) const;
    void Font(const JsonDom& o, FontRequest& request, Int32 metrics[3], FT::FreeTypeFace*& face);
    void Image(const JsonDom& o, ImageDescription& image);
    // The path elements of a list as records (types 1 to 7 only).
    ElementSpan PathRecords(const JsonDom& o, const char* name, UInt32 depth);
    // The nested list "elements" recorded, replayed at the level given.
    ElementSpan Nested(const JsonDom& o, UInt32 depth, int level);
    // A list's elements recorded by a recorder the store keeps.
    ElementSpan Recorded(const JsonDom& list, UInt32 depth, int level);
    // With pages required: the element's place in the page cycle.
    void CheckPage(JsonOp op);

    ElementStreamJsonReader::Store& m_store;
    const ResourcePolicy* mp_policy;
    UInt64 m_count = 0;
    // Points into kJsonOps, or at an empty text while an element's operation is not known yet. It
    // is saved and put back around nested lists.
    const char* mp_op_name = "";
    // Pages: required, one open; the level the elements being read are
    // replayed at (a full replay, the basic or path subset that steps over
    // page elements, or content no page cycle applies to).
    enum : int { kFullLevel = 0, kBasicLevel = 1, kUncheckedLevel = 2 };
    bool m_pages;
    // Shared by all nesting levels, so a page opened inside an AddElements list is still open for
    // the elements after that list.
    bool m_page_open = false;
    // Goes up, not down, on entering a nested list, and is restored on leaving it.
    int m_level = kFullLevel;
};

// Follows the page cycle and refuses elements out of place. BeginPage, MoveTo, EndPage passes;
// MoveTo in front of BeginPage fails with "outside a page", and a second BeginPage without an
// EndPage in between fails as well.
void JsonElementWalk::CheckPage(JsonOp op) {
    if (!m_pages || m_level == kUncheckedLevel) return;
    switch (op) {
        case JsonOp::eBeginPage:
            // A basic or path replay steps over page elements, so inside such a list they neither
            // open a page nor count as a mistake.
            if (m_level != kFullLevel) return;
            if (m_page_open) Fail("a page is open already", "");
            m_page_open = true;
            return;
        case JsonOp::eEndPage:
            if (m_level != kFullLevel) return;
            if (!m_page_open) Fail("no page is open", "");
            m_page_open = false;
            return;
        // What belongs to no page, and lists whose elements are checked
        // one by one.
        case JsonOp::eBeginDocument:
        case JsonOp::eEndDocument:
        case JsonOp::eSignal:
        case JsonOp::eComment:
        case JsonOp::eFlush:
        case JsonOp::eAddPathElements:
        case JsonOp::eAddBasicElements:
        case JsonOp::eAddElements:
        case JsonOp::eAddAttachedElements:
            return;
        default:
            // Drawing and all other operations not named above need an open page. SetClip and
            // PushClip belong here too, although the path inside them is not checked.
            if (!m_page_open) Fail("outside a page", "");
    }
}

// Throws a LayoutException that names the element's number and operation. The first argument is
// plain text despite its name: the detail is appended and the whole goes through "%s", so percent
// signs from the input are harmless.
void JsonElementWalk::Fail(const char* format, const std::string& detail) const {
    Common::Report<LayoutException>(KZR_SITE("false", kJsonReaderFunction), "element %llu (%s): %s",
                                    static_cast<unsigned long long>(m_count), mp_op_name,
                                    (std::string(format) + detail).c_str());
}

Int32 JsonElementWalk::Int(const JsonDom& o, const char* name) const {
    JsonTypedValue v{};
    const Int32 type = o.GetMember(StringRef(name), v);
    if (type != kJsonNumber || !(v.m_number == std::floor(v.m_number)) || v.m_number < -2147483648.0 ||
        v.m_number > 2147483647.0) {
        // GetMember reports an absent member as null too, so an explicit null is also called
        // missing here.
        Fail(type == kJsonNull ? "missing member " : "not a 32-bit integer: ", name);
    }
    return static_cast<Int32>(v.m_number);
}

Int32 JsonElementWalk::Int(const JsonDom& o, const char* name, Int32 fallback) const {
    return o.FindMember(StringRef(name)) ? Int(o, name) : fallback;
}

// Does not go through the double that the other readers use: a double cannot hold every 64-bit
// integer, and 9007199254740993 would come back as 9007199254740992.
Int64 JsonElementWalk::Int64Of(const JsonDom& o, const char* name) const {
    Int64 value = 0;
    if (!o.GetInt64Member(StringRef(name), value)) Fail("not a 64-bit integer: ", name);
    return value;
}

double JsonElementWalk::Number(const JsonDom& o, const char* name) const {
    JsonTypedValue v{};
    const Int32 type = o.GetMember(StringRef(name), v);
    // Infinities and NaN are refused here, so callers can compare the result without considering
    // them.
    if (type != kJsonNumber || !std::isfinite(v.m_number)) {
        Fail(type == kJsonNull ? "missing member " : "not a number: ", name);
    }
    return v.m_number;
}

double JsonElementWalk::Number(const JsonDom& o, const char* name, double fallback) const {
    return o.FindMember(StringRef(name)) ? Number(o, name) : fallback;
}

// Strict like the number readers: 0, 1 or "true" in quotes do not go through as a flag unless
// GetBoolMember accepts them.
bool JsonElementWalk::Bool(const JsonDom& o, const char* name, bool fallback) const {
    if (!o.FindMember(StringRef(name))) return fallback;
    bool value = false;
    if (!o.GetBoolMember(StringRef(name), value)) Fail("not true or false: ", name);
    return value;
}

// Takes a whole number from 0 to 4294967295 as it stands, or a text of "#" with six or eight hex
// digits. Six digits get full alpha: "#FF8000" gives 0xFFFF8000 and "#80FF8000" gives 0x80FF8000.
// A number gets no such help, so 255 is 0x000000FF with alpha 0.
UInt32 JsonElementWalk::ColorOf(const JsonTypedValue& v, Int32 type, const char* name) const {
    if (type == kJsonNumber) {
        if (v.m_number == std::floor(v.m_number) && v.m_number >= 0 && v.m_number <= 4294967295.0) {
            return static_cast<UInt32>(v.m_number);
        }
    } else if (type == kJsonString && v.m_chars[0] == '#' && (v.m_string_length == 7 || v.m_string_length == 9)) {
        UInt32 color = 0;
        bool digits = true;
        for (UInt32 i = 1; i < v.m_string_length; ++i) {
            const char c = v.m_chars[i];
            const int d = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) digits = false;
            // For a bad digit d is -1 and the mask adds 15, which does no harm as the result is
            // then dropped. Eight digits fill the 32 bits exactly.
            color = color << 4 | static_cast<UInt32>(d & 0xF);
        }
        if (digits) return v.m_string_length == 7 ? 0xFF000000u | color : color;
    }
    Fail("not a colour (0xAARRGGBB, \"#AARRGGBB\" or \"#RRGGBB\"): ", name);
}

UInt32 JsonElementWalk::Color(const JsonDom& o, const char* name, UInt32 fallback, bool required) const {
    JsonTypedValue v{};
    const Int32 type = o.GetMember(StringRef(name), v);
    // The second lookup separates an absent member from an explicit null; the null goes on to
    // ColorOf and fails there as no colour.
    if (type == kJsonNull && !o.FindMember(StringRef(name))) {
        if (required) Fail("missing member ", name);
        return fallback;
    }
    return ColorOf(v, type, name);
}

// With required false, an absent member and an empty text both come back empty, and callers treat
// them alike. A member of another type fails in either case.
StringRef JsonElementWalk::Text(const JsonDom& o, const char* name, bool required) const {
    StringRef text;
    if (o.GetStringMember(StringRef(name), text)) return text;
    if (required || o.FindMember(StringRef(name))) {
        Fail(o.FindMember(StringRef(name)) ? "not a text: " : "missing member ", name);
    }
    return StringRef();
}

JsonDom JsonElementWalk::Array(const JsonDom& o, const char* name, UInt32 count, bool required) const {
    JsonTypedValue v{};
    const Int32 type = o.GetMember(StringRef(name), v);
    if (type != kJsonArray) {
        // An absent optional list gives an empty JsonDom, which callers recognise by IsArray()
        // being false. An explicit null is a present member and fails as "not a list".
        if (type == kJsonNull && !o.FindMember(StringRef(name)) && !required) return JsonDom();
        Fail(type == kJsonNull && !o.FindMember(StringRef(name)) ? "missing member " : "not a list: ", name);
    }
    const JsonDom array(v.m_value);
    if (count && array.Size() != count) Fail("wrong number of values in ", name);
    return array;
}

// Applies the same rules as Int to a list entry; the name is that of the list and serves the
// message only.
Int32 JsonElementWalk::IntAt(const JsonDom& array, UInt32 index, const char* name) const {
    JsonTypedValue v{};
    if (array.GetElement(index, v) != kJsonNumber || !(v.m_number == std::floor(v.m_number)) ||
        v.m_number < -2147483648.0 || v.m_number > 2147483647.0) {
        Fail("a value that is not a 32-bit integer in ", name);
    }
    return static_cast<Int32>(v.m_number);
}

// The exact count is checked before the first write, so out must have room for count values and is
// filled completely or not at all counted on: a bad entry throws midway.
void JsonElementWalk::Ints(const JsonDom& o, const char* name, Int32* out, UInt32 count) const {
    const JsonDom array = Array(o, name, count, true);
    for (UInt32 i = 0; i < count; ++i) out[i] = IntAt(array, i, name);
}

double JsonElementWalk::NumberAt(const JsonDom& array, UInt32 index, const char* name) const {
    JsonTypedValue v{};
    if (array.GetElement(index, v) != kJsonNumber || !std::isfinite(v.m_number)) {
        Fail("a value that is not a number in ", name);
    }
    return v.m_number;
}

// Finds the operation by comparing "op" with the table, case and all, and remembers its name for
// messages.
JsonOp JsonElementWalk::OpOf(const JsonDom& element) {
    // Cleared first, so that a failure before the operation is known does not name the previous
    // element's.
    mp_op_name = "";
    if (!element.IsObject()) Fail("not an object", "");
    StringRef name;
    if (!element.GetStringMember(StringRef("op"), name)) Fail("missing member ", "op");
    for (const JsonOpName& entry : kJsonOps) {
        if (name == StringRef(entry.name)) {
            mp_op_name = entry.name;
            return entry.op;
        }
    }
    // At most 64 bytes of the unknown name are quoted, which keeps the message short whatever the
    // text holds.
    Fail("unknown operation ", std::string(name.data(), std::min<UInt32>(name.size(), 64)));
}

// Reads "geometry" as the start point followed by the direction, then the stops in list order. The
// stops [0, "#FF0000"] and [1, "#0000FF"] become AddStop(0, 0xFFFF0000) and AddStop(1,
// 0xFF0000FF).
void JsonElementWalk::Gradient(const JsonDom& o, GradientFill& gradient) const {
    gradient.m_kind = Int(o, "kind");
    Int32 g[4];
    Ints(o, "geometry", g, 4);
    gradient.m_start_x = g[0];
    gradient.m_start_y = g[1];
    gradient.m_direction_x = g[2];
    gradient.m_direction_y = g[3];
    const JsonDom stops = Array(o, "stops", 0, true);
    // The number of stops is checked before any is added, so the gradient gets no more than the
    // limit.
    if (stops.Size() < 2 || stops.Size() > Limits::kMaxGradientStops) Fail("two or more stops needed in ", "stops");
    for (UInt32 i = 0; i < stops.Size(); ++i) {
        JsonTypedValue v{};
        if (stops.GetElement(i, v) != kJsonArray) Fail("a stop that is not [offset, color] in ", "stops");
        const JsonDom stop(v.m_value);
        if (stop.Size() != 2) Fail("a stop that is not [offset, color] in ", "stops");
        const double offset = NumberAt(stop, 0, "stops");
        JsonTypedValue c{};
        const Int32 type = stop.GetElement(1, c);
        gradient.AddStop(offset, ColorOf(c, type, "stops"));
    }
}

// Fills the request from a plain name or from the text form of a whole request, but not from both;
// with neither, the name is set empty. The face is optional and comes from a file that the
// resource policy lets through.
void JsonElementWalk::Font(const JsonDom& o, FontRequest& request, Int32 metrics[3], FT::FreeTypeFace*& face) {
    const StringRef name = Text(o, "name", false);
    const StringRef hex = Text(o, "request", false);
    if (!name.empty() && !hex.empty()) Fail("both name and request given", "");
    if (!hex.empty()) {
        if (!request.FromText(hex)) Fail("not the text of a font request: ", "request");
    } else {
        request.SetName(name);
    }
    const JsonDom given = Array(o, "metrics", 3, false);
    // Without "metrics" all three values are 0.
    for (UInt32 i = 0; i < 3; ++i) metrics[i] = given.IsArray() ? IntAt(given, i, "metrics") : 0;
    face = nullptr;
    JsonTypedValue v{};
    const Int32 type = o.GetMember(StringRef("face"), v);
    // Here an explicit null is as good as no member: the face stays null.
    if (type == kJsonNull) return;
    if (type != kJsonObject) Fail("not an object: ", "face");
    const JsonDom spec(v.m_value);
    const StringRef file = Text(spec, "file", true);
    const Int32 index = Int(spec, "index", 0);
    if (index < 0 || index > 0xFFFF) Fail("not a face index: ", "index");
    // The index follows the last "#" and consists of digits only, so two different pairs of file
    // and index cannot share a key, even if a file name contains "#".
    const std::string key = std::string(file.data(), file.size()) + "#" + std::to_string(index);
    auto found = m_store.faces.find(key);
    if (found == m_store.faces.end()) {
        const std::string path(file.data(), file.size());
        std::optional<std::string> data;
        // Without a policy the data stays unset, so no font file can be opened at all.
        if (mp_policy) data = mp_policy->Read(path);
        if (!data) Fail("font file not allowed or not readable: ", path);
        // The size is held to the buffer limit before it is narrowed to 32 bits for Allocate.
        if (data->empty() || data->size() > kMaxAlignedBufferBytes) Fail("font file of no use: ", path);
        std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
        if (!library) Fail("no font library", "");
        auto buffer = std::make_shared<FT::FontData>();
        buffer->Allocate(static_cast<UInt32>(data->size()));
        std::memcpy(buffer->GetData(), data->data(), data->size());
        FT::FaceSource source;
        source.SetFaceName(StringRef(std::to_string(index)));
        std::shared_ptr<FT::FreeTypeFace> opened;
        try {
            opened = std::make_shared<FT::FreeTypeFace>(*library, buffer, source, FT::kMeasuringSizeKey);
        } catch (const Common::Exception& e) {
            // Failures that IsResourceFailure picks out pass through unchanged; reporting them as
            // a bad font file would blame the input for them.
            if (Common::IsResourceFailure(e)) throw;
            Fail("font file not opened: ", path);
        }
        // Entered only after the face has opened, so a failed file leaves no entry behind. The
        // second walk finds the face here and does not read the file again.
        found = m_store.faces.emplace(key, std::move(opened)).first;
    }
    // A borrowed pointer: the map's shared_ptr keeps the face alive as long as the store.
    face = found->second.get();
}

// Fills the description and sets a content flag for the optional features that are given, so that
// a default value can be told from one written in the text.
void JsonElementWalk::Image(const JsonDom& o, ImageDescription& image) {
    image.m_width = Int(o, "width");
    image.m_height = Int(o, "height");
    const StringRef path = Text(o, "path", false);
    image.m_path.assign(path.data(), path.size());
    if (!path.empty()) image.m_content_flags |= eImagePath;
    const StringRef data = Text(o, "data", false);
    if (!data.empty()) {
        FlexStringStream<128> decoded;
        StringRef bytes;
        try {
            bytes = data.Base64Decoded(decoded);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Fail("not Base64 text: ", "data");
        }
        // The decoded bytes may lie in the local stream, which ends with this block, so they are
        // copied into the store before m_data is pointed at them.
        m_store.bytes.emplace_back(bytes.data(), bytes.size());
        image.m_data = reinterpret_cast<const unsigned char*>(m_store.bytes.back().data());
        image.m_data_size = static_cast<UInt32>(m_store.bytes.back().size());
    }
    if (const JsonDom crop = Array(o, "crop", 4, false); crop.IsArray()) {
        float* fields[] = {&image.m_left_crop, &image.m_top_crop, &image.m_right_crop, &image.m_bottom_crop};
        for (UInt32 i = 0; i < 4; ++i) {
            const double f = NumberAt(crop, i, "crop");
            // NumberAt has already refused NaN and infinity, so these two comparisons are enough.
            // The order is left, top, right, bottom.
            if (f < 0 || f > 1) Fail("a crop fraction outside 0 to 1 in ", "crop");
            *fields[i] = static_cast<float>(f);
        }
        image.m_content_flags |= eImageCrop;
    }
    if (Bool(o, "mirror_y", false)) image.m_content_flags |= eImageMirrorVertical;
    if (Bool(o, "mirror_x", false)) image.m_content_flags |= eImageMirrorHorizontal;
    image.m_opacity = Number(o, "opacity", 1.0);
    // The value is 1.0 without the member, but the flag is set only when it is present, even if it
    // says 1.0.
    if (o.FindMember(StringRef("opacity"))) image.m_content_flags |= eImageOpacity;
    if (o.FindMember(StringRef("source_angle"))) {
        image.m_embedded_rotation = Number(o, "source_angle");
        image.m_content_flags |= eImageSourceAngle;
    }
    if (const JsonDom tilt = Array(o, "tilt", 3, false); tilt.IsArray()) {
        image.m_rotation_lat = NumberAt(tilt, 0, "tilt");
        image.m_rotation_lon = NumberAt(tilt, 1, "tilt");
        image.m_rotation_rev = NumberAt(tilt, 2, "tilt");
        image.m_content_flags |= eImageTilt;
    }
    // One tile each way unless "repeat" says otherwise; the flag is set only in that case.
    image.m_num_tiles_x = 1;
    image.m_num_tiles_y = 1;
    if (const JsonDom repeat = Array(o, "repeat", 2, false); repeat.IsArray()) {
        image.m_num_tiles_x = IntAt(repeat, 0, "repeat");
        image.m_num_tiles_y = IntAt(repeat, 1, "repeat");
        image.m_content_flags |= eImageRepeat;
    }
    if (o.FindMember(StringRef("angle"))) {
        image.m_rotation = Number(o, "angle");
        image.m_content_flags |= eImageAngle;
    }
}

// Checks that the list holds nothing but path operations, then records it. As AddPathElements
// itself is not one of them, a path list cannot contain a further list.
ElementSpan JsonElementWalk::PathRecords(const JsonDom& o, const char* name, UInt32 depth) {
    const JsonDom list = Array(o, name, 0, true);
    if (depth >= Limits::kMaxNesting) Fail("lists nested too deep", "");
    for (UInt32 i = 0; i < list.Size(); ++i) {
        JsonTypedValue v{};
        // An entry that is no object becomes a null JsonDom, which OpOf refuses as "not an
        // object".
        const JsonDom element(list.GetElement(i, v) == kJsonObject ? v.m_value : nullptr);
        const char* const outer = mp_op_name;
        const JsonOp op = OpOf(element);
        // Put back before the test below, so that its message names the operation that owns the
        // list.
        mp_op_name = outer;
        // Relies on the order of JsonOp, where the path operations come first.
        if (op > JsonOp::eClosePath) Fail("not a path element (MoveTo to Rect) inside ", name);
    }
    // Replayed as paths (AddPathElements) or kept as a clip's geometry.
    return Recorded(list, depth, std::strcmp(name, "elements") == 0 ? kBasicLevel : kUncheckedLevel);
}

// Plays the list into a new sink through the same List function, so nested elements count towards
// the total and share the page state. The returned span refers to the sink's records, which is why
// the store keeps the sink.
ElementSpan JsonElementWalk::Recorded(const JsonDom& list, UInt32 depth, int level) {
    m_store.sinks.push_back(std::make_unique<ContentBufferSink>());
    ContentBufferSink& sink = *m_store.sinks.back();
    const char* const outer = mp_op_name;
    const int outer_level = m_level;
    // The stricter exemption wins: an AddElements list (0) inside attached elements (2) stays at
    // 2. An exception skips the two restoring lines, but Replay then discards the whole walk.
    m_level = std::max(m_level, level);
    List(list, sink, depth + 1);
    m_level = outer_level;
    mp_op_name = outer;
    return static_cast<const ContentBufferSink&>(sink).SavedStream(false);
}

ElementSpan JsonElementWalk::Nested(const JsonDom& o, UInt32 depth, int level) {
    const JsonDom list = Array(o, "elements", 0, true);
    // Bounds the recursion through List, Element, Nested and Recorded, so that a deeply nested
    // text cannot exhaust the stack.
    if (depth >= Limits::kMaxNesting) Fail("lists nested too deep", "");
    return Recorded(list, depth, level);
}

// Handles a list's elements in order, numbering them from 1 in reading order. If the first element
// holds a list of two, those are numbers 2 and 3 and the next outer element is number 4.
void JsonElementWalk::List(const JsonDom& list, iContentHandler& handler, UInt32 depth) {
    for (UInt32 i = 0; i < list.Size(); ++i) {
        JsonTypedValue v{};
        const JsonDom element(list.GetElement(i, v) == kJsonObject ? v.m_value : nullptr);
        ++m_count;
        // The limit applies to the whole text, nested lists included, not to one list.
        if (m_count > Limits::kMaxElements) Fail("too many elements", "");
        Element(element, handler, depth);
    }
}

// Makes the one handler call an element stands for. Members are read and checked before that call,
// so an element that fails has not reached the handler. Where several are read as arguments of one
// call, C++ leaves their order open, and with it which of two bad members is reported.
void JsonElementWalk::Element(const JsonDom& o, iContentHandler& handler, UInt32 depth) {
    const JsonOp op = OpOf(o);
    // Comes before the members are read, so an element outside a page is refused for that even if
    // its members are wrong too.
    CheckPage(op);
    // There is no default on purpose of the table: each JsonOp has its case, and compilers can
    // warn when a new one lacks it.
    switch (op) {
        case JsonOp::eMoveTo: handler.MoveTo(Int(o, "dx"), Int(o, "dy")); break;
        case JsonOp::eLineTo: handler.LineTo(Int(o, "dx"), Int(o, "dy")); break;
        case JsonOp::eCurveTo: {
            Int32 p[6];
            Ints(o, "points", p, 6);
            handler.CurveTo(CurveSegment{p[0], p[1], p[2], p[3], p[4], p[5]});
            break;
        }
        case JsonOp::eQuadTo: {
            Int32 p[4];
            Ints(o, "points", p, 4);
            handler.QuadTo(QuadSegment{p[0], p[1], p[2], p[3]});
            break;
        }
        case JsonOp::eArcTo: {
            ArcSegment arc;
            arc.m_rx = Int(o, "rx");
            arc.m_ry = Int(o, "ry");
            arc.m_dx = Int(o, "dx");
            arc.m_dy = Int(o, "dy");
            arc.m_rotation = Number(o, "rotation", 0.0);
            arc.m_flags = Int(o, "flags", 1);
            handler.ArcTo(arc);
            break;
        }
        case JsonOp::eRect: handler.Rect(Int(o, "x"), Int(o, "y"), Int(o, "width"), Int(o, "height")); break;
        case JsonOp::eClosePath: handler.ClosePath(); break;
        case JsonOp::eAddPathElements: handler.AddPathElements(PathRecords(o, "elements", depth)); break;
        case JsonOp::eSetLineWidth: handler.SetLineWidth(Int(o, "width")); break;
        case JsonOp::eSetStrokeGradient:
        case JsonOp::eSetFillGradient: {
            GradientFill gradient;
            Gradient(o, gradient);
            if (op == JsonOp::eSetFillGradient) handler.SetFillGradient(gradient);
            else handler.SetStrokeGradient(gradient);
            break;
        }
        case JsonOp::eSetStrokeColor: handler.SetStrokeColor(Color(o, "color", 0, true)); break;
        case JsonOp::eSetFillColor: handler.SetFillColor(Color(o, "color", 0, true)); break;
        case JsonOp::eSetLineStartCap: handler.SetLineStartCap(Int(o, "value")); break;
        case JsonOp::eSetLineEndCap: handler.SetLineEndCap(Int(o, "value")); break;
        case JsonOp::eSetLineJoin: handler.SetLineJoin(Int(o, "value")); break;
        case JsonOp::eSetMiterLimit: handler.SetMiterLimit(Number(o, "value")); break;
        case JsonOp::eSetDash: {
            const JsonDom lengths = Array(o, "lengths", 0, true);
            std::vector<Int32> values(lengths.Size());
            for (UInt32 i = 0; i < lengths.Size(); ++i) values[i] = IntAt(lengths, i, "lengths");
            // The lengths live only as long as this call, unlike glyphs, which go into the store.
            // An empty list is passed as null with a count of 0.
            handler.SetDash(values.empty() ? nullptr : values.data(), static_cast<UInt32>(values.size()));
            break;
        }
        case JsonOp::eSetFillRule: handler.SetFillRule(Int(o, "value")); break;
        case JsonOp::eSetBlendMode: handler.SetBlendMode(Int(o, "value")); break;
        case JsonOp::eSignal: handler.Signal(Text(o, "text", true)); break;
        case JsonOp::eBeginTag: handler.BeginTag(Text(o, "text", true)); break;
        case JsonOp::eEndTag: handler.EndTag(Text(o, "text", true)); break;
        case JsonOp::eComment: handler.Comment(Text(o, "text", true)); break;
        case JsonOp::eSetTextState: {
            TextState state;
            state.m_unused = Int(o, "unused", 0);
            // Read as a signed integer and then reinterpreted, so flags with the top bit set have
            // to be written as negative numbers: -2147483648 gives 0x80000000.
            state.m_flags = static_cast<UInt32>(Int(o, "flags", 0));
            // With no members beyond "op" the state has size 480, stretch 1.0 and opaque black for
            // both colours.
            state.m_font_size = Int(o, "size", 480);
            state.m_char_spacing = Int(o, "char_spacing", 0);
            state.m_horizontal_stretch = Number(o, "stretch", 1.0);
            state.m_fill_color = Color(o, "fill", 0xFF000000u, false);
            state.m_outline_color = Color(o, "outline", 0xFF000000u, false);
            state.m_outline_width = Int(o, "outline_width", 0);
            state.m_font_name = Text(o, "font", false);
            handler.SetTextState(state);
            break;
        }
        case JsonOp::eSetFont: {
            // The request is built directly in the store, since the handler receives a reference
            // to it that outlives this block.
            m_store.requests.emplace_back();
            FontRequest& request = m_store.requests.back();
            Int32 metrics[3] = {0, 0, 0};
            FT::FreeTypeFace* face = nullptr;
            Font(o, request, metrics, face);
            handler.SetFont(request, metrics, face);
            break;
        }
        case JsonOp::eAddGlyphs: {
            const JsonDom list = Array(o, "glyphs", 0, true);
            // Created at full length, so the entries are filled in place and the data pointer
            // taken below stays good.
            m_store.glyphs.emplace_back(list.Size());
            std::vector<PositionedGlyph>& glyphs = m_store.glyphs.back();
            for (UInt32 i = 0; i < list.Size(); ++i) {
                JsonTypedValue v{};
                if (list.GetElement(i, v) != kJsonArray || JsonDom(v.m_value).Size() != 6) {
                    Fail("a glyph that is not [x, y, glyph, advance, code point, bytes] in ", "glyphs");
                }
                const JsonDom g(v.m_value);
                // For example, [0, 0, 36, 500, 65, 1] is glyph 36 at the origin with advance 500,
                // standing for code point 65 in one byte.
                glyphs[i].m_x = IntAt(g, 0, "glyphs");
                glyphs[i].m_y = IntAt(g, 1, "glyphs");
                glyphs[i].m_glyph = IntAt(g, 2, "glyphs");
                glyphs[i].m_advance = IntAt(g, 3, "glyphs");
                glyphs[i].m_character = IntAt(g, 4, "glyphs");
                glyphs[i].m_byte_count = IntAt(g, 5, "glyphs");
            }
            PositionedGlyphSpan span;
            span.m_data = glyphs.empty() ? nullptr : glyphs.data();
            span.m_count = static_cast<UInt32>(glyphs.size());
            handler.AddGlyphs(span);
            break;
        }
        case JsonOp::eOnBoundingBox:
            handler.OnBoundingBox(Int(o, "x"), Int(o, "y"), Int(o, "width"), Int(o, "height"), Int(o, "kind", 0));
            break;
        case JsonOp::eOnImage: {
            ImageDescription image;
            Image(o, image);
            handler.OnImage(image);
            break;
        }
        case JsonOp::eSetMarker: handler.SetMarker(Int(o, "value")); break;
        // The list is recorded completely before the handler gets it, as one span in one call;
        // whether the handler then goes through it element by element is its own affair.
        case JsonOp::eAddBasicElements: handler.AddBasicElements(Nested(o, depth, kBasicLevel)); break;
        case JsonOp::eAddElements: handler.AddElements(Nested(o, depth, kFullLevel)); break;
        case JsonOp::eBeginPage: {
            const Int32 width = Int(o, "width");
            const Int32 height = Int(o, "height");
            const double most = Limits::kMaxPageLength * 40;
            // The limit times 40 is in the same unit as width and height. Zero and negative sizes
            // are refused along with oversized ones.
            if (width <= 0 || height <= 0 || width > most || height > most) Fail("page size out of range", "");
            handler.BeginPage(width, height);
            break;
        }
        case JsonOp::eEndPage: handler.EndPage(); break;
        case JsonOp::eBeginDocument: handler.BeginDocument(); break;
        case JsonOp::eEndDocument: handler.EndDocument(); break;
        case JsonOp::eLink: {
            LinkDescription link;
            link.m_x = Int(o, "x");
            link.m_y = Int(o, "y");
            link.m_width = Int(o, "width");
            link.m_height = Int(o, "height");
            link.m_target = Text(o, "target", false);
            handler.Link(link);
            break;
        }
        case JsonOp::eSetClip: handler.SetClip(PathRecords(o, "path", depth)); break;
        case JsonOp::ePushClip: {
            // Read in a statement of its own, so a bad name is reported ahead of a bad path and
            // before a sink is made for it.
            const StringRef name = Text(o, "name", true);
            handler.PushClip(name, PathRecords(o, "path", depth));
            break;
        }
        case JsonOp::ePushRegionClip: {
            const StringRef name = Text(o, "name", true);
            Int32 k[4];
            Ints(o, "kinds", k, 4);
            handler.PushRegionClip(name, k[0], k[1], k[2], k[3]);
            break;
        }
        case JsonOp::ePopClip: handler.PopClip(Text(o, "name", true)); break;
        case JsonOp::ePushTransform: {
            const StringRef name = Text(o, "name", true);
            // The record form keeps no length: trailing zero bytes would be lost.
            if (!name.empty() && name.data()[name.size() - 1] == 0) Fail("a name ending in a zero byte", "");
            const JsonDom m = Array(o, "matrix", 6, true);
            const Common::Matrix2D matrix(NumberAt(m, 0, "matrix"), NumberAt(m, 1, "matrix"), NumberAt(m, 2, "matrix"),
                                          NumberAt(m, 3, "matrix"), NumberAt(m, 4, "matrix"), NumberAt(m, 5, "matrix"));
            handler.PushTransform(name, matrix);
            break;
        }
        case JsonOp::ePopTransform: handler.PopTransform(Text(o, "name", true)); break;
        case JsonOp::eNamedSpan: handler.NamedSpan(Text(o, "name", true), Text(o, "text", true)); break;
        case JsonOp::eMarkPosition: {
            const Int32 kind = Int(o, "kind");
            Int32 rect[4];
            Ints(o, "rect", rect, 4);
            handler.MarkPosition(kind, rect);
            break;
        }
        case JsonOp::eOnInternalData: {
            InternalStreamData data;
            data.m_data_type = Int(o, "kind");
            // The upper bound is exclusive: valid kinds run from 0 to kNumTypes - 1.
            if (data.m_data_type < 0 || data.m_data_type >= InternalStreamData::kNumTypes) Fail("kind out of range", "");
            const Int64 first = Int64Of(o, "first");
            const Int64 second = Int64Of(o, "second");
            // The eight bytes are copied as they are, with no conversion to the field's own type,
            // so the integer in the text stands for the raw bit pattern.
            std::memcpy(&data.m_first, &first, sizeof first);
            std::memcpy(&data.m_second, &second, sizeof second);
            handler.OnInternalData(data);
            break;
        }
        case JsonOp::eAddAttachedElements:
            // A text cannot refer to a live object, so the inserter is null, as is the node of
            // AddReference below; the handler has to cope with that. The attached elements are
            // exempt from the page cycle.
            handler.AddAttachedElements(nullptr, Nested(o, depth, kUncheckedLevel));
            break;
        case JsonOp::eAddReference: handler.AddReference(nullptr, Int(o, "value")); break;
        case JsonOp::ePushOffset: handler.PushOffset(Bool(o, "relative", false), Number(o, "depth")); break;
        case JsonOp::ePopOffset: handler.PopOffset(Bool(o, "relative", false), Number(o, "depth")); break;
        case JsonOp::eFlush: handler.Flush(); break;
    }
}

}  // namespace

// The policy is not owned and has to outlive the reader's use of it. It may be null, in which case
// fonts with a face file are refused.
ElementStreamJsonReader::ElementStreamJsonReader(const ResourcePolicy* policy)
    : mp_policy(policy), mp_store(std::make_unique<Store>()) {}

// Defined here because deleting the Store needs its complete type. Spans, glyphs, image bytes and
// faces handed to handlers end with it.
ElementStreamJsonReader::~ElementStreamJsonReader() = default;

// Checks size, syntax and outer shape, then runs the two walks. What the calls point at stays in
// the store after the return, so a handler may go on using it until the reader is destroyed.
void ElementStreamJsonReader::Replay(StringRef text, iContentHandler& handler) {
    if (text.size() > Limits::kMaxPropertyStreamBytes) {
        Common::ReportText<LayoutException>(KZR_SITE("size <= Limits::kMaxPropertyStreamBytes", kJsonReaderFunction),
                                            "element stream larger than the limit of 64 MiB");
    }
    JsonDom dom = JsonDom::Parse(text);
    // Frees the DOM on every way out, including the exceptions thrown below. Declared after dom,
    // it is destroyed first, while dom still exists.
    struct FreeDom {
        JsonDom& dom;
        ~FreeDom() { dom.Free(); }
    } free_dom{dom};
    if (dom.HasParseError()) {
        Common::Report<LayoutException>(KZR_SITE("!HasParseError()", kJsonReaderFunction),
                                        "malformed JSON at byte %d: %s", dom.GetErrorOffset(), dom.GetErrorMessage());
    }
    JsonTypedValue v{};
    // The order matters: v is filled only if the root is an object, and it is used below only if
    // the member is a list.
    if (!dom.IsObject() || dom.GetMember(StringRef("elements"), v) != kJsonArray) {
        Common::ReportText<LayoutException>(KZR_SITE("IsObject()", kJsonReaderFunction),
                                            "not an object with a list \"elements\"");
    }
    const JsonDom list(v.m_value);
    // Everything is checked before the handler sees the first element; the
    // faces opened for the check serve the calls.
    {
        Store& s = *mp_store;
        // Remembers where this call's entries begin, so that only those of the check are dropped
        // and spans from earlier calls survive. With 3 glyph lists kept and 2 added by the check,
        // the resize goes back from 5 to 3.
        const std::size_t kept[] = {s.glyphs.size(), s.sinks.size(), s.bytes.size(), s.requests.size()};
        JsonElementWalk check(s, mp_policy, m_pages);
        check.List(list, SharedNullContentStream(), 0);
        s.glyphs.resize(kept[0]);
        s.sinks.resize(kept[1]);
        s.bytes.resize(kept[2]);
        s.requests.resize(kept[3]);
    }
    // A fresh walk, so that element numbers and the page state start again from the beginning.
    JsonElementWalk walk(*mp_store, mp_policy, m_pages);
    walk.List(list, handler, 0);
    // Reached only when the whole list went through; after an exception the previous count stands.
    m_count = walk.Count();
}

}  // namespace kzr::Layout
