/*
 * Turns template HTML into layout content in two stages. HTMLTokenizer cuts one tag, whitespace
 * run or text run at a time off the front of m_rest and passes it to its handler, with character
 * references in text and attribute values already decoded. HTMLToLayout answers those events by
 * opening and closing paragraphs, lists, links and styles, and keeps a stack of open elements to
 * pair the tags. Malformed syntax is reported and scanning goes on, while an end tag that does not
 * match the innermost open element throws. Step and Tag share the pending whitespace and the
 * after-start-tag flag, which together decide which spaces reach the handler.
 */
#include "Layout/Markup/HtmlInput.h"

#include <cstring>
#include <map>
#include <string>

#include "Common/AsciiCase.h"
#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Layout/Markup/HtmlEntities.h"
#include "Layout/Markup/WholeNumber.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Style/TextStyleHash.h"

namespace kzr::Layout {

namespace {

// The bytes of a UTF-8 no-break space do not match, so such a space stays text and is never
// collapsed.
bool IsHtmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiAlnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The -1 for any other character doubles as the digit test in DecodeOne.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds ASCII letters only; bytes of other characters must be equal as they are.
bool EqualsNoCase(StringRef a, StringRef b) noexcept {
    if (a.size() != b.size()) return false;
    for (UInt32 i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Only code points the refusal rules let through reach here: no surrogate,
// nothing above U+10FFFF.
void AppendUtf8(UInt32 cp, std::string& out) {
    char buffer[8];
    const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
    out.append(bytes.data(), bytes.size());
}

// Code points a numeric reference may not name: NUL, CR, the C1 controls,
// surrogates, and anything past the last Unicode code point (which UTF-8
// cannot carry).
bool IsRefusedCodePoint(UInt64 cp) noexcept {
    // Takes 64 bits so that a parsed number is tested before it is narrowed. "&#150;" is 0x96,
    // inside the C1 range, so it is refused and stays in the text as written.
    return cp == 0 || cp == 13 || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
}

// One reference at text[i] == '&': the bytes it takes (0 when it does not
// decode) and its UTF-8 appended to out.
UInt32 DecodeOne(const char* p, const char* end, std::string& out, HTMLHandler* handler, UInt64 offset) {
    auto report = [&](const char* message) {
        if (handler) handler->ParseError(offset, StringRef(message));
    };
    const char* q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        const bool hex = q < end && (*q == 'x' || *q == 'X');
        if (hex) ++q;
        const char* digits = q;
        UInt64 value = 0;
        // Eight hex digits just fill 32 bits, but ten decimal digits can reach 9999999999, hence
        // the 64-bit value and the separate range test below. Leading zeros count as digits.
        const UInt32 max_digits = hex ? 8 : 10;
        while (q < end && (hex ? HexValue(*q) >= 0 : (*q >= '0' && *q <= '9'))) {
            value = value * (hex ? 16 : 10) + static_cast<UInt64>(hex ? HexValue(*q) : *q - '0');
            ++q;
            // Digits beyond the limit make the number unreadable; stop early
            // so a long run cannot overflow.
            if (static_cast<UInt32>(q - digits) > max_digits) break;
        }
        const UInt32 count = static_cast<UInt32>(q - digits);
        if (count == 0 || count > max_digits || value > 0xFFFFFFFFull) {
            report(hex ? "Invalid hex numeric character reference." : "Invalid decimal numeric character reference.");
            return 0;
        }
        const bool semicolon = q < end && *q == ';';
        // A missing semicolon is reported but does not stop the decoding: "&#65;" takes 5 bytes,
        // and "&#65" before a space takes 4 and leaves the space.
        if (!semicolon) report("Character reference doesn't have semicolon terminator.");
        if (IsRefusedCodePoint(value)) {
            report("Invalid numeric character reference (out of range).");
            return 0;
        }
        AppendUtf8(static_cast<UInt32>(value), out);
        return static_cast<UInt32>((semicolon ? q + 1 : q) - p);
    }
    const char* name = q;
    while (q < end && IsAsciiAlnum(*q)) ++q;
    const UInt32 code = Template::FindHtmlEntity(StringRef(name, static_cast<UInt32>(q - name)));
    if (code == 0) return 0;
    if (q < end && *q == ';') {
        AppendUtf8(code, out);
        return static_cast<UInt32>(q + 1 - p);
    }
    // Without a semicolon only code points up to 254 decode: "&copy 1" gives U+00A9 and takes 5
    // bytes, while "&euro 1" (U+20AC) is reported and stays text.
    if (code <= 254) {
        AppendUtf8(code, out);
        return static_cast<UInt32>(q - p);
    }
    report("Character named reference doesn't have semicolon terminator.");
    return 0;
}

const std::map<std::string, UInt32>& TagTable() {
    // Keys are lower case because HtmlTagKind lowers the name before the lookup. The headings take
    // six consecutive values from kH1, which EndsBlock and StartElement rely on for their range
    // tests.
    static const std::map<std::string, UInt32> table = {
        {"p", HtmlTag::kP},        {"a", HtmlTag::kA},       {"br", HtmlTag::kBr},       {"hr", HtmlTag::kHr},
        {"b", HtmlTag::kB},        {"strong", HtmlTag::kStrong}, {"em", HtmlTag::kEm},   {"i", HtmlTag::kI},
        {"u", HtmlTag::kU},        {"ins", HtmlTag::kIns},   {"ol", HtmlTag::kOl},       {"ul", HtmlTag::kUl},
        {"li", HtmlTag::kLi},      {"h1", HtmlTag::kH1},     {"h2", HtmlTag::kH1 + 1},   {"h3", HtmlTag::kH1 + 2},
        {"h4", HtmlTag::kH1 + 3},  {"h5", HtmlTag::kH1 + 4}, {"h6", HtmlTag::kH1 + 5},   {"span", HtmlTag::kSpan},
    };
    return table;
}

bool IsVoid(UInt32 tag) noexcept { return tag == HtmlTag::kBr || tag == HtmlTag::kHr; }

// Elements whose end closes a paragraph or a list: whitespace before it
// ends the block. Before the end of b, i, a and the like it still separates
// the words around the end tag ("<b>bold </b>text").
bool EndsBlock(UInt32 tag) noexcept {
    return tag == HtmlTag::kP || tag == HtmlTag::kLi || tag == HtmlTag::kOl || tag == HtmlTag::kUl ||
           (tag >= HtmlTag::kH1 && tag <= HtmlTag::kH1 + 5);
}

}  // namespace

namespace Template {

UInt32 FindHtmlEntity(StringRef name) noexcept {
    UInt32 count = 0;
    const HtmlEntity* table = HtmlEntityTable(count);
    // Searches the half-open range [low, high), so an empty table or an absent name ends with low
    // == high and gives 0.
    UInt32 low = 0, high = count;
    while (low < high) {
        const UInt32 mid = low + (high - low) / 2;
        const HtmlEntity& e = table[mid];
        const UInt32 common = name.size() < e.m_length ? name.size() : e.m_length;
        // Compares the shared length first and lets the shorter name sort first on a tie, which
        // must agree with the table's byte order. An empty name skips memcmp, so its data pointer
        // is not read.
        int order = common ? std::memcmp(name.data(), e.m_name, common) : 0;
        if (order == 0) order = name.size() < e.m_length ? -1 : (name.size() > e.m_length ? 1 : 0);
        if (order == 0) return e.m_code_point;
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return 0;
}

}  // namespace Template

UInt32 HtmlTagKind(StringRef name) {
    // No name in the table is longer than "strong", so long names are turned away before they are
    // copied.
    if (name.empty() || name.size() > 8) return HtmlTag::kUnknown;
    std::string lower = name.ToString();
    AsciiToLowerInPlace(lower.data(), lower.size());
    const auto found = TagTable().find(lower);
    return found == TagTable().end() ? HtmlTag::kUnknown : found->second;
}

// The first of several attributes with the same name wins. The pointer refers into m_attributes
// and holds only as long as the element is alive and its list unchanged.
const HtmlAttribute* HtmlElement::Find(StringRef name) const {
    for (UInt32 i = 0; i < m_attributes.size(); ++i)
        if (EqualsNoCase(StringRef(m_attributes[i].m_name), name)) return &m_attributes[i];
    return nullptr;
}

// Appends to out without clearing it, and does not scan decoded text again: "&amp;lt;" becomes
// "&lt;", not "<". base is the position of text in the whole input, so that errors carry offsets
// into that input.
void DecodeCharacterReferences(StringRef text, std::string& out, HTMLHandler* handler, UInt64 base) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (!amp) {
            out.append(p, end);
            return;
        }
        out.append(p, amp);
        const UInt32 taken = DecodeOne(amp, end, out, handler, base + static_cast<UInt64>(amp - text.data()));
        // A reference that does not decode keeps its "&" as plain text, and scanning resumes one
        // byte later, so each round moves forward.
        if (taken == 0) {
            out.push_back('&');
            p = amp + 1;
        } else {
            p = amp + taken;
        }
    }
}

// defer has an effect only with collapse on; without collapse, whitespace is part of the text
// runs.
HTMLTokenizer::HTMLTokenizer(HTMLHandler& handler, StringRef input, bool collapse, bool defer)
    : m_handler(handler), m_input(input), m_rest(input), m_collapse(collapse), m_defer(defer) {}

void HTMLTokenizer::Report(const char* at, const char* message) { m_handler.ParseError(Offset(at), StringRef(message)); }

void HTMLTokenizer::FlushPendingWhitespace() {
    if (m_pending_whitespace.empty()) return;
    const StringRef run = m_pending_whitespace;
    // Emptied before the call, so a run is handed over once even if the handler throws.
    m_pending_whitespace = StringRef();
    m_handler.Whitespace(run);
}

// Handles one token and returns whether input remains, so the call that returns false may still
// have delivered the last token. A whitespace run still pending at the end of the input is not
// sent.
bool HTMLTokenizer::Step() {
    if (m_rest.empty()) return false;
    const char* p = m_rest.data();
    const char* end = p + m_rest.size();
    if (*p == '<') {
        // Every "<" in the input starts a tag; a literal one has to be written as "&lt;".
        Tag();
        return !m_rest.empty();
    }
    if (m_collapse && IsHtmlSpace(*p)) {
        const char* q = p;
        while (q < end && IsHtmlSpace(*q)) ++q;
        const StringRef run(p, static_cast<UInt32>(q - p));
        m_rest = StringRef(q, static_cast<UInt32>(end - q));
        if (m_defer) {
            // In "<p> a </p>" the first space follows a start tag and is dropped, and the second
            // waits here until the end of the paragraph discards it. A later run replaces a
            // waiting one, so the two spaces of "<b>a </b> b" reach the handler as one.
            if (!m_after_start_tag) m_pending_whitespace = run;
        } else {
            m_handler.Whitespace(run);
        }
        return !m_rest.empty();
    }
    const char* q = p;
    while (q < end && *q != '<' && !(m_collapse && IsHtmlSpace(*q))) ++q;
    m_text.clear();
    // The run is cut at "<" and at whitespace before decoding, so a decoded "&lt;" cannot open a
    // tag and a decoded "&#32;" is not collapsed.
    DecodeCharacterReferences(StringRef(p, static_cast<UInt32>(q - p)), m_text, &m_handler, Offset(p));
    m_rest = StringRef(q, static_cast<UInt32>(end - q));
    FlushPendingWhitespace();
    // m_text is reused for the next run, so a handler that needs the text later has to copy it
    // during the call.
    m_handler.Text(StringRef(m_text));
    m_after_start_tag = false;
    return !m_rest.empty();
}

// Expects m_rest to start with "<". Consumes through the closing ">" or to the end of the input,
// and sends at most one element event, none for comments and declarations.
void HTMLTokenizer::Tag() {
    const char* p = m_rest.data() + 1;
    const char* end = m_rest.data() + m_rest.size();
    auto finish = [&](const char* at) { m_rest = StringRef(at, static_cast<UInt32>(end - at)); };
    if (p == end) {
        Report(p - 1, "Invalid opening tag");
        finish(p);
        return;
    }
    if (*p == '!') {
        const StringRef after(p, static_cast<UInt32>(end - p));
        // A comment runs to "-->" and may contain ">"; any other "<!" construct, such as a
        // doctype, ends at the first ">". When the terminator is missing, the rest of the input is
        // skipped.
        const bool comment = after.StartsWith(StringRef("!--"));
        const char* stop = comment ? "-->" : ">";
        const std::size_t stop_length = comment ? 3 : 1;
        const char* from = comment ? p + 3 : p + 1;
        const StringRef haystack(from, static_cast<UInt32>(end - from));
        const std::string_view view(haystack.data(), haystack.size());
        const std::size_t found = view.find(stop);
        finish(found == std::string_view::npos ? end : from + found + stop_length);
        return;
    }
    const bool end_tag = *p == '/';
    if (end_tag) ++p;
    const char* name = p;
    while (p < end && IsAsciiAlnum(*p)) ++p;
    HtmlElement element;
    element.m_tag = HtmlTagKind(StringRef(name, static_cast<UInt32>(p - name)));
    // br and hr are empty elements with or without a "/", so "</br>" is reported and then handled
    // as a line break too.
    bool self_closing = IsVoid(element.m_tag);
    if (self_closing && end_tag) Report(m_rest.data(), "Void element end tag.");
    while (p < end) {
        while (p < end && IsHtmlSpace(*p)) ++p;
        if (p == end) break;
        if (*p == '>') {
            ++p;
            break;
        }
        if (end_tag) Report(p, "End tag contains extra characters.");
        if (*p == '/' && p + 1 < end && p[1] == '>') {
            if (element.m_tag != HtmlTag::kUnknown && !IsVoid(element.m_tag))
                Report(p, "Self-closing non-void element");
            // A tag written as "<b/>" becomes an EmptyElement event: nothing goes on the handler's
            // stack and no end tag is expected.
            self_closing = true;
            p += 2;
            break;
        }
        const char* attribute_name = p;
        while (p < end && *p != '"' && *p != '\'' && *p != '>' && *p != '/' && *p != '=' && !IsHtmlSpace(*p)) ++p;
        if (p == attribute_name) {
            Report(p, "Invalid attribute name.");
            // A quote, a "/" or an "=" where a name should start: skip it, or
            // the loop would stand still.
            if (*p != '>') ++p;
            continue;
        }
        HtmlAttribute attribute;
        attribute.m_name.assign(attribute_name, p);
        while (p < end && IsHtmlSpace(*p)) ++p;
        // Stands for an attribute without a value; when there is one, the offset is moved to its
        // first character below.
        attribute.m_value_offset = Offset(p);
        if (p == end || *p != '=') {
            attribute.m_no_value = true;
        } else {
            ++p;
            while (p < end && IsHtmlSpace(*p)) ++p;
            const char* value = p;
            const char* value_end = p;
            if (p < end && (*p == '"' || *p == '\'')) {
                const char quote = *p++;
                value = p;
                while (p < end && *p != quote) ++p;
                value_end = p;
                if (p == end)
                    Report(value - 1, "Unclosed quoted attribute value.");
                else
                    ++p;
            } else {
                while (p < end && *p != '"' && *p != '\'' && *p != '>' && *p != '=' && !IsHtmlSpace(*p)) ++p;
                // An unquoted value does not stop at "/": in "<a href=x/>" the value is "x/" and
                // the tag is an ordinary start tag.
                value_end = p;
                if (value_end == value) Report(value, "Empty unquoted attribute value.");
            }
            attribute.m_value_offset = Offset(value);
            DecodeCharacterReferences(StringRef(value, static_cast<UInt32>(value_end - value)), attribute.m_value,
                                      &m_handler, Offset(value));
        }
        // Attributes of an end tag are parsed only to find where the tag ends.
        if (!end_tag) element.m_attributes.PushBack(std::move(attribute));
    }
    // Moves m_rest past the tag before the handler runs, so the tokenizer's position is already
    // settled if the handler throws.
    finish(p);
    if (self_closing) {
        FlushPendingWhitespace();
        m_after_start_tag = false;
        m_handler.EmptyElement(element);
    } else if (end_tag) {
        // After other end tags the run stays pending and is sent before the next text or start
        // tag, outside the element just closed.
        if (EndsBlock(element.m_tag)) m_pending_whitespace = StringRef();
        m_after_start_tag = false;
        m_handler.EndElement(element);
    } else {
        // Sent before the start event, so in "a <b>c</b>" the space belongs to the text before the
        // bold element.
        FlushPendingWhitespace();
        m_after_start_tag = true;
        m_handler.StartElement(element);
    }
}

namespace Template {

namespace {

[[noreturn]] void MismatchedTags() {
    ::kzr::Common::ReportText<TemplateException>(
        ::kzr::Common::ReportSite{"!m_node_stack.empty() && m_node_stack.back().m_tag == el.m_tag", __LINE__, __FILE__,
                                  "EndElement"},
        "Template error: Mismatched HTML tags.", 0);
}

}  // namespace

HTMLToLayout::~HTMLToLayout() = default;

void HTMLToLayout::StartElement(const HtmlElement& element) {
    // Every start tag is pushed, unknown ones included, so that EndElement can pair it with its
    // end tag.
    PushElement(element.m_tag);
    // Stays null for everything but lists, so list settings in a style attribute have a level to
    // act on only for ol and ul.
    iListStyle::iLevel* level = nullptr;
    const UInt32 tag = element.m_tag;
    switch (tag) {
        case HtmlTag::kP: StartBaseParagraph(); break;
        case HtmlTag::kA:
            // An anchor without href gets neither a link target nor the link's colour and
            // underline.
            if (const HtmlAttribute* href = element.Find(StringRef("href"))) {
                SetLinkTarget(StringRef(href->m_value));
                SimpleTextStyle& style = ElementTextStyle();
                style.SetColor(TextColor{0xFF0000FFu, false});
                style.SetUnderlineStyle(UnderlineCode::kSingle);
            }
            break;
        case HtmlTag::kB:
        case HtmlTag::kStrong: ElementTextStyle().SetBold(true); break;
        case HtmlTag::kEm:
        case HtmlTag::kI: ElementTextStyle().SetItalic(true); break;
        case HtmlTag::kU:
        case HtmlTag::kIns: ElementTextStyle().SetUnderlineStyle(UnderlineCode::kSingle); break;
        case HtmlTag::kOl:
            level = StartList(true);
            if (const HtmlAttribute* start = element.Find(StringRef("start"))) {
                Int32 number = 0;
                // A start value that is not a whole number is reported and leaves the numbering
                // alone; a negative one such as "-3" becomes 0.
                if (!ReadWholeInt32(StringRef(start->m_value), number))
                    ParseError(start->m_value_offset, StringRef("List numbering start attribute is not a number"));
                else if (level)
                    level->SetNumberingStart(number < 0 ? 0 : number);
            }
            break;
        case HtmlTag::kUl: level = StartList(false); break;
        case HtmlTag::kLi: StartListItem(); break;
        default:
            // h3 is kH1 + 2 and gives Heading(3).
            if (tag >= HtmlTag::kH1 && tag <= HtmlTag::kH1 + 5) Heading(static_cast<Int32>(tag - HtmlTag::kH1 + 1));
            break;
    }
    if (const HtmlAttribute* style = element.Find(StringRef("style"))) {
        // Other lists of the fill share the level's label style.
        if (level) UnshareLabelStyle(*level);
        // Runs after the tag's own formatting, so a declaration in the style attribute can
        // override what the tag set.
        ApplyCSS(StringRef(style->m_value), &ElementTextStyle(), level, UnitsContext());
    }
    UseElementStyle();
}

void HTMLToLayout::EndElement(const HtmlElement& element) {
    // The stack is tested for emptiness before its innermost tag is read. Tags have to nest
    // strictly: "<b><i></b>" throws at "</b>", before anything is popped.
    if (HTMLStackIsEmpty() || InnermostTag() != element.m_tag) MismatchedTags();
    PopElement();
    switch (element.m_tag) {
        case HtmlTag::kP:
        case HtmlTag::kLi: SetParagraphOpen(false); break;
        case HtmlTag::kA: ClearLinkTarget(); break;
        case HtmlTag::kOl:
        case HtmlTag::kUl: EndList(); break;
        default: break;
    }
}

// Other self-closed elements, such as "<p/>", add nothing to the layout.
void HTMLToLayout::EmptyElement(const HtmlElement& element) {
    if (element.m_tag == HtmlTag::kBr)
        LineBreak();
    else if (element.m_tag == HtmlTag::kHr)
        HorizontalRule();
}

void HTMLToLayout::Text(StringRef text) {
    if (!IsParagraphOpen()) {
        StartBaseParagraph();
        // The paragraph starts in the base style; text inside an open b or i
        // keeps that element's formatting.
        UseNearestElementStyle();
    }
    // An empty target means no link, so the text of an anchor with an empty href is appended as
    // ordinary text.
    if (LinkTarget().empty())
        AppendText(text);
    else
        AppendLinkText(text, StringRef(LinkTarget()));
}

// Whatever its length, a run becomes one space; between blocks, where no paragraph is open, it is
// dropped.
void HTMLToLayout::Whitespace(StringRef) {
    if (!IsParagraphOpen()) return;
    // The space between a link's words belongs to the link.
    if (LinkTarget().empty())
        AppendText(StringRef(" "));
    else
        AppendLinkText(StringRef(" "), StringRef(LinkTarget()));
}

void HTMLToLayout::ParseError(UInt64, StringRef message) { ReportParseError(message); }

}  // namespace Template

}  // namespace kzr::Layout
