/*
 * Records who inserted, deleted, moved or restyled which element, reads and writes those marks,
 * and keeps the comments with their replies. One table keyed by element address gives each element
 * three slots: insertion or moved-here, deletion or moved-away, and properties. When reading, a
 * TrackedChangeDeserializer owned by the manager gathers author and date and files its mark with
 * AddChange, at the latest when its object ends. A property mark can hold an element taken out of
 * the tree, so destroying a mark may call back into the table; removal therefore moves marks out
 * of it before they die. Comments are held by id in a manager of their own and link to each other
 * by plain pointers.
 */
#include "Layout/Model/TrackChanges.h"

#include <algorithm>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Style/SimpleListItemInfo.h"

namespace kzr::Layout {

namespace {

// Opaque colours picked by author id modulo 20, so authors 3 and 23 share one. The array size and
// the two modulo expressions have to change together.
constexpr UInt32 kAuthorColors[20] = {0xffd13438, 0xff0078d4, 0xff5c2e91, 0xff498205, 0xffcc3595,
                                      0xff7160e8, 0xff038387, 0xff6d5700, 0xffcf0f1f, 0xff4e6aed,
                                      0xffb146c2, 0xff394146, 0xff0b6a0b, 0xffca5010, 0xff750b1c,
                                      0xff5d5a58, 0xff881798, 0xff69797e, 0xff005b70, 0xff8e562e};

// Underline styles of the text-style enumeration.
constexpr Int32 kUnderlineSingle = 2;
constexpr Int32 kUnderlineDouble = 8;

// A mark without an author gets the colour of author 0.
UInt32 ColorOf(const iAuthor* author) { return kAuthorColors[(author ? author->GetAuthorId() : 0) % 20]; }

}  // namespace

// ---- authors ----------------------------------------------------------------

UInt32 iAuthorManager::Author::GetColor() const { return kAuthorColors[m_id % 20]; }

iAuthorManager::Author* iAuthorManager::FindAuthor(StringRef name) const {
    const auto it = m_by_name.find(std::string_view(name.data(), name.size()));
    return it == m_by_name.end() ? nullptr : it->second;
}

iAuthorManager::Author* iAuthorManager::FindOrAddAuthor(StringRef name) {
    if (Author* found = FindAuthor(name)) return found;
    // The id is the position in m_authors, so ids are dense and start at 0. This holds only while
    // authors are never taken out of the vector.
    auto author = std::make_unique<Author>(static_cast<UInt32>(m_authors.size()), name);
    Author* raw = author.get();
    // The name map holds plain pointers; they stay valid when m_authors grows because the vector
    // moves the owning pointers, not the authors.
    m_by_name.emplace(std::string(name.data(), name.size()), raw);
    m_authors.push_back(std::move(author));
    return raw;
}

// ---- changes ----------------------------------------------------------------

void TrackedChangeBase::WriteProperties(iTreeSerializer& serializer, UInt32) const {
    // A missing author is left out, while the date is written even when it is 0.
    if (m_author) serializer.PutStringAtIndex(Prop::Author, m_author->GetName());
    serializer.PutInt64AtIndex(Prop::Date, m_date);
}

void Indel::ApplyMarkup(iChangeMarkupStyle& style) const {
    // Kinds other than insertion and deletion leave the style untouched.
    if (m_kind == e_change_insertion) {
        style.SetColor(ColorOf(m_author));
        style.SetUnderlineStyle(kUnderlineSingle);
        style.SetUnderlineColor(ColorOf(m_author));
    } else if (m_kind == e_change_deletion) {
        style.SetColor(ColorOf(m_author));
        style.SetStrikeThrough(true);
    }
}

bool Indel::IsHiddenInView(Int32 view_mode) const {
    // Mode 0 leaves out insertions and so shows the text before the changes, mode 1 leaves out
    // deletions and shows the text after them; other modes hide nothing.
    if (m_kind == e_change_insertion) return view_mode == 0;
    if (m_kind == e_change_deletion) return view_mode == 1;
    return false;
}

void Moved::ApplyMarkup(iChangeMarkupStyle& style) const {
    // Moves have one fixed colour and do not tell authors apart.
    style.SetColor(kMovedContentColor);
    if (m_kind == e_change_moved_away) {
        // A single strike the text already had is cleared, so that only the double one is drawn.
        style.SetStrikeThrough(false);
        style.SetDoubleStrikeThrough(true);
    } else {
        style.SetUnderlineStyle(kUnderlineDouble);
    }
}

bool Moved::IsHiddenInView(Int32 view_mode) const {
    // The two ends of a move follow the rule for deletions and insertions: the old place vanishes
    // in mode 1, the new one in mode 0.
    return m_kind == e_change_moved_away ? view_mode == 1 : view_mode == 0;
}

// ---- style-change snapshots ----------------------------------------------------

std::vector<UInt32> PositionPathOf(const iContentElement& element) {
    // Collects child indices from the element up to the top and then turns them round: the third
    // child of the top's second child gives {1, 2}. An empty path means that there is no position,
    // which is also the result for an element without a parent.
    std::vector<UInt32> path;
    const iContentElement* at = &element;
    for (const iContentNodeBase* parent = at->GetParent(); parent; parent = at->GetParent()) {
        if (path.size() >= Limits::kMaxNesting) return {};
        UInt64 index = 0;
        const iContentElement* child = parent->FirstChild();
        while (child && child != at) {
            child = child->NextElement();
            // The index is kept in 32 bits; no list of a document is that long.
            if (++index > Limits::kMaxElements) return {};
        }
        // Made under the parent but not linked yet: no position.
        if (!child) return {};
        path.push_back(static_cast<UInt32>(index));
        // A parent that is no content node is the top of the tree; it has no index of its own.
        const iContentNode* up = parent->AsContentNode();
        if (!up) break;
        at = up;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

iContentElement* FindElementAtPath(iContentNodeBase& top, const std::vector<UInt32>& path) {
    // The inverse of PositionPathOf. An empty path stands for no position and so gives null, not
    // the top node.
    if (path.empty() || path.size() > Limits::kMaxNesting) return nullptr;
    iContentNodeBase* node = &top;
    iContentElement* found = nullptr;
    for (const UInt32 index : path) {
        // The path goes on below an element that can have no children, so it does not fit this
        // tree.
        if (!node) return nullptr;
        found = node->FirstChild();
        for (UInt32 i = 0; found && i < index; ++i) found = found->Next();
        if (!found) return nullptr;
        // Null for a leaf, which is fine when this was the last index of the path.
        node = found->AsContentNode();
    }
    return found;
}

namespace {

// Frees an element nobody else holds, telling the document first so that no
// record keyed by its address outlives it (a node tells it itself).
void DestroyDetachedElement(iContentElement* element, iResourceProvider& provider) noexcept {
    if (!element->AsContentNode()) provider.NotifyElementDeleted(element);
    DestroyContentElement(element, provider.Allocator());
}

std::unique_ptr<BinaryKeyValueSerializer> CopyBlob(const BinaryKeyValueSerializer* blob) {
    // A missing blob stays null rather than becoming an empty one, since HasBothBlobs and the
    // writer treat a pair as present or absent.
    return blob ? std::make_unique<BinaryKeyValueSerializer>(blob->GetBytes()) : nullptr;
}

}  // namespace

// Works in one of two ways: it either takes the element itself out of the tree and keeps it, or
// leaves it in place and serializes its state into m_before. m_after stays null until SetAfter.
StyleChangeSnapshot::StyleChangeSnapshot(iResourceProvider* provider, std::vector<UInt32> path,
                                         iContentElement* element, UInt8 kind, UInt8 option)
    : m_path(std::move(path)), m_provider(provider), m_kind(kind), m_option(option) {
    // A path that is too long is dropped whole, since a shortened one would lead to another
    // element.
    if (m_path.size() > Limits::kMaxNesting) m_path.clear();
    if (!element) return;
    // Only an element its parent owns and lists can change hands: one kept
    // already would get two owners, a top node (the document's groups,
    // registered roots) belongs to the document, and a section is held by
    // the document as its current or trailing one.
    const iContentNodeBase* parent = element->GetParent();
    // Only kind 2 with the lowest option bit clear can keep the element, and rows and cells are
    // excluded; when any condition fails the state is serialized instead.
    const bool keep = kind == 2 && !(option & 0x1) && (element->GetTypeId() & kRowOrCellBits) == 0 &&
                      element->IsOwnedByParent() && provider && parent && parent->Contains(element) &&
                      !element->IsKind(TypeId::kDocumentSection);
    if (keep) {
        // Out of the tree at once: a kept element left linked would be
        // cloned with its flag and then be owned by nobody.
        element->SetFlags(ElementFlags::kNotOwned);
        element->GetParent()->RemoveChild(element);
        m_detached = element;
        return;
    }
    m_before = std::make_unique<BinaryKeyValueSerializer>();
    SnapshotElement(*element, *m_before, kind, option);
}

// Blobs are duplicated and a kept element is cloned: each snapshot frees its own in the
// destructor, so sharing one would free it twice.
StyleChangeSnapshot::StyleChangeSnapshot(const StyleChangeSnapshot& other)
    : m_path(other.m_path),
      m_before(CopyBlob(other.m_before.get())),
      m_after(CopyBlob(other.m_after.get())),
      m_provider(other.m_provider),
      m_kind(other.m_kind),
      m_option(other.m_option) {
    std::copy(other.m_scratch, other.m_scratch + kScratchSize, m_scratch);
    iContentElement* kept = other.m_detached;
    // Without a provider there is nowhere to build a clone, so the copy has the path and blobs
    // only.
    if (!kept || !m_provider) return;
    SimpleTrackChangesManager& changes = m_provider->TrackChangesManager();
    // Cloning a kept element copies its marks too, and those may hold snapshots with kept elements
    // of their own, which come back into this constructor. The list's length is the depth of that
    // recursion.
    if (changes.m_copying_kept.size() >= Limits::kMaxNesting)
        KZR_THROW(LayoutException, "copies <= Limits::kMaxNesting",
                  "kept elements of tracked changes nest deeper than %u levels", Limits::kMaxNesting);
    // The copy is made in a group of its own and taken out again: it belongs
    // to this snapshot alone.
    SimpleGroup* holder = NewRootNode<SimpleGroup>(*m_provider);
    // CopyChanges skips a source on this list. A change may keep the very element it is filed
    // under, and copying that element's marks would copy this snapshot again without end.
    changes.m_copying_kept.push_back(kept);
    iContentElement* copy = nullptr;
    try {
        copy = kept->CloneInto(*holder, 0, ChildPosition::End());
    } catch (...) {
        // The list and the holder are put back before the exception leaves, because the destructor
        // does not run for an object whose constructor threw.
        changes.m_copying_kept.pop_back();
        DestroyRootNode(holder);
        throw;
    }
    changes.m_copying_kept.pop_back();
    if (copy) {
        // The clone gets the same state as an element kept by the first constructor: flagged as
        // not owned and out of its parent.
        copy->SetFlags(ElementFlags::kNotOwned);
        holder->RemoveChild(copy);
        // Taken only if it really left the holder; otherwise two owners would claim it.
        m_detached = copy->GetParent() ? nullptr : copy;
    }
    // Must come after the clone is taken out, or the clone would go with its parent.
    DestroyRootNode(holder);
}

StyleChangeSnapshot::~StyleChangeSnapshot() {
    // The pointer is cleared before anything else, so that nothing called from here finds the
    // element still listed as kept.
    iContentElement* kept = m_detached;
    m_detached = nullptr;
    if (!kept) return;
    // Still in the tree: its parent owns it again.
    if (kept->GetParent()) {
        // Clearing the flag hands the element back to the parent, which then frees it with its
        // other children.
        kept->ClearFlags(ElementFlags::kNotOwned);
        return;
    }
    if (m_provider) DestroyDetachedElement(kept, *m_provider);
}

void StyleChangeSnapshot::SetBefore(std::unique_ptr<BinaryKeyValueSerializer> blob) { m_before = std::move(blob); }

void StyleChangeSnapshot::SetAfter(std::unique_ptr<BinaryKeyValueSerializer> blob) { m_after = std::move(blob); }

std::unique_ptr<StyleChangeSnapshot> MakeStyleChangeSnapshot(iContentElement& element, UInt8 kind, UInt8 option) {
    const iContentNodeBase* parent = element.GetParent();
    // A top node has no parent and reaches the provider through itself.
    if (!parent) parent = element.AsContentNode();
    iResourceProvider* provider = parent ? parent->GetResourceProvider() : nullptr;
    // The path is worked out before the constructor runs, which matters because the constructor
    // may unlink the element and so erase its position.
    return std::make_unique<StyleChangeSnapshot>(provider, PositionPathOf(element), &element, kind, option);
}

ModifiedProps::ModifiedProps(SimpleTrackChangesManager* manager, const iContentElement* element,
                             iAuthorManager::Author* author, Int64 date)
    : TrackedChangeBase(manager, author, date), m_element(element) {}

ModifiedProps::~ModifiedProps() = default;

void ModifiedProps::SetSnapshot(std::unique_ptr<StyleChangeSnapshot> snapshot) { m_snapshot = std::move(snapshot); }

void ModifiedProps::SetPreviousListItemInfo(std::unique_ptr<SimpleListItemInfo> info) { m_list_info = std::move(info); }

void ModifiedProps::WriteProperties(iTreeSerializer& serializer, UInt32 flags) const {
    TrackedChangeBase::WriteProperties(serializer, flags);
    const bool write_all = (flags & WriteFlags::kWriteAll) != 0;
    // The earlier list membership has a place of its own, outside the two blobs.
    WriteListMembership(serializer, m_list_info.get(), flags);
    if (m_snapshot && m_snapshot->HasBothBlobs()) {
        serializer.StartArrayAtIndex(Prop::PreAndPostSerialized);
        // Before comes first and after second: the reader tells them apart by array index, 0 and
        // 1.
        serializer.PutBytes(StringRef(), m_snapshot->GetBefore()->GetBytes());
        serializer.PutBytes(StringRef(), m_snapshot->GetAfter()->GetBytes());
        serializer.EndArray();
    } else if (write_all) {
        serializer.PutNullAtIndex(Prop::PreAndPostSerialized);
    }
}

// Exposes the state after the change; null without a snapshot or while its second blob is not set.
const BinaryKeyValueSerializer* ModifiedProps::GetPropertyReader() const {
    return m_snapshot ? m_snapshot->GetAfter() : nullptr;
}

// ---- the manager ----------------------------------------------------------------

SimpleTrackChangesManager::SimpleTrackChangesManager(iResourceProvider* provider) : m_provider(provider) {}

SimpleTrackChangesManager::~SimpleTrackChangesManager() {
    // Kept elements freed with their marks tell the document, which tells
    // this manager: the table must be whole (and empty) while they go.
    std::map<const iContentElement*, Entry> doomed;
    doomed.swap(m_entries);
    while (!doomed.empty()) {
        // The entry leaves the map first and its marks die at the end of each turn. A
        // ForgetElement call made from there searches m_entries, finds it empty and returns.
        Entry entry = std::move(doomed.begin()->second);
        doomed.erase(doomed.begin());
    }
}

const SimpleTrackChangesManager::Entry* SimpleTrackChangesManager::Find(const iContentElement* element) const {
    const auto it = m_entries.find(element);
    return it == m_entries.end() ? nullptr : &it->second;
}

const iTrackedChange* SimpleTrackChangesManager::GetVisibleChange(const iContentElement* element) const {
    const Entry* entry = Find(element);
    if (!entry) return nullptr;
    // An element that was inserted and later deleted shows as deleted.
    return entry->m_deletion ? entry->m_deletion.get() : entry->m_insertion.get();
}

const iTrackedChange* SimpleTrackChangesManager::GetInsertionChange(const iContentElement* element) const {
    const Entry* entry = Find(element);
    return entry ? entry->m_insertion.get() : nullptr;
}

const iTrackedChange* SimpleTrackChangesManager::GetDeletionChange(const iContentElement* element) const {
    const Entry* entry = Find(element);
    return entry ? entry->m_deletion.get() : nullptr;
}

const iTrackedChange* SimpleTrackChangesManager::GetPropertyChange(const iContentElement* element) const {
    const Entry* entry = Find(element);
    return entry ? entry->m_properties.get() : nullptr;
}

// Prefers the deletion, then the insertion, and falls back to the property change.
const iTrackedChange* SimpleTrackChangesManager::GetAnyChange(const iContentElement* element) const {
    if (const iTrackedChange* visible = GetVisibleChange(element)) return visible;
    return GetPropertyChange(element);
}

bool SimpleTrackChangesManager::IsOwnInsertion(const iContentElement* element, const iAuthor* author) const {
    const Entry* entry = Find(element);
    // Without an author the question becomes whether the element has no marks.
    if (!author) return !entry || entry->Empty();
    // Any further mark rules the element out, even one by the same author.
    if (!entry || !entry->m_insertion || entry->m_deletion || entry->m_properties) return false;
    const iTrackedChange& insertion = *entry->m_insertion;
    // The kind is checked because a moved-here mark sits in the same slot. Authors are compared by
    // id, not by address.
    return insertion.GetChangeKind() == e_change_insertion && insertion.GetAuthor() &&
           insertion.GetAuthor()->GetAuthorId() == author->GetAuthorId();
}

// Files a new mark and replaces the one in the same slot. The table owns the result; the pointer
// is good until that slot is replaced or removed.
iTrackedChange* SimpleTrackChangesManager::AddChange(UInt8 kind, iContentElement* element, Author* author,
                                                     Int64 date) {
    if (!element || kind > e_change_properties) return nullptr;
    element->SetFlags(ElementFlags::kContentChanged);
    Entry& entry = m_entries[element];
    std::unique_ptr<iTrackedChange>* slot = nullptr;
    std::unique_ptr<iTrackedChange> change;
    switch (kind) {
    case e_change_moved_away:
    case e_change_moved_here:
        change = std::make_unique<Moved>(this, kind, author, date);
        // Moves share the slots of deletions and insertions, so adding a moved-away mark replaces
        // a deletion, and the reverse.
        slot = kind == e_change_moved_away ? &entry.m_deletion : &entry.m_insertion;
        break;
    case e_change_properties:
        change = std::make_unique<ModifiedProps>(this, element, author, date);
        slot = &entry.m_properties;
        break;
    default:
        change = std::make_unique<Indel>(this, kind, author, date);
        slot = kind == e_change_deletion ? &entry.m_deletion : &entry.m_insertion;
        break;
    }
    *slot = std::move(change);
    return slot->get();
}

// Shorthand for AddChange with the properties kind; the caller adds the snapshot and the earlier
// list membership itself.
iTrackedChange* SimpleTrackChangesManager::AddPropertyChange(iContentElement* element, Author* author, Int64 date) {
    return AddChange(e_change_properties, element, author, date);
}

// Removes the mark of one kind, or the whole entry for e_change_none. The element is flagged as
// changed even when it had no mark.
void SimpleTrackChangesManager::RemoveChange(iContentElement* element, UInt8 kind) {
    if (!element) return;
    // A list item that comes or goes changes the numbers after it.
    if (element->IsKind(TypeId::kParagraph))
        static_cast<SimpleParagraph*>(element->AsContentNode())->MarkListForRenumbering();
    element->SetFlags(ElementFlags::kContentChanged);
    const auto it = m_entries.find(element);
    if (it == m_entries.end()) return;
    // Marks are destroyed once the table is consistent again: a kept element
    // freed with them calls back into ForgetElement.
    if (kind == e_change_none) {
        Entry doomed = std::move(it->second);
        m_entries.erase(it);
        return;
    }
    Entry& entry = it->second;
    // Declared ahead of the erase below, so the mark outlives it and dies on return.
    std::unique_ptr<iTrackedChange> doomed;
    switch (kind) {
    // The slot decides, not the exact kind: asking for an insertion also removes a moved-here
    // mark, and the same goes for deletions and moved-away marks.
    case e_change_insertion:
    case e_change_moved_here: doomed = std::move(entry.m_insertion); break;
    case e_change_deletion:
    case e_change_moved_away: doomed = std::move(entry.m_deletion); break;
    case e_change_properties: doomed = std::move(entry.m_properties); break;
    default: return;
    }
    // An entry that lost its last mark goes too, so the table does not collect empty ones.
    if (entry.Empty()) m_entries.erase(it);
}

std::vector<const iTrackedChange*> SimpleTrackChangesManager::GetChanges(const iContentElement* element) const {
    std::vector<const iTrackedChange*> changes;
    if (const Entry* entry = Find(element)) {
        // The fixed order is deletion, insertion, properties. The pointers are borrowed from the
        // table and end with their marks.
        for (const auto* slot : {&entry->m_deletion, &entry->m_insertion, &entry->m_properties})
            if (*slot) changes.push_back(slot->get());
    }
    return changes;
}

// Builds the copy without filing it, so a caller can finish this step, which may add entries,
// before it touches the target's slots.
std::unique_ptr<iTrackedChange> SimpleTrackChangesManager::CopyPropertyChange(const iTrackedChange& source,
                                                                              iContentElement* target) {
    auto copy = std::make_unique<ModifiedProps>(this, target, source.GetAuthor(), source.GetDate());
    const auto* from = dynamic_cast<const ModifiedProps*>(&source);
    // A source of another type passes on its author and date alone.
    if (!from) return copy;
    // Copying the snapshot may clone a kept element, and its marks are then filed in this same
    // table.
    if (const StyleChangeSnapshot* snapshot = from->GetSnapshot())
        copy->SetSnapshot(std::make_unique<StyleChangeSnapshot>(*snapshot));
    const SimpleListItemInfo* info = from->GetPreviousListItemInfo();
    SimpleListManager* lists = m_provider ? m_provider->GetListManager() : nullptr;
    if (info && lists) {
        // The list is looked up by style handle and list id rather than by pointer, so the copy
        // refers to a list of this provider's list manager. Without a list manager the earlier
        // membership is dropped from the copy.
        SimpleList* list = lists->GetOrCreateList(nullptr, info->GetListStyleHandle(), info->GetListId());
        // The membership before the change belongs to no list's members.
        auto previous = std::make_unique<SimpleListItemInfo>(list, nullptr);
        previous->SetLevel(info->GetLevel());
        list->MarkDirty();
        copy->SetPreviousListItemInfo(std::move(previous));
    }
    return copy;
}

// Afterwards the target has exactly the marks the source had, and the source has none. Insertion
// and deletion marks move over as they are; the property mark is rebuilt because it stores the
// element it belongs to.
void SimpleTrackChangesManager::TransferChanges(iContentElement* target, iContentElement* source) {
    if (!target || !source || target == source) return;
    source->SetFlags(ElementFlags::kContentChanged);
    target->SetFlags(ElementFlags::kContentChanged);
    const auto from = m_entries.find(source);
    // A source without marks still clears the target, since the target is to end up like the
    // source.
    if (from == m_entries.end()) {
        const auto old = m_entries.find(target);
        if (old == m_entries.end()) return;
        Entry doomed = std::move(old->second);
        m_entries.erase(old);
        return;
    }
    // The copy first: copying a kept element may add entries.
    std::unique_ptr<iTrackedChange> properties;
    if (from->second.m_properties) properties = CopyPropertyChange(*from->second.m_properties, target);
    // Map references survive inserting and erasing other keys, so `to` stays valid while the
    // source's entry is looked up and erased.
    Entry& to = m_entries[target];
    Entry& source_entry = m_entries[source];
    // The target's old property mark is parked here and dies on return, once the table is
    // consistent again.
    std::unique_ptr<iTrackedChange> replaced = std::move(to.m_properties);
    to.m_properties = std::move(properties);
    // Swapping also carries the target's old marks into the source's entry, which is thrown away
    // below.
    std::swap(to.m_insertion, source_entry.m_insertion);
    std::swap(to.m_deletion, source_entry.m_deletion);
    // The marks the target held before go with the source's entry.
    Entry doomed = std::move(source_entry);
    m_entries.erase(source);
    // The source's entry may have existed with no marks in it; the target then needs none either.
    if (to.Empty()) m_entries.erase(target);
}

void SimpleTrackChangesManager::CopyChanges(const iContentElement* source, iContentElement* target) {
    if (!source || !target || source == target) return;
    // The source is a kept element being cloned at this moment; see the copy constructor of
    // StyleChangeSnapshot. Going on would copy the snapshot that is already being copied.
    if (std::find(m_copying_kept.begin(), m_copying_kept.end(), source) != m_copying_kept.end()) return;
    const Entry* entry = Find(source);
    if (!entry) return;
    // Only one of insertion and deletion: the deletion wins.
    if (const iTrackedChange* mark = GetVisibleChange(source))
        AddChange(mark->GetChangeKind(), target, mark->GetAuthor(), mark->GetDate());
    // `entry` still points at the source's marks although AddChange may have inserted the target:
    // a map does not move its elements.
    if (entry->m_properties) {
        std::unique_ptr<iTrackedChange> copy = CopyPropertyChange(*entry->m_properties, target);
        // The old mark is held until the end of the block, so the new one is in place before a
        // kept element of the old one can call back.
        std::unique_ptr<iTrackedChange> replaced = std::move(m_entries[target].m_properties);
        m_entries[target].m_properties = std::move(copy);
    }
}

// Acts only if the property change filed under this element also keeps it. The snapshot is told to
// let go, so its destructor will not free the element.
void SimpleTrackChangesManager::ReleaseKeptElement(const iContentElement* element) {
    const auto it = m_entries.find(element);
    if (it == m_entries.end()) return;
    if (auto* change = dynamic_cast<ModifiedProps*>(it->second.m_properties.get())) {
        if (StyleChangeSnapshot* snapshot = change->GetSnapshot())
            if (snapshot->GetDetachedElement() == element) snapshot->ForgetDetachedElement();
    }
}

void SimpleTrackChangesManager::ForgetElement(iContentElement* element) {
    const auto it = m_entries.find(element);
    if (it == m_entries.end()) return;
    // The element is being destroyed: a change that keeps it must not free
    // it again.
    ReleaseKeptElement(element);
    // Moved out and erased before the marks die: they may keep other elements, whose destruction
    // comes back into this function.
    Entry doomed = std::move(it->second);
    m_entries.erase(it);
}

void SimpleTrackChangesManager::NodeDeleted(iContentNode* node) {
    if (node) ForgetElement(node);
}

TrackedChangeDeserializer* SimpleTrackChangesManager::BeginChangeObject(iContentElement& element, UInt8 kind) {
    // The manager owns the readers and hands out plain pointers. Several may be open at once, and
    // each stays at its address when the vector grows.
    m_readers.push_back(std::make_unique<TrackedChangeDeserializer>(element, kind, *this));
    return m_readers.back().get();
}

// Erasing destroys the reader, which is the caller itself when this is reached from EndProperties,
// so the pointer must not be used afterwards.
void SimpleTrackChangesManager::EndChangeObject(TrackedChangeDeserializer* reader) {
    const auto it = std::find_if(m_readers.begin(), m_readers.end(),
                                 [reader](const std::unique_ptr<TrackedChangeDeserializer>& r) { return r.get() == reader; });
    if (it != m_readers.end()) m_readers.erase(it);
}

SimpleTrackChangesManager* TrackChangesManagerOf(const iContentElement& element) {
    const iContentNodeBase* parent = element.GetParent();
    // A node's own element part reaches the provider through the node.
    if (!parent) {
        if (const iContentNode* node = element.AsContentNode()) parent = node;
    }
    iResourceProvider* provider = parent ? parent->GetResourceProvider() : nullptr;
    return provider ? &provider->TrackChangesManager() : nullptr;
}

bool IsHiddenByTrackedChange(const iContentElement& element) {
    // The visible mark decides, so an element with both marks is judged as a deletion.
    const SimpleTrackChangesManager* manager = TrackChangesManagerOf(element);
    const iTrackedChange* mark = manager ? manager->GetVisibleChange(&element) : nullptr;
    if (!mark) return false;
    const iContentNodeBase* parent = element.GetParent();
    if (!parent) parent = element.AsContentNode();
    iResourceProvider* provider = parent ? parent->GetResourceProvider() : nullptr;
    const iFlowDocument* document = provider ? provider->Owner() : nullptr;
    // Without a document the changes are shown marked, never hidden.
    return document && mark->IsHiddenInView(document->PaginationOptions().GetTrackedChangesMode());
}

void WriteListMembership(iTreeSerializer& serializer, const SimpleListItemInfo* info, UInt32 flags) {
    if (info) {
        serializer.StartObjectAtIndex(Prop::ListInfo);
        info->Serialize(serializer, flags);
        serializer.EndObject();
    } else if (flags & WriteFlags::kWriteAll) {
        serializer.PutNullAtIndex(Prop::ListInfo);
    }
}

void CopyChangesToClone(const iContentElement& source, iContentElement* clone) {
    if (!clone) return;
    // The source's manager files the clone's marks, so both elements end up in one table.
    if (SimpleTrackChangesManager* manager = TrackChangesManagerOf(source)) manager->CopyChanges(&source, clone);
}

// Opens a reader for one of the three change properties. Null for other ids and for an element
// that has no manager; the reader stays alive until its EndProperties.
iSettableProperties* NewTrackedChangeTarget(iContentElement& element, UInt16 property_id) {
    UInt8 kind = e_change_none;
    switch (property_id) {
    case Prop::TrackedInsertion: kind = e_change_insertion; break;
    case Prop::TrackedDeletion: kind = e_change_deletion; break;
    case Prop::TrackedStyleChange: kind = e_change_properties; break;
    default: return nullptr;
    }
    SimpleTrackChangesManager* manager = TrackChangesManagerOf(element);
    return manager ? manager->BeginChangeObject(element, kind) : nullptr;
}

void WriteTrackedChanges(const iContentElement& element, iTreeSerializer& serializer, UInt32 flags) {
    if (flags & WriteFlags::kNoTrackedChanges) return;
    const bool write_all = (flags & WriteFlags::kWriteAll) != 0;
    const SimpleTrackChangesManager* manager = TrackChangesManagerOf(element);
    const iTrackedChange* changes[3] = {nullptr, nullptr, nullptr};
    if (manager) {
        // Both marks are written when both exist, unlike GetVisibleChange, which lets the deletion
        // win.
        changes[0] = manager->GetInsertionChange(&element);
        changes[1] = manager->GetDeletionChange(&element);
        changes[2] = manager->GetPropertyChange(&element);
    }
    // Runs parallel to `changes`: entry i of one names the property under which entry i of the
    // other is written. Without a manager the three slots are empty, and nulls appear only when
    // everything is to be written.
    const UInt16 ids[3] = {Prop::TrackedInsertion, Prop::TrackedDeletion, Prop::TrackedStyleChange};
    for (int i = 0; i < 3; ++i) {
        if (changes[i]) {
            serializer.StartObjectAtIndex(ids[i]);
            changes[i]->WriteProperties(serializer, flags);
            serializer.EndObject();
        } else if (write_all) {
            serializer.PutNullAtIndex(ids[i]);
        }
    }
}

// ---- reading a change ---------------------------------------------------------------

TrackedChangeDeserializer::TrackedChangeDeserializer(iContentElement& element, UInt8 kind,
                                                     SimpleTrackChangesManager& manager)
    : m_element(&element), m_kind(kind), m_manager(&manager) {}

TrackedChangeDeserializer::~TrackedChangeDeserializer() = default;

bool TrackedChangeDeserializer::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
    case Prop::Author: m_author = m_manager->FindOrAddAuthor(value.AsString()); return true;
    // A date that is no number becomes 0, which CreateChange treats as not given.
    case Prop::Date: m_date = value.GetKind() == PropertyValue::eNumber ? value.AsInt64() : 0; return true;
    case Prop::PreAndPostSerialized: {
        // Kind 3 never takes the element out of the tree, so the constructor just serializes its
        // current state. That serves as the before blob until index 0 arrives; both array items
        // share the one snapshot.
        if (!m_snapshot) m_snapshot = MakeStyleChangeSnapshot(*m_element, 3, 2);
        // Index 0 is the state before the change and 1 the state after it, as ModifiedProps writes
        // them; further items are ignored.
        if (index != 0 && index != 1) return false;
        // A value that is no block gives an empty one.
        auto blob = value.GetKind() == PropertyValue::eBinary
                        ? std::make_unique<BinaryKeyValueSerializer>(value.AsBinary())
                        : std::make_unique<BinaryKeyValueSerializer>();
        if (index == 0) {
            m_snapshot->SetBefore(std::move(blob));
        } else {
            m_snapshot->SetAfter(std::move(blob));
        }
        return false;
    }
    default: return false;
    }
}

iSettableProperties* TrackedChangeDeserializer::GetPropertyTarget(UInt16 id) {
    if (id != Prop::ListInfo) return nullptr;
    // The membership before a property change is filed with the change,
    // which is made now; a paragraph owns it.
    if (!m_change) m_change = CreateChange();
    auto* change = dynamic_cast<ModifiedProps*>(m_change);
    // Insertions and deletions have no list membership to fill in.
    if (!change) return nullptr;
    if (!change->GetPreviousListItemInfo()) {
        // For an element that is no paragraph the membership is made without an owner.
        SimpleParagraph* owner = m_element->IsKind(TypeId::kParagraph)
                                     ? static_cast<SimpleParagraph*>(m_element->AsContentNode())
                                     : nullptr;
        change->SetPreviousListItemInfo(std::make_unique<SimpleListItemInfo>(nullptr, owner));
    }
    return change->GetPreviousListItemInfo();
}

// Files the mark from what was read so far. If the element has author A and date 5 and only date 7
// was read, the new mark has author A and date 7.
iTrackedChange* TrackedChangeDeserializer::CreateChange() {
    const iTrackedChange* existing = nullptr;
    switch (m_kind) {
    case e_change_insertion: existing = m_manager->GetInsertionChange(m_element); break;
    case e_change_deletion: existing = m_manager->GetDeletionChange(m_element); break;
    default: existing = m_manager->GetPropertyChange(m_element); break;
    }
    // Taken as copies because AddChange destroys the existing mark when it fills the slot;
    // `existing` must not be used after that call.
    iAuthorManager::Author* author = m_author;
    Int64 date = m_date;
    if (existing) {
        // A mark read again for the element fills in what this one lacks.
        if (!author) author = existing->GetAuthor();
        if (date == 0) date = existing->GetDate();
    } else if (!author || date == 0) {
        // Without both an author and a date nothing is recorded.
        return nullptr;
    }
    iTrackedChange* change = m_manager->AddChange(m_kind, m_element, author, date);
    // The cast holds because AddChange makes a ModifiedProps for this kind. The snapshot is moved
    // out of the reader and may be null.
    if (m_kind == e_change_properties && change)
        static_cast<ModifiedProps*>(change)->SetSnapshot(std::move(m_snapshot));
    return change;
}

bool TrackedChangeDeserializer::EndProperties() {
    // Skipped if reading the list membership has already made the change.
    if (!m_change) m_change = CreateChange();
    // The manager owns the reader; it goes now that its object is complete.
    m_manager->EndChangeObject(this);
    // The reader is destroyed by now, so nothing after that call may touch a member.
    return false;
}

// ---- replaying a recorded block ----------------------------------------------------------

namespace {

// Feeds a recorded property stream into settable targets, bounded: the
// stream is untrusted.
class BoundedPropertySink final : public KeyValueSerializerBase {
public:
    // The bottom frame is the caller's target. Pop refuses to remove it, and since it is not
    // marked as nested, EndProperties is not called on it from here.
    explicit BoundedPropertySink(iSettableProperties& target) { m_frames.push_back({&target, false, 0, 0, false}); }

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Put(key, PropertyValue::String(value));
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Put(key, PropertyValue()); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override { return Put(key, PropertyValue::Bool(value)); }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        return Put(key, PropertyValue::Number(value));
    }
    KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes) override {
        return Put(key, PropertyValue::Binary(bytes.data(), bytes.size()));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override {
        Count();
        Frame& top = m_frames.back();
        UInt16 id = 0;
        // An array inside an array has no key of its own and goes by the outer id. An unknown key
        // gives a frame without a target, so its contents are skipped but still counted and
        // balanced.
        const bool known = top.m_array ? (id = top.m_array_id, true) : ParseId(key, id);
        Push({known ? top.m_target : nullptr, true, id, 0, false});
        return *this;
    }
    KeyValueSerializerBase& EndArray() override { return Pop(true); }
    KeyValueSerializerBase& StartObject(StringRef key) override {
        Count();
        Frame& top = m_frames.back();
        UInt16 id = 0;
        if (!top.m_array && key.size() == 0) {
            // An unkeyed object outside an array is the stream's own root.
            Push({top.m_target, false, 0, 0, false});
            return *this;
        }
        const bool known = top.m_array ? (id = top.m_array_id, true) : ParseId(key, id);
        // Asked for only when the key is known and the enclosing frame is not itself being
        // skipped, so everything below a skipped object is skipped as well.
        iSettableProperties* target = (known && top.m_target) ? top.m_target->GetPropertyTarget(id) : nullptr;
        Push({target, false, 0, 0, target != nullptr});
        return *this;
    }
    KeyValueSerializerBase& EndObject() override { return Pop(false); }

    // Closes what the stream left open, so that nothing read so far is lost.
    void Finish() {
        while (m_frames.size() > 1) Pop(m_frames.back().m_array);
    }

private:
    // One open array or object. In an array m_index numbers the values; in an object it stays 0.
    struct Frame {
        iSettableProperties* m_target;  // null: contents are passed over
        bool m_array;
        UInt16 m_array_id;
        Int32 m_index;
        bool m_nested;  // the target came from GetPropertyTarget
    };

    static bool ParseId(StringRef key, UInt16& id) {
        // Keys are decimal ids from 1 to 65535. With at most five digits the sum cannot overflow
        // 32 bits: "65535" passes, "65536" and "0" do not, and "007" gives 7.
        if (key.size() == 0 || key.size() > 5) return false;
        UInt32 value = 0;
        for (UInt32 i = 0; i < key.size(); ++i) {
            const char c = key.data()[i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<UInt32>(c - '0');
        }
        if (value == 0 || value > 0xFFFF) return false;
        id = static_cast<UInt16>(value);
        return true;
    }

    void Count() {
        // Values, openings and closings each count as a record, so the limit bounds the whole work
        // of a replay, skipped parts included.
        if (++m_records > Limits::kMaxChangeRecords)
            KZR_THROW(BadDocumentException, "records <= Limits::kMaxChangeRecords",
                      "a change block holds more than %llu records",
                      static_cast<unsigned long long>(Limits::kMaxChangeRecords));
    }

    void Push(const Frame& frame) {
        // The bottom frame is part of the size, so exactly kMaxNesting levels fit above it.
        if (m_frames.size() > Limits::kMaxNesting)
            KZR_THROW(BadDocumentException, "depth <= Limits::kMaxNesting", "a change block nests deeper than %u levels",
                      Limits::kMaxNesting);
        m_frames.push_back(frame);
    }

    KeyValueSerializerBase& Pop(bool array) {
        Count();
        // A closing must match the kind of the innermost frame, and the bottom frame cannot be
        // closed by the stream.
        if (m_frames.size() <= 1 || m_frames.back().m_array != array)
            KZR_THROW(BadDocumentException, "balanced", "a change block closes an %s it did not open",
                      array ? "array" : "object");
        // Copied because pop_back ends the original. The frame is gone before EndProperties runs,
        // since a target such as TrackedChangeDeserializer destroys itself there.
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        if (frame.m_nested) frame.m_target->EndProperties();
        return *this;
    }

    KeyValueSerializerBase& Put(StringRef key, const PropertyValue& value) {
        Count();
        Frame& top = m_frames.back();
        if (!top.m_target) return *this;
        if (top.m_array) {
            // Inside an array the key is ignored and the position goes along instead, so the third
            // value arrives with index 2.
            top.m_target->SetProperty(top.m_array_id, value, top.m_index++);
            return *this;
        }
        UInt16 id = 0;
        if (ParseId(key, id)) top.m_target->SetProperty(id, value, 0);
        return *this;
    }

    std::vector<Frame> m_frames;
    UInt64 m_records = 0;
};

}  // namespace

// Closes the nested targets the stream opened; ending `target` itself is left to the caller. If
// the replay throws, values already set stay set.
void ReplayChangeBlob(StringRef blob, iSettableProperties& target) {
    BinaryKeyValueSerializer reader(blob);
    BoundedPropertySink sink(target);
    reader.Replay(sink);
    sink.Finish();
}

// ---- comments -------------------------------------------------------------------

bool CommentBase::RemoveAuthorEntry(const iAuthor* author) {
    if (!author) return false;
    // Matched by author id, not by address; null entries are passed over, and one match at most is
    // removed.
    const auto it = std::find_if(m_authors.begin(), m_authors.end(), [author](const iAuthorManager::Author* a) {
        return a && a->GetAuthorId() == author->GetAuthorId();
    });
    if (it == m_authors.end()) return false;
    m_authors.erase(it);
    return true;
}

// Climbs the parents to the comment that has none. The step limit ends the walk on a looped or
// overlong chain; null then, and also when a parent is no CommentBase.
const CommentBase* CommentBase::Root() const {
    const CommentBase* at = this;
    for (UInt32 hops = 0; hops <= Limits::kMaxNesting; ++hops) {
        const iCommentThread* parent = at->m_parent;
        if (!parent) return at;
        at = dynamic_cast<const CommentBase*>(parent);
        if (!at) return nullptr;
    }
    return nullptr;
}

// Replies are listed at the root, so every comment of a thread returns the same list. Without a
// root the comment's own list is returned.
const std::vector<iComment*>& CommentBase::GetReplies() const {
    const CommentBase* root = Root();
    return root ? root->m_replies : m_replies;
}

bool CommentBase::AddReply(iComment* reply) {
    auto* comment = dynamic_cast<CommentBase*>(reply);
    // A comment that already has a parent is refused, so it cannot be listed in two threads.
    if (!comment || comment->GetParentThread()) return false;
    // The root is reached from a non-const object, so taking the const away is legitimate.
    auto* root = const_cast<CommentBase*>(Root());
    if (!root) return false;
    // A reply above the root would make its chain of parents a loop.
    for (const CommentBase* at = root; at; at = dynamic_cast<const CommentBase*>(at->m_parent))
        if (at == comment) return false;
    // Threads are flat: answering a reply files the new comment under the root. The list entry and
    // the parent pointer are set together, and RemoveComment has to undo both.
    root->m_replies.push_back(comment);
    comment->SetParentThread(root);
    return true;
}

CommentBase::CommentBase(Int32 id, const iAuthor* author, Int64 date, bool resolved, iResourceProvider* provider)
    : m_date(date), m_id(id), m_author(author), m_flag(resolved) {
    // The content is a root node without a parent, so the comment has to destroy it itself.
    // Without a provider there is none, and Text returns an empty string.
    if (provider) m_content = NewRootNode<SimpleGroup>(*provider);
}

CommentBase::~CommentBase() {
    if (m_content) DestroyRootNode(m_content);
}

std::string CommentBase::Text() const {
    std::string text;
    if (!m_content) return text;
    // Depth-first, each node before its children, with a stack of its own:
    // content comes from documents.
    std::vector<const iContentElement*> stack;
    if (const iContentElement* first = m_content->FirstChild()) stack.push_back(first);
    while (!stack.empty()) {
        const iContentElement* element = stack.back();
        stack.pop_back();
        // The sibling is pushed before the child, so the child is popped first and the text comes
        // out in document order. Two paragraphs with the runs "a", "b" and then "c" give "ab\nc".
        if (element->NextElement()) stack.push_back(element->NextElement());
        // Set before a paragraph and only once there is text, so leading empty paragraphs add no
        // line and there is no break after the last one.
        if (element->IsKind(TypeId::kParagraphTest) && !text.empty()) text += '\n';
        if (element->IsKind(TypeId::kTextBearing) && element->IsKind(TypeId::kTextRun)) {
            const StringRef run = static_cast<const iTextRun*>(element)->GetText();
            text.append(run.data(), run.size());
        }
        if (const iContentNode* node = element->AsContentNode())
            if (node->FirstChild() && stack.size() < Limits::kMaxElements) stack.push_back(node->FirstChild());
    }
    return text;
}

// A comment with replies is itself the thread; another one returns its parent, which is null if it
// stands alone.
iCommentThread* CommentBase::Thread() { return HasReplies() ? this : m_parent; }

const CommentReactionEntry* CommentBase::AddReaction(const iAuthor* author, Int64 date, UInt8 kind) {
    // A missing author counts as id 0, so such a reaction and one by author 0 exclude each other.
    const UInt32 index = author ? author->GetAuthorId() : 0;
    for (const CommentReactionEntry& reaction : m_reactions)
        if ((reaction.m_author ? reaction.m_author->GetAuthorId() : 0) == index) return nullptr;
    m_reactions.push_back(CommentReactionEntry{author, kind, date});
    // Points into the vector: valid only until the next reaction is added or removed.
    return &m_reactions.back();
}

bool CommentBase::RemoveReaction(const iAuthor* author) {
    const UInt32 index = author ? author->GetAuthorId() : 0;
    for (auto it = m_reactions.begin(); it != m_reactions.end(); ++it) {
        // Uses the same key as AddReaction, which lets in one reaction per id, so the first match
        // is the only one.
        if ((it->m_author ? it->m_author->GetAuthorId() : 0) == index) {
            m_reactions.erase(it);
            return true;
        }
    }
    return false;
}

void CommentBase::DropReply(const iComment* reply) {
    // Touches the list alone; the reply's parent pointer stays as it was and is the caller's
    // concern.
    m_replies.erase(std::remove(m_replies.begin(), m_replies.end(), reply), m_replies.end());
}

CommentBase* SimpleCommentManager::AddComment(Int32 id) {
    // One lookup both tests and reserves the id. A comment that already has it stays untouched,
    // and the caller gets null.
    auto [it, inserted] = m_comments.try_emplace(id);
    if (!inserted) return nullptr;
    it->second = std::make_unique<CommentBase>(id);
    return it->second.get();
}

CommentBase* SimpleCommentManager::AddComment(const iAuthor* author, Int32 id, Int64 date, bool resolved) {
    // Follows the same rule for taken ids; this overload also passes the provider on, which gives
    // the comment its content group.
    auto [it, inserted] = m_comments.try_emplace(id);
    if (!inserted) return nullptr;
    it->second = std::make_unique<CommentBase>(id, author, date, resolved, m_provider);
    return it->second.get();
}

CommentBase* SimpleCommentManager::FindComment(Int32 id) const {
    const auto it = m_comments.find(id);
    return it == m_comments.end() ? nullptr : it->second.get();
}

// Ordered by id, as the map is. The pointers are borrowed and end when RemoveComment erases their
// comments.
std::vector<CommentBase*> SimpleCommentManager::ListComments() const {
    std::vector<CommentBase*> out;
    out.reserve(m_comments.size());
    for (const auto& [id, comment] : m_comments) out.push_back(comment.get());
    return out;
}

// Comments point at each other without owning, so every link to this one is cut before it is
// destroyed.
void SimpleCommentManager::RemoveComment(Int32 id) {
    auto it = m_comments.find(id);
    if (it == m_comments.end()) return;
    CommentBase& comment = *it->second;
    if (iCommentThread* parent = comment.GetParentThread()) {
        if (auto* owner = dynamic_cast<CommentBase*>(parent)) owner->DropReply(&comment);
    }
    for (const auto& [other_id, other] : m_comments) {
        // Its replies are not removed with it; they stay in the map and become comments without a
        // parent.
        if (other->GetParentThread() == &comment) other->SetParentThread(nullptr);
        if (other.get() != &comment) other->DropReply(&comment);
    }
    // Destroys the comment, so the reference `comment` is dead from here on.
    m_comments.erase(it);
}

// One above the largest id, or 0 when there are none: ids 3 and 7 give 8, and the gap is not
// filled.
Int64 SimpleCommentManager::NextCommentId() const {
    // In 64 bits: the largest id may be INT_MAX.
    return m_comments.empty() ? 0 : static_cast<Int64>(m_comments.rbegin()->first) + 1;
}

}  // namespace kzr::Layout
