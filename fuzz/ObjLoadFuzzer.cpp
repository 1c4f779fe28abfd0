// Fuzz target for loading objects from a file: the first byte picks the
// conformance mode (0 to 12); the rest is the file. Every "obj" keyword
// gives an entry at the position of the header before it (and one a byte
// earlier, as a damaged table could give), all entries are loaded one after
// the other, and each loaded value is walked through its references.
// Contract: returns normally, or a load throws kzr::Common::Exception
// (caught here), after which the entry holds no object; no sanitizer
// report. Memory stays in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Follows references, each entry once, loading them.
class Walker : public ContainerVisitor {
public:
    void Visit(Indirect& obj) override {
        if (obj.IsMarked()) return;
        obj.SetMark(true);
        try {
            obj.AcceptRefObj(*this);
        } catch (const kzr::Common::Exception&) {
            if (obj.IsLoaded() && !obj.IsFree()) std::abort();  // a failed load caches nothing
        }
    }
    using ContainerVisitor::Visit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_conformance.m_conformance_mode = data[0] % 13;
    impl.GetTrailer()->Erase(Name("Info"));
    impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(
        new ObjParser(&impl, impl.m_source.m_input.get())));

    // Entries 1, 2, ... at the header positions (roughly: the start of the
    // line holding "obj"), then a compressed entry naming each of them.
    UInt32 next = 1;
    for (std::size_t at = bytes.find("obj"); at != std::string::npos && next < 200;
         at = bytes.find("obj", at + 1)) {
        const std::size_t line = bytes.find_last_of("\r\n", at);
        const UInt64 offset = line == std::string::npos ? 0 : line + 1;
        for (UInt64 off : {offset, offset == 0 ? 0 : offset - 1}) {
            impl.m_xref.Resize(next + 1);
            if (Indirect* old = impl.m_xref.Get(next)) {
                old->ReleaseRefObj();
                delete old;
            }
            impl.m_xref.Set(next, new Indirect(&impl, nullptr, off, next, 0, Indirect::e_used));
            ++next;
        }
    }
    const UInt32 used = next;
    for (UInt32 n = 1; n < used && next < 400; ++n, ++next) {
        impl.m_xref.Resize(next + 1);
        impl.m_xref.Set(next, new Indirect(&impl, nullptr, n, next, 0, Indirect::e_compressed));
    }

    for (UInt32 n = 1; n < impl.m_xref.size(); ++n) {
        Indirect* e = impl.m_xref.Get(n);
        try {
            e->GetRefObj();
        } catch (const kzr::Common::Exception&) {
            if (e->IsLoaded()) std::abort();
        }
    }
    for (UInt32 n = 1; n < impl.m_xref.size(); ++n) {
        Walker walker;
        try {
            Indirect* e = impl.m_xref.Get(n);
            e->Accept(walker);
            // A stream's data, as far as the file holds it.
            if (e->IsLoaded() && !e->IsFree() && e->IsStream()) e->GetRawStreamLength();
        } catch (const kzr::Common::Exception&) {
        }
    }
    return 0;
}
