/*
 * Fills in the search defaults that need code: the separator set and the page iterators.
 */
#include "PDF/Text/TextSearchEngine.h"

#include "PDF/PageIteratorImpl.h"

namespace kzr::PDF {

TextSearchEngine::TextSearchEngine() : m_char_list{32} {
    m_separators.insert(10);
    m_separators.insert(32);
    for (UInt16 c = 33; c <= 126; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        // Underscore, hyphen and apostrophe therefore count as separators too, so "don't" contains
        // one.
        if (!letter && !digit) m_separators.insert(c);
    }
    for (PageIterator& pages : m_pages) pages = PageIterator(PageIteratorImpl::Create());
}

TextSearchEngine::~TextSearchEngine() = default;

}  // namespace kzr::PDF
