// Fuzz target for the table rebuild: the input is a file. The first byte
// picks the conformance mode (0 to 12); the rest is the file, given to a
// document as its input, whose table is then rebuilt by a scan; every entry
// that is in use is loaded, and streams are read through.
// Contract: the rebuild returns or throws kzr::Common::Exception (no header,
// caught here); a load throws kzr::Common::Exception or returns; no
// sanitizer report. Time and memory stay in proportion to the input (the
// table is bounded by the file's size).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefRebuilder.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Reads a stream's raw data through, at most a bounded amount.
void Drain(Obj& stream) {
    Filters::FilterPtr raw = stream.GetRawStream(false);
    if (!raw) return;
    Filters::FilterReader reader(raw.get());
    unsigned char buffer[4096];
    UInt64 total = 0;
    while (total < (UInt64{1} << 20)) {
        const UInt64 n = reader.Read(buffer, sizeof buffer);
        if (n == 0) break;
        total += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_conformance.m_conformance_mode = data[0] % 13;
    impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));

    try {
        RebuildXRef(impl);
    } catch (const kzr::Common::Exception&) {
        return 0;
    }

    XRefTable& xref = impl.m_xref;
    for (UInt32 n = 0; n < xref.size(); ++n) {
        Indirect* entry = xref.Get(n);
        if (!entry || entry->IsFree()) continue;
        try {
            Obj* value = entry->GetRefObj();
            if (value && value->IsStream()) Drain(*value);
        } catch (const kzr::Common::Exception&) {
        }
    }
    // The trailer is always there after a rebuild.
    if (xref.empty() || !xref.Get(0) || !xref.Get(0)->IsLoaded()) __builtin_trap();
    return 0;
}
