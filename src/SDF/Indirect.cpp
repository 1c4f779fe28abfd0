/*
 * Gives a numbered object its lazily loaded target and keeps track of who owns that target. Value
 * calls go through GetRefObj, which returns the cached target, substitutes a Null for a free entry
 * or asks the document to load; the call then runs on the target after the lock is dropped.
 * Replacing a target follows one order: forget the old pointer, let the document drop it or keep
 * it for a running save, store the new one, claim its tree. Dirty state lives in m_flags and is
 * reported to the document's registry. An entry without a document skips the lock and the
 * notifications.
 */
#include "SDF/Indirect.h"

#include <mutex>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/Null.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// The document's object mutex, when the entry has a document.
class LoadLock {
public:
    // The mutex is recursive, so a method that holds it may call another that locks again, as
    // Resolve does with GetRefObj.
    explicit LoadLock(SDFDocImpl* doc) : m_mutex(doc ? &doc->GetLoadMutex() : nullptr) {
        if (m_mutex) m_mutex->lock();
    }
    ~LoadLock() {
        if (m_mutex) m_mutex->unlock();
    }
    LoadLock(const LoadLock&) = delete;
    LoadLock& operator=(const LoadLock&) = delete;

private:
    std::recursive_mutex* m_mutex;
};

}  // namespace

Indirect::Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_word,
                   UInt32 flags, bool register_new)
    : Indirect(doc, target, offset, obj_num, gen_word, flags) {
    if (register_new) {
        // The delegated constructor has finished, so MarkDirty receives an entry with its number,
        // type and claimed target in place. The entry type survives the OR: flags 0x01 (used)
        // become 0x15.
        m_flags |= kDirty | kModified;
        if (m_doc) m_doc->MarkDirty(this);
    }
}

Indirect::Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_word,
                   UInt32 flags)
    : m_doc(doc), m_offset(offset), m_obj_num(obj_num), m_gen(gen_word), m_flags(flags) {
    if (target) {
        // Forwarded calls go straight to the target, so an Indirect as target could form a chain
        // or a loop. The setters that claim a target make the same check.
        KZR_VERIFY(!target->IsIndirect(), "An indirect object cannot be the value of another");
        m_target = target;
        Claim(target);
    }
}

Indirect::~Indirect() {
    if (m_doc) m_doc->OnEntryDestroyed(this);
}

void Indirect::Claim(Obj* obj) {
    AssocIndirectVst owner(this);
    obj->Accept(owner);
}

Obj* Indirect::CachedTarget() const {
    LoadLock lock(m_doc);
    return m_target;
}

// The entry's own operations ---------------------------------------------------

Obj* Indirect::GetRefObj() const {
    // Held across the load as well, so when two threads ask for an unloaded object the second
    // waits and then finds m_target set.
    LoadLock lock(m_doc);
    if (m_target) return m_target;
    if (IsFree()) {
        Common::Warn({"false", __LINE__, "SDF/Indirect", "GetRefObj"},
                              "Corrupt PDF. Attempt to load a free object");
        if (m_doc) {
            // Caching the Null means later calls return at the first test and the warning is not
            // repeated.
            m_target = m_doc->GetSharedNull();
        } else {
            // No document to share a Null with: this entry owns its own.
            m_target = new Null();
            m_target->SetOwnerLink(const_cast<Indirect*>(this));
        }
        return m_target;
    }
    if (!m_doc) {
        Common::Report<Common::Exception>({"m_obj_parser.get() != NULL", __LINE__,
                                               "SDF/SDFDocImpl", "LoadObj"},
                                               "Document is not attached to a file");
    }
    // LoadObj delivers its result by filling in this entry's target, not by returning it, hence
    // the check that follows.
    m_doc->LoadObj(const_cast<Indirect&>(*this));
    KZR_VERIFY(m_target != nullptr, "Object %u was not loaded", m_obj_num);
    return m_target;
}

void Indirect::SetRefObj(Obj* obj) {
    LoadLock lock(m_doc);
    // Without this test the present target would be let go and then stored again, possibly after
    // its deletion.
    if (obj == m_target) return;
    KZR_VERIFY(obj == nullptr || !obj->IsIndirect(),
               "An indirect object cannot be the value of another");
    Obj* old = m_target;
    // Cleared before LetGo, so code that reads this entry during the release finds no target
    // instead of one about to be deleted. The check above comes earlier still, so a refused object
    // leaves the old target in place.
    m_target = nullptr;
    if (old) LetGo(old);
    m_target = obj;
    if (obj) Claim(obj);
}

void Indirect::SetRefObj(std::unique_ptr<Obj>& holder, bool associate) {
    LoadLock lock(m_doc);
    if (associate) {
        if (holder.get() == m_target) {
            // The entry already owns this object; if the holder kept it too, it would be deleted
            // twice.
            holder.release();
            return;
        }
        KZR_VERIFY(!holder || !holder->IsIndirect(),
                   "An indirect object cannot be the value of another");
        Obj* old = m_target;
        m_target = nullptr;
        if (old) LetGo(old);
        // Ownership leaves the holder only here, after the check, so a refused object still
        // belongs to the caller.
        m_target = holder.release();
        if (m_target) Claim(m_target);
    } else {
        KZR_VERIFY(!holder || !holder->IsIndirect(),
                   "An indirect object cannot be the value of another");
        m_target = holder.release();
    }
}

void Indirect::InitRefObj(Obj* obj) {
    LoadLock lock(m_doc);
    m_target = obj;
}

void Indirect::SetRefObjShared(Obj* obj) {
    LoadLock lock(m_doc);
    m_target = obj;
}

void Indirect::ClearRefObj() {
    LoadLock lock(m_doc);
    m_target = nullptr;
}

void Indirect::ReleaseRefObj() {
    LoadLock lock(m_doc);
    if (!m_target) return;
    Obj* old = m_target;
    m_target = nullptr;
    LetGo(old);
}

void Indirect::LetGo(Obj* old) {
    if (m_doc) {
        // The document is told while the object still exists, since ReleaseObj may delete it. When
        // the save keeps the object, returning early leaves it alive for a rollback.
        m_doc->OnObjectReleased(old);
        // A save in progress keeps it, to put it back should the save fail.
        if (m_doc->KeepReleasedObject(*this, old)) return;
    }
    ReleaseObj(old);
}

void Indirect::PrepareTargetChange() {
    if (m_doc) m_doc->PrepareObjectChange(*this);
}

// Unlike Accept, which shows the visitor the reference itself, this loads the target and lets the
// visitor see the value.
void Indirect::AcceptRefObj(ObjVisitor& visitor) { GetRefObj()->Accept(visitor); }

// The object interface ----------------------------------------------------------

int Indirect::GetType() const { return GetRefObj()->GetType(); }

void Indirect::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

SDFDoc* Indirect::GetDoc() const { return m_doc ? m_doc->GetFacade() : nullptr; }

// Copying a reference yields the same entry, so a copy made through it shares the target. The
// result is no new object for the caller to delete.
Obj* Indirect::Clone() const { return const_cast<Indirect*>(this); }

// Object 12 of generation 0 is written as "12 0 R". Only the entry's own fields are used, so
// writing a reference loads nothing.
void Indirect::Write(Filters::FilterWriter& writer, SaveContext*) const {
    writer.WriteUInt32(m_obj_num);
    writer.WriteUChar(' ');
    writer.WriteUInt32(GetGenNum());
    writer.WriteUChar(' ');
    writer.WriteUChar('R');
}

void Indirect::WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const {
    // Tested before GetRefObj, which would warn about the free entry and cache a Null in it.
    if (IsFree()) return;
    GetRefObj()->WriteXML(writer, key, written);
}

bool Indirect::IsEqual(const Obj* other) const {
    // Between references identity decides: two different entries are unequal even when their
    // targets hold the same value. An entry not loaded yet passes null to the other object's
    // IsEqual.
    if (other == this) return true;
    if (other == nullptr || other->IsIndirect()) return false;
    return other->IsEqual(CachedTarget());
}

Obj* Indirect::Resolve(bool load) {
    LoadLock lock(m_doc);
    if (m_target) return m_target;
    return load ? GetRefObj() : nullptr;
}

const Obj* Indirect::Resolve(bool load) const {
    LoadLock lock(m_doc);
    if (m_target) return m_target;
    return load ? GetRefObj() : nullptr;
}

Indirect* Indirect::GetIndirect() { return this; }
const Indirect* Indirect::GetIndirect() const { return this; }

// From here on value operations are forwarded. Even a type test such as this one may load the
// target, and so can throw whatever GetRefObj throws; on a free entry it asks the Null.
bool Indirect::IsBool() const { return GetRefObj()->IsBool(); }
bool Indirect::GetBool() const { return GetRefObj()->GetBool(); }
void Indirect::SetBool(bool value) { GetRefObj()->SetBool(value); }
bool Indirect::IsNumber() const { return GetRefObj()->IsNumber(); }
double Indirect::GetNumber() const { return GetRefObj()->GetNumber(); }
void Indirect::SetNumber(double value) { GetRefObj()->SetNumber(value); }
bool Indirect::IsNull() const { return GetRefObj()->IsNull(); }
bool Indirect::IsString() const { return GetRefObj()->IsString(); }
const UInt8* Indirect::GetBuffer() const { return GetRefObj()->GetBuffer(); }
void Indirect::GetAsPDFText(UString& out) const { GetRefObj()->GetAsPDFText(out); }
void Indirect::SetString(const UInt8* bytes, UInt32 count) { GetRefObj()->SetString(bytes, count); }
void Indirect::SetString(const UString& text) { GetRefObj()->SetString(text); }
bool Indirect::IsName() const { return GetRefObj()->IsName(); }
const char* Indirect::GetName() const { return GetRefObj()->GetName(); }
void Indirect::SetName(const char* text) { GetRefObj()->SetName(text); }

bool Indirect::IsIndirect() const { return true; }
UInt32 Indirect::GetObjNum() const { return m_obj_num; }
UInt16 Indirect::GetGenNum() const {
    // A compressed entry's word may hold an index within its object stream, so a word of 7 there
    // still gives generation 0. For other entries the word is masked: 0x10002 gives 2.
    return GetEntryType() == e_compressed ? UInt16{0} : static_cast<UInt16>(m_gen & 0xFFFFu);
}
UInt64 Indirect::GetOffset() const { return m_offset; }
bool Indirect::IsFree() const { return GetEntryType() == e_free; }
void Indirect::SetMark(bool mark) { m_flags = mark ? (m_flags | kMark) : (m_flags & ~kMark); }
bool Indirect::IsMarked() const { return (m_flags & kMark) != 0; }
bool Indirect::IsLoaded() const { return CachedTarget() != nullptr; }

bool Indirect::IsContainer() const { return GetRefObj()->IsContainer(); }
UInt32 Indirect::Size() const { return GetRefObj()->Size(); }
// The iterators belong to the target's dictionary, so a begin and end pair is usable only while
// the entry keeps the same target.
DictIterator Indirect::DictBegin() { return GetRefObj()->DictBegin(); }
ConstDictIterator Indirect::DictBegin() const { return GetRefObj()->DictBegin(); }
DictIterator Indirect::DictEnd() { return GetRefObj()->DictEnd(); }
ConstDictIterator Indirect::DictEnd() const { return GetRefObj()->DictEnd(); }
bool Indirect::IsDict() const { return GetRefObj()->IsDict(); }
DictIterator Indirect::Find(const Name& key) { return GetRefObj()->Find(key); }
Obj* Indirect::FindObj(const Name& key) { return GetRefObj()->FindObj(key); }
DictIterator Indirect::Get(const Name& key) { return GetRefObj()->Get(key); }
DictIterator Indirect::Put(const Name& key, Obj* value) { return GetRefObj()->Put(key, value); }
void Indirect::Erase(const Name& key) { GetRefObj()->Erase(key); }
void Indirect::Erase(DictIterator pos) { GetRefObj()->Erase(pos); }
void Indirect::Replace(DictIterator pos, Obj* value) { GetRefObj()->Replace(pos, value); }
DictIterator Indirect::Rename(DictIterator pos, const std::string& new_key) {
    return GetRefObj()->Rename(pos, new_key);
}
DictIterator Indirect::Rename(const std::string& old_key, const std::string& new_key) {
    return GetRefObj()->Rename(old_key, new_key);
}
bool Indirect::IsArray() const { return GetRefObj()->IsArray(); }
Obj* Indirect::GetAt(UInt32 index) const { return GetRefObj()->GetAt(index); }
Obj* Indirect::Insert(UInt32 index, Obj* obj) { return GetRefObj()->Insert(index, obj); }
Obj* Indirect::PushBack(Obj* obj) { return GetRefObj()->PushBack(obj); }
void Indirect::EraseAt(UInt32 index) { GetRefObj()->EraseAt(index); }
void Indirect::Replace(UInt32 index, Obj* obj) { GetRefObj()->Replace(index, obj); }
bool Indirect::IsStream() const { return GetRefObj()->IsStream(); }
bool Indirect::IsNewStream() const { return GetRefObj()->IsNewStream(); }
UInt64 Indirect::GetRawStreamLength() const { return GetRefObj()->GetRawStreamLength(); }
FilterPtr Indirect::GetRawStream(bool decrypt) const { return GetRefObj()->GetRawStream(decrypt); }
FilterPtr Indirect::GetDecodedStream(bool skip_last) const {
    return GetRefObj()->GetDecodedStream(skip_last);
}
FilterPtr Indirect::GetDecodedStream() const { return GetRefObj()->GetDecodedStream(false); }
void Indirect::SetStreamData(const UInt8* data, UInt64 size, FilterPtr encoder) {
    GetRefObj()->SetStreamData(data, size, std::move(encoder));
}
UInt32 Indirect::GetObjIndex(const Obj* element) const { return GetRefObj()->GetObjIndex(element); }

void Indirect::SetDirty(bool dirty, Obj* changed) {
    // The null placeholder is no entry of the table: marking it would put
    // an object 0 that is not the trailer into the saves' dirty list.
    if (IsDocOwned()) return;
    if (!dirty) {
        // Only the dirty bit goes; the modified bit stays until SetModified or ClearModified
        // clears it. Flags 0x15 become 0x11.
        m_flags &= ~kDirty;
        if (m_doc) m_doc->UnmarkDirty(this);
        return;
    }
    if (m_doc) {
        // MarkDirty runs only on the step from clean to dirty, while RecordChange runs for further
        // changes too. The flag is therefore set last, after this test has read its old value.
        if ((m_flags & kDirty) == 0) m_doc->MarkDirty(this);
        m_doc->RecordChange(this, changed);
    }
    m_flags |= kDirty | kModified;
}

bool Indirect::IsDirty() const { return (m_flags & kDirty) != 0; }

bool Indirect::IsDocOwned() const { return m_doc != nullptr && m_doc->GetPlaceholder() == this; }

bool Indirect::IsDummyPage() const { return false; }

// DummyPage ------------------------------------------------------------------------

DummyPage::~DummyPage() = default;

// Does not call the base version, so neither the flags nor the document's registry are touched
// here, whichever value is passed.
void DummyPage::SetDirty(bool, Obj*) { IllegalFunctionException("SetDirty"); }

bool DummyPage::IsDummyPage() const { return true; }

}  // namespace kzr::SDF
