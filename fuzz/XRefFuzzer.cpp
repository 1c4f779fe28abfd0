// Fuzz target for reading the cross-reference information of a file: the
// first byte picks the conformance mode (0 to 12); the rest is the file,
// which becomes a document's input and is read by XRefParser::Parse. After
// a successful read the trailer and the first entries are loaded, as opening
// goes on to do.
// Contract: returns normally, or the reading throws kzr::Common::Exception
// (caught here, as opening catches it before a repair); no sanitizer report.
// Memory stays bounded: the table grows only as the data backs it, up to
// kMaxXRefSize entries for a reference's number.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    using namespace kzr::SDF;
    if (size == 0 || size > 256 * 1024) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_xref.Clear();
    impl.m_conformance.m_conformance_mode = data[0] % 13;
    impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    try {
        XRefParser parser(&impl, impl.m_source.m_input.get());
        parser.Parse();
    } catch (const kzr::Common::Exception&) {
        return 0;
    }
    // The first objects, through the entries just read.
    const UInt32 n = impl.m_xref.size() < 16 ? impl.m_xref.size() : 16;
    for (UInt32 i = 1; i < n; ++i) {
        try {
            if (Indirect* e = impl.m_xref.Get(i)) e->GetRefObj();
        } catch (const kzr::Common::Exception&) {
        }
    }
    return 0;
}
