#include "Common/NullKeyValueSerializer.h"

namespace kzr {

NullKeyValueSerializer& GetSharedNullKeyValueSerializer() noexcept {
    static NullKeyValueSerializer shared;
    return shared;
}

}  // namespace kzr
