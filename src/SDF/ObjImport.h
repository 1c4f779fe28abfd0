#pragma once
// Copying objects of one COS document into another.
//
// An import cloner lives for one import call. Every source object reached
// through a reference gets one new entry in the destination and is copied
// at most once per call; two references to the same source object come out
// as two references to the same destination object. References are not
// followed recursively: a new entry is put on a pending chain and copied
// when the chain is drained, so reference cycles end and only the nesting of
// direct containers recurses (bounded by kMaxNestingDepth, SDF/SDFLimits.h).
//
// The pending chain is threaded through the location (offset) field of the
// new entries: each holds the number of the previous pending entry, and 0
// once its object is copied.
//
// Failures are kzr::Common::Exception. When a source object fails to load,
// the entries already created stay in the destination; those whose copy was
// not finished hold a null object, so the destination stays savable.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

class Dict;
class Indirect;
class SDFDoc;
class SDFDocImpl;

class ImportObjClonerBase {
public:
    explicit ImportObjClonerBase(SDFDocImpl& dest) noexcept : m_dest(&dest) {}
    ImportObjClonerBase(const ImportObjClonerBase&) = delete;
    ImportObjClonerBase& operator=(const ImportObjClonerBase&) = delete;

    // True when value (held by parent, which may be null) is not followed.
    virtual bool Skip(const Obj* parent, const Obj* value) const = 0;
    virtual ~ImportObjClonerBase();

    // The destination form of value: a new direct object owned by the
    // caller, a destination entry for a reference, or null when the value
    // is skipped (the caller leaves it out). A skipped value that already
    // belongs to the destination is answered itself.
    Obj* Clone(const Obj* parent, Obj* value);
    // Copies every pending entry; new references found on the way join the
    // chain. On a failure the unfinished entries get a null object.
    void DrainPending();
    // A failure left the chain unfinished: each entry gets a null object.
    void AbandonPending() noexcept;

    SDFDocImpl& Dest() const noexcept { return *m_dest; }
    // The destination entry made for a source indirect object, or null.
    Indirect* FindCopy(const Obj* source) const;

private:
    Obj* CloneValue(const Obj* parent, Obj* value, UInt32 depth);
    Indirect* CloneReference(Indirect& source);
    // Fills the destination stream's dictionary from the source stream's.
    Obj* FillStream(Obj& source, Indirect& dest, UInt32 depth);
    void PushPending(Indirect& entry);

    UInt32 m_pending_head = 0;
    SDFDocImpl* m_dest;
    // Source object number to destination entry.
    std::map<UInt32, Indirect*> m_number_map;
    // Destination entry to source entry.
    std::map<const Indirect*, Indirect*> m_reverse_map;
};

// Skips the values (by identity) of a set.
class ImportObjClonerSet : public ImportObjClonerBase {
public:
    ImportObjClonerSet(SDFDocImpl& dest, ObjSet skip) : ImportObjClonerBase(dest), m_skip(std::move(skip)) {}
    bool Skip(const Obj* parent, const Obj* value) const override;
    ~ImportObjClonerSet() override;

private:
    ObjSet m_skip;
};

// Skips values registered for their container, and values skipped wherever
// they are met.
class ImportObjClonerMap : public ImportObjClonerBase {
public:
    explicit ImportObjClonerMap(SDFDocImpl& dest) : ImportObjClonerBase(dest) {}
    bool Skip(const Obj* parent, const Obj* value) const override;
    ~ImportObjClonerMap() override;

    void SkipIn(const Obj* parent, const Obj* value) { m_skip_map[parent].insert(value); }
    void SkipEverywhere(const Obj* value) { m_global_skip.insert(value); }
    // Forgets every skip; the copies made so far stay mapped.
    void ClearSkips() noexcept {
        m_skip_map.clear();
        m_global_skip.clear();
    }

private:
    std::map<const Obj*, ObjSet> m_skip_map;
    ObjSet m_global_skip;
};

// Deep import: obj (or the object it refers to) with everything it
// references becomes a new indirect object of dest. Fails ("A NULL pointer
// can't be imported") for null.
Obj* ImportObj(SDFDocImpl& dest, Obj* obj);
// deep false: a shallow import, references inside become null objects.
Obj* ImportObj(SDFDocImpl& dest, Obj* obj, bool deep);
// Puts obj into dict under key: an object of dest, or of no document, as a
// copy of its value (references stay references); one of another document
// as its deep import into dest, which the key then refers to.
DictIterator PutWithImport(SDFDocImpl& dest, Obj& dict, const Name& key, Obj* obj);
// Imports every object of one source document with one cloner, so shared
// references are copied once; the skip set names source objects not to
// follow. The answer holds one destination object per input, in order.
std::vector<Obj*> ImportObjs(SDFDocImpl& dest, const std::vector<Obj*>& objs, const ObjSet& skip);
// The loop of ImportObjs with a cloner of the caller (page import).
void ImportObjHelper(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& objs,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc);
// A new direct copy of obj in which every reference is dest's shared Null;
// a stream gives a copy of its dictionary.
Obj* CopyWithoutReferences(SDFDocImpl& dest, const Obj& obj);

}  // namespace kzr::SDF
