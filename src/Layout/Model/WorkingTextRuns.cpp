/*
 * Turns the text of a request into linked working elements. Control runs inward: BuildTextElements
 * first splits the text by what the fallback face covers, BuildStyledPiece then chooses between
 * emulated small capitals and plain handling, and BuildPlainTextElements cuts at signals and makes
 * a run or a signal for each cut. A TextRunChain passed through these steps keeps the elements in
 * text order, each linked after the one before. The pieces are views, so the bytes must stay in
 * the request's buffer. Derived styles and the paragraph options come from the text scratch in the
 * context's core.
 */
#include "Layout/Model/WorkingTextRuns.h"

#include <cmath>

#include "Common/CharMaps.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {

namespace {

// Only U+0020 is removed; tabs and no-break spaces stay. The result is a shorter view of the same
// bytes, empty when the text was all spaces.
std::string_view TrimTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

void AppendCodePoint(std::string& out, UInt32 c) {
    char bytes[4];
    out.append(bytes, Uni::CodePoint_to_UTF8_Multi(c, bytes, sizeof bytes));
}

}  // namespace

SignalCutRules SignalCutRulesFor(Int32 justification, Int32 line_breaking_rule, Int32 layout_mode,
                                 bool has_following) {
    SignalCutRules rules;
    rules.trim_before_breaks = justification == 2;
    // The exception concerns the end of the text only. With justification 2, layout mode 2 and
    // breaking rule 4, spaces before line breaks are still trimmed while those at the end stay.
    const bool keep_end =
        layout_mode == 2 && (line_breaking_rule == 2 || line_breaking_rule == 4 || line_breaking_rule == 5);
    rules.trim_at_end = justification == 2 && !has_following && !keep_end;
    return rules;
}

// The pieces view `text`, which must outlive them. Trimmed spaces appear in no piece, so the piece
// lengths may add up to less than the text. With trim_before_breaks, "ab", two spaces, a new-line
// signal and "cd" give three pieces: "ab", the signal and "cd".
std::vector<TextPiece> CutAtSignals(std::string_view text, SignalCutRules rules) {
    std::vector<TextPiece> pieces;
    std::size_t pending = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const TextSignal signal = GetTextSignal(text.substr(at));
        if (signal.kind == e_text_signal_none) {
            ++at;
            continue;
        }
        // Everything from `pending` to `at` is plain text not yet emitted. It is empty when two
        // signals touch or the text starts with one, and then no text piece is made.
        std::string_view before = text.substr(pending, at - pending);
        if (rules.trim_before_breaks &&
            (signal.kind == e_text_signal_new_line || signal.kind == e_text_signal_carriage_return))
            before = TrimTrailingSpaces(before);
        if (!before.empty()) pieces.push_back({before, e_text_signal_none});
        pieces.push_back({text.substr(at, signal.bytes), signal.kind});
        at += signal.bytes;
        pending = at;
    }
    std::string_view rest = text.substr(pending);
    if (rules.trim_at_end) rest = TrimTrailingSpaces(rest);
    if (!rest.empty()) pieces.push_back({rest, e_text_signal_none});
    return pieces;
}

// The result may differ from the input in byte length, since a character and its capital can take
// different numbers of UTF-8 bytes. Offsets into the input therefore do not carry over.
std::string UpperCaseForStyle(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        AppendCodePoint(out, UpperCaseCodePoint(c));
        at += used;
    }
    return out;
}

// Rounding 1.6 times the size and halving it gives the half-point steps: 12 becomes 19.2, then 19,
// then 9.5; 11 becomes 17.6, then 18, then 9.
double SmallCapsSize(double size) { return std::round(size * 1.6) / 2; }

// "Ab c" gives the upper text "AB C" with two stretches: start 0, length 1 at full size, and start
// 1, length 3 reduced. Neighbours of the same kind are merged, so the stretches alternate and
// cover the upper text without gaps.
SmallCapsText SmallCapsStretches(std::string_view text) {
    SmallCapsText result;
    result.upper.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        const UInt32 upper = UpperCaseCodePoint(c);
        // Digits, punctuation and letters that are capitals already do not change and keep the
        // full size. A space does not change either, but counts as reduced.
        const bool reduced = upper != c || upper == 0x20;
        // Start and length are bytes of the upper-cased text, not of the input, so they are
        // measured around the append.
        const UInt32 start = static_cast<UInt32>(result.upper.size());
        AppendCodePoint(result.upper, upper);
        const UInt32 length = static_cast<UInt32>(result.upper.size()) - start;
        if (!result.stretches.empty() && result.stretches.back().reduced == reduced)
            result.stretches.back().length += length;
        else
            result.stretches.push_back({start, length, reduced});
        at += used;
    }
    return result;
}

}  // namespace kzr::Layout

// -- working elements of a text -------------------------------------------------

namespace kzr::Layout {
namespace {

// The document's style store keeps derived styles alive for the pagination;
// the context's scratch does while the store has no such entry point.
const iTextStyle* TextRunDerivedStyle(PaginationContext& context, const iTextStyle& style, Int32 text_class,
                                      double size) {
    // Requests with the same style, class and size share one derived style. The key holds the
    // style's address, not its contents, so a style changed after its first use still yields the
    // copy made earlier. A negative class or a size of 0 leaves that property as copied.
    TextPlacementScratch& scratch = context.Core().m_text;
    const TextDerivedKey key{&style, text_class, size};
    auto found = scratch.derived_styles.find(key);
    if (found != scratch.derived_styles.end()) return found->second.get();
    auto derived = std::make_unique<SimpleTextStyle>();
    derived->CopyFrom(style);
    if (text_class >= 0) derived->SetTextClass(text_class);
    if (size > 0) derived->SetFontSize(size);
    // The raw pointer is taken before the owner moves into the map; the move does not relocate the
    // style itself.
    const iTextStyle* made = derived.get();
    scratch.derived_styles.emplace(key, std::move(derived));
    return made;
}

// Adapts a codepoint set to the interface SplitByCoverage expects. The set is borrowed, and a null
// one counts as empty.
class TextRunFaceCoverage final : public iCoverage {
public:
    explicit TextRunFaceCoverage(const CodepointSet* set) : m_set(set) {}
    bool IsEmpty() const override { return !m_set || m_set->IsEmpty(); }
    bool Contains(UInt32 c) const override { return m_set && m_set->Contains(c); }

private:
    const CodepointSet* m_set;
};

struct TextRunChain {
    iMutableElement* first = nullptr;
    iMutableElement* last = nullptr;
};

void TextRunLink(TextRunChain& chain, iMutableElement* made) {
    if (!made) return;
    if (!chain.first) chain.first = made;
    chain.last = made;
}

// The runs and signals of one piece, linked after `prev` and before
// `following`; `chain` collects them. `more_follows`: text after the piece
// (a later piece or stretch, or the following element), so its end is no
// paragraph end.
void BuildPlainTextElements(PaginationContext& context, const TextElementRequest& request, const iTextStyle* style,
                            std::string_view text, iConstElement* following, bool more_follows,
                            TextRunChain& chain) {
    // Without a paragraph style these zeros switch off both trimming and the East-Asian classes,
    // which need justification 2 and 4.
    Int32 justification = 0;
    Int32 breaking_rule = 0;
    if (request.paragraph_style) {
        justification = request.paragraph_style->GetJustification();
        breaking_rule = request.paragraph_style->GetLineBreakingRule();
    }
    const bool east_asian =
        UsesEastAsianClasses(justification, context.Core().m_text.east_asian_punctuation);
    const SignalCutRules rules =
        SignalCutRulesFor(justification, breaking_rule, TextLayoutMode(context), more_follows);
    // Continues after what earlier pieces or stretches made; request.prev serves only while the
    // chain is empty.
    iMutableElement* prev = chain.last ? chain.last : request.prev;
    for (const TextPiece& piece : CutAtSignals(text, rules)) {
        iMutableElement* made = nullptr;
        if (piece.signal == e_text_signal_none) {
            MutableTextRun* run = MutableTextRun::MakeForText(context, prev, following, style,
                                                              request.paragraph_style, request.buffer, piece.text,
                                                              request.source);
            if (run) {
                run->State().SetEastAsian(east_asian);
                run->State().SetHyphenRule(context.Core().m_text.no_break_at_hyphens);
                run->AddFlags(request.flag_bits);
                // Nominal size and link target go to runs only; signals take the style, their text
                // and the flag bits.
                if (request.nominal_size) run->SetNominalSize(*request.nominal_size);
                if (!request.link_target.empty()) run->SetLinkTarget(request.link_target);
            }
            made = run;
        } else {
            PooledSignal* signal = PooledSignal::Make(context, prev, following, nullptr, piece.signal);
            if (signal) {
                signal->SetStyle(style);
                signal->SetText(StringRef(piece.text.data(), static_cast<UInt32>(piece.text.size())));
                signal->AddFlags(request.flag_bits);
            }
            made = signal;
        }
        // A failed creation ends this piece, but what was linked before stays in the chain.
        if (!made) return;
        TextRunLink(chain, made);
        prev = made;
    }
}

void BuildSmallCaps(PaginationContext& context, const TextElementRequest& request, const iTextStyle& style,
                    std::string_view text, bool more_follows, TextRunChain& chain) {
    const SmallCapsText caps = SmallCapsStretches(text);
    // Only the buffer is exchanged here. The copy's `text` still views the original, which is why
    // the upper-cased text is handed on as an argument.
    TextElementRequest upper = request;
    upper.buffer = RunTextBuffer::Make(caps.upper);
    upper.small_caps_pass = true;
    // Views the new buffer rather than `caps.upper`, which is gone when this function returns
    // while the runs still need the bytes.
    const std::string_view upper_text = upper.buffer->Text();
    const double size = style.GetFontSize();
    const iTextStyle* reduced = TextRunDerivedStyle(context, style, -1, SmallCapsSize(size));
    for (std::size_t at = 0; at < caps.stretches.size(); ++at) {
        const CaseStretch& stretch = caps.stretches[at];
        TextElementRequest part = upper;
        // A reduced stretch remembers the full size: at 12 points its style has 9.5 and its
        // nominal size is 12. The pointer refers to the local `size`, which outlives the calls in
        // this loop.
        part.nominal_size = stretch.reduced ? &size : request.nominal_size;
        BuildPlainTextElements(context, part, stretch.reduced ? reduced : &style,
                               upper_text.substr(stretch.start, stretch.length), request.following,
                               more_follows || at + 1 < caps.stretches.size(), chain);
    }
}

// One piece of one style: small capitals emulated unless the style shows
// capitals anyway or this is already the small-caps pass.
void BuildStyledPiece(PaginationContext& context, const TextElementRequest& request, const iTextStyle* style,
                      std::string_view text, bool more_follows, TextRunChain& chain) {
    // The null test comes first because BuildSmallCaps takes the style by reference. A text
    // without a style is always handled as plain.
    if (style && style->GetSmallCaps() && !style->GetAllCaps() && !request.small_caps_pass)
        BuildSmallCaps(context, request, *style, text, more_follows, chain);
    else
        BuildPlainTextElements(context, request, style, text, request.following, more_follows, chain);
}

}  // namespace

iMutableElement* BuildTextElements(PaginationContext& context, const TextElementRequest& request) {
    if (!context.Core().m_pools) return nullptr;
    TextRunChain chain;
    const iTextStyle* style = request.style;
    FT::FreeTypeFace* fallback = nullptr;
    if (request.fallback_allowed && style) fallback = GetFallbackFace(context.Core(), *style);
    const TextRunFaceCoverage coverage(fallback ? &fallback->GetCodepointCoverage() : nullptr);
    // The split sees the text as given, before any upper-casing. Without a fallback face there is
    // no coverage to ask.
    const auto pieces = SplitByCoverage(request.text, fallback ? &coverage : nullptr);
    const bool has_following = request.following != nullptr;
    // A single piece of kind 0 needs no derived style and takes the simple path below. A single
    // piece of another kind still needs one, as the whole text then changes its text class.
    if (style && (pieces.size() > 1 || (pieces.size() == 1 && pieces[0].kind != 0))) {
        for (std::size_t at = 0; at < pieces.size(); ++at) {
            const FallbackPiece& piece = pieces[at];
            const iTextStyle* piece_style =
                piece.kind == 0 ? style : TextRunDerivedStyle(context, *style, piece.kind, 0);
            // Only the last piece can be the end of the text; otherwise spaces in front of a font
            // change would be trimmed in justified paragraphs.
            BuildStyledPiece(context, request, piece_style, request.text.substr(piece.start, piece.length),
                             has_following || at + 1 < pieces.size(), chain);
        }
    } else {
        BuildStyledPiece(context, request, style, request.text, has_following, chain);
    }
    // Reached for an empty text, for example, or for one of spaces only that were all trimmed at
    // the paragraph's end.
    if (!chain.first) return NullElement::Make(context, request.prev, request.following);
    return chain.first;
}

iMutableElement* BuildTextElementsFromString(PaginationContext& context, std::string_view text,
                                             iConstElement* following, const iTextStyle* style,
                                             const iParagraphStyle* paragraph_style, iMutableElement* prev,
                                             UInt32 flag_bits, bool fallback_allowed) {
    TextElementRequest request;
    request.buffer = RunTextBuffer::Make(text);
    // The view must come from the buffer, not from the argument, whose bytes may be gone before
    // the runs are.
    request.text = request.buffer->Text();
    request.following = following;
    request.style = style;
    request.paragraph_style = paragraph_style;
    request.prev = prev;
    request.flag_bits = flag_bits;
    request.fallback_allowed = fallback_allowed;
    return BuildTextElements(context, request);
}

FT::FreeTypeFace* GetFallbackFace(PaginationContextCore& core, const iTextStyle& style) {
    iTextFontState* fonts = core.m_text.fonts;
    FT::FreeTypeFace* face = fonts ? fonts->FallbackFace(style) : nullptr;
    // A null result, also given when the core has no font state, makes BuildTextElements leave the
    // text unsplit by coverage.
    return face && !face->IsBoxFont() ? face : nullptr;
}

}  // namespace kzr::Layout
