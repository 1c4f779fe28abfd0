#pragma once
// kzr::PDF::AnnotPageList: annotations with the number of the page each
// names (/P), gathered so that a caller can go through them by page. Room
// for four entries inside the list; beyond that a heap block that doubles
// (FlexVector), which past its limit throws kzr::Common::BadAllocException
// "new_size is over the maximum capacity of AlignedBuffer.". The dictionaries
// are borrowed from their document.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;

struct AnnotPageEntry {
    SDF::Obj* mp_annot = nullptr;
    // From 1; 0 when the annotation names no page of its document.
    Int32 m_page = 0;
};

class AnnotPageList {
public:
    // Appends the annotation's dictionary and the number of its /P page.
    void Add(const Annot& annot);

    UInt32 GetCount() const noexcept { return m_entries.size(); }
    const AnnotPageEntry& operator[](UInt32 index) const noexcept { return m_entries[index]; }
    const AnnotPageEntry* begin() const noexcept { return m_entries.begin(); }
    const AnnotPageEntry* end() const noexcept { return m_entries.end(); }

private:
    FlexVector<AnnotPageEntry, 4> m_entries;
};

}  // namespace kzr::PDF
