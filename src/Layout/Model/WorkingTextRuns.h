#pragma once
// How a text run's text becomes working elements: the cuts at embedded
// signals (with the trailing-space trim of fully justified paragraphs), the
// case transforms and the stretches of emulated small capitals.
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/RunTextBuffer.h"

namespace kzr::FT {
class FreeTypeFace;
}

namespace kzr::Layout {

class iConstElement;
class iContentElement;
class iMutableElement;
class iParagraphStyle;
class iTextStyle;
class PaginationContext;
class PaginationContextCore;
class SimpleTextRun;

// A piece of text, or a signal (tab, line break, ...) when signal is not
// e_text_signal_none.
struct TextPiece {
    std::string_view text;
    UInt8 signal = 1;
};

struct SignalCutRules {
    bool trim_before_breaks = false;  // spaces before a line break or CR go
    bool trim_at_end = false;         // spaces at the end of the text go
};

// From the paragraph: Justification 2 trims spaces before line breaks and,
// at the paragraph's end (no following element), at the end; layout mode 2
// keeps the end for LineBreakingRule 2, 4 and 5.
SignalCutRules SignalCutRulesFor(Int32 justification, Int32 line_breaking_rule, Int32 layout_mode,
                                 bool has_following);
// Justification 4 with the document's option asks for East-Asian
// punctuation classes.
inline bool UsesEastAsianClasses(Int32 justification, bool option) { return justification == 4 && option; }

// The walk is byte by byte, so bytes that do not decode stay in the text
// pieces and the walk always moves on.
std::vector<TextPiece> CutAtSignals(std::string_view text, SignalCutRules rules);

// Simple upper-casing per code point; a byte that does not decode becomes
// U+FFFD.
std::string UpperCaseForStyle(std::string_view text);

// The reduced size of small capitals: 80 % on a half-point grid.
double SmallCapsSize(double size);

// Small capitals: the upper-cased text, cut into stretches that keep the
// run's style (unchanged characters other than spaces) and stretches of the
// reduced style (changed characters and spaces).
struct CaseStretch {
    UInt32 start = 0;
    UInt32 length = 0;
    bool reduced = false;
};
struct SmallCapsText {
    std::string upper;
    std::vector<CaseStretch> stretches;
};
SmallCapsText SmallCapsStretches(std::string_view text);

// What BuildTextElements is given beside the text.
struct TextElementRequest {
    RunTextBufferRef buffer;                         // holds `text`
    std::string_view text;                           // a view into the buffer
    iConstElement* following = nullptr;              // made mutable on demand
    const iTextStyle* style = nullptr;               // the effective style
    const iParagraphStyle* paragraph_style = nullptr;
    iMutableElement* prev = nullptr;                 // linked after this one
    UInt32 flag_bits = 0;                            // added to every element
    bool fallback_allowed = true;
    bool small_caps_pass = false;
    const double* nominal_size = nullptr;            // stored in every element
    std::string_view link_target;                    // of every run made
    SimpleTextRun* source = nullptr;                 // the first run of the group
};

// The paragraph style of the paragraph holding a text leaf (run, field);
// null outside a paragraph.
const iParagraphStyle* LeafParagraphStyle(const iContentElement& leaf);

// The text's working elements in text order (runs and signals), linked
// between prev and following; a NullElement when nothing is made. Null only
// when the context has no pools.
iMutableElement* BuildTextElements(PaginationContext& context, const TextElementRequest& request);
// The same for a text that is no run's: copied into a fresh buffer.
iMutableElement* BuildTextElementsFromString(PaginationContext& context, std::string_view text,
                                             iConstElement* following, const iTextStyle* style,
                                             const iParagraphStyle* paragraph_style, iMutableElement* prev,
                                             UInt32 flag_bits, bool fallback_allowed);

// The box font library's face for the style's characters the style's own
// face lacks; null when there is none or it is the box font itself.
FT::FreeTypeFace* GetFallbackFace(PaginationContextCore& core, const iTextStyle& style);

}  // namespace kzr::Layout
