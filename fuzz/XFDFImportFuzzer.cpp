// Fuzz target for the XFDF reader: the input is an XFDF document, read as
// the merge reads it (the level following the innermost open element) into
// a small document of one page; every annotation it finishes goes onto that
// page, and the document is saved to memory at the end, whether the read
// ended or failed, so that whatever the reader built is written out.
// Contract: returns for every input, or the reader, the XML parser or a COS
// operation throws kzr::Common::Exception (caught here); no sanitizer
// report. Inputs are capped at 256 KiB; the XML parser bounds depth and size.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

constexpr std::size_t kInputCap = 256u << 10;

using namespace kzr;

// A catalog with a page tree of one page; answers the page's Annots.
SDF::Obj* SmallDocument(SDF::SDFDoc& doc) {
    SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*catalog, "Type", "Catalog");
    SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*pages, "Type", "Pages");
    SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*page, "Type", "Page");
    page->Put(SDF::Name("Parent"), pages);
    SDF::PutArray(*pages, "Kids")->PushBack(page);
    SDF::PutNumberByName(*pages, "Count", 1);
    catalog->Put(SDF::Name("Pages"), pages);
    doc.GetTrailer()->Put(SDF::Name("Root"), catalog);
    return SDF::PutArray(*page, "Annots");
}

void Read(FDF::XFDFParser& parser, SDF::Obj& annots) {
    parser.SetLevel(0);
    for (;;) {
        const bool started = parser.Advance();
        parser.m_field_value_ready = false;
        if (parser.m_annot_done) {
            annots.PushBack(parser.m_annot);
            parser.m_annot_done = false;
            parser.m_annot = SDF::SDFDoc::CreateIndirectDict(parser.GetDoc());
        }
        parser.m_id_ready = false;
        if (started) {
            if (parser.IsElementOpen()) parser.SetLevel(parser.GetLevel() + 1);
        } else {
            parser.SetLevel(parser.GetLevel() - 1);
            if (parser.GetLevel() < 0) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kInputCap) return 0;
    try {
        SDF::SDFDoc doc;
        SDF::Obj* annots = SmallDocument(doc);
        Filters::ExtBufInputFilter filter(data, size);
        Filters::FilterReader reader(&filter);
        FDF::XFDFParser parser(&reader, doc);
        try {
            Read(parser, *annots);
        } catch (const Common::Exception&) {
        }
        const UInt8* out = nullptr;
        UInt64 out_size = 0;
        doc.Save(out, out_size, 0, nullptr, "%PDF-1.7");
    } catch (const Common::Exception&) {
    }
    return 0;
}
