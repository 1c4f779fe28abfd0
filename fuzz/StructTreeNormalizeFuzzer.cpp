// Fuzz target for normalizing the structure tree: tags one a line as the
// structure tree target takes them ("/" before an end tag, "+" for content
// of the innermost open element, "!" for the end of a page, "#" for
// dropping a written page), "N" alone normalizes the whole tree.
// Contract: returns; nothing throws for input of this size; no sanitizer
// report, however deep the tags nest or however high a list level is; the
// tree stays a tree, and each element costs at most the list elements of the
// deepest level, its run's list, its "LI" and its "LBody" (no level makes more).
#include <cstddef>
#include <cstdint>

#include "FuzzStructTree.h"
#include "PDF/Layout/StructTree.h"

namespace {

using kzr::Layout::StructElement;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const kzr::StringRef input(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::Layout::StructTreeBuilder builder;
    kzr::StringRef rest = input;
    while (!rest.empty()) {
        auto [line, next] = rest.SplitAt('\n');
        rest = next;
        if (line == "N") {
            // Open elements and waiting places stay where the builder finds
            // them: the tags after it go on (ASan reports a dangling one).
            const kzr::UInt64 before = kzr::fuzz::CheckedStructTreeSize(builder.Root());
            builder.NormalizeTree();
            const kzr::UInt64 after = kzr::fuzz::CheckedStructTreeSize(builder.Root());
            if (after > before * (StructElement::kMaxNormalizeListLevel + 4)) __builtin_trap();
        } else if (line == "#") {
            builder.DropClosedChildren();
        } else if (line == "!") {
            builder.EndPage();
        } else if (line == "+") {
            if (StructElement* top = builder.Top()) top->AddMarkedContentId(builder.NextMarkedContentId());
        } else if (line.Consume('/')) {
            builder.CloseElement(kzr::Layout::ParseTagDescriptor(line));
        } else {
            builder.OpenElement(kzr::Layout::ParseTagDescriptor(line));
        }
    }
    builder.EndPage();
    builder.Root().Normalize();
    kzr::fuzz::CheckedStructTreeSize(builder.Root());
    return 0;
}
