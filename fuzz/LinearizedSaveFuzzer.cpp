// Fuzz target for linearized saving: the input is opened through the page
// layer (which installs the linearizer), then saved linearized to memory
// without object streams and, from what that save wrote, with object
// streams. Each output is opened again and its objects and pages loaded.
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
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

constexpr std::size_t kMaxInput = 64 * 1024;
// Entries and pages loaded from each output.
constexpr UInt32 kMaxEntries = 20000;
constexpr int kMaxPages = 2000;

void Reopen(const UInt8* data, UInt64 size) {
    std::unique_ptr<PDF::PDFDoc> doc;
    try {
        doc = std::make_unique<PDF::PDFDoc>(data, size);
    } catch (const Common::Exception& e) {
        std::fprintf(stderr, "a linearized output does not open again: %s\n", e.GetMessage());
        std::abort();
    }
    fuzz::LoadAllEntries(*doc->GetSDFDoc(), kMaxEntries);
    try {
        int n = 0;
        for (PDF::PageIterator it = doc->GetPageIterator(); it != doc->GetPageEnd() && n < kMaxPages; it.Next()) ++n;
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    std::unique_ptr<PDF::PDFDoc> doc;
    try {
        doc = std::make_unique<PDF::PDFDoc>(data, size);
        doc->InitStdSecurityHandler(UString());
    } catch (const Common::Exception&) {
        if (!doc) return 0;
    }
    for (const UInt32 flags : {UInt32{SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams},
                               UInt32{SDFDoc::e_linear_layout}}) {
        const UInt8* out = nullptr;
        UInt64 out_size = 0;
        try {
            doc->GetSDFDoc()->Save(out, out_size, flags, nullptr, "%PDF-1.7");
        } catch (const Common::Exception&) {
            return 0;
        }
        Reopen(out, out_size);
    }
    return 0;
}
