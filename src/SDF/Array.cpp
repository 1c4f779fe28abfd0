/*
 * Keeps the elements of a PDF array and their ownership in step. Edits follow one order: prepare
 * the change, check a new value before the list is touched, claim it, store it, release the
 * element it displaces, then mark the array dirty. Reading and replacing report an index out of
 * range, while inserting and erasing tolerate one.
 */
#include "SDF/Array.h"

#include <algorithm>

#include "Common/Exception.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

namespace {
constexpr char kFile[] = "SDF/Array";
constexpr char kNullMessage[] = "Obj can't be NULL (0)";
constexpr char kDocMessage[] = "Objects cannot belong to different documents";
}  // namespace

Array::Array(UInt32 capacity) { m_items.Reserve(capacity); }

Array::~Array() { Clear(); }

void Array::Clear() noexcept { ReleaseTree(m_items); }

int Array::GetType() const { return e_array; }
void Array::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Array::Clone() const { return CloneTree(*this, 0); }
UInt32 Array::Size() const { return m_items.size(); }
bool Array::IsArray() const { return true; }

Obj* Array::GetAt(UInt32 index) const {
    // The read below relies on this report not returning.
    if (index >= m_items.size()) {
        Common::ReportText({"index<size()", __LINE__, kFile, "GetAt"}, "Array::GetAt - Index is out of range");
    }
    return m_items[index];
}

// An index at or past the size appends.
Obj* Array::Insert(UInt32 index, Obj* obj) {
    PrepareChange();
    CheckValue(obj, nullptr, kFile, "Insert", kNullMessage, kDocMessage);
    const UInt32 size = m_items.size();
    // Room first: a growth that fails leaves the value unclaimed.
    m_items.Reserve(size + 1);
    ClaimValue(obj);
    m_items.PushBack(obj);
    // The new element sits at the end and is rotated into place: inserting X at 1 into A B C gives
    // A B C X, then A X B C.
    if (index < size) {
        // One block move of the later elements.
        std::rotate(m_items.begin() + index, m_items.end() - 1, m_items.end());
    }
    SetDirty(true, nullptr);
    return obj;
}

Obj* Array::PushBack(Obj* obj) { return Insert(0xFFFFFFFFu, obj); }
Obj* Array::PushFront(Obj* obj) { return Insert(0, obj); }

void Array::EraseAt(UInt32 index) {
    // Leaves before PrepareChange, so a missed erase does not mark the array dirty.
    if (index >= m_items.size()) return;
    PrepareChange();
    Obj* old = m_items[index];
    std::move(m_items.begin() + index + 1, m_items.end(), m_items.begin() + index);
    m_items.PopBack();
    // Released only once the list no longer holds the pointer.
    ReleaseValue(old);
    SetDirty(true, nullptr);
}

void Array::Replace(UInt32 index, Obj* obj) {
    PrepareChange();
    Obj* old = index < m_items.size() ? m_items[index] : nullptr;
    CheckValue(obj, old, kFile, "Replace", kNullMessage, kDocMessage);
    if (index >= m_items.size()) {
        Common::ReportText({"pos < size()", __LINE__, kFile, "Replace"}, "Array::Replace: Index is out of range");
    }
    // Going on would release the very object that stays stored.
    if (old == obj) return;
    ClaimValue(obj);
    m_items[index] = obj;
    ReleaseValue(old);
    SetDirty(true, nullptr);
}

// Compares addresses, not contents, and gives the first match. The not-found value lies past the
// end, so EraseAt ignores it.
UInt32 Array::GetObjIndex(const Obj* element) const {
    for (UInt32 i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == element) return i;
    }
    return 0xFFFFFFFFu;
}

}  // namespace kzr::SDF
