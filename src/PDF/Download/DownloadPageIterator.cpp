#include "PDF/Download/DownloadPageIterator.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Download {

namespace {

constexpr const char* kSource = "PDF/Download/DownloadPageIterator";

[[noreturn]] void Refuse(const char* function) {
    Common::ReportText({"false", __LINE__, kSource, function},
                       "This operation is not permitted when downloader is running");
}

}  // namespace

DownloadPages::DownloadPages(SDF::SDFDoc& doc, const DownloadState* state) : m_doc(doc), mp_state(state) {}

DownloadPages::~DownloadPages() = default;

SDF::Obj* DownloadPages::GetDownloadPage(UInt32 n) {
    if (!mp_state || n == 0 || n > mp_state->m_page_count) return nullptr;
    const Downloader downloader(*mp_state);
    if (downloader.IsPageAvailable(n)) {
        // An available page whose object number is still 0 falls through and gets a placeholder.
        if (const UInt32 obj_num = downloader.GetPageObjNum(n)) return m_doc.GetObj(obj_num);
    }
    // Placeholders are made when asked for: the page count comes from the
    // file and must not decide an allocation up front.
    std::lock_guard<std::mutex> lock(m_placeholders_mutex);
    // Kept by page number, so asking again for a page that has not arrived gives the same pointer,
    // which IsEqual compares. The map keeps ownership; callers must not delete the result.
    std::unique_ptr<SDF::Obj>& placeholder = m_placeholders[n];
    if (!placeholder) {
        auto dict = std::make_unique<SDF::Dict>();
        dict->Put(SDF::Name("Type"), new SDF::Name("Page"));
        placeholder = std::move(dict);
    }
    return placeholder.get();
}

bool DownloadPages::IsPageArrived(UInt32 n) const { return mp_state && Downloader(*mp_state).IsPageAvailable(n); }

UInt32 DownloadPages::GetPendingPageNumber(SDF::Obj* page) const {
    // Only an indirect object in use can be matched by object number; for anything else the answer
    // is 0, as it is for a page that has arrived.
    if (!page || !page->IsIndirect() || page->IsFree()) return 0;
    const UInt32 number = GetDownloadPageNumber(page);
    return number != 0 && !IsPageArrived(number) ? number : 0;
}

UInt32 DownloadPages::GetDownloadPageNumber(SDF::Obj* page) const {
    if (!mp_state || !page) return 0;
    const Downloader downloader(*mp_state);
    const UInt32 a = page->IsIndirect() ? page->GetObjNum() : 0;
    const UInt32 b = downloader.GetPageObjNum(1);
    if (b == 0) return 0;
    // Page 1 is compared on its own, because the search below covers pages 2 to n and relies on
    // object numbers that rise with the page number, an order page 1 need not fit.
    if (a == b) return 1;
    const Int64 n = std::max(0, PDFDoc::GetPageCount(m_doc));
    // Bisects between lo and hi. With 6 pages, mid starts at 4; for page 6 lo moves to 4 and then
    // 5, where mid stays at 5 and the loop ends, leaving page 6 to the check of hi. For page 2, hi
    // moves to 4 and then 3, and mid ends at 2. The 64-bit type keeps lo + hi from overflowing.
    Int64 lo = 2, hi = n, mid = (n + 2) / 2;
    while (lo < mid) {
        if (mp_state->m_hints_loaded) {
            const UInt32 g = downloader.GetPageObjNum(UInt32(mid));
            if (a == g) return UInt32(mid);
            if (a > g) {
                lo = mid;
            } else {
                hi = mid;
            }
        } else {
            if (a == 0) return UInt32(mid);
            lo = mid;
        }
        mid = (lo + hi) / 2;
    }
    if (mid >= 1 && downloader.GetPageObjNum(UInt32(mid)) == a) return UInt32(mid);
    // Halving down never reaches the upper end: the last page is looked at
    // on its own.
    if (hi >= 2 && downloader.GetPageObjNum(UInt32(hi)) == a) return UInt32(hi);
    return 0;
}

DownloadPageIterator::DownloadPageIterator(DownloadPages& pages, int n)
    : mp_pages(&pages), m_page_number(std::max(n, 0)) {
    m_page = Page(pages.GetDownloadPage(UInt32(m_page_number)));
    // A number no page of the file can have is the end, as for the page-tree
    // iterator, so that a walk from it to the end stops at once.
    if (!m_page.GetSDFObj()) m_page_number = 0;
}

// The position here is a bare page number with no path through the page tree, so the operations
// that need such a path, or would change the tree, raise an error.
unsigned DownloadPageIterator::GetKidsIndexStackSize() const { Refuse("GetKidsIndexStackSize"); }

int DownloadPageIterator::GetKidsIndex(int) const { Refuse("GetKidsIndex"); }

SDF::Obj* DownloadPageIterator::RemoveEntry() { Refuse("RemoveEntry"); }

void DownloadPageIterator::increment() {
    if (!(m_page_number > 0)) {
        Common::ReportText({"m_page_number > 0", __LINE__, kSource, "increment"}, "Invalid Increment Operation");
    }
    // Adding 1 here would overflow a signed int, so the walk goes straight to the end.
    if (m_page_number == INT32_MAX) {
        m_page_number = 0;
        m_page = Page();
        return;
    }
    ++m_page_number;
    m_page = Page(mp_pages->GetDownloadPage(UInt32(m_page_number)));
    // Stepping past the last page gives a null object, which turns into the end position; a
    // further increment raises an error.
    if (!m_page.IsValid()) m_page_number = 0;
}

void DownloadPageIterator::decrement() {
    if (m_page_number == 1) {
        Common::ReportText({"m_page_number != 1", __LINE__, kSource, "decrement"}, "Invalid Decrement Operation");
    }
    // Stepping back from the end lands on the last page; in a document without pages the position
    // stays 0.
    m_page_number = m_page_number == 0 ? std::max(PDFDoc::GetPageCount(mp_pages->GetDoc()), 0) : m_page_number - 1;
    m_page = Page(mp_pages->GetDownloadPage(UInt32(std::max(m_page_number, 0))));
}

void DownloadPageIterator::Advance(int n) {
    if (n >= 1) {
        for (int i = 0; i < n; ++i) increment();
    } else {
        // Zero moves nothing. Negating in 64 bits keeps the smallest int from overflowing. An
        // error part way leaves the iterator at the position it had reached: from page 3 of 4,
        // Advance(3) reaches the end and then fails.
        for (Int64 i = 0; i < -Int64(n); ++i) decrement();
    }
}

bool DownloadPageIterator::IsEqual(const iPageIteratorImpl& other) const {
    if (m_page_number != other.GetPageNumber()) return false;
    // End positions are equal without comparing pages, since they have none.
    if (m_page_number == 0) return true;
    return m_page.GetSDFObj() == const_cast<iPageIteratorImpl&>(other).Current().GetSDFObj();
}

// The copy is allocated with new and shares the same DownloadPages.
iPageIteratorImpl* DownloadPageIterator::Clone() const { return new DownloadPageIterator(*this); }

}  // namespace kzr::PDF::Download
