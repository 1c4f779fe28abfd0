// Fuzz target for tracked-change blocks: the input is a recorded property
// stream (binary key/value records) replayed into an element of a small flow
// document, whose change objects (165-167) go through the tracked-change
// reader. The element's changes are then written back, replayed into a
// second element, and the recorded "after" block of a formatting change is
// replayed too, as the display of the change reads it.
// Contract: every replay returns or throws kzr::Common::Exception (caught
// here); records, nesting and sizes are bounded by the layout's limits, so
// time and memory stay in proportion to the input; nothing is leaked or used
// after it is freed; no sanitizer report.
#include <cstddef>
#include <cstdint>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

// Input larger than this is not looked at: the cost of a replay grows with it.
constexpr std::size_t kMaxChangeBlobInput = 1 << 20;

// A leaf that takes change objects as the document's elements do.
class ChangeBlobElement final : public iContentElement {
public:
    explicit ChangeBlobElement(iContentNodeBase* parent) : iContentElement(parent) {}

    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override { WriteTrackedChanges(*this, out, flags); }
    iContentElement* CloneInto(iContentNode&, UInt32, const ChildPosition&) override { return nullptr; }
    iSettableProperties* GetPropertyTarget(UInt16 id) override { return NewTrackedChangeTarget(*this, id); }
};

template <class Step>
void ChangeBlobAttempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxChangeBlobInput) return 0;
    SimpleFlowDocument document;
    SimpleGroup& root = document.RootNode();
    ChangeBlobElement* first = root.AddChild<ChangeBlobElement>(ChildPosition::End());
    ChangeBlobElement* second = root.AddChild<ChangeBlobElement>(ChildPosition::End());
    if (!first || !second) return 0;

    const StringRef blob(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    ChangeBlobAttempt([&] { ReplayChangeBlob(blob, *first); });

    BinaryKeyValueSerializer written;
    ChangeBlobAttempt([&] {
        InliningTreeSerializer out(written);
        first->WriteProperties(out, WriteFlags::kWriteAll);
    });
    ChangeBlobAttempt([&] { ReplayChangeBlob(written.GetBytes(), *second); });

    SimpleTrackChangesManager& manager = document.TrackChangesManager();
    if (const iTrackedChange* change = manager.GetPropertyChange(first)) {
        if (const BinaryKeyValueSerializer* after = change->GetPropertyReader())
            ChangeBlobAttempt([&] { ReplayChangeBlob(after->GetBytes(), *second); });
    }
    for (const ChangeBlobElement* element : {first, second}) {
        if (const iTrackedChange* visible = manager.GetVisibleChange(element)) {
            volatile bool hidden = visible->IsHiddenInView(0) || visible->IsHiddenInView(1);
            (void)hidden;
        }
    }
    return 0;
}
