/*
 * Builds a flow document of paragraphs, text runs and line breaks from a rich text string, which
 * is either markup or plain text. The RCToFlowImpl constructor does the whole conversion: it
 * writes the defaults into the document's default styles, then sends the text through RCParser or
 * ReadPlainText, which both end in AddRun and BreakParagraph. These calls share the open
 * paragraph, the current container, the opacity and the node count. Their order matters: defaults
 * come before text, and a paragraph is closed before the next one opens. RC2Flow forwards to the
 * implementation it owns.
 */
#include "Layout/RichText/RC2Flow.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Common/StyleDeclarations.h"
#include "Common/UTF8Repair.h"
#include "Common/XMLUtils.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/RichText/RCToFlowImpl.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::Layout {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

bool EndsWith(StringRef text, const char* tail) {
    const StringRef t(tail);
    return text.size() >= t.size() && StringRef(text.data() + text.size() - t.size(), t.size()) == t;
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The leading number of a declaration value; a unit after it is ignored.
bool LeadingNumber(const std::string& value, double& out) {
    // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped first. It
    // stops at the first character that is not part of the number: " +12.5pt" gives 12.5.
    const char* begin = value.data();
    const char* end = begin + value.size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    if (begin < end && *begin == '+') ++begin;
    double number = 0;
    const auto result = std::from_chars(begin, end, number);
    if (result.ec != std::errc() || !std::isfinite(number)) return false;
    out = number;
    return true;
}

// Character references to NUL or to a surrogate name no character; they
// become U+FFFD before the references are resolved, so that neither a NUL
// nor half a surrogate pair reaches a text run.
std::string ReplaceNonCharacterReferences(StringRef text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // The shortest reference of this kind, "&#0;", has four characters, so p[1] and p[2] can
        // be read.
        if (*p == '&' && end - p >= 4 && p[1] == '#') {
            const bool hex = p[2] == 'x' || p[2] == 'X';
            const char* digits = p + (hex ? 3 : 2);
            const char* q = digits;
            UInt64 value = 0;
            // Sixteen digits, even hexadecimal ones, fit in 64 bits, so the value cannot overflow.
            while (q < end && q - digits < 16) {
                const char c = *q;
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0) break;
                value = value * (hex ? 16 : 10) + UInt64(d);
                ++q;
            }
            // "&#xD800;" has the value 0xD800 and is replaced; "&#65;" falls through and is copied
            // unchanged for XMLUnescape to resolve.
            if (q > digits && q < end && *q == ';' && (value == 0 || (value >= 0xD800 && value <= 0xDFFF))) {
                out += kReplacement;
                p = q + 1;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

// NUL and broken UTF-8 replaced by U+FFFD.
std::string ValidText(StringRef text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            clean += kReplacement;
        else
            clean += c;
    }
    return RepairUTF8(StringRef(clean));
}

// Text for a run from markup: references resolved once more, then made valid.
std::string CleanText(StringRef bytes) {
    // The order matters: the references must be replaced while they are still text, since after
    // XMLUnescape they would already be characters. ValidText comes last to repair what the
    // unescaping brought in.
    return ValidText(StringRef(XMLUnescape(StringRef(ReplaceNonCharacterReferences(bytes)))));
}

// Cuts the text to at most `limit` bytes without splitting a sequence.
StringRef Bounded(StringRef text, UInt64 limit) {
    if (text.size() <= limit) return text;
    // The byte at the cut is the first one left out. If it continues a sequence, the cut moves
    // back to the start of that sequence: three letters and a two-byte character, cut at 4, leave
    // the three letters.
    UInt64 cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text.data()[cut]) & 0xC0) == 0x80) --cut;
    return StringRef(text.data(), static_cast<UInt32>(cut));
}

}  // namespace

// Tests by range and not by the direction of the single character, so the Arabic-Indic digits from
// U+0660 count as right-to-left too.
bool IsRightToLeftCodePoint(UInt32 c) noexcept {
    return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x07FF) || (c >= 0x0870 && c <= 0x08FF) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10E60 && c <= 0x10E7F) ||
           (c >= 0x1EC70 && c <= 0x1ECBF) || (c >= 0x1ED00 && c <= 0x1ED4F) || (c >= 0x1EE00 && c <= 0x1EEFF);
}

// Adds to both counters without resetting them, so that the runs of one paragraph sum up.
void CountCharacters(StringRef text, UInt64& characters, UInt64& right_to_left) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        // A byte that starts no sequence counts as one character, so every
        // step moves on.
        std::size_t n = UTF8SequenceLength(p, left);
        UInt32 code = 0;
        if (n == 0) {
            n = 1;
        } else if (n == 1) {
            code = p[0];
        } else {
            // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four. The bytes D7 90 give 0x17, shifted to 0x5C0, and with 0x10
            // added U+05D0.
            code = p[0] & (0x7F >> n);
            for (std::size_t i = 1; i < n; ++i) code = (code << 6) | (p[i] & 0x3F);
        }
        ++characters;
        if (IsRightToLeftCodePoint(code)) ++right_to_left;
        p += n;
        left -= n;
    }
}

// Reads the markup and feeds the builder.
namespace {

// "br", also behind a namespace (the parser names those "uri" + separator +
// "br"): the letter before must not belong to a longer name.
bool RCIsLineBreakElement(StringRef name) {
    if (!EndsWith(name, "br")) return false;
    if (name.size() == 2) return true;
    // The tail matched and the name is longer than two characters, so there is a character before
    // it. "xbr" is refused because of the letter "x".
    const unsigned char before = static_cast<unsigned char>(name.data()[name.size() - 3]);
    return !std::isalnum(before) && before != '_' && before != '-' && before != '.';
}

}  // namespace

// Turns parser callbacks into calls on the builder. Text is collected in m_pending and becomes
// runs only when a tag or a lone line end calls Flush, with the style in force until then.
// Meanwhile m_cursor moves through the plain contents in step with the text.
class RCParser final : public XML::XMLParser {
public:
    RCParser(Filters::FilterReader* input, RCToFlowImpl& impl, StringRef contents)
        : XMLParser(input, false), m_impl(&impl), m_cursor(contents) {}

protected:
    void StartElement(const char* name, const char** attributes) override {
        // Must come before m_style changes, or the text in front of this tag would take the style
        // of the new element.
        Flush();
        // Names and values alternate in the array up to a null. An element without a style
        // attribute leaves m_style as it was.
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            if (StringRef(a[0]) == StringRef("style")) m_style = a[1];
        }
        const StringRef element(name);
        if (EndsWith(element, "p")) {
            // The declarations go to the paragraph that is already open, from the start of the
            // body or the end of the previous paragraph; the tag itself opens none. Clearing
            // m_style afterwards keeps them off the runs, which get them through the parent style.
            if (SimpleParagraph* open = m_impl->OpenParagraph())
                m_impl->ApplyStyleDeclarations(*open->GetStyleHandle().ParagraphStyle(), m_style);
            m_style.clear();
        } else if (EndsWith(element, "body")) {
            // Comes before the paragraph is opened: while none is open, alignment and line height
            // go to the document's default paragraph style, and a vertical alignment can still
            // redirect the container the paragraph will be added to.
            m_impl->ApplyDefaultStyleDeclarations(m_style);
            m_impl->BreakParagraph();
            m_style.clear();
        } else if (RCIsLineBreakElement(element)) {
            // A line end of the markup. The contents may have given it back
            // right before; else the contents' own line feed here is this one.
            if (!m_break_from_contents) {
                m_impl->AppendLineBreak();
                // Skips the line feed of the contents that stands for this same break, or the next
                // Flush would add it a second time.
                if (!m_cursor.empty() && m_cursor.data()[0] == '\n') m_cursor = m_cursor.SubStr(1);
            }
            m_break_from_contents = false;
        }
    }

    void EndElement(const char* name) override {
        Flush();
        // If the last text was a lone line end, the paragraph was already broken there, and a
        // second break would leave an empty one.
        if (!m_line_break && EndsWith(StringRef(name), "p")) m_impl->BreakParagraph();
        m_style.clear();
        // No later break will close the last paragraph, so its direction is settled here.
        if (GetDepth() == 0) m_impl->CloseParagraph();
    }

    // The parser hands over text in pieces (one at each reference); they
    // are joined first so that text escaped twice is resolved whole.
    void CharacterData(const char* data, Int32 length) override {
        if (length <= 0) return;
        m_line_break = false;
        // A line end that arrives as a piece of its own breaks the paragraph; inside a longer
        // piece it stays text. The pending text is flushed first, as it belongs to the paragraph
        // being closed.
        if (length == 1 && (data[0] == '\n' || data[0] == '\r')) {
            Flush();
            m_impl->BreakParagraph();
            // Moves the contents past their own line feeds and spaces, so that matching resumes at
            // the first character of the next text.
            while (!m_cursor.empty() && (m_cursor.data()[0] == '\n' || m_cursor.data()[0] == ' '))
                m_cursor = m_cursor.SubStr(1);
            m_line_break = true;
            return;
        }
        // The whole text is bounded before reading, so the joined piece is too.
        m_pending.append(data, static_cast<std::size_t>(length));
    }

private:
    // Makes runs of the pending text. With text "onetwo" and contents "one\ntwo", the first round
    // adds the run "one" and a line break, and the second adds "two" and uses up the contents. The
    // loop ends because each round that goes on takes at least a line feed off the cursor.
    void Flush() {
        if (m_pending.empty()) return;
        const std::string text = CleanText(StringRef(m_pending));
        m_pending.clear();
        m_break_from_contents = false;
        // Without contents, or once they are used up or dropped, there is nothing to match and the
        // text goes in as one run.
        if (m_cursor.empty()) {
            m_impl->AddRun(text, m_style);
            return;
        }
        // Matching against the plain contents brings back the line breaks
        // that the markup lost.
        StringRef rest(text);
        while (!rest.empty()) {
            std::size_t common = 0;
            const std::size_t bound = rest.size() < m_cursor.size() ? rest.size() : m_cursor.size();
            while (common < bound && rest.data()[common] == m_cursor.data()[common]) ++common;
            // Never end a run inside a sequence: a partial match backs off
            // to the last character boundary.
            while (common > 0 && common < rest.size() &&
                   (static_cast<unsigned char>(rest.data()[common]) & 0xC0) == 0x80)
                --common;
            m_impl->AddRun(std::string(rest.data(), common), m_style);
            rest = rest.SubStr(Int64(common));
            // The cursor may end right after the match: nothing to look at.
            if (common < m_cursor.size() && m_cursor.data()[common] == '\n') {
                m_impl->AppendLineBreak();
                m_cursor = m_cursor.SubStr(Int64(common) + 1);
                // True only if nothing follows the break in this text; a line break element coming
                // next is then the same line end and adds none.
                m_break_from_contents = rest.empty();
            } else if (rest.empty()) {
                m_cursor = m_cursor.SubStr(Int64(common));
            } else {
                // Text and contents differ here. The cursor is dropped for good, so this rest and
                // later text are added without looking for lost breaks.
                m_cursor = StringRef();
                m_impl->AddRun(rest.ToString(), m_style);
                return;
            }
        }
    }

    // Not owned; the parser is a local of the builder's constructor.
    RCToFlowImpl* m_impl;
    // Declarations for the next run; cleared at each end tag.
    std::string m_style;
    std::string m_pending;
    // The part of the contents not matched yet, a view into the caller's string. Empty means no
    // matching.
    StringRef m_cursor;
    // The last text was a lone line end that has already broken the paragraph.
    bool m_line_break = false;
    bool m_break_from_contents = false;  // the text just read ended in a break of the contents
};

// Converts the whole text before it returns. The new document's current section is the first
// container; ApplyVerticalAlignment may replace it later.
RCToFlowImpl::RCToFlowImpl(StringRef text, const Common::RichTextDefaults& defaults)
    : m_document(std::make_shared<SimpleFlowDocument>()), m_doc(m_document.get()) {
    m_container = &m_doc->CurrentSection();
    iParagraphStyle& default_paragraph = m_doc->StyleManager().GetDefaultParagraphStyle();
    iTextStyle& default_text = m_doc->DefaultTextStyle();

    // -1 keeps the document's own alignment. Otherwise 1 becomes 3 (centre), 2 stays 2 (right) and
    // other values become 1 (left), the same numbers that "text-align" sets.
    if (defaults.m_quadding != -1) {
        const UInt8 justification = defaults.m_quadding == 1 ? 3 : defaults.m_quadding == 2 ? 2 : 1;
        default_paragraph.SetJustification(justification);
    }
    // Set before any colour, because each colour takes its top byte from m_opacity. An opacity of
    // 0.5 gives 127.5, cut to 127; a negative one gives 0.
    if (defaults.m_opacity < 1.0) {
        const double alpha = defaults.m_opacity > 0 ? defaults.m_opacity * 255.0 : 0.0;
        m_opacity = static_cast<UInt8>(alpha);
    }
    const bool no_style = defaults.m_default_style.empty();
    // A default style string takes the place of scale, leading and character spacing. Colour, font
    // and size are applied after it, and then only if marked as given, so they override the
    // string.
    if (!no_style) {
        ApplyStyleDeclarations(default_text, defaults.m_default_style);
    } else {
        // The scale is a percentage, so 100 becomes 1.0. Zero, negative and non-finite values
        // leave the default.
        if (defaults.m_horiz_scale > 0 && std::isfinite(defaults.m_horiz_scale))
            default_text.SetXScaling(std::fmin(defaults.m_horiz_scale, 100.0 * kMaxRichTextScale) / 100.0);
        if (defaults.m_leading > 0 && std::isfinite(defaults.m_leading))
            default_paragraph.SetLineHeightExactly(std::fmin(defaults.m_leading, Limits::kMaxPageLength));
        if (defaults.m_char_spacing > 0 && std::isfinite(defaults.m_char_spacing))
            default_paragraph.SetSpacingAdjust(
                static_cast<Int32>(std::lround(std::fmin(defaults.m_char_spacing, Limits::kMaxPageLength) * 40)));
    }
    // Opacity 127 with colour 0xFF0000 gives 0x7FFF0000; the top byte of the given colour is
    // dropped.
    if (defaults.m_color_given || no_style)
        default_text.SetColor(TextColor{(defaults.m_text_color & 0xFFFFFFu) | (UInt32(m_opacity) << 24), false});
    if (defaults.m_font_given || no_style) {
        bool from_descriptor = false;
        if (defaults.m_descriptor_info) {
            // If the descriptor cannot be used, the exception ends here with from_descriptor still
            // false, and the plain font name below is tried. Only resource failures go on to the
            // caller.
            try {
                const std::string& font_name = defaults.m_family.empty() ? defaults.m_second_family : defaults.m_family;
                if (font_name.empty())
                    Common::ReportText(Common::ReportSite{"!font_name.empty()", __LINE__, __FILE__, "ApplyFontFace"},
                                       "Font name must be present in font descriptor.");
                SetFontFromName(default_text, font_name);
                if (defaults.m_weight > 699) default_text.SetBold(true);
                if (defaults.m_italic) default_text.SetItalic(true);
                from_descriptor = true;
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
            }
        }
        if (!from_descriptor && !defaults.m_font_name.empty()) SetFontFromName(default_text, defaults.m_font_name);
    }
    if (defaults.m_size_given || no_style) default_text.SetFontSize(ClampFontSize(defaults.m_font_size));

    text = Bounded(text, kMaxRichTextBytes);
    // The first character alone decides: "<" means markup, and the wrapped lines only help to find
    // lost breaks. For plain text, wrapped lines that are not empty replace the text itself.
    if (!text.empty() && text.data()[0] == '<') {
        const StringRef contents = Bounded(StringRef(defaults.m_wrapped_lines), kMaxRichContentsBytes);
        // Filter, reader and parser are chained by pointer and live only in this block, so
        // ReadToEnd has to consume the text here.
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        Filters::FilterReader reader(&input);
        RCParser parser(&reader, *this, contents);
        parser.ReadToEnd();
    } else {
        ReadPlainText(defaults.m_wrapped_lines.empty()
                          ? text
                          : Bounded(StringRef(defaults.m_wrapped_lines), kMaxRichContentsBytes));
    }
}

RCToFlowImpl::~RCToFlowImpl() = default;

double RCToFlowImpl::ClampFontSize(double size) {
    // NaN, zero and negative sizes give 0; positive infinity gives the maximum.
    if (!std::isfinite(size) || size <= 0) return size > 0 ? Limits::kMaxPageLength : 0;
    return std::fmin(size, Limits::kMaxPageLength);
}

void RCToFlowImpl::ReadPlainText(StringRef text) {
    if (text.empty()) return;
    const std::string clean = ValidText(text);
    const char* p = clean.data();
    const char* end = p + clean.size();
    const char* piece = p;
    while (p < end) {
        if (*p == '\r' || *p == '\n') {
            if (p > piece) AddRun(std::string(piece, p), std::string());
            // A carriage return with a line feed after it is one line end, so "a\r\nb" makes two
            // paragraphs, not three.
            const bool pair = *p == '\r' && p + 1 < end && p[1] == '\n';
            p += pair ? 2 : 1;
            BreakParagraph();
            piece = p;
            // Text that ends in a line end still gets a last paragraph with a run in it, though an
            // empty one.
            if (p == end) AddRun(std::string(), std::string());
        } else {
            ++p;
        }
    }
    if (p > piece) AddRun(std::string(piece, p), std::string());
    CloseParagraph();
}

// Paragraphs, runs and line breaks count against the limit. Once it is reached, further ones are
// dropped without an error.
bool RCToFlowImpl::HasRoom() const noexcept { return m_nodes < kMaxRichTextNodes; }

void RCToFlowImpl::OpenNewParagraph() {
    // Without room the previous paragraph stays the open one.
    if (!HasRoom()) return;
    SimpleParagraph* paragraph = m_container->AddChild<SimpleParagraph>(ChildPosition::End());
    // A style of its own lets the paragraph's declarations and direction stay off the others.
    paragraph->GetStyleHandle() = m_doc->StyleManager().NewParagraphStyle();
    ++m_nodes;
    m_paragraph = paragraph;
    m_characters = 0;
    m_right_to_left = 0;
}

void RCToFlowImpl::CloseParagraph() {
    // Right-to-left needs more than half of the characters: 6 of 10 pass (10 < 12), 5 of 10 do not
    // (10 < 10), and an empty paragraph does not either.
    if (m_paragraph && m_characters < 2 * m_right_to_left)
        m_paragraph->GetStyleHandle().ParagraphStyle()->SetDisplayRtl(true);
}

void RCToFlowImpl::BreakParagraph() {
    // Must come first, as opening a paragraph resets the counts the direction is taken from.
    CloseParagraph();
    OpenNewParagraph();
}

void RCToFlowImpl::AppendLineBreak() {
    if (!m_paragraph) OpenNewParagraph();
    // Tested again because opening a paragraph fails when the node limit is reached.
    if (!m_paragraph || !HasRoom()) return;
    m_paragraph->InsertSignal(3, ChildPosition::End());
    ++m_nodes;
}

void RCToFlowImpl::AddRun(const std::string& text, const std::string& style) {
    if (!m_paragraph) OpenNewParagraph();
    if (!m_paragraph || !HasRoom()) return;
    SimpleTextRun* run = m_paragraph->AddText(StringRef(text));
    ++m_nodes;
    // The run's own style, so that its declarations stay with it; what it
    // does not set comes from its paragraph, as the paragraph's declarations
    // hold for all its text.
    run->GetStyleHolder() = m_doc->StyleManager().NewTextStyle();
    iTextStyle& own = *run->GetStyleHolder().TextStyle();
    iInheritableStyle* inheriting = own.AsInheritable();
    iParagraphStyle* paragraph_style = m_paragraph->GetStyleHandle().ParagraphStyle();
    if (inheriting && paragraph_style && paragraph_style->AsInheritable())
        inheriting->AddParent(*paragraph_style->AsInheritable(), 1, 0);
    // Text properties go to the run's own style, but alignment and line height in the same string
    // go to the open paragraph.
    if (!style.empty()) ApplyStyleDeclarations(own, style);
    CountCharacters(StringRef(text), m_characters, m_right_to_left);
}

void RCToFlowImpl::ApplyDefaultStyleDeclarations(const std::string& style) {
    ApplyStyleDeclarations(m_doc->DefaultTextStyle(), style);
}

void RCToFlowImpl::ApplyStyleDeclarations(iTextStyle& target, const std::string& style) {
    if (style.empty()) return;
    const Common::StyleDeclarations declarations = Common::ParseStyleDeclarations(StringRef(style));
    for (const auto& [name, value] : declarations.map) {
        // Each declaration has its own try block, so a value that is refused loses that
        // declaration and not the ones after it.
        try {
            ApplyStyleProperty(target, name, value);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
    }
}

// While no paragraph is open, this is the document's default style, which is how alignment and
// line height from the defaults or the body apply to the document as a whole.
iParagraphStyle& RCToFlowImpl::CurrentParagraphStyle() {
    if (m_paragraph) return *m_paragraph->GetStyleHandle().ParagraphStyle();
    return m_doc->StyleManager().GetDefaultParagraphStyle();
}

// Applies one declaration. The target receives the text properties; paragraph properties go to
// CurrentParagraphStyle whatever the target is. Unknown names are ignored.
void RCToFlowImpl::ApplyStyleProperty(iTextStyle& target, const std::string& name, const std::string& value) {
    double number = 0;
    if (name == "font-family") {
        std::string family = value;
        if (!family.empty() && family.front() == '\'') family.erase(0, 1);
        if (!family.empty() && family.back() == '\'') family.pop_back();
        if (!family.empty()) SetFontFromName(target, family);
    } else if (name == "font-size") {
        if (LeadingNumber(value, number) && number > 0) target.SetFontSize(ClampFontSize(number));
    } else if (name == "color") {
        const Common::StyleColor color = Common::ParseCssColor(StringRef(value));
        if (color.valid)
            target.SetColor(TextColor{
                (UInt32(m_opacity) << 24) | (UInt32(color.red) << 16) | (UInt32(color.green) << 8) | UInt32(color.blue),
                false});
    } else if (name == "text-align") {
        // 0 stands for a value not listed, which leaves the alignment alone.
        UInt8 justification = 0;
        if (value == "left")
            justification = 1;
        else if (value == "center")
            justification = 3;
        else if (value == "right")
            justification = 2;
        else if (value == "justify")
            justification = 4;
        if (justification) CurrentParagraphStyle().SetJustification(justification);
    } else if (name == "font-weight") {
        if (Contains(value, "bold"))
            target.SetBold(true);
        else if (Contains(value, "normal"))
            target.SetBold(false);
    } else if (name == "font-style") {
        if (Contains(value, "italic")) target.SetItalic(true);
    } else if (name == "line-height") {
        if (LeadingNumber(value, number) && number > 0) {
            iParagraphStyle& paragraph = CurrentParagraphStyle();
            paragraph.SetLineHeightExactly(std::fmin(number, Limits::kMaxPageLength));
            // An exact line height also takes away the space after the paragraph.
            paragraph.SetSpaceAfter(0);
        }
    } else if (name == "text-decoration") {
        if (Contains(value, "underline") || Contains(value, "word")) target.SetUnderlineStyle(2);
        if (Contains(value, "line-through")) target.SetStrikeThrough(true);
    } else if (name == "text-valign" || name == "text-vertical-align") {
        ApplyVerticalAlignment(value);
    } else if (name == "vertical-align") {
        // Only the sign is looked at: "+3pt" raises the text, "-3pt" lowers it, and a value
        // without a sign changes nothing.
        if (!value.empty() && value.front() == '+')
            target.SetSuperScript(true);
        else if (!value.empty() && value.front() == '-')
            target.SetSubScript(true);
    }
}

bool RCToFlowImpl::ContainerHasVisibleChild() const {
    for (const iContentElement* child = m_container->FirstChild(); child; child = child->NextElement())
        if (!child->IsSkipped(nullptr)) return true;
    return false;
}

void RCToFlowImpl::ApplyVerticalAlignment(const std::string& value) {
    if (value == "top") return;
    // Content already in the container would stay outside the box, so the alignment is taken only
    // before there is visible content.
    if (ContainerHasVisibleChild()) return;
    // The floating box is made once. From then on the container is the group inside it, so later
    // paragraphs land in the box, and a further call only changes its alignment.
    if (m_unwrapped) {
        SimpleFloatingBox* box = m_container->AddChild<SimpleFloatingBox>(ChildPosition::End());
        SimpleGroup* group = box->AddChild<SimpleGroup>(ChildPosition::End());
        m_box = box;
        m_container = group;
        m_unwrapped = false;
    }
    if (value == "bottom") {
        m_box->SetVerticalAlignment(3);
    } else if (value == "center") {
        m_centred = true;
        m_box->SetVerticalAlignment(2);
    }
}

// Splits style words off the name at its last dash. "Name-BoldItalic" sets bold and italic with
// the face "Name". "Name-Light" keeps the whole name, and "Name-BoldWide" sets bold but also keeps
// the whole name, because "Wide" is left over.
void RCToFlowImpl::SetFontFromName(iTextStyle& target, const std::string& name) {
    const std::size_t dash = name.rfind('-');
    std::string face = name;
    if (dash != std::string::npos) {
        StringRef suffix = StringRef(name).SubStr(Int64(dash) + 1);
        if (suffix.size() >= 4 && suffix.SubStr(0, 4) == StringRef("Bold")) {
            target.SetBold(true);
            suffix = suffix.SubStr(4);
        }
        if (suffix == StringRef("Italic") || suffix == StringRef("Oblique")) {
            target.SetItalic(true);
            suffix = StringRef();
        }
        if (suffix.empty()) face = name.substr(0, dash);
    }
    // An empty face is refused by the style; the default face stays.
    if (!face.empty()) target.SetFontFace(StringRef(face));
}

iFlowDocument* RCToFlowImpl::GetFlowDocument() { return m_doc; }
iFlowDocument* RCToFlowImpl::GetDocumentForLayout() { return GetFlowDocument(); }
// Shares ownership, so the document can outlive the builder; the plain pointers above do not keep
// it alive.
std::shared_ptr<SimpleFlowDocument> RCToFlowImpl::GetSharedDocument() { return m_document; }

// The document is complete once this returns; the members below only forward to the
// implementation.
RC2Flow::RC2Flow(StringRef text, const Common::RichTextDefaults& defaults)
    : m_impl(std::make_unique<RCToFlowImpl>(text, defaults)) {}
RC2Flow::~RC2Flow() = default;
iFlowDocument* RC2Flow::GetFlowDocument() { return m_impl->GetFlowDocument(); }
iFlowDocument* RC2Flow::GetDocumentForLayout() { return m_impl->GetDocumentForLayout(); }
std::shared_ptr<SimpleFlowDocument> RC2Flow::GetSharedDocument() { return m_impl->GetSharedDocument(); }
bool RC2Flow::IsReady() const { return m_impl->IsReady(); }
void RC2Flow::OnRelease() { m_impl->OnRelease(); }
bool RC2Flow::IsUnwrapped() const { return m_impl->IsUnwrapped(); }
SimpleFlowDocument& RC2Flow::Document() { return m_impl->Document(); }
bool RC2Flow::IsVerticallyCentred() const { return m_impl->IsVerticallyCentred(); }

}  // namespace kzr::Layout
