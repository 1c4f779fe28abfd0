// Fuzz target for the placement of groups and boxes page after page.
// Input: a stream of bytes that builds a tree of group and box nodes (each
// node takes its settings from the next bytes: directions, alignments,
// columns and spacing for groups; sizes, padding, margins, the six
// alignment and scalability codes, flags and a turn for boxes), then places
// the tree's working copy on pages of 500 x 800 until nothing is left or a
// page cap is reached. A short input leaves the rest at 0.
// Contract: returns, or throws kzr::Common::Exception (a broken check of the
// placement protocol, e.g. an alignment code out of range); no sanitizer
// report, no hang: the nesting and the page count are bounded.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/PromiseStream.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

class GroupPlacementFuzzReader {
public:
    GroupPlacementFuzzReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    Int32 I32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
        return static_cast<Int32>(v);
    }
    // Mostly page-sized lengths, sometimes anything.
    Int32 Length() {
        const std::uint8_t kind = Byte();
        if (kind < 200) return Int32{Byte()} * 8;
        return I32();
    }
    // A code in 1..count mostly, now and then any byte (out of range too).
    std::uint8_t Code(std::uint8_t count) {
        const std::uint8_t b = Byte();
        return b >= 250 ? Byte() : static_cast<std::uint8_t>(1 + b % count);
    }
    bool AtEnd() const { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

void GroupPlacementFuzzBuild(GroupPlacementFuzzReader& in, iContentNode& parent, int depth, int& nodes) {
    const int children = in.Byte() % 5;
    for (int i = 0; i < children && nodes < 400 && !in.AtEnd(); ++i) {
        ++nodes;
        if (depth < 12 && (in.Byte() & 1) != 0) {
            SimpleGroup* group = parent.AddChild<SimpleGroup>(ChildPosition::End());
            if (group == nullptr) return;
            group->SetHorizontalDirection(in.Byte());
            group->SetVerticalDirection(in.Byte());
            group->SetHorizontalPlacement(in.Code(6));
            group->SetVerticalPlacement(in.Code(6));
            group->SetNumColumns(static_cast<UInt32>(in.Byte() < 240 ? in.Byte() % 4 : in.I32()));
            group->SetColumnSpacing(in.Length());
            group->SetAdvancedParagraphBreakingEnabled((in.Byte() & 1) != 0);
            GroupPlacementFuzzBuild(in, *group, depth + 1, nodes);
        } else {
            SimpleBox* box = parent.AddChild<SimpleBox>(ChildPosition::End());
            if (box == nullptr) return;
            for (UInt8 d = 0; d < 4; ++d) (*box->GetSizeContainer())[d] = in.Length();
            for (UInt8 d = 0; d < 4; ++d) (*box->GetInnerPaddingContainer())[d] = in.Length() / 8;
            box->SetHorizontalJustification(in.Code(6));
            box->SetVerticalJustification(in.Code(6));
            box->SetHorizontalScalability(in.Code(9));
            box->SetVerticalScalability(in.Code(9));
            box->SetHorizontalGravity(in.Code(6));
            box->SetVerticalGravity(in.Code(6));
            box->SetBoxFlags(static_cast<UInt16>(in.Byte()));
            if ((in.Byte() & 3) == 0) box->GetOrCreateTransformation()->Rotate(in.Byte() * 2.0);
            if (depth < 12) GroupPlacementFuzzBuild(in, *box, depth + 1, nodes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    GroupPlacementFuzzReader in(data, size);
    try {
        SimpleFlowDocument document;
        SimpleGroup* top = document.RootNode().AddChild<SimpleGroup>(ChildPosition::End());
        if (top == nullptr) return 0;
        int nodes = 0;
        GroupPlacementFuzzBuild(in, *top, 0, nodes);

        NullContentStream out;
        PromiseStream stream(&out, nullptr);
        PoolManagerSet pools;
        PaginationContextCore core;
        core.m_pools = &pools;
        PaginationContext first(core);
        iMutableElement* working = top->AsMutable(nullptr, first);
        if (working == nullptr) return 0;
        for (int page = 0; page < 40; ++page) {
            PaginationContext context(core);
            context.m_available.m_extent[eRightDir] = 500;
            context.m_available.m_extent[eDownDir] = 800;
            context.m_flags[0] = context.m_flags[1] = PaginationContext::eForceFirst;
            ResultBox root;
            root.InitRoot(stream, &out);
            bool more = false;
            {
                ResultBox body(root);
                if (auto* group = dynamic_cast<MutableElementGroup*>(working)) group->FlushPage();
                PlaceOrSkip(*working, context, body);
                more = body.HasOverstackNext() && !body.Has(ResultBox::PaginationError);
                body.SetPreMove();
                root.AcceptChild(body);
            }
            root.FinalizeContent(false);
            root.ReleaseContent();
            // As the page cycle does: what is still reachable stays, the
            // rest of the page's working copies go.
            core.m_roots.assign(1, working);
            core.EndOfPageCollect();
            if (!more) break;
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
