// Fuzz target for the structure tree of the flow output over any sequence of
// tags: one tag a line, "/" before an end tag, "!" alone for the end of a
// page, "+" alone for content given to the innermost open element.
// Contract: returns; nothing throws for input of this size; no sanitizer
// report (the open elements never outlive the end of a page, no element
// hangs below itself); time and memory bounded by the input. The tree stays
// a tree: every element is met once in a walk from the root; anything else
// traps.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "PDF/Layout/StructTree.h"

namespace {

using kzr::Layout::StructElement;

void CheckTree(const StructElement& root) {
    std::set<const StructElement*> seen;
    std::vector<const StructElement*> work{&root};
    while (!work.empty()) {
        const StructElement* at = work.back();
        work.pop_back();
        if (!seen.insert(at).second) __builtin_trap();
        for (kzr::UInt32 i = 0; i < at->GetNumChildren(); ++i) work.push_back(&at->GetChild(i));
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
            CheckTree(builder.Root());
        } else if (line == "+") {
            if (StructElement* top = builder.Top()) top->AddMarkedContentId(builder.NextMarkedContentId());
        } else if (line.Consume('/')) {
            builder.CloseElement(kzr::Layout::ParseTagDescriptor(line));
        } else {
            builder.OpenElement(kzr::Layout::ParseTagDescriptor(line));
        }
        // The innermost open element is always a live one.
        if (StructElement* top = builder.Top()) (void)top->IsEmpty();
    }
    CheckTree(builder.Root());
    return 0;
}
