/*
 * Stores dictionary entries in a map of owned Name keys and keeps ownership, owner links and the
 * dirty state in step with each change. Put, Replace, Rename and Erase by iterator call
 * PrepareChange before they alter the map and SetDirty afterwards. Find hides entries whose value
 * counts as absent, while FindStored, Get, Put and Erase look at the map itself, so the two groups
 * can answer differently for one key. A value passes CheckValue and then ClaimValue before an
 * entry holds it.
 */
#include "SDF/Dict.h"

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

namespace {
constexpr char kFile[] = "SDF/Dict";
constexpr char kNullMessage[] = "The value can't be NULL (0)";

// The map is keyed by pointer; a lookup key is only read.
Name* AsKey(const Name& key) { return const_cast<Name*>(&key); }

// Find's rule for a value that counts as absent.
bool CountsAsAbsent(Obj* value) {
    if (!value) return true;
    // A freed reference is absent without asking IsNull; one with object number 0 skips this test
    // and is judged by IsNull.
    if (value->IsIndirect() && value->IsFree() && value->GetObjNum() != 0) return true;
    return value->IsNull();
}
}  // namespace

Dict::~Dict() { Clear(); }

void Dict::Clear() noexcept {
    FlexVector<Obj*, 0> work;
    bool listed = true;
    try {
        // Room for both pointers of each entry is taken up front, 6 slots for 3 entries, so the
        // pushes below need no allocation inside a noexcept function. If that fails, entries are
        // released one by one and the list stays empty.
        work.Reserve(static_cast<UInt32>(2 * m_map.size()));
    } catch (...) {
        listed = false;
    }
    for (auto& entry : m_map) {
        if (listed) {
            work.PushBack(entry.first);
            work.PushBack(entry.second);
        } else {
            ReleaseObj(entry.first);
            ReleaseValue(entry.second);
        }
    }
    m_map.clear();
    ReleaseTree(work);
}

int Dict::GetType() const { return e_dict; }
void Dict::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Dict::Clone() const { return CloneTree(*this, 0); }
// Counts stored entries, including those that Find hides.
UInt32 Dict::Size() const { return static_cast<UInt32>(m_map.size()); }
DictIterator Dict::DictBegin() { return m_map.begin(); }
ConstDictIterator Dict::DictBegin() const { return m_map.begin(); }
DictIterator Dict::DictEnd() { return m_map.end(); }
ConstDictIterator Dict::DictEnd() const { return m_map.end(); }
bool Dict::IsDict() const { return true; }

DictIterator Dict::Find(const Name& key) {
    auto it = m_map.find(AsKey(key));
    if (it == m_map.end() || CountsAsAbsent(it->second)) return m_map.end();
    return it;
}

DictIterator Dict::FindStored(const Name& key) { return m_map.find(AsKey(key)); }

Obj* Dict::FindObj(const Name& key) {
    auto it = Find(key);
    return it == m_map.end() ? nullptr : it->second;
}

// Tests the stored entry, so a key whose value is null is found here although Find answers end().
DictIterator Dict::Get(const Name& key) {
    auto it = m_map.find(AsKey(key));
    if (it == m_map.end()) {
        const std::string message =
            std::string("The dictionary does not contain required key: ") + key.GetNameText();
        Common::ReportText({"false", __LINE__, kFile, "Get"}, message.c_str());
    }
    return it;
}

DictIterator Dict::Put(const Name& key, Obj* value) {
    PrepareChange();
    auto copy = std::make_unique<Name>(key);
    copy->SetOwnerLink(GetOwnerLink());
    auto it = m_map.find(copy.get());
    CheckValue(value, it != m_map.end() ? it->second : nullptr, kFile, "Put", kNullMessage,
               "Objects cannot belong to different documents");
    if (it != m_map.end()) {
        // Putting the value already stored ends here, without claiming it again or marking the
        // dictionary dirty.
        if (it->second == value) return it;
        ClaimValue(value);
        // The entry keeps its key object (same text); the old value goes.
        Obj* old = it->second;
        it->second = value;
        ReleaseValue(old);
    } else {
        // The entry first: a failed insertion leaves the value unclaimed.
        it = m_map.emplace(copy.get(), nullptr).first;
        // The map owns the key from here; until the insertion succeeded, the unique_ptr would have
        // freed it.
        copy.release();
        try {
            ClaimValue(value);
        } catch (...) {
            Name* added = it->first;
            m_map.erase(it);
            ReleaseObj(added);
            throw;
        }
        it->second = value;
    }
    SetDirty(true, value);
    return it;
}

void Dict::Erase(const Name& key) {
    auto it = m_map.find(AsKey(key));
    if (it == m_map.end()) return;
    Erase(it);
}

void Dict::Erase(DictIterator pos) {
    if (pos == m_map.end()) {
        Common::ReportText({"pos != end()", __LINE__, kFile, "Erase"},
                           "Invalid iterator to erase. Please call HasNext to verify the iterator.");
    }
    PrepareChange();
    // Both pointers are read first because erasing invalidates pos, and released only once the map
    // no longer refers to them.
    Name* key = pos->first;
    Obj* value = pos->second;
    m_map.erase(pos);
    ReleaseObj(key);
    ReleaseValue(value);
    SetDirty(true, nullptr);
}

void Dict::Replace(DictIterator pos, Obj* value) {
    // Checked first, so that a rejected value stays untouched.
    if (pos == m_map.end()) {
        Common::ReportText({"pos != end()", __LINE__, kFile, "Replace"},
                           "Invalid iterator to replace. Please call HasNext to verify the iterator.");
    }
    PrepareChange();
    CheckValue(value, pos->second, kFile, "Replace", kNullMessage, "Objects can't belong to different documents");
    ClaimValue(value);
    Obj* old = pos->second;
    pos->second = value;
    // When the same value is put back, releasing it would destroy what the entry still holds.
    if (old != value) ReleaseValue(old);
    SetDirty(true, value);
}

DictIterator Dict::Rename(DictIterator pos, const std::string& new_key) {
    if (pos == m_map.end()) {
        Common::ReportText({"pos != end()", __LINE__, kFile, "Rename"},
                           "Invalid iterator to rename. Please call HasNext to verify the iterator.");
    }
    auto name = std::make_unique<Name>(new_key);
    // A taken name changes nothing and answers end(). This covers renaming "A" to "A", and a new
    // name whose stored value Find would hide.
    if (m_map.find(name.get()) != m_map.end()) return m_map.end();
    PrepareChange();
    name->SetOwnerLink(GetOwnerLink());
    // The new entry first, so that a failed insertion changes nothing.
    auto renamed = m_map.emplace(name.get(), pos->second).first;
    name.release();
    // Both entries share one value for a moment: {A: v} becomes {A: v, B: v}, then {B: v}. Only
    // the old key is released, since the value lives on under the new one.
    Name* old_key = pos->first;
    m_map.erase(pos);
    ReleaseObj(old_key);
    SetDirty(true, nullptr);
    return renamed;
}

// Looks up through Find, so an entry with an absent value is not renamed. An end() result means
// either that the old key was not found or that the new one is taken.
DictIterator Dict::Rename(const std::string& old_key, const std::string& new_key) {
    auto pos = Find(Name(old_key));
    if (pos == m_map.end()) return pos;
    return Rename(pos, new_key);
}

}  // namespace kzr::SDF
