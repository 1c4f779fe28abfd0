// Fuzz target for the structure tree of the flow output over any sequence of
// tags: one tag a line, "/" before an end tag, "!" alone for the end of a
// page, "+" alone for content given to the innermost open element, "#"
// alone for dropping the root's closed children (a written page).
// Contract: returns; nothing throws for input of this size; no sanitizer
// report (the open elements never outlive the end of a page, no element
// hangs below itself); time and memory bounded by the input. The tree stays
// a tree: every element is met once in a walk from the root; anything else
// traps. Every tag's attribute trailer is walked too: each pair is a view
// into the tag's text, a lookup finds the first pair of its key, and the
// walk ends (at most one step per byte).
#include <cstddef>
#include <cstdint>

#include "FuzzStructTree.h"
#include "PDF/Layout/StructAttributeList.h"
#include "PDF/Layout/StructTree.h"

namespace {

using kzr::Layout::StructElement;

bool Inside(kzr::StringRef part, kzr::StringRef text) {
    return part.empty() || (part.begin() >= text.begin() && part.end() <= text.end());
}

void CheckAttributes(kzr::StringRef text) {
    kzr::Layout::AttributeListCursor cursor(text);
    kzr::UInt32 steps = 0;
    kzr::StringRef first_key;
    while (!cursor.AtEnd()) {
        const auto [key, value] = cursor.Current();
        if (!Inside(key, text) || !Inside(value, text)) __builtin_trap();
        if (steps == 0) first_key = key;
        kzr::Int32 number = 0;
        (void)kzr::Layout::ParseAttributeInt(value, number);
        if (++steps > text.size() + 1) __builtin_trap();
        cursor.Next();
    }
    if (steps > 0 && kzr::Layout::FindAttributeValue(text, first_key).data() !=
                         kzr::Layout::AttributeListCursor(text).Current().second.data()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const kzr::StringRef input(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::Layout::StructTreeBuilder builder;
    kzr::StringRef rest = input;
    while (!rest.empty()) {
        auto [line, next] = rest.SplitAt('\n');
        rest = next;
        if (line == "!") {
            builder.EndPage();
            kzr::fuzz::CheckedStructTreeSize(builder.Root());
        } else if (line == "#") {
            builder.DropClosedChildren();
            kzr::fuzz::CheckedStructTreeSize(builder.Root());
        } else if (line == "+") {
            if (StructElement* top = builder.Top()) top->AddMarkedContentId(builder.NextMarkedContentId());
        } else if (line.Consume('/')) {
            builder.CloseElement(kzr::Layout::ParseTagDescriptor(line));
        } else {
            const kzr::Layout::TagDescriptor tag = kzr::Layout::ParseTagDescriptor(line);
            CheckAttributes(tag.trailer);
            // An element opened is the innermost one. (Its key need not be
            // the tag's: keys are plain concatenations, "<<*D1>>" and
            // "<<&D::1>>" meet, and opening takes the tag's second part.)
            if (builder.OpenElement(tag) && !builder.Top()) __builtin_trap();
            (void)kzr::Layout::TagDescriptorKey(tag);
        }
        // The innermost open element is always a live one.
        if (StructElement* top = builder.Top()) (void)top->IsEmpty();
    }
    kzr::fuzz::CheckedStructTreeSize(builder.Root());
    return 0;
}
