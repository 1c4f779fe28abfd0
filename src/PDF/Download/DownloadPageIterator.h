#pragma once
// kzr::PDF::Download::DownloadPageIterator: the page iterator of a document
// whose linearized file is still arriving. It addresses pages by number
// alone: a page whose data has arrived is the object the page-offset hints
// name, any other a placeholder page of its number. Page-tree operations
// (kids indexes, removal) are refused while the download runs.
//
// DownloadPages holds what the document keeps for such iterators: the
// download state it reads and the placeholders, made on first use.
#include <map>
#include <memory>
#include <mutex>

#include "PDF/Download/LinearDownloader.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Download {

class DownloadPages {
public:
    DownloadPages(SDF::SDFDoc& doc, const DownloadState* state);
    ~DownloadPages();
    DownloadPages(const DownloadPages&) = delete;
    DownloadPages& operator=(const DownloadPages&) = delete;

    // Page n: null for 0, past the file's pages or without a download; the
    // hinted page object once its data has arrived; else placeholder n.
    SDF::Obj* GetDownloadPage(UInt32 n);
    // The number of a page object by the hints (0: not found or no download).
    // Relies on page object numbers rising with the page number.
    UInt32 GetDownloadPageNumber(SDF::Obj* page) const;
    // Whether the data of page n has arrived (false without a download).
    bool IsPageArrived(UInt32 n) const;
    // The hints' number of a page object (a live indirect one) whose data
    // has not arrived yet; 0 for any other object.
    UInt32 GetPendingPageNumber(SDF::Obj* page) const;

    SDF::SDFDoc& GetDoc() const noexcept { return m_doc; }
    bool HasState() const noexcept { return mp_state != nullptr; }

private:
    SDF::SDFDoc& m_doc;
    const DownloadState* mp_state;
    // Iterators on several threads share the pages: the placeholders are
    // made under this lock (a map keeps each in place once made).
    std::mutex m_placeholders_mutex;
    std::map<UInt32, std::unique_ptr<SDF::Obj>> m_placeholders;
};

class DownloadPageIterator : public iPageIteratorImpl {
public:
    // On page n, which need not have arrived yet; at the end (number 0)
    // for n <= 0 and for a number past the file's pages.
    DownloadPageIterator(DownloadPages& pages, int n);

    int GetPageNumber() const override { return m_page_number; }
    unsigned GetKidsIndexStackSize() const override;
    int GetKidsIndex(int stack_idx) const override;
    SDF::Obj* RemoveEntry() override;
    void RelinkParents() override {}
    Page& Current() override { return m_page; }
    void increment() override;
    void decrement() override;
    void Advance(int n) override;
    bool IsEqual(const iPageIteratorImpl& other) const override;
    iPageIteratorImpl* Clone() const override;

private:
    Page m_page;
    DownloadPages* mp_pages;
    Int32 m_page_number;
};

}  // namespace kzr::PDF::Download
