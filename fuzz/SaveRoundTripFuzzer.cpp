// Fuzz target for saving: the input is opened through the buffer entry point
// (the empty password given as a user would), saved to memory in full with a
// classic cross-reference table, then, after a one-key edit of the catalog
// (unchanged, a save with flags 0 copies the file), in full with object
// streams and a cross-reference stream. Each save reads from what the one
// before it wrote. Each output is opened again and its objects loaded.
// Contract: opening returns a document or throws kzr::Common::Exception, and
// so does each save (caught here); an output of a save that returned must
// open again (a failure aborts: the saver wrote a file its own reader
// refuses); no sanitizer report; time and memory in proportion to the input
// and the caps below.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FuzzDocs.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

constexpr std::size_t kMaxInput = 64 * 1024;
// Entries loaded from each output.
constexpr UInt32 kMaxEntries = 20000;

void Reopen(const UInt8* data, UInt64 size) {
    Common::CountedRef<SDFLinarDoc> doc;
    try {
        doc = SDFLinarDoc::OpenBuffer(data, size);
    } catch (const Common::Exception& e) {
        std::fprintf(stderr, "a saved document does not open again: %s\n", e.GetMessage());
        std::abort();
    }
    fuzz::LoadAllEntries(*doc, kMaxEntries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    Common::CountedRef<SDFLinarDoc> doc;
    try {
        doc = SDFLinarDoc::OpenBuffer(data, size);
    } catch (const Common::Exception&) {
        return 0;
    }
    try {
        doc->InitStdSecurityHandler(UString());
    } catch (const Common::Exception&) {
    }
    for (const UInt32 flags : {UInt32{SDFDoc::e_no_object_streams}, UInt32{0}}) {
        if (flags == 0) {
            try {
                Obj* root = doc->GetRoot();
                // Put takes the value only when it succeeds.
                auto value = std::make_unique<Str>("edited");
                if (root->IsDict()) {
                    root->Put(Name("KzrRoundTrip"), value.get());
                    value.release();
                }
            } catch (const Common::Exception&) {
            }
        }
        const UInt8* out = nullptr;
        UInt64 out_size = 0;
        try {
            doc->Save(out, out_size, flags, nullptr, "%PDF-1.7");
        } catch (const Common::Exception&) {
            continue;
        }
        Reopen(out, out_size);
    }
    return 0;
}
