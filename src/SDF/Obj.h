#pragma once
// kzr::SDF::Obj: the one interface of every COS object (null, boolean,
// number, name, string, array, dictionary, stream and the indirect object
// that stands for a numbered object of a document).
//
// Kinds answer the operations that make sense for them; every other
// operation falls back to the default below, which mostly raises
// IllegalFunctionException ("<Op>() can't be invoked on Obj of this type.").
// Callers ask IsDict, IsArray, ... or call and let the call fail.
//
// Owner link: a direct object (any kind but Indirect) records the Indirect
// whose value contains it, at any depth; null for a free-standing object.
// Document state (document, object number, dirty and mark flags) is asked
// through it, and every mutation marks that Indirect dirty through SetDirty,
// naming the changed object.
//
// Ownership: containers own their direct elements and dictionary keys and
// give them up only through ReleaseObj; Indirects belong to their document's
// cross-reference table and are only referred to; objects answering
// IsDocOwned are never deleted by a container; Clone results belong to the
// caller (an Indirect clones to itself). A value that a container rejects
// stays the caller's.
//
// Objects carry no locks and belong to one thread at a time. Recursive walks
// stop at kMaxNestingDepth (SDF/SDFLimits.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "Filters/Filter.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Raises kzr::Common::Exception (condition "false", file "SDF/Obj", function
// "IllegalFunctionException") with the message
// "<operation>() can't be invoked on Obj of this type.".
[[noreturn]] void IllegalFunctionException(const char* operation);

// The one way a container gives up a direct object: nothing for null; an
// object answering IsDocOwned only loses its owner link; anything else is
// deleted.
void ReleaseObj(Obj* obj) noexcept;

// Orders dictionary keys: byte-wise order of the texts (Obj::NameCompare).
struct NameLess {
    bool operator()(const Name* a, const Name* b) const noexcept;
};

// Blocks of the C allocator for standard containers of objects; a failure
// throws kzr::Common::BadAllocException.
void* AllocateObjBlock(std::size_t count, std::size_t item_size);
template <class T>
struct ObjBlockAllocator {
    using value_type = T;
    ObjBlockAllocator() noexcept = default;
    template <class U>
    ObjBlockAllocator(const ObjBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateObjBlock(n, sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    bool operator==(const ObjBlockAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const ObjBlockAllocator<U>&) const noexcept { return false; }
};

// Entries of a dictionary: key (owned Name) to value. An iterator designates
// one entry: it->first is the key, it->second the value.
using DictMap = std::map<Name*, Obj*, NameLess, ObjBlockAllocator<std::pair<Name* const, Obj*>>>;
using DictIterator = DictMap::iterator;
using ConstDictIterator = DictMap::const_iterator;

// A set of object addresses: the containers being written by WriteXML, the
// objects left out by IsEqualValueIgnoring.
using ObjSet = std::set<const Obj*>;

// The growable byte buffer handed out by GetRawBuffer.
using ByteBuffer = FlexVector<UInt8, 0>;
using Filters::FilterPtr;

class Obj {
public:
    // Kind codes answered by GetType. They appear in hashes and in the XML
    // and serializer outputs; do not renumber.
    enum Type : int {
        e_null = 0,
        e_bool = 1,
        e_number = 2,
        e_name = 3,
        e_string = 4,
        e_dict = 5,
        e_array = 6,
        e_stream = 7,
    };

    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;

    // The virtual operations, in interface order. Where the default forwards
    // to the owner, a free-standing object gives the fixed answer named.

    virtual ~Obj();

    virtual int GetType() const = 0;
    // Calls the visitor's operation for this object's kind.
    virtual void Accept(ObjVisitor& visitor) = 0;
    // The owner's document; null without an owner.
    virtual SDFDoc* GetDoc() const;
    // A new object of the same kind and value with a null owner link, owned
    // by the caller; containers clone their elements (an Indirect clones to
    // itself, so references stay references).
    virtual Obj* Clone() const = 0;
    // PDF syntax; the context may be null.
    virtual void Write(Filters::FilterWriter& writer, SaveContext* context) const = 0;
    // The XML form; key may be null; written holds the containers on the way.
    virtual void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const = 0;
    // Identity: true for this object itself; an Indirect decides when other
    // is one; otherwise false.
    virtual bool IsEqual(const Obj* other) const;
    // Structural comparison.
    virtual bool IsEqualValue(const Obj* other, bool follow_refs,
                              const ComparisonOptions& options) const;
    virtual bool IsEqualValueIgnoring(const Obj* other, const ObjSet& ignore, bool follow_refs,
                                      ComparisonOptions& options) const;
    // The direct object this object stands for: this object, or an
    // Indirect's target (loaded when load is set).
    virtual Obj* Resolve(bool load);
    virtual const Obj* Resolve(bool load) const;
    // The owning Indirect (an Indirect answers itself); null without owner.
    virtual Indirect* GetIndirect();
    virtual const Indirect* GetIndirect() const;

    virtual bool IsBool() const;
    virtual bool GetBool() const;
    virtual void SetBool(bool value);

    virtual bool IsNumber() const;
    virtual double GetNumber() const;
    virtual void SetNumber(double value);

    virtual bool IsNull() const;

    virtual bool IsString() const;
    // The string's bytes; null when empty.
    virtual const UInt8* GetBuffer() const;
    // The string's bytes as they stand in the file (before decryption); a new
    // buffer owned by the caller.
    virtual std::unique_ptr<ByteBuffer> GetRawBuffer() const;
    // The bytes decoded as a PDF text string.
    virtual void GetAsPDFText(UString& out) const;
    // The same in UTF-8.
    virtual std::string GetAsPDFText() const;
    virtual void SetString(const UInt8* bytes, UInt32 count);
    // Stores the PDF text-string form (PDFDocEncoding, else FE FF UTF-16BE).
    virtual void SetString(const UString& text);

    virtual bool IsName() const;
    // The NUL-terminated name text.
    virtual const char* GetName() const;
    virtual void SetName(const char* text);

    virtual bool IsIndirect() const;
    // The owner's numbers and file offset; throw without an owner.
    virtual UInt32 GetObjNum() const;
    virtual UInt16 GetGenNum() const;
    virtual UInt64 GetOffset() const;
    virtual bool IsFree() const;
    virtual void SetMark(bool mark);
    virtual bool IsMarked() const;
    virtual bool IsLoaded() const;

    virtual bool IsContainer() const;
    // Bytes of a string, elements of an array, entries of a dictionary or
    // stream dictionary; 1 for the other kinds.
    virtual UInt32 Size() const;

    // Dictionary operations; a stream forwards them to its dictionary.
    virtual DictIterator DictBegin();
    virtual ConstDictIterator DictBegin() const;
    virtual DictIterator DictEnd();
    virtual ConstDictIterator DictEnd() const;
    virtual bool IsDict() const;
    // DictEnd also when the value counts as absent (null pointer, Null
    // object, free Indirect with a non-zero number).
    virtual DictIterator Find(const Name& key);
    // The value of Find's entry; null for DictEnd.
    virtual Obj* FindObj(const Name& key);
    // The entry whatever its value; fails when the key is absent.
    virtual DictIterator Get(const Name& key);
    // The key is copied; the value passes to the dictionary on success.
    virtual DictIterator Put(const Name& key, Obj* value);
    virtual void Erase(const Name& key);
    virtual void Erase(DictIterator pos);
    virtual void Replace(DictIterator pos, Obj* value);
    // DictEnd when the new key exists already (the entry stays unchanged).
    virtual DictIterator Rename(DictIterator pos, const std::string& new_key);
    virtual DictIterator Rename(const std::string& old_key, const std::string& new_key);

    // Array operations.
    virtual bool IsArray() const;
    virtual Obj* GetAt(UInt32 index) const;
    // Appends when index is at or past the size; the element passes to the
    // array on success.
    virtual Obj* Insert(UInt32 index, Obj* obj);
    virtual Obj* PushBack(Obj* obj);
    // An index at or past the size does nothing.
    virtual void EraseAt(UInt32 index);
    virtual void Replace(UInt32 index, Obj* obj);

    // Stream operations.
    virtual bool IsStream() const;
    virtual bool IsNewStream() const;
    virtual UInt64 GetRawStreamLength() const;
    // A reading filter over the encoded data, decrypted when decrypt is set.
    virtual FilterPtr GetRawStream(bool decrypt) const;
    // A reading filter over the decoded data; with skip_last the last filter
    // of the chain is not applied.
    virtual FilterPtr GetDecodedStream(bool skip_last) const;
    virtual FilterPtr GetDecodedStream() const;
    // The encoder chain passes to the stream.
    virtual void SetStreamData(const UInt8* data, UInt64 size, FilterPtr encoder);

    // The first index holding this element (by address), or all ones.
    virtual UInt32 GetObjIndex(const Obj* element) const;

    // Forwards to the owner with changed, or this object when changed is
    // null; nothing without an owner.
    virtual void SetDirty(bool dirty, Obj* changed);
    virtual void ClearDirty();
    virtual bool IsDirty() const;

    // xxHash32 (seed 0x0B3F21C0) of AddToHash / AddShallowToHash.
    virtual UInt32 GetHash() const;
    virtual UInt32 GetShallowHash() const;
    virtual void AddShallowToHash(HashState& state) const;
    virtual void AddToHash(HashState& state) const = 0;
    // Default: an object holding "type" (the kind code) and "status"
    // "unhandled". An empty key means none (array members).
    virtual void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                                   SerializeContext* context) const;

    virtual bool IsDocOwned() const;
    virtual bool IsDummyPage() const;

    // Replaces out by this object's worker value; options may be null.
    virtual void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const = 0;
    // Sets the content from a worker value; marks nothing dirty.
    virtual void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) = 0;

    virtual void SetNumberNoSetDirty(double value);

    // Not virtual ----------------------------------------------------------------

    // The number test that tolerates its input: false for null and for a
    // free entry, else value->IsNumber() (which loads an Indirect's value).
    static bool IsNumber(const Obj* value);

    // The owner link: the Indirect whose value holds this direct object, or
    // null. Kept as an Obj pointer so that this header needs only a
    // declaration of Indirect; the containers and the owner-link visitor set
    // it, and only ever to an Indirect.
    Obj* GetOwnerLink() const noexcept { return reinterpret_cast<Obj*>(m_owner_bits & ~kStoredBit); }
    void SetOwnerLink(Obj* owner) noexcept {
        m_owner_bits = reinterpret_cast<std::uintptr_t>(owner) | (m_owner_bits & kStoredBit);
    }

    // Whether a container holds this direct object (array element,
    // dictionary value, a stream's own dictionary). Set when a container
    // stores it and never cleared: an object leaves a container only by
    // being released. Containers refuse to store a stored object anywhere
    // else, since two owners would free it twice.
    bool IsStored() const noexcept { return (m_owner_bits & kStoredBit) != 0; }

    // Byte-wise order of the two name texts (the C library's strcmp).
    static bool NameCompare(const Name* a, const Name* b) noexcept;

protected:
    Obj() noexcept = default;

    // Called by every operation that changes this object, before it does:
    // the owning entry's document may copy the entry's object first (a save
    // in progress, whose failure puts it back; see SDF/SaveRollback.h).
    // May throw, and then nothing has changed.
    void PrepareChange();

private:
    friend class Container;

    void MarkStored() noexcept { m_owner_bits |= kStoredBit; }

    // The stored mark rides in the lowest bit of the owner link: an
    // Indirect, like every object, lies at an even address, and a direct
    // object keeps its size.
    static constexpr std::uintptr_t kStoredBit = 1;
    std::uintptr_t m_owner_bits = 0;
};

}  // namespace kzr::SDF
