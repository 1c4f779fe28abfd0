#include "Common/NonOverlappingRangedMap.h"

#include "Common/Exception.h"

namespace kzr {

KeyRange::KeyRange(UInt32 s, UInt32 e) : start(s), end(e) {
    if (!(s <= e)) {
        Common::ReportText(KZR_SITE("start <= end", "KeyRange"), "Range start must be less than or equal to end");
    }
}

}  // namespace kzr
