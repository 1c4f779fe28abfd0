/*
 * Stores property values by id in a vector that keeps the order of first setting, and adds a hash
 * index once the vector grows beyond a small size. Setting, reading and the presence test all go
 * through Find, which uses the index if there is one and scans otherwise. Entries are not removed
 * singly, only cleared together, so the positions held in the index stay valid.
 */
#include "Layout/Model/PropertyContainer.h"

#include <string>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

PropertyContainer::~PropertyContainer() { ClearContainer(); }

namespace {
// The index is built when the 17th entry is added; up to 16 entries are scanned.
constexpr UInt32 kIndexFrom = 16;
}  // namespace

void PropertyContainer::ClearContainer() noexcept {
    // Entries from last to first, as they were made.
    while (!m_entries.empty()) m_entries.PopBack();
    // The index has to go with the entries, or Find would return positions in an empty vector.
    m_index.reset();
}

const PropertyContainer::Entry* PropertyContainer::Find(UInt16 id) const {
    if (m_index) {
        const auto it = m_index->find(id);
        return it == m_index->end() ? nullptr : &m_entries[it->second];
    }
    for (const Entry& e : m_entries) {
        // Ids are stored signed but compared unsigned: 40000 is kept as -25536 and becomes 40000
        // again through the cast.
        if (static_cast<UInt16>(e.id) == id) return &e;
    }
    return nullptr;
}

bool PropertyContainer::SetContainerProperty(UInt16 id, const PropertyValue& value) {
    Entry* entry = const_cast<Entry*>(Find(id));
    if (!entry) {
        // Only a new id is limited, so a full container still accepts new values for the ids it
        // holds.
        if (m_entries.size() >= Limits::kMaxElements)
            KZR_THROW(LayoutException, "size < kMaxElements", "Too many properties on one element");
        entry = &m_entries.EmplaceBack();
        entry->id = static_cast<Int16>(id);
        if (!m_index && m_entries.size() > kIndexFrom) {
            m_index = std::make_unique<std::unordered_map<UInt16, UInt32>>();
            // The first build covers the older entries and the new one; after that, each append
            // adds just its own position.
            for (UInt32 i = 0; i < m_entries.size(); ++i) (*m_index)[static_cast<UInt16>(m_entries[i].id)] = i;
        } else if (m_index) {
            (*m_index)[id] = m_entries.size() - 1;
        }
    }
    const UInt8 kind = value.GetKind();
    // Bytes of an old string or binary value are dropped when the new kind has none; a new string
    // or binary value overwrites them below.
    if (kind != entry->kind && kind != PropertyValue::eString && kind != PropertyValue::eBinary)
        entry->bytes.Clear();
    entry->kind = kind;
    // The scalar fields are reset first because GetContainerProperty copies them whatever the kind
    // is. A number 3 replaced by true therefore reads back with number 0.
    entry->flag = false;
    entry->number = 0;
    entry->pointer = nullptr;
    switch (kind) {
        case PropertyValue::eBool: entry->flag = value.AsBool(); break;
        case PropertyValue::eNumber: entry->number = value.AsNumber(); break;
        case PropertyValue::eString: {
            const StringRef s = value.AsString();
            entry->bytes.AssignBytes(s.data(), s.size());
            break;
        }
        case PropertyValue::eBinary: {
            const StringRef b = value.AsBinary();
            entry->bytes.AssignBytes(b.data(), b.size());
            break;
        }
        // Only the address is kept; the container does not own or release the object.
        case PropertyValue::eObject: entry->pointer = value.AsObject(); break;
        // Other kinds carry no payload, yet the entry exists and HasContainerProperty answers true
        // for its id.
        default: break;
    }
    return true;
}

std::optional<PropertyContainer::Value> PropertyContainer::GetContainerProperty(UInt16 id) const {
    const Entry* e = Find(id);
    if (!e) return std::nullopt;
    Value v;
    v.kind = e->kind;
    v.flag = e->flag;
    v.number = e->number;
    if (e->kind == PropertyValue::eString || e->kind == PropertyValue::eBinary)
        v.text = StringRef(reinterpret_cast<const char*>(e->bytes.data()), e->bytes.size());
    v.pointer = e->pointer;
    return v;
}

void PropertyContainer::WriteContainer(KeyValueSerializerBase& out) const {
    for (const Entry& e : m_entries) {
        // The unsigned cast keeps ids above 32767 from being written as negative keys.
        const Int32 key = static_cast<UInt16>(e.id);
        switch (e.kind) {
            case PropertyValue::eBool: out.PutBoolAtIndex(key, e.flag); break;
            case PropertyValue::eNumber: out.PutDoubleAtIndex(key, e.number); break;
            case PropertyValue::eString:
                out.PutStringAtIndex(key, StringRef(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size()));
                break;
            case PropertyValue::eBinary:
                // PutBytes takes a text key, so the id is written in decimal: id 112 goes under
                // "112".
                out.PutBytes(std::to_string(key),
                             StringRef(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size()));
                break;
            default: out.PutNullAtIndex(key); break;
        }
    }
}

}  // namespace kzr::Layout
