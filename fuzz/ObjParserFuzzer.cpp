// Fuzz target for the PDF tokenizer and object grammar: arbitrary bytes read
// as a run of objects by the object parser of a new document, then scanned
// for object headers as the repair does.
// Contract: returns, or the parser throws kzr::Common::Exception, which is
// caught here and reading goes on after it; every object the parser makes
// is freed (a leak is a sanitizer report); no other report; time and memory
// linear in the input (nesting stops at 999 levels).
// The first byte picks the document's conformance mode (low nibble, 0-12)
// and the fixing flag (high bit); the rest is the input.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Obj.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;

void ReadObjects(SDF::ObjParser& parser, std::size_t size) {
    // Every step consumes at least one byte or ends the input.
    for (std::size_t steps = 0; steps <= size; ++steps) {
        try {
            if (parser.GetObj()) {
                SDF::Obj* obj = parser.TakeTopObj();
                if (obj && !obj->IsIndirect()) SDF::ReleaseObj(obj);
            } else if (parser.GetTokenSize() == 0) {
                return;
            }
            // Names are looked at where the stack has some.
            if (parser.GetValueCount() && parser.GetValue(0).m_type == SDF::Parser::eName) parser.GetNameAt(0);
        } catch (const Common::Exception&) {
            parser.ClearValues();
            parser.ResetNesting();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 262144) return 0;
    const std::uint8_t settings = data[0];
    ++data;
    --size;

    SDF::SDFDoc doc;
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    impl.m_conformance.m_conformance_mode = (settings & 0x0F) % 13;
    impl.m_conformance.m_conformance_log.SetFixing((settings & 0x80) != 0);
    {
        Filters::ExtBufInputFilter input(data, size);
        SDF::ObjParser parser(&impl, &input);
        ReadObjects(parser, size);
    }
    {
        // Number texts kept, no document: references read as null.
        Filters::ExtBufInputFilter input(data, size);
        SDF::KeepOriginalStringObjParser parser(nullptr, &input);
        ReadObjects(parser, size);
    }
    {
        Filters::ExtBufInputFilter input(data, size);
        SDF::ObjParser parser(&impl, &input);
        for (std::size_t steps = 0; steps <= size; ++steps) {
            try {
                if (*parser.ScanToKeyword().first == '\0') break;
            } catch (const Common::Exception&) {
                parser.ClearValues();
            }
        }
    }
    return 0;
}
