// Placeholder until cross-reference writing lands.
#include "SDF/XRefWrite.h"

#include "Common/Exception.h"

namespace kzr::SDF {

void WriteXRefRow(Filters::FilterWriter&, const Indirect&, UInt64) { KZR_FAIL("Not built yet"); }
void WriteIndirectObject(Filters::FilterWriter&, const Indirect&, SaveContext*) { KZR_FAIL("Not built yet"); }
void WriteCompressedXRefImpl(XRefTable&, Filters::FilterWriter&, bool, UInt32, UInt32, UInt64, UInt32, UInt64,
                             UInt64, Indirect&) {
    KZR_FAIL("Not built yet");
}
void WriteCompressedXRefLinearized(XRefTable&, Filters::FilterWriter&, UInt32, UInt32, UInt64, UInt64, UInt64,
                                   Indirect&) {
    KZR_FAIL("Not built yet");
}

}  // namespace kzr::SDF
