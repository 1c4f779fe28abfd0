// The working copies of boxes, groups, references, content streams, fixed
// content, signals and images are made from the pools of a
// pagination context; until the context exists in this module, asking for one
// is refused instead of building a copy that nothing could place.
#include "Common/Exception.h"
#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleSignal.h"

namespace kzr::Layout {
namespace {

[[noreturn]] void RefuseWorkingCopy(const char* kind) {
    KZR_THROW(LayoutException, "context", "No working copy of a %s without a pagination context", kind);
}

}  // namespace

iMutableElement* IndirectContentStream::AsMutable(iMutableElement*, PaginationContext&) {
    RefuseWorkingCopy("content stream");
}

}  // namespace kzr::Layout
