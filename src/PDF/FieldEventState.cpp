#include "PDF/FieldEventState.h"

namespace kzr::PDF {

static_assert(sizeof(FieldEventRect) == 40, "a rectangle item is four doubles and a value");
static_assert(sizeof(FieldEventPair) == 16 && sizeof(FieldHandle) == 16, "pairs and handles are two words");

FieldEventState CopyFieldScriptResult(const FieldEventState& source) {
    // Member by member: a member that fails to copy destroys the ones made
    // before it. The handles drop their caches as they are copied.
    return FieldEventState(source);
}

}  // namespace kzr::PDF
