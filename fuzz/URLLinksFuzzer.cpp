// Fuzz target for links over addresses in page text: the input is a PDF
// file; the link set of its first pages is made and turned into link
// annotations, as the converter's --url_links does.
// Contract: opening, the link set and the annotations return or throw
// kzr::Common::Exception (caught here); every link made opens an http,
// https or mailto URI (a target that does not aborts); no sanitizer report;
// time and memory in proportion to the input (capped at 64 KiB, documents
// of at most 16 pages).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "FuzzFonts.h"
#include "PDF/Annots/URLLinks.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/LinkSet.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

bool OpensWeb(const std::string& uri) {
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        if (uri.compare(0, std::char_traits<char>::length(scheme), scheme) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    fuzz::StartFontSupport();
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(data), size);
        doc.InitSecurityHandler(nullptr);
        int pages = 0;
        const PDF::PageIterator end = doc.GetPageEnd();
        for (PDF::PageIterator it = doc.GetPageIterator(); it != end && pages <= 16; it.Next()) ++pages;
        if (pages > 16) return 0;
        const PDF::LinkSet links(doc);
        for (const auto& [page, records] : links.GetLinks()) {
            for (const PDF::LinkRecord& r : records) {
                if (!OpensWeb(r.m_text)) std::abort();
            }
        }
        PDF::Annots::CreateURLLinkAnnots(links);
    } catch (const Common::Exception&) {
    }
    return 0;
}
