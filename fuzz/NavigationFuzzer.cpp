// Fuzz target for the navigation objects: the input is a file, opened
// through the document handle (the buffer entry point) and authorised with
// the empty password. The outline is walked after its loop check, and for
// every item, and every Link annotation of the first pages, the title, the
// action's type, destination, page number, view, unsupported test,
// comparison with itself and XML form are read; the optional-content
// configuration is set up and every annotation's membership evaluated.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every operation on an item returns or throws kzr::Common::Exception
// (caught here, per item); the outline walk ends and visits each item once
// (loops, shared items and depth included); actions are never carried out;
// no sanitizer report; time and memory in proportion to the input and the
// caps below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/NavSupport.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFDocFDF.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Outline items and pages looked at, and annotations per page.
constexpr std::size_t kMaxItems = 5000;
constexpr int kMaxPages = 50;
constexpr int kMaxAnnots = 64;

void ReadAction(SDF::Obj* action) {
    if (!action) return;
    try {
        IMPL_KZR_ActionGetType(action);
        IsUnsupportedActionType(action);
        if (SDF::Obj* dest = GetResolvedActionDest(action)) {
            if (IMPL_KZR_DestinationIsValid(dest)) {
                Destination::GetPageNumber(dest);
                Destination::GetFitType(dest);
                if (SDF::Obj* page = Destination::GetPage(dest); page && Page::IsValid(page)) {
                    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, zoom = 0;
                    GetDestinationView(action, page, x0, y0, x1, y1, zoom);
                }
            }
        }
        GetActionPageNumber(action);
        GetUpdatedActionDest(action);
        ActionsMatch(action, action, true);
        ActionToXmlString(action);
    } catch (const Common::Exception&) {
    }
}

void ReadAnnots(PDFDoc& doc, const OCGContext& context) {
    PageIterator end = doc.GetPageEnd();
    int pages = 0;
    for (PageIterator it = doc.GetPageIterator(); it != end && pages < kMaxPages; it.Next(), ++pages) {
        try {
            SDF::Obj* page = it.Current().GetSDFObj();
            const int n = Page::GetNumAnnots(page);
            for (int i = 0; i < n && i < kMaxAnnots; ++i) {
                try {
                    SDF::Obj* annot = Page::GetAnnot(page, unsigned(i));
                    if (!annot || !annot->IsDict()) continue;
                    SDF::Obj* oc = annot->FindObj(SDF::Name("OC"));
                    if (IsOCMD(oc)) OCMDIsVisible(oc, context);
                    SDF::Obj* dest = annot->FindObj(SDF::Name("Dest"));
                    ReadAction(dest ? dest : annot->FindObj(SDF::Name("A")));
                } catch (const Common::Exception&) {
                }
            }
        } catch (const Common::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        try {
            doc.InitStdSecurityHandler(UString());
        } catch (const Common::Exception&) {
        }
        std::set<const SDF::Obj*> seen;
        try {
            WalkOutline(*doc.GetSDFDoc(), [&](SDF::Obj* item, UInt32 depth) {
                if (!seen.insert(ObjIdentity(item)).second || depth >= kMaxOutlineDepth) std::abort();
                if (seen.size() > kMaxItems) return;
                try {
                    IMPL_KZR_BookmarkGetTitle(item);
                    IMPL_KZR_BookmarkGetOpenCount(item);
                    ReadAction(IMPL_KZR_BookmarkGetAction(item));
                } catch (const Common::Exception&) {
                }
            });
        } catch (const Common::Exception&) {
        }
        OCGContext context;
        try {
            context.Init(*doc.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*doc.GetSDFDoc())));
        } catch (const Common::Exception&) {
        }
        ReadAnnots(doc, context);
    } catch (const Common::Exception&) {
    }
    return 0;
}
