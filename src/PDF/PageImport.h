#pragma once
// Page import: copies pages of one document, with everything they reach,
// into another. The copy does not follow what would drag the rest of the
// source along (its page tree and the other pages, links and actions that
// lead to pages, unused optional-content groups, page keys outside the
// copied set); what was cut is rebuilt on the destination side: optional
// content configuration, form resources and calculation order, document
// JavaScript and bookmarks (PDF/BookmarkImport.h). The imported pages are
// not linked into the destination's page tree (PDF/PageEdit.h does that).
//
// All pages of one call come through one cloner map, so objects they share
// are copied once; a map kept by the caller carries that across calls. The
// source document commits its pending font edits first, as its save would;
// otherwise it is only read.
//
// The annotations of the copies are repaired (PDF/AnnotRepair.h) and the
// logical structure reaching the pages is copied (PDF/Struct); the first
// failure of a structure step is a warning that ends the structure work.
//
// Failures are kzr::Common::Exception reports from "PDF/PageImport";
// the later merging steps only warn.
#include <map>
#include <vector>

#include "Common/Types.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class ImportObjClonerMap;
}

namespace kzr::PDF {

// Import flags.
constexpr UInt32 kImportBookmarks = 1;
// Also imports bookmarks, leaving out actions other than go-tos.
constexpr UInt32 kImportGoToBookmarksOnly = 2;
constexpr UInt32 kImportRepairFlag = 4;
constexpr UInt32 kImportNoStructure = 8;

// The import position of pages going to the end.
constexpr Int32 kImportAtEnd = 0x7FFFFFFF;

// Source page dictionary to imported page dictionary.
using ImportPageMap = std::map<SDF::Obj*, SDF::Obj*>;

std::vector<Page> IMPL_KZR_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<Page>& pages,
                                             SDF::ImportObjClonerMap& cloner_map, UInt32 flags,
                                             Int32 import_position);
// The same with a cloner map of its own.
std::vector<Page> ImportPagesWithNewClonerMap(SDF::SDFDoc& dest, const std::vector<Page>& pages, UInt32 flags,
                                              Int32 import_position);

// The annotation repair of a page inserted within its own document.
void RepairInsertedPageAnnots(SDF::SDFDoc& doc, SDF::Obj* page, SDF::Obj* source_page);

// Puts key with a new true into the dictionary; answers the stored value.
SDF::Obj* PutTrue(SDF::Obj& dict, const char* key);

// The root of the catalog's "Names" tree under name, or null.
SDF::Obj* FindNameTree(SDF::SDFDoc& doc, const char* name);
// The catalog's "AcroForm" dictionary, or null.
SDF::Obj* GetCompleteAcroForm(SDF::SDFDoc& doc);

// Counts how often each object of a set is reached by reference, without
// entering those objects or any of the visited set.
class RefCountingVisitor : public SDF::ContainerVisitor {
public:
    RefCountingVisitor() = default;
    ~RefCountingVisitor() override;

    void VisitObj(SDF::Obj& obj) override;
    void Visit(SDF::Indirect& obj) override;
    using SDF::ContainerVisitor::Visit;

    SDF::ObjSet m_visited;
    std::map<const SDF::Obj*, Int32> m_counts;
};

}  // namespace kzr::PDF
