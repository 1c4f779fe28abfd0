// Fuzz target for page trees: the input is a file, opened through the
// document handle (the buffer entry point). Its pages are stepped through
// forwards to the end and backwards from the end, and each page's boxes,
// rotation, rotated size, resources and annotations are read; page n is
// also looked up directly for a few n.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every page operation returns or throws kzr::Common::Exception (caught
// here); the walks end (loops through "Kids", absurd depth and a "Count"
// that lies included) and visit the same pages both ways; no sanitizer
// report; time and memory in proportion to the input and the caps below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Pages stepped through per direction.
constexpr std::size_t kMaxSteps = 20000;

void ReadPage(SDF::Obj* page) {
    try {
        for (int kind = 0; kind <= 6; ++kind) Page::GetBox(page, kind);
        Page::GetRotation(page);
        Page::GetPageWidthRotated(page);
        Page::GetPageHeightRotated(page);
        Page::FindInheritedResources(page);
        const int annots = Page::GetNumAnnots(page);
        for (int i = 0; i < annots && i < 8; ++i) Page::GetAnnot(page, unsigned(i));
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        std::vector<SDF::Obj*> forward;
        std::vector<SDF::Obj*> backward;
        bool complete = true;
        try {
            PageIterator end = doc.GetPageEnd();
            for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
                if (forward.size() >= kMaxSteps) {
                    complete = false;
                    break;
                }
                forward.push_back(it.Current().GetSDFObj());
                ReadPage(forward.back());
            }
            PageIterator begin = doc.GetPageIterator();
            PageIterator it = doc.GetPageEnd();
            while (complete && it != begin) {
                if (backward.size() >= kMaxSteps) {
                    complete = false;
                    break;
                }
                it.Prev();
                backward.push_back(it.Current().GetSDFObj());
            }
        } catch (const Common::Exception&) {
            complete = false;
        }
        // Both directions visit the same pages.
        if (complete) {
            if (forward.size() != backward.size()) std::abort();
            for (std::size_t i = 0; i < forward.size(); ++i) {
                if (forward[i] != backward[backward.size() - 1 - i]) std::abort();
            }
        }
        for (int n : {1, 2, 3, 1000, -1}) {
            try {
                PageIterator it = doc.GetPageIterator(n);
                if (it.GetPageNumber() > 0) ReadPage(it.Current().GetSDFObj());
            } catch (const Common::Exception&) {
            }
        }
        try {
            PageIterator end = doc.GetPageEnd();
            std::size_t steps = 0;
            for (PageIterator it = doc.MakeRepairPageIterator(); it != end && steps < kMaxSteps; it.Next()) ++steps;
        } catch (const Common::Exception&) {
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
