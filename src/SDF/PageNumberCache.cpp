/*
 * Answers page-to-number and number-to-page questions by running one resumable tree walk and
 * recording each page it passes. A lookup first decides whether the cached state still belongs to
 * the trailer's catalog, then tries the recorded maps, and only then moves the walk on until the
 * wanted page or number turns up. Pages are compared by pointer as the tree holds them, so a
 * caller must pass the entry found in "Kids", not the dictionary that a reference resolves to.
 */
#include "SDF/PageNumberCache.h"

#include <cmath>
#include <cstring>

#include "SDF/CacheInvalidator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

bool HasType(Obj& dict, const char* expected) {
    Obj* type = dict.FindObj(Name("Type"));
    return type && type->IsName() && std::strcmp(type->GetName(), expected) == 0;
}

// A page tree's "Count" as a page count: 0 when missing, not a number or
// not positive.
UInt32 CountOf(Obj& node) {
    Obj* count = node.FindObj(Name("Count"));
    if (!count || !count->IsNumber()) return 0;
    const double v = count->GetNumber();
    // The negated test also turns away NaN, which no comparison accepts.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(std::lround(v));
}

}  // namespace

// PageTreeWalk -----------------------------------------------------------------

PageTreeWalk::PageTreeWalk() = default;
PageTreeWalk::~PageTreeWalk() = default;

void PageTreeWalk::Reset() noexcept {
    m_stack.clear();
    m_seen.clear();
    m_current = nullptr;
    m_number = 0;
}

void PageTreeWalk::Start(Obj* root) {
    Reset();
    if (root) Seek(root);
}

void PageTreeWalk::Advance() {
    if (m_current) Seek(nullptr);
}

// Each turn examines the candidate or, without one, the next kid of the innermost open level; a
// used-up level is popped and the one above it goes on. An empty stack means the walk is over,
// with m_current left null.
void PageTreeWalk::Seek(Obj* candidate) {
    m_current = nullptr;
    for (;;) {
        if (!candidate) {
            if (m_stack.empty()) return;
            Level& top = m_stack.back();
            if (top.next >= top.kids->Size()) {
                m_stack.pop_back();
                continue;
            }
            // The index moves on before the kid is examined, so that a later call resumes behind
            // it.
            candidate = top.kids->GetAt(top.next++);
            if (!candidate) continue;
        }
        Obj* node = candidate;
        candidate = nullptr;
        // Each object once: a tree that refers back to a node ends.
        if (!m_seen.insert(node).second) continue;
        Obj* dict = node->IsIndirect() ? (node->IsFree() ? nullptr : node->Resolve(true)) : node;
        if (!dict || !dict->IsDict()) continue;
        if (!HasType(*dict, "Page")) {
            Obj* kids = dict->FindObj(Name("Kids"));
            if (kids && kids->IsArray()) {
                m_stack.push_back({kids, 0});
                continue;
            }
            if (HasType(*dict, "Pages")) continue;  // a node without kids
        }
        m_current = node;
        ++m_number;
        return;
    }
}

// PageNumberCache ----------------------------------------------------------------

PageNumberCache::PageNumberCache(SDFDocImpl& doc) : m_doc(doc) {}

PageNumberCache::~PageNumberCache() = default;

void PageNumberCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ClearLocked();
}

// Needs m_mutex held. Lookup calls this one rather than Clear, because a std::mutex must not be
// locked twice by the same thread.
void PageNumberCache::ClearLocked() {
    // Without an identifier the next lookup counts as fresh and starts the walk again.
    m_id.reset();
    m_number_of_page.clear();
    m_page_of_number.Clear();
    m_walk.Reset();
}

bool PageNumberCache::Lookup(Obj*& page, UInt32& number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        return LookupLocked(page, number);
    } catch (...) {
        // The walk may have stopped halfway: start anew next time.
        ClearLocked();
        throw;
    }
}

// Needs a number of at least 1, since page n is stored at index n - 1.
void PageNumberCache::Record(Obj* page, UInt32 number) {
    m_number_of_page[page] = number;
    if (number > m_page_of_number.size()) m_page_of_number.Resize(number);
    m_page_of_number[number - 1] = page;
}

bool PageNumberCache::LookupLocked(Obj*& page, UInt32& number) {
    Obj* trailer = m_doc.GetTrailer();
    Obj* catalog = nullptr;
    if (trailer && (trailer->IsDict() || trailer->IsStream())) catalog = trailer->FindObj(Name("Root"));

    // The identifier watches one catalog: a trailer naming another one
    // makes the cache new as well.
    const bool fresh = !m_id || m_id->GetRoot() != catalog || m_id->IsInvalid();
    if (fresh) {
        m_number_of_page.clear();
        m_page_of_number.Clear();
        m_walk.Reset();
    } else if (!page && number > 0) {
        if (number <= m_page_of_number.size() && m_page_of_number[number - 1]) {
            page = m_page_of_number[number - 1];
            return true;
        }
    } else if (page) {
        // Zero marks a page not numbered yet, and Record overwrites it when the walk gets there.
        // For a page outside the tree it stays zero, and a repeated lookup finds the walk already
        // finished.
        auto known = m_number_of_page.emplace(page, 0).first;
        if (known->second > 0) {
            number = known->second;
            return true;
        }
    }

    if (!catalog) return false;
    Obj* root = catalog->Get(Name("Pages"))->second;
    if (!root || root->IsNull()) return false;
    if (fresh) m_id = std::make_unique<SkipPagesCacheIdentifier>(catalog);

    // A catalog whose "Pages" is a page.
    if (page && root == page) {
        Record(page, 1);
        number = 1;
        return true;
    }

    if (fresh) {
        const UInt32 count = CountOf(*root);
        m_walk.Start(root);
        // Every page is an object of the document: a larger count is a
        // damaged one, and must not size the array.
        const UInt32 bound = m_doc.m_xref.size();
        // A "Count" of 1000000 in a document with 50 objects asks for 50 entries; Record still
        // enlarges the array if the walk finds more pages.
        const UInt32 wanted = count < bound ? count : bound;
        if (wanted > m_page_of_number.size()) m_page_of_number.Resize(wanted);
    }

    // The walk stays on the page it found, so the next lookup records that page once more before
    // it moves on: after page 3, a request for page 5 visits 3, 4 and 5.
    for (Obj* current = m_walk.Current(); current; current = m_walk.Current()) {
        const UInt32 b = m_walk.Number();
        Record(current, b);
        if (!page && b == number) {
            page = current;
            return true;
        }
        if (page == current) {
            number = b;
            return true;
        }
        m_walk.Advance();
    }
    return false;
}

}  // namespace kzr::SDF
