#pragma once
// kzr::PDF::PDFDoc: the PDF-level view of a COS document. A handle holding
// one counted reference to a kzr::SDF::SDFDoc (copies add references; the
// last release destroys the document); it keeps no state of its own.
// Every operation exists as a member and as a static on the SDFDoc.
//
// Iterators made here borrow the document's objects and must not outlive
// it. Failures are kzr::Common::Exception reports from "PDF/PDFDoc" or the
// object layer; authorisation failures are a false result.
//
// While a linearized file still arrives (a Download::Downloader attached to
// the document and not complete) the page iterators made here are download
// iterators: pages by number from the hints, placeholders for those not
// arrived. They borrow the downloader's pages and must not outlive it.
#include <string>
#include <utility>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Filters/Filter.h"
#include "PDF/PageIterator.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::FDF {
struct XFDFMergeReport;
}  // namespace kzr::FDF

namespace kzr::PDF::Download {
class DownloadPages;
}  // namespace kzr::PDF::Download

namespace kzr::PDF {

class MergeXFDFOptions;

class PDFDoc {
public:
    // Takes a reference to the document; fails ("cannot create an empty
    // PDFDoc") for null or a document being destroyed.
    explicit PDFDoc(SDF::SDFDoc* sdf_doc);
    // Opens the file at the path (SDFLinarDoc::OpenFile).
    explicit PDFDoc(const UString& path);
    // Opens a copy of the bytes (SDFLinarDoc::OpenBuffer).
    PDFDoc(const UInt8* data, UInt64 size);
    PDFDoc(const PDFDoc& other);
    PDFDoc& operator=(const PDFDoc& other);
    ~PDFDoc();

    // The document, without a new reference.
    SDF::SDFDoc* GetSDFDoc() const noexcept { return mp_sdf_doc.Get(); }

    SDF::Obj* GetRoot() const { return GetRoot(*mp_sdf_doc); }
    SDF::Obj* GetPagesDict() const { return GetPagesDict(*mp_sdf_doc); }
    int GetPageCount() const { return GetPageCount(*mp_sdf_doc); }
    SDF::Obj* GetRootEntryChain() const { return GetRootEntryChain(*mp_sdf_doc); }
    PageIterator GetPageIterator() const { return GetPageIterator(*mp_sdf_doc); }
    PageIterator GetPageIterator(int n) const { return GetPageIterator(*mp_sdf_doc, n); }
    PageIterator GetPageEnd() const { return GetPageEnd(*mp_sdf_doc); }
    SDF::Obj* GetFirstBookmark() const { return GetFirstBookmark(*mp_sdf_doc); }
    PageIterator MakeRepairPageIterator() const { return MakeRepairPageIterator(*mp_sdf_doc); }
    Page GetPage(int n) const { return GetPage(*mp_sdf_doc, n); }
    bool InitStdSecurityHandler(const UString& password) { return InitStdSecurityHandler(*mp_sdf_doc, password); }
    bool InitSecurityHandler(void* custom_data) { return InitSecurityHandler(*mp_sdf_doc, custom_data); }

    // Inserts the page before the page of where (at the end for an end
    // iterator); a page of another document is imported, one already in the
    // tree inserted as a copy (PDF/PageEdit.h).
    void PageInsert(PageIterator& where, const Page& page) { PageInsert(*mp_sdf_doc, where, page); }
    void PagePushBack(const Page& page) { PagePushBack(*mp_sdf_doc, page); }
    // Removes the page of where from the tree; where is not moved.
    void PageRemove(PageIterator& where);
    static void PageInsert(SDF::SDFDoc& doc, PageIterator& where, const Page& page);
    static void PagePushBack(SDF::SDFDoc& doc, const Page& page);

    // A download state exists and not every chunk has arrived.
    static bool DownloadInProgress(SDF::SDFDoc& doc);
    // The pages of the download the node's document still arrives through,
    // or null when none is in progress.
    static Download::DownloadPages* PagesDuringDownload(SDF::Obj* node);
    // The catalog (fails: "Doc root not found").
    static SDF::Obj* GetRoot(SDF::SDFDoc& doc);
    // The catalog's "Pages" (fails when the catalog lacks it).
    static SDF::Obj* GetPagesDict(SDF::SDFDoc& doc);
    // The root node's "Count" truncated toward zero; 1 without "Count". A
    // plausible count is not checked against the tree; one that is not a
    // number, negative or above the highest page number the iterators give
    // (PageIteratorImpl::PageNumberLimit) is replaced, with a warning, by
    // the pages counted in the tree (PageIteratorImpl::CountPages, which
    // fails for a tree too complex to walk).
    static int GetPageCount(SDF::SDFDoc& doc);
    // The catalog's "OCProperties" "D" dictionary, or null.
    static SDF::Obj* GetRootEntryChain(SDF::SDFDoc& doc);

    // An iterator on page n below the node (at the end when the tree has
    // no page n). While the node's document is downloaded: on page n of the
    // whole document by the hints (PDF/Download/DownloadPageIterator.h).
    static PageIterator MakePageIterator(SDF::Obj* node, int n);
    // Page 1, or the end when the page count is 0.
    static PageIterator GetPageIterator(SDF::SDFDoc& doc);
    static PageIterator GetPageIterator(SDF::SDFDoc& doc, int n);
    static PageIterator MakePageEnd(SDF::Obj* node);
    static PageIterator GetPageEnd(SDF::SDFDoc& doc);
    // The first top-level outline item ("First" of "Outlines") after the
    // outline check, or null; while the document is still downloaded, null
    // until the outline tree has arrived.
    static SDF::Obj* GetFirstBookmark(SDF::SDFDoc& doc);
    // Positioned like GetPageIterator; replaces broken kids by blank pages.
    static PageIterator MakeRepairPageIterator(SDF::SDFDoc& doc);

    // Page n (from 1) through the document's page-number cache; "The page
    // does not exist" when the tree has no page n.
    static Page GetPage(SDF::SDFDoc& doc, int n);
    static Page GetFirstPage(SDF::SDFDoc& doc) { return GetPage(doc, 1); }
    // The number (from 1) of the page in its document by the same cache; 0
    // for a null page, one without document or one not in the tree.
    static int GetPageNumber(const Page& page);

    // Authorises with the standard handler and the password; false when
    // authorisation fails. After success the form's XFA data is loaded
    // (once per document) and RefreshAppearancesIfNeeded runs.
    static bool InitStdSecurityHandler(SDF::SDFDoc& doc, const UString& password);
    // Authorises with the document's own handler; the same after success.
    static bool InitSecurityHandler(SDF::SDFDoc& doc, void* custom_data);

    // Refreshes the appearance of every field the form walk meets (a
    // failing field is warned about and passed over), then merges each
    // later terminal field of a full name into the first one as a widget
    // (MergeField, PDF/Field.h). Throws only the merge's "corrupt forms" and
    // failures that are no toolkit exceptions; merges done stay.
    static void RefreshFieldAppearances(SDF::SDFDoc& doc);
    void RefreshFieldAppearances() { RefreshFieldAppearances(*mp_sdf_doc); }
    // When the AcroForm's /NeedAppearances is true: RefreshFieldAppearances,
    // after a failure once more with every widget's /AP erased (a second
    // failure is dropped), then /NeedAppearances false. Nothing for
    // conformance modes 1 to 11 or bytes still coming through a downloader.
    static void RefreshAppearancesIfNeeded(SDF::SDFDoc& doc);

    // Applies an XFDF document: field values, annotations added or replaced
    // by name, deletions, replies linked to their parents. From an input
    // filter (taken over); from a file; from a string, which is read as
    // XFDF when it starts with "<?xml" or "<xfdf", is a file path otherwise
    // and does nothing when empty (the string must outlive the call). With
    // refresh, appearances of what changed are made anew; without, a changed
    // field's appearances are dropped and the form's NeedAppearances set.
    // Report, when given, collects what was removed, which fields changed
    // and what could not be applied. Defined
    // with the XFDF reader (FDF/XFDFMerge.cpp): callers link kzr_FDF. A
    // failure leaves the document as it was before the call.
    static void MergeXFDF(SDF::SDFDoc& doc, Filters::FilterPtr input, const MergeXFDFOptions& opts, bool refresh,
                          FDF::XFDFMergeReport* report);
    static void MergeXFDF(SDF::SDFDoc& doc, const UString& path, const MergeXFDFOptions& opts, bool refresh,
                          FDF::XFDFMergeReport* report);
    static void MergeXFDF(SDF::SDFDoc& doc, const std::string& text, const MergeXFDFOptions& opts, bool refresh,
                          FDF::XFDFMergeReport* report);
    void MergeXFDF(Filters::FilterPtr input, const MergeXFDFOptions& opts, bool refresh = false,
                   FDF::XFDFMergeReport* report = nullptr) {
        MergeXFDF(*mp_sdf_doc, std::move(input), opts, refresh, report);
    }
    void MergeXFDF(const UString& path, const MergeXFDFOptions& opts, bool refresh = false,
                   FDF::XFDFMergeReport* report = nullptr) {
        MergeXFDF(*mp_sdf_doc, path, opts, refresh, report);
    }
    void MergeXFDF(const std::string& text, const MergeXFDFOptions& opts, bool refresh = false,
                   FDF::XFDFMergeReport* report = nullptr) {
        MergeXFDF(*mp_sdf_doc, text, opts, refresh, report);
    }

    // The document's security and repair facts (SDF::SDFDoc).
    bool IsEncrypted() const;
    bool IsAuthorized() const;
    bool HasRepairedXRef() const;

    // Some signature field's /V is a dictionary with /Contents. Asked through
    // the form-field hook (SDF/FormFieldAccess.h), which Norvance::Initialize
    // installs; false while no hook is installed.
    bool HasCryptographicSignatures() const;

private:
    Common::CountedRef<SDF::SDFDoc> mp_sdf_doc;
};

// A new page dictionary, an indirect object of the document, not linked
// into the page tree: "Type" "Page", "MediaBox" from the rectangle and
// "Resources" << "ProcSet" [/PDF /Text /ImageB /ImageC /ImageI] >>.
SDF::Indirect* CreateBlankPageDict(SDF::SDFDoc& doc, const Rect& media_box);

}  // namespace kzr::PDF
