// Fuzz target for opening a document: the input is the file, opened through
// the buffer entry point (cross-reference data, first-page check, rebuild
// from a scan, catalog recovery). The empty password is then given as the
// user would give one (an encrypted file authorises, or stays unauthorised
// and undecrypted), every entry of the table is loaded and every stream's
// decoded data is read, within budgets.
// Contract: opening returns a document or throws kzr::Common::Exception;
// each load and each decode returns or throws kzr::Common::Exception (all
// caught here); nothing else escapes, no sanitizer report, time and memory
// in proportion to the input and the budgets below.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Entries looked at and decoded bytes read per input.
constexpr UInt32 kMaxEntries = 20000;
constexpr UInt64 kDecodeBudget = UInt64{1} << 20;

void ReadDecoded(Obj& stream, UInt64& budget) {
    Filters::FilterPtr data = stream.GetDecodedStream();
    Filters::FilterReader reader(data.get());
    unsigned char buffer[4096];
    while (budget > 0) {
        const UInt64 n = reader.Read(buffer, budget < sizeof buffer ? budget : sizeof buffer);
        if (n == 0) break;
        budget -= n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    kzr::Common::CountedRef<SDFLinarDoc> doc;
    try {
        doc = SDFLinarDoc::OpenBuffer(data, size);
    } catch (const kzr::Common::Exception&) {
        return 0;
    }
    try {
        doc->InitStdSecurityHandler(kzr::UString());
    } catch (const kzr::Common::Exception&) {
    }
    const bool authorized = doc->IsAuthorized();
    const UInt32 entries = doc->XRefSize() < kMaxEntries ? doc->XRefSize() : kMaxEntries;
    UInt64 budget = kDecodeBudget;
    for (UInt32 n = 1; n < entries; ++n) {
        Indirect* entry = doc->FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            Obj* obj = entry->Resolve(true);
            if (obj && obj->IsStream() && authorized && budget > 0) ReadDecoded(*obj, budget);
        } catch (const kzr::Common::Exception&) {
        }
    }
    return 0;
}
