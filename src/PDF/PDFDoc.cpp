/*
 * Gives a counted SDF document its page-level operations: reaching the catalog and page tree,
 * walking and numbering pages, editing the tree and authorising. Constructors pass their document
 * through Adopt, which refuses an empty holder, so the members can dereference theirs unchecked.
 * Tree operations start from GetRoot and GetPagesDict, and the ordinary iterator makers then let
 * PagesDuringDownload choose between a tree walk and a walk by download hints. Look-ups between
 * page number and page object use the page cache kept in the document's implementation object
 * instead.
 */
#include "PDF/PDFDoc.h"

#include "PDF/PageEdit.h"
#include "SDF/ObjImport.h"

#include <cmath>
#include <mutex>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Bookmark.h"
#include "PDF/Download/DownloadPageIterator.h"
#include "PDF/LinearizedWrite.h"
#include "PDF/PageIteratorImpl.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/DocDownload.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

using DocRef = Common::CountedRef<SDF::SDFDoc>;

DocRef Adopt(DocRef doc) {
    // Documents seen through the page layer can be saved linearized.
    InstallLinearizer();
    // TakeReference turns both a null pointer and a refused AddRef into an empty holder, so this
    // one test covers both.
    if (!doc) Common::ReportText(KZR_SITE("mp_sdf_doc", "PDFDoc"), "cannot create an empty PDFDoc");
    return doc;
}

// No reference can be taken on a document being destroyed: an empty holder.
DocRef TakeReference(SDF::SDFDoc* doc) { return DocRef::Adopt(doc && doc->AddRef() ? doc : nullptr); }

}  // namespace

// The count added by TakeReference is the one this handle releases later; the caller's own
// reference is untouched.
PDFDoc::PDFDoc(SDF::SDFDoc* sdf_doc) : mp_sdf_doc(Adopt(TakeReference(sdf_doc))) {}

PDFDoc::PDFDoc(const UString& path) : mp_sdf_doc(Adopt(SDF::SDFLinarDoc::OpenFile(path))) {}
PDFDoc::PDFDoc(const UInt8* data, UInt64 size) : mp_sdf_doc(Adopt(SDF::SDFLinarDoc::OpenBuffer(data, size))) {}

PDFDoc::PDFDoc(const PDFDoc& other) = default;
PDFDoc& PDFDoc::operator=(const PDFDoc& other) = default;
PDFDoc::~PDFDoc() = default;

bool PDFDoc::DownloadInProgress(SDF::SDFDoc& doc) {
    SDF::SDFDocImpl* impl = doc.GetImpl();
    if (!impl || !impl->mp_download) return false;
    // The lock ends with the return, so true is only a snapshot: the last chunk may arrive before
    // the caller acts on it.
    std::lock_guard<std::mutex> lock(impl->mp_download->GetMutex());
    return !impl->mp_download->IsComplete();
}

// Null too when the attached download keeps no pages.
Download::DownloadPages* PDFDoc::PagesDuringDownload(Obj* node) {
    // A null node, or one that belongs to no document, counts as not downloading, which sends the
    // iterator makers to the plain tree walk.
    SDF::SDFDoc* doc = node ? node->GetDoc() : nullptr;
    if (!doc || !PDFDoc::DownloadInProgress(*doc)) return nullptr;
    auto* downloader = dynamic_cast<Download::Downloader*>(doc->GetImpl()->mp_download);
    return downloader ? &downloader->GetPages(*doc) : nullptr;
}

Obj* PDFDoc::GetRoot(SDF::SDFDoc& doc) { return doc.GetRoot(); }

Obj* PDFDoc::GetPagesDict(SDF::SDFDoc& doc) {
    // Get fails on a missing key where FindObj answers null, so the entry is there once its value
    // is read.
    return GetRoot(doc)->Get(Name(BuiltinName::kPages))->second;
}

int PDFDoc::GetPageCount(SDF::SDFDoc& doc) {
    Obj* root = GetPagesDict(doc);
    Obj* count = root->FindObj(Name(BuiltinName::kCount));
    if (!count) return 1;
    // A count no tree of this file can have (the iterators number no more
    // pages than PageNumberLimit) is not taken: the tree's pages are
    // counted instead, as stepping through them finds them.
    const char* wrong = nullptr;
    double value = 0;
    if (!Obj::IsNumber(count)) {
        wrong = "is not a number";
    } else {
        // Truncation comes before the range tests: 3.9 counts as 3, and -0.5 becomes negative
        // zero, which is not below 0 and so gives 0 pages without a warning.
        value = std::trunc(count->GetNumber());
        // NaN has to be caught first: it compares false with everything, so it would pass both
        // range tests and reach the cast to int.
        if (std::isnan(value)) {
            wrong = "is not a number";
        } else if (value < 0) {
            // The limits are compared as doubles, before any conversion, because casting a value
            // such as 1e20 to int is undefined.
            wrong = "is negative";
        } else if (value > double(PageIteratorImpl::PageNumberLimit(&doc))) {
            wrong = "is more than the file can hold";
        }
    }
    if (!wrong) return static_cast<int>(value);
    const UInt64 pages = PageIteratorImpl::CountPages(root);
    Common::Warn(KZR_SITE("count->IsNumber() && count >= 0", "GetPageCount"),
                 "The page tree's /Count %s; the %llu pages found in the tree are counted instead", wrong,
                 static_cast<unsigned long long>(pages));
    return static_cast<int>(pages);
}

Obj* PDFDoc::GetRootEntryChain(SDF::SDFDoc& doc) {
    Obj* oc = GetRoot(doc)->FindObj(Name(BuiltinName::kOCProperties));
    if (!oc || !oc->IsDict()) return nullptr;
    Obj* d = oc->FindObj(Name(BuiltinName::kD));
    return (d && d->IsDict()) ? d : nullptr;
}

PageIterator PDFDoc::MakePageIterator(Obj* node, int n) {
    // While the file arrives the tree below node may be incomplete: pages go
    // by number over the whole document.
    if (Download::DownloadPages* pages = PagesDuringDownload(node)) {
        return PageIterator(new Download::DownloadPageIterator(*pages, n));
    }
    return PageIterator(new PageIteratorImpl(node, n));
}

PageIterator PDFDoc::GetPageIterator(SDF::SDFDoc& doc) {
    // Only zero or non-zero matters here, yet an implausible /Count still costs a count of the
    // whole tree and a warning.
    return MakePageIterator(GetPagesDict(doc), GetPageCount(doc) != 0 ? 1 : 0);
}

PageIterator PDFDoc::GetPageIterator(SDF::SDFDoc& doc, int n) { return MakePageIterator(GetPagesDict(doc), n); }

PageIterator PDFDoc::MakePageEnd(Obj* node) {
    // Uses the same test as MakePageIterator, so that a start and an end made in the same download
    // state are iterators of the same kind.
    if (Download::DownloadPages* pages = PagesDuringDownload(node)) {
        return PageIterator(new Download::DownloadPageIterator(*pages, 0));
    }
    return PageIterator(PageIteratorImpl::CreateEnd(node));
}

PageIterator PDFDoc::GetPageEnd(SDF::SDFDoc& doc) { return MakePageEnd(GetPagesDict(doc)); }

Obj* PDFDoc::GetFirstBookmark(SDF::SDFDoc& doc) { return PDF::GetFirstBookmark(doc); }

PageIterator PDFDoc::MakeRepairPageIterator(SDF::SDFDoc& doc) {
    // Walks the tree even during a download, since PagesDuringDownload is not asked.
    return PageIterator(new RepairPageIteratorImpl(GetPagesDict(doc), GetPageCount(doc) != 0 ? 1 : 0));
}

Page PDFDoc::GetPage(SDF::SDFDoc& doc, int n) {
    Obj* page_obj = nullptr;
    // Zero and negative numbers become 0, which skips the look-up; a plain cast would turn -3 into
    // 4294967293.
    UInt32 number = n > 0 ? static_cast<UInt32>(n) : 0;
    // Resetting the pointer after a failed look-up lets the single null test below cover bad
    // numbers and missing pages alike.
    if (number == 0 || !doc.GetImpl()->m_caches.m_page_cache.Lookup(page_obj, number)) page_obj = nullptr;
    if (!page_obj) Common::ReportText({"page_obj != 0", 4715, "PDF/PDFDoc", "GetPage"}, "The page does not exist");
    return Page(page_obj);
}

int PDFDoc::GetPageNumber(const Page& page) {
    Obj* found = page.GetSDFObj();
    if (!found) return 0;
    SDF::SDFDoc* doc = found->GetDoc();
    if (!doc) return 0;
    UInt32 number = 0;
    // The argument order picks the direction: object first finds the number, number first, as in
    // GetPage, finds the object.
    if (!doc->GetImpl()->m_caches.m_page_cache.Lookup(found, number)) return 0;
    // A number that does not fit an int is answered as 0, the same as no page, rather than
    // wrapping to a negative.
    return number <= UInt32(INT32_MAX) ? int(number) : 0;
}

bool PDFDoc::InitStdSecurityHandler(SDF::SDFDoc& doc, const UString& password) {
    if (!doc.InitStdSecurityHandler(password)) return false;
    // Encrypted strings and streams are unreadable until authorisation succeeds, so a refusal
    // returns before the form data is touched.
    doc.GetImpl()->InitXFAData();
    RefreshAppearancesIfNeeded(doc);
    return true;
}

bool PDFDoc::InitSecurityHandler(SDF::SDFDoc& doc, void* custom_data) {
    if (!doc.InitSecurityHandler(custom_data)) return false;
    doc.GetImpl()->InitXFAData();
    RefreshAppearancesIfNeeded(doc);
    return true;
}

bool PDFDoc::IsEncrypted() const { return mp_sdf_doc->IsEncrypted(); }
bool PDFDoc::IsAuthorized() const { return mp_sdf_doc->IsAuthorized(); }
bool PDFDoc::HasRepairedXRef() const { return mp_sdf_doc->HasRepairedXRef(); }

bool PDFDoc::HasCryptographicSignatures() const {
    // The signature fields are the form layer's: it answers through the hook
    // that start-up installs.
    SDF::iFormFieldAccess* forms = SDF::GetFormFieldAccess();
    return forms && forms->HasCryptographicSignatures(*mp_sdf_doc);
}

SDF::Indirect* CreateBlankPageDict(SDF::SDFDoc& doc, const Rect& media_box) {
    // The page gets neither /Parent nor /Contents: it shows as empty, and linking it into a tree
    // is left to the caller.
    SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*page, BuiltinName::kType, BuiltinName::kPage);
    SDF::PutRect(*page, BuiltinName::kMediaBox, media_box);
    SDF::Dict* resources = SDF::PutDict(*page, BuiltinName::kResources);
    SDF::Array* proc_set = SDF::PutArray(*resources, BuiltinName::kProcSet);
    for (BuiltinName name : {BuiltinName::kPDF, BuiltinName::kText, BuiltinName::kImageB, BuiltinName::kImageC,
                             BuiltinName::kImageI}) {
        SDF::PushBackName(*proc_set, name);
    }
    return page;
}

void PDFDoc::PageInsert(SDF::SDFDoc& doc, PageIterator& where, const Page& page) {
    // The map lives for this one call, so nothing it records carries over to the next insertion.
    SDF::ImportObjClonerMap cloner_map(*doc.GetImpl());
    IMPL_KZR_PDFDocPageInsert(doc, where, page.GetSDFObj(), cloner_map, false);
}

void PDFDoc::PagePushBack(SDF::SDFDoc& doc, const Page& page) {
    // A fresh end is made for each call, because PageInsert needs an iterator it may modify.
    PageIterator end = GetPageEnd(doc);
    PageInsert(doc, end, page);
}

// Works from the iterator alone and never consults this handle's document.
void PDFDoc::PageRemove(PageIterator& where) { IMPL_KZR_PDFDocPageRemove(where); }

}  // namespace kzr::PDF
