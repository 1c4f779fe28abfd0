#include "Layout/Model/WorkingTextRuns.h"

#include <cmath>

#include "Common/CharMaps.h"
#include "Common/UnicodeUtils.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/TextSignals.h"

namespace kzr::Layout {

namespace {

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
    const bool keep_end =
        layout_mode == 2 && (line_breaking_rule == 2 || line_breaking_rule == 4 || line_breaking_rule == 5);
    rules.trim_at_end = justification == 2 && !has_following && !keep_end;
    return rules;
}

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

double SmallCapsSize(double size) { return std::round(size * 1.6) / 2; }

SmallCapsText SmallCapsStretches(std::string_view text) {
    SmallCapsText result;
    result.upper.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        const UInt32 upper = UpperCaseCodePoint(c);
        const bool reduced = upper != c || upper == 0x20;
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
