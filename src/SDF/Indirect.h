#pragma once
// kzr::SDF::Indirect: a numbered object of a document. It is at once the
// reference "n g R" and the entry of object n in the document's
// cross-reference table, which creates and owns it; every place of the
// object graph that refers to object n holds the same Indirect.
//
// It answers the entry's own state (position, numbers, entry type, dirty,
// mark and modified flags) itself and forwards every value operation to its
// target, loading the target on first use through the document. The target
// is owned by the Indirect (unless document-owned) and read or written only
// under the document's object mutex; a forwarded operation holds the mutex
// only while it obtains the target. The flag operations take no lock.
//
// kzr::SDF::DummyPage stands in for a page that a document lacks.
#include <memory>

#include "SDF/Obj.h"

namespace kzr::SDF {

class SDFDocImpl;

class Indirect : public Obj {
public:
    // Entry types (flag bits 0-1).
    enum EntryType : UInt32 { e_free = 0, e_used = 1, e_compressed = 2 };
    // Flag bits.
    static constexpr UInt32 kTypeMask = 0x03;
    static constexpr UInt32 kDirty = 0x04;
    static constexpr UInt32 kMark = 0x08;
    static constexpr UInt32 kModified = 0x10;
    // Position of an entry made for a reference before the cross-reference
    // data that defines it was read.
    static constexpr UInt64 kUnknownOffset = ~UInt64{0};

    // Stores the fields; a target is claimed (its tree names this entry as
    // owner). With register_new the dirty and modified bits are set and the
    // entry joins the document's dirty-object registry. doc may be null (an
    // entry outside any document: it cannot load and marks only itself).
    Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_word,
             UInt32 flags, bool register_new);
    // The same, never registering.
    Indirect(SDFDocImpl* doc, Obj* target, UInt64 offset, UInt32 obj_num, UInt32 gen_word,
             UInt32 flags);
    // Does not release the target (the document releases targets before it
    // deletes its entries). Leaves the change tracker and the dirty-object
    // registry unless this is the document's null placeholder.
    ~Indirect() override;

    // The object interface ------------------------------------------------------

    // The target's kind (Null for a free entry).
    int GetType() const override;
    // The visitor's Indirect visit; loads nothing.
    void Accept(ObjVisitor& visitor) override;
    // The facade of the owning document.
    SDFDoc* GetDoc() const override;
    // This same Indirect.
    Obj* Clone() const override;
    // "n g R".
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    // Nothing for a free entry; otherwise the target's XML form.
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    // True for this Indirect; false for null or another Indirect; otherwise
    // the other object's IsEqual with the cached target (nothing is loaded).
    bool IsEqual(const Obj* other) const override;
    // The cached target; with load, loaded when missing; else null.
    Obj* Resolve(bool load) override;
    const Obj* Resolve(bool load) const override;
    Indirect* GetIndirect() override;
    const Indirect* GetIndirect() const override;

    bool IsBool() const override;
    bool GetBool() const override;
    void SetBool(bool value) override;
    bool IsNumber() const override;
    double GetNumber() const override;
    void SetNumber(double value) override;
    bool IsNull() const override;
    bool IsString() const override;
    const UInt8* GetBuffer() const override;
    void GetAsPDFText(UString& out) const override;
    using Obj::GetAsPDFText;  // the UTF-8 form is not forwarded
    void SetString(const UInt8* bytes, UInt32 count) override;
    void SetString(const UString& text) override;
    bool IsName() const override;
    const char* GetName() const override;
    void SetName(const char* text) override;

    bool IsIndirect() const override;
    UInt32 GetObjNum() const override;
    // 0 for a compressed entry, else the low 16 bits of the generation word.
    UInt16 GetGenNum() const override;
    UInt64 GetOffset() const override;
    bool IsFree() const override;
    void SetMark(bool mark) override;
    bool IsMarked() const override;
    bool IsLoaded() const override;

    bool IsContainer() const override;
    UInt32 Size() const override;
    DictIterator DictBegin() override;
    ConstDictIterator DictBegin() const override;
    DictIterator DictEnd() override;
    ConstDictIterator DictEnd() const override;
    bool IsDict() const override;
    DictIterator Find(const Name& key) override;
    Obj* FindObj(const Name& key) override;
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    void Erase(const Name& key) override;
    void Erase(DictIterator pos) override;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(DictIterator pos, const std::string& new_key) override;
    DictIterator Rename(const std::string& old_key, const std::string& new_key) override;
    bool IsArray() const override;
    Obj* GetAt(UInt32 index) const override;
    Obj* Insert(UInt32 index, Obj* obj) override;
    Obj* PushBack(Obj* obj) override;
    void EraseAt(UInt32 index) override;
    void Replace(UInt32 index, Obj* obj) override;
    bool IsStream() const override;
    bool IsNewStream() const override;
    UInt64 GetRawStreamLength() const override;
    FilterPtr GetRawStream(bool decrypt) const override;
    FilterPtr GetDecodedStream(bool skip_last) const override;
    FilterPtr GetDecodedStream() const override;
    void SetStreamData(const UInt8* data, UInt64 size, FilterPtr encoder) override;
    UInt32 GetObjIndex(const Obj* element) const override;

    // true: joins the dirty-object registry unless already dirty, reports
    // (this, changed) to the change tracker, sets dirty and modified.
    // false: clears dirty and tells the registry.
    void SetDirty(bool dirty, Obj* changed) override;
    bool IsDirty() const override;

    // xxHash32 of the number 8 and then the target's content (the number
    // alone for a free entry).
    UInt32 GetHash() const override;
    // Adds the object number: hashing never follows references.
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    // Only the document's null placeholder.
    bool IsDocOwned() const override;
    bool IsDummyPage() const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // The entry's own operations ---------------------------------------------

    // The target, loaded when needed (never null): a free entry caches the
    // document's shared Null after a warning; otherwise the document loads
    // it. A failed load caches nothing and passes its exception on.
    Obj* GetRefObj() const;
    // Releases the old target (ReleaseObj), stores the new one and claims its
    // tree. The flags are not touched. Storing the present target again does
    // nothing.
    void SetRefObj(Obj* obj);
    // The same with the object taken out of the holder. With associate
    // false the object is stored as it is: nothing is released or claimed
    // (the old target must already have been dealt with).
    void SetRefObj(std::unique_ptr<Obj>& holder, bool associate);
    // Stores a target without releasing the old one and without claiming it
    // (for the document's shared Null, or a tree already claimed).
    void InitRefObj(Obj* obj);
    // Points the target at a shared object without taking ownership.
    void SetRefObjShared(Obj* obj);
    // Forgets the target without deleting it.
    void ClearRefObj();
    // Drops the target: it leaves the document's caches and the change
    // tracker and is released (deleted unless document-owned).
    void ReleaseRefObj();
    // GetRefObj, then the target accepts the visitor.
    void AcceptRefObj(ObjVisitor& visitor);
    // The target (or something it holds) is about to change: see
    // Obj::PrepareChange.
    void PrepareTargetChange();

    SDFDocImpl* GetDocImpl() const noexcept { return m_doc; }
    UInt32 GetFlags() const noexcept { return m_flags; }
    void SetFlags(UInt32 flags) noexcept { m_flags = flags; }
    UInt32 GetEntryType() const noexcept { return m_flags & kTypeMask; }
    // The entry-type field (0 free, 1 used, 2 compressed).
    UInt32 GetField1() const noexcept { return GetEntryType(); }
    void SetEntryType(UInt32 type) noexcept { m_flags = (m_flags & ~kTypeMask) | (type & kTypeMask); }
    bool IsModified() const noexcept { return (m_flags & kModified) != 0; }
    void SetModified(bool modified) noexcept {
        m_flags = modified ? (m_flags | kModified) : (m_flags & ~kModified);
    }
    void ClearModified() noexcept { SetModified(false); }
    void SetOffset(UInt64 offset) noexcept { m_offset = offset; }
    void SetObjNum(UInt32 obj_num) noexcept { m_obj_num = obj_num; }
    // The whole generation word (for a compressed entry, until loaded, the
    // index within its object stream).
    UInt32 GetGenWord() const noexcept { return m_gen; }
    void SetGenWord(UInt32 gen) noexcept { m_gen = gen; }

private:
    // The target under the object mutex, not loading.
    Obj* CachedTarget() const;
    void Claim(Obj* obj);
    // A target given up: it leaves the document's caches and is released,
    // unless a save in progress keeps it.
    void LetGo(Obj* old);

    // The target; owned unless document-owned. Kept apart from the owner
    // link, which an Indirect leaves null, so that releasing a document-owned
    // Indirect (which only clears the owner link) never drops the target.
    mutable Obj* m_target = nullptr;
    SDFDocImpl* m_doc;
    UInt64 m_offset;
    UInt32 m_obj_num;
    UInt32 m_gen;
    UInt32 m_flags;
};

// A page placeholder: an in-memory entry whose target is an empty Letter
// page. It refuses SetDirty (and so ClearDirty).
class DummyPage : public Indirect {
public:
    using Indirect::Indirect;
    ~DummyPage() override;

    void SetDirty(bool dirty, Obj* changed) override;
    bool IsDummyPage() const override;
};

}  // namespace kzr::SDF
