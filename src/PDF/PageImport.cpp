#include "PDF/PageImport.h"

#include <utility>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

}  // namespace

std::vector<SDF::Obj*> IMPL_KZR_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<SDF::Obj*>& pages) {
    std::vector<SDF::Obj*> result;
    if (pages.empty()) return result;
    SDF::SDFDoc* src_doc = pages.front() ? pages.front()->GetDoc() : nullptr;
    if (!src_doc) {
        Common::ReportText(KZR_SITE("src_doc", "ImportPages"), "An import object does not belong to a document");
    }
    SDF::ImportObjClonerMap cloner(*dest.GetImpl());
    // The import list: every page, then the inherited values each page
    // lacks, so that one cloner copies shared objects once.
    std::vector<SDF::Obj*> objs;
    std::vector<std::pair<std::size_t, const char*>> inherited;
    for (SDF::Obj* page : pages) {
        if (!Page::IsValid(page)) {
            Common::ReportText(KZR_SITE("Page::IsValid(page)", "ImportPages"), "Bad page");
        }
        SDF::Obj* dict = page->Resolve(true);
        if (SDF::Obj* parent = dict->FindObj(SDF::Name("Parent"))) cloner.SkipIn(dict, parent);
        objs.push_back(page);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SDF::Obj* dict = pages[i]->Resolve(true);
        for (const char* key : kInheritedKeys) {
            if (dict->FindObj(SDF::Name(key))) continue;
            if (SDF::Obj* value = Page::FindInheritedAttr(pages[i], key)) {
                objs.push_back(value);
                inherited.emplace_back(i, key);
            }
        }
    }
    std::vector<SDF::Obj*> copies;
    SDF::ImportObjHelper(copies, *dest.GetImpl(), objs, cloner, src_doc);
    result.assign(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(pages.size()));
    for (std::size_t k = 0; k < inherited.size(); ++k) {
        result[inherited[k].first]->Put(SDF::Name(inherited[k].second), copies[pages.size() + k]);
    }
    return result;
}

}  // namespace kzr::PDF
