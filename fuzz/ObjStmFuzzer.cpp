// Fuzz target for object streams: the input's first line (up to 80 bytes)
// goes into the stream's dictionary (N, First, Filter, ...), the rest is the
// stream's data. Object 9 of a small file is that stream; objects 1 to 40
// are entries compressed in it (entry index = number - 1), object 41 one
// whose N lies in it. The stream is then loaded whole, objects are loaded
// one by one, re-read keeping number texts, serialised, and expanded by the
// repair into a second document.
// Contract: returns normally, or the reads throw kzr::Common::Exception
// (caught here); no sanitizer report. Time is bounded by the data size times
// the re-decoding limit; memory by the data and the table limits (a repair
// table of at most 8,388,608 entries).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/NullKeyValueSerializer.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/ObjStmParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

constexpr UInt32 kStream = 9;
constexpr UInt32 kMembers = 40;
constexpr UInt32 kOuter = 41;

// A document over the file; entry 9 at the stream's header.
class Doc {
public:
    Doc(const std::string& bytes, UInt64 stream_offset, UInt64 outer_offset) {
        SDFDocImpl& impl = Impl();
        // Object 1 is the stream's here: the new document's Info goes.
        impl.GetTrailer()->Erase(Name("Info"));
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
        impl.m_xref.Resize(kOuter + 1);
        Set(kStream, new Indirect(&impl, nullptr, stream_offset, kStream, 0, Indirect::e_used));
        Set(kOuter, new Indirect(&impl, nullptr, outer_offset, kOuter, 0, Indirect::e_used));
    }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    void Set(UInt32 num, Indirect* entry) {
        if (Indirect* old = Impl().m_xref.Get(num)) {
            old->ReleaseRefObj();
            delete old;
        }
        Impl().m_xref.Set(num, entry);
    }
    Indirect* Stream() { return Impl().m_xref.Get(kStream); }

private:
    SDFDoc m_doc;
};

template <class F>
void Try(F&& call) {
    try {
        call();
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t line_end = input.find('\n');
    if (line_end == std::string::npos || line_end > 80) line_end = 0;
    const std::string dict = input.substr(0, line_end);
    const std::string stream_data = input.substr(line_end == 0 ? 0 : line_end + 1);

    std::string bytes = "%PDF-1.7\n";
    const UInt64 stream_offset = bytes.size();
    bytes += "9 0 obj\n<</Type/ObjStm" + dict + "/Length " + std::to_string(stream_data.size()) + ">>\nstream\n" +
             stream_data + "\nendstream\nendobj\n";
    const UInt64 outer_offset = bytes.size();
    bytes += "41 0 obj\n<</Type/ObjStm/N 1 0 R/First 3 0 R/Length 0>>\nstream\n\nendstream\nendobj\n";

    {
        Doc doc(bytes, stream_offset, outer_offset);
        for (UInt32 n = 1; n <= kMembers; ++n) {
            doc.Set(n, new Indirect(&doc.Impl(), nullptr, kStream, n, n - 1, Indirect::e_compressed));
        }
        Try([&] { doc.Impl().GetParser()->LoadCompressedObjects(*doc.Stream()); });
        for (UInt32 n = 1; n <= kMembers; n += 7) Try([&] { doc.Impl().m_xref.Get(n)->GetRefObj(); });
        Try([&] {
            ObjStmParser outer(*doc.Impl().m_xref.Get(kOuter), &doc.Impl(), false);
            (void)outer.GetEntryCount();
        });
        Try([&] {
            NullKeyValueSerializer serializer;
            WriteObjStmToSerializer(*doc.Stream(), serializer);
        });
        Try([&] {
            Filters::ExtBufInputFilter file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            KeepOriginalStringObjParser keep(&doc.Impl(), &file);
            for (UInt32 n : {1u, 2u, 17u}) {
                Indirect copy(&doc.Impl(), nullptr, kStream, n, n - 1, Indirect::e_compressed);
                Try([&] { keep.GetObj(copy); });
                copy.ReleaseRefObj();
            }
        });
    }
    {
        Doc doc(bytes, stream_offset, outer_offset);
        Try([&] { doc.Impl().GetParser()->LoadObjStmForRepair(*doc.Stream()); });
    }
    return 0;
}
