/*
 * Routes every put to a current inner serializer and switches that serializer as named objects
 * open and close. TreeSerializer buffers each open object in a level of its own; closing it looks
 * for stored bytes that are equal, stores the buffer if there are none, and puts the resource id
 * into the parent. Finish then replays the stored objects into the target, so it has to come after
 * the last close. The inlining variants keep nested objects in place, and SnapshotElement uses one
 * to record a single element.
 */
#include "Layout/Model/TreeSerializer.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

namespace {

// The size test lets empty ranges compare equal without handing memcmp a pointer that may be null.
bool SameBytes(StringRef a, StringRef b) noexcept {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

bool TreeSerializer::ByteOrder::operator()(const std::string& a, const std::string& b) const noexcept {
    const size_t common = std::min(a.size(), b.size());
    // With no common prefix c stays 0 and the length decides, so a name sorts before its own
    // extensions: "Ab" comes before "Abc".
    const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Compares the four parts in turn; the map needs only a consistent strict order, which carries no
// meaning of its own.
bool TreeSerializer::DigestOrder::operator()(const BinaryKeyValueSerializer::Digest& a,
                                             const BinaryKeyValueSerializer::Digest& b) const noexcept {
    return std::lexicographical_compare(a.parts, a.parts + 4, b.parts, b.parts + 4);
}

TreeSerializer::TreeSerializer(KeyValueSerializerBase& target) : m_target(target) {
    SetImpl(m_target);
}

TreeSerializer::~TreeSerializer() = default;

BinaryKeyValueSerializer::Digest TreeSerializer::DigestOf(BinaryKeyValueSerializer& object) {
    return object.GetDigest();
}

void TreeSerializer::BeginNamedObject(StringRef name, StringRef key) {
    // Writers nest named objects only as deep as the tree they walk.
    KZR_VERIFY(m_depth + 1 < static_cast<Int32>(Limits::kMaxNesting),
               "named objects nested deeper than %u", unsigned(Limits::kMaxNesting));
    ++m_depth;
    const size_t depth = static_cast<size_t>(m_depth);
    // Depth grows by one per call, so it can exceed the existing levels by at most one slot. The
    // three vectors grow together and share the depth as index.
    if (depth == m_levels.size()) {
        m_levels.push_back(std::make_unique<BinaryKeyValueSerializer>());
        m_level_keys.emplace_back();
        m_level_names.emplace_back();
    } else {
        // A level closed as a duplicate still holds its old bytes, so a reused one must be emptied
        // first.
        m_levels[depth]->Reset();
    }
    m_level_keys[depth] = key.ToString();
    m_level_names[depth] = name.ToString();
    SetImpl(*m_levels[depth]);
}

void TreeSerializer::BeginNamedObjectAtIndex(StringRef name, UInt16 property_id) {
    BeginNamedObject(name, PropertyName(property_id));
}

void TreeSerializer::EndNamedObject() {
    KZR_VERIFY(m_depth >= 0, "EndNamedObject without a named object");
    const size_t depth = static_cast<size_t>(m_depth);
    BinaryKeyValueSerializer& level = *m_levels[depth];
    const std::string& name = m_level_names[depth];
    // Nested objects have already closed by now, so these bytes hold their resource ids instead of
    // their contents. Equal children got equal ids, which lets equal parents match too.
    const BinaryKeyValueSerializer::Digest digest = DigestOf(level);

    Candidates& candidates = m_digest_index[name][digest];
    const StringRef bytes = level.GetBytes();
    std::string resource_id;
    for (const auto& candidate : candidates) {
        // Equal digests of different bytes are two resources.
        if (SameBytes(m_stored[candidate.second]->GetBytes(), bytes)) {
            resource_id = candidate.first;
            break;
        }
    }
    if (resource_id.empty()) {
        std::vector<UInt32>& positions = m_resource_index[name];
        // Numbering is per name and starts at 1: with two "Borders" stored, the next distinct one
        // becomes "Borders3", whatever other names are stored.
        resource_id = name + std::to_string(positions.size() + 1);
        const UInt32 position = static_cast<UInt32>(m_stored.size());
        m_stored.push_back(std::make_unique<BinaryKeyValueSerializer>());
        positions.push_back(position);
        candidates.emplace_back(resource_id, position);
        // The stored object keeps the filled serializer, the level an empty one.
        std::swap(m_stored.back(), m_levels[depth]);
    }

    const std::string key = m_level_keys[depth];
    // The level is popped before the put so that the reference lands in the parent: closing depth
    // 1 writes into level 0, closing depth 0 writes into the target.
    --m_depth;
    if (m_depth < 0) {
        SetImpl(m_target);
    } else {
        SetImpl(*m_levels[static_cast<size_t>(m_depth)]);
    }
    PutString(key, resource_id);
}

void TreeSerializer::Finish() {
    if (m_resource_index.empty()) return;
    m_target.StartObject("Resources");
    for (const auto& entry : m_resource_index) {
        UInt32 n = 0;
        for (UInt32 position : entry.second) {
            // Rebuilds the ids handed out by EndNamedObject by counting positions in the same
            // order. Both places must number alike, or the references already written would point
            // to the wrong object.
            const std::string key = entry.first + std::to_string(++n);
            m_target.StartObject(key);
            m_stored[position]->Replay(m_target);
            m_target.EndObject();
        }
    }
    m_target.EndObject();
}

InliningTreeSerializer::InliningTreeSerializer(KeyValueSerializerBase& inner) {
    SetImpl(inner);
}

void InliningTreeSerializer::BeginNamedObject(StringRef, StringRef key) {
    StartObject(key);
}

void InliningTreeSerializer::BeginNamedObjectAtIndex(StringRef, UInt16 property_id) {
    StartObjectAtIndex(property_id);
}

void InliningTreeSerializer::EndNamedObject() {
    EndObject();
}

HashingTreeSerializer::HashingTreeSerializer() : m_hash(true) {
    // The base class is constructed before m_hash, so the inner serializer can only be set here in
    // the body.
    SetImpl(m_hash);
}

void SnapshotElement(const iConstElement& element, BinaryKeyValueSerializer& buffer, Int32 mode,
                     UInt32 snapshot_flags) {
    InliningTreeSerializer tree(buffer);
    if (mode == 3 || mode == 5) {
        element.WriteProperties(tree, (snapshot_flags & 0x2) ? 77u : 13u);
        return;
    }
    tree.PutInt32AtIndex(Prop::Type, static_cast<Int32>(TypeNumber(element.GetTypeId())));
    element.WriteProperties(tree, 0);
}

}  // namespace kzr::Layout
