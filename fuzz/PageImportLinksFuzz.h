#pragma once
// The body of the PageImportLinksFuzzer target, shared with the unit test
// that replays its seeds. The input is a source document: its first pages
// are imported into a new document (with and without keeping destination
// names), the copies linked into its page tree, the result saved and
// opened again. Then each link, screen and widget of the source pages is
// repointed once more by hand onto a fresh annotation of the target, whose
// new /Dest must lead to an imported page, directly or through a name the
// target resolves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/AnnotRepair.h"
#include "PDF/Destination.h"
#include "PDF/LinkDestinations.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "PDF/PageIterator.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace kzr::fuzz {

namespace page_import_links {

constexpr int kMaxPages = 6;
constexpr UInt32 kMaxAnnots = 24;
constexpr std::size_t kMaxInput = 256 * 1024;

inline bool IsMappedPage(const PDF::PageMap& map, SDF::Obj* obj) {
    if (!obj) return false;
    const SDF::Obj* identity = SDF::StructIdentity(obj);
    for (const auto& entry : map) {
        if (SDF::StructIdentity(entry.second) == identity) return true;
    }
    return false;
}

// "" when the annotation has no /Dest, or one that leads (directly, or by
// a name of the target) to an array of the target starting with a mapped
// page.
inline std::string CheckDest(SDF::Obj* annot, SDF::SDFDoc& target, const PDF::PageMap& map) {
    SDF::Obj* dest = annot->FindObj(SDF::Name("Dest"));
    if (!dest) return "";
    if (dest->GetDoc() != &target) return "the new /Dest is not an object of the target";
    SDF::Obj* array = dest;
    if (dest->IsString() || dest->IsName()) array = PDF::ResolveNamedDest(dest);
    if (array && array->IsDict()) array = array->FindObj(SDF::Name("D"));
    if (!array || !array->IsArray() || array->Size() == 0) return "the new /Dest leads nowhere";
    if (!IsMappedPage(map, array->GetAt(0))) return "the new /Dest leads to a page that was not imported";
    return "";
}

template <class Body>
void Attempt(Body&& body) {
    try {
        body();
    } catch (const Common::Exception&) {
    }
}

}  // namespace page_import_links

inline std::string PageImportLinksFuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace page_import_links;
    using SDF::Name;
    using SDF::Obj;
    if (size > kMaxInput) return "";
    std::string wrong;
    try {
        PDF::PDFDoc source(data, size);
        std::vector<PDF::Page> pages;
        Attempt([&] {
            PDF::PageIterator end = source.GetPageEnd();
            for (PDF::PageIterator it = source.GetPageIterator(); it != end && int(pages.size()) < kMaxPages;
                 it.Next()) {
                if (IsUsableDict(it.Current().GetSDFObj())) pages.push_back(it.Current());
            }
        });
        if (pages.empty()) return "";
        for (const UInt32 flags : {UInt32(0), PDF::kKeepDestinationNames | PDF::kImportBookmarks}) {
            const std::string empty =
                FileOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 /Kids [] >>"});
            PDF::PDFDoc target(reinterpret_cast<const UInt8*>(empty.data()), empty.size());
            SDF::SDFDoc& sdf = *target.GetSDFDoc();
            std::vector<PDF::Page> copies;
            Attempt([&] { copies = PDF::ImportPagesWithNewClonerMap(sdf, pages, flags, PDF::kImportAtEnd); });
            if (copies.empty()) continue;
            if (copies.size() != pages.size()) return "an import answered a different number of pages";
            PDF::PageMap map;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                map[SDF::StructIdentity(pages[i].GetSDFObj())] = copies[i].GetSDFObj();
                Attempt([&] { target.PagePushBack(copies[i]); });
            }
            // By hand: a fresh annotation of the source's subtype, with an
            // empty go-to and /AA for the repair to fill.
            for (std::size_t i = 0; i < pages.size() && wrong.empty(); ++i) {
                Attempt([&] {
                    Obj* page = pages[i].GetSDFObj();
                    const int count = PDF::Page::GetNumAnnots(page);
                    for (int k = 0; k < count && UInt32(k) < kMaxAnnots && wrong.empty(); ++k) {
                        Obj* annot = PDF::Page::GetAnnot(page, unsigned(k));
                        if (!IsUsableDict(annot)) continue;
                        Obj* subtype = annot->FindObj(Name("Subtype"));
                        Obj* fresh = SDF::SDFDoc::CreateIndirectDict(sdf);
                        if (subtype && subtype->IsName()) SDF::PutName(*fresh, "Subtype", subtype->GetName());
                        if (k % 3 != 2) SDF::PutName(*SDF::PutDict(*fresh, "A"), "S", "GoTo");
                        if (k % 3 != 1) SDF::PutDict(*fresh, "AA");
                        PDF::RetargetAnnotDestination(annot, fresh, sdf, map, flags);
                        PDF::RetargetAnnotActions(annot, fresh, sdf, map, flags);
                        wrong = CheckDest(fresh, sdf, map);
                    }
                });
            }
            if (!wrong.empty()) return wrong;
            Attempt([&] {
                const UInt8* saved = nullptr;
                UInt64 saved_size = 0;
                sdf.Save(saved, saved_size, 0, nullptr, "%PDF-1.7");
                PDF::PDFDoc again(saved, saved_size);
                if (again.GetPageCount() != int(copies.size())) wrong = "the saved copy lost pages";
            });
            if (!wrong.empty()) return wrong;
        }
    } catch (const Common::Exception&) {
    }
    return wrong;
}

}  // namespace kzr::fuzz
