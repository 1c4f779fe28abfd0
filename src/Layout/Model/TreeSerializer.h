#pragma once
// Tree serializers: the key/value serializers through which layout objects
// (content elements, nodes, styles, borders) write themselves. Every put is
// forwarded to the current inner serializer; four hooks mark the nested
// named objects (a node's borders, structure-property lists, the parts of
// styles) so that the serializer can decide where their contents go.
//
//   TreeSerializer          writes every distinct named object once, in a
//                           "Resources" object at the end, and a reference
//                           (its resource id, e.g. "Borders1") where it occurs.
//   InliningTreeSerializer  writes named objects in place.
//   HashingTreeSerializer   inlines into its own values-only hash.
//
// Writers always pair BeginNamedObject / BeginNamedObjectAtIndex with
// EndNamedObject, and call Finish once after the whole tree.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/HashingSerializer.h"
#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iConstElement;

class iTreeSerializer : public KeyValueSerializerWithImpl {
public:
    ~iTreeSerializer() override = default;

    // Opens a nested object named `name` (the kind of object, e.g. "Borders")
    // that its parent refers to under `key`.
    virtual void BeginNamedObject(StringRef name, StringRef key) = 0;
    // The same, keyed by a property id.
    virtual void BeginNamedObjectAtIndex(StringRef name, UInt16 property_id) = 0;
    virtual void EndNamedObject() = 0;
    // After the whole tree.
    virtual void Finish() = 0;

    // Where nodes write their structure ids; callers clear it before use.
    iStringStream& StructureIdBuffer() noexcept { return m_structure_id; }

protected:
    iTreeSerializer() = default;

private:
    FlexStringStream<128u> m_structure_id;
};

class TreeSerializer : public iTreeSerializer {
public:
    // Writes into the target (not owned), which must outlive the serializer.
    explicit TreeSerializer(KeyValueSerializerBase& target);
    TreeSerializer(const TreeSerializer&) = delete;
    TreeSerializer& operator=(const TreeSerializer&) = delete;
    ~TreeSerializer() override;

    void BeginNamedObject(StringRef name, StringRef key) override;
    // The key is the property's name (PropertyName).
    void BeginNamedObjectAtIndex(StringRef name, UInt16 property_id) override;
    // Stores the object unless an equal one (same name, same bytes) is
    // stored already, and writes its resource id under its key in the parent.
    void EndNamedObject() override;
    // Writes "Resources" into the target: for each name in byte order, its
    // objects in order of first appearance under name + 1, name + 2, ...
    // Nothing when no named object was written.
    void Finish() override;

    // Distinct objects stored so far.
    UInt32 ResourceCount() const noexcept { return static_cast<UInt32>(m_stored.size()); }

protected:
    // The digest under which an object's bytes are indexed. Equal digests
    // are only candidates: the bytes decide.
    virtual BinaryKeyValueSerializer::Digest DigestOf(BinaryKeyValueSerializer& object);

private:
    struct ByteOrder {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const noexcept;
    };
    struct DigestOrder {
        bool operator()(const BinaryKeyValueSerializer::Digest& a,
                        const BinaryKeyValueSerializer::Digest& b) const noexcept;
    };
    // Objects of one digest: (resource id, position in m_stored).
    using Candidates = std::vector<std::pair<std::string, UInt32>>;

    std::vector<std::unique_ptr<BinaryKeyValueSerializer>> m_levels;
    std::vector<std::string> m_level_keys;
    std::vector<std::string> m_level_names;
    KeyValueSerializerBase& m_target;
    Int32 m_depth = -1;
    std::vector<std::unique_ptr<BinaryKeyValueSerializer>> m_stored;
    std::map<std::string, std::vector<UInt32>, ByteOrder> m_resource_index;
    std::map<std::string, std::map<BinaryKeyValueSerializer::Digest, Candidates, DigestOrder>, ByteOrder>
        m_digest_index;
};

class InliningTreeSerializer : public iTreeSerializer {
public:
    // Writes into the inner serializer (not owned).
    explicit InliningTreeSerializer(KeyValueSerializerBase& inner);

    // An object under the key.
    void BeginNamedObject(StringRef name, StringRef key) override;
    // An object under the id in decimal.
    void BeginNamedObjectAtIndex(StringRef name, UInt16 property_id) override;
    void EndNamedObject() override;
    void Finish() override {}

protected:
    // For the hashing serializer, which sets its own inner serializer.
    InliningTreeSerializer() = default;
};

class HashingTreeSerializer : public InliningTreeSerializer {
public:
    HashingTreeSerializer();
    HashingTreeSerializer(const HashingTreeSerializer&) = delete;
    HashingTreeSerializer& operator=(const HashingTreeSerializer&) = delete;

    UInt32 GetHash() { return m_hash.GetHash(); }

private:
    HashingSerializer m_hash;
};

// The values-only hash of what the object writes with WriteProperties
// (serializer, flags 0): equal objects hash equally.
template <class Settable>
UInt32 HashProperties(const Settable& object) {
    HashingTreeSerializer hashing;
    object.WriteProperties(hashing, 0);
    return hashing.GetHash();
}

// Records the element into the buffer, in place, as the style-change
// snapshots of tracked changes keep it: for snapshot modes 3 and 5 its
// properties (flags 77 with snapshot flag 0x2, else 13); for the other modes
// its "Type" number and then its properties with flags 0.
void SnapshotElement(const iConstElement& element, BinaryKeyValueSerializer& buffer, Int32 mode,
                     UInt32 snapshot_flags);

}  // namespace kzr::Layout
