#pragma once
// Revision marks and comments of a flow document: inserted, deleted and
// moved content and formatting changes, each with an author and a date,
// kept by the document's tracked-change manager per element; and comments
// by id in the comment manager. Authors are made on demand by name and
// shared by all changes and comments of their manager.
//
// Changes arrive in property streams (165 "TrackedInsertion", 166
// "TrackedDeletion", 167 "TrackedStyleChange", holding 168 "Author", 169
// "Date", 124 "ListInfo" and 199 "PreAndPostSerialized"); the two recorded
// property blocks of a formatting change are untrusted bytes, replayed only
// through ReplayChangeBlob, which bounds records, nesting and sizes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr {
class BinaryKeyValueSerializer;
}

namespace kzr::Layout {

class iContentElement;
class iContentNode;
class iContentNodeBase;
class iTextStyle;
class iTreeSerializer;
class SimpleListItemInfo;
class SimpleTrackChangesManager;
class TrackedChangeDeserializer;

enum TrackedChangeKind : UInt8 {
    e_change_none = 0,
    e_change_insertion = 1,
    e_change_deletion = 2,
    e_change_moved_away = 3,
    e_change_moved_here = 4,
    e_change_properties = 5,
};

// The colour of moved content, whoever moved it.
constexpr UInt32 kMovedContentColor = 0xff2c6234;

class iAuthor {
public:
    virtual ~iAuthor() = default;
    virtual StringRef GetName() const = 0;
    // The palette entry (id mod 20).
    virtual UInt32 GetColor() const = 0;
    virtual UInt32 GetAuthorId() const = 0;
};

// The author table shared by the two managers' interfaces.
class iAuthorManager {
public:
    class Author : public iAuthor {
    public:
        Author(UInt32 id, StringRef name) : m_id(id), m_name(name.data(), name.size()) {}
        StringRef GetName() const override { return StringRef(m_name); }
        UInt32 GetColor() const override;
        UInt32 GetAuthorId() const override { return m_id; }

    private:
        UInt32 m_id;
        std::string m_name;
    };

    virtual ~iAuthorManager() = default;
    // The author of that name, made with the next id when new.
    Author* FindOrAddAuthor(StringRef name);
    Author* FindAuthor(StringRef name) const;
    UInt32 AuthorCount() const { return static_cast<UInt32>(m_authors.size()); }

private:
    std::vector<std::unique_ptr<Author>> m_authors;
    std::map<std::string, Author*, std::less<>> m_by_name;
};

// What ApplyMarkup decorates: the display copy of a changed element's style.
class iChangeMarkupStyle {
public:
    virtual ~iChangeMarkupStyle() = default;
    virtual void SetColor(UInt32 argb) = 0;
    virtual void SetUnderlineStyle(Int32 style) = 0;
    virtual void SetUnderlineColor(UInt32 argb) = 0;
    virtual void SetStrikeThrough(bool on) = 0;
    virtual void SetDoubleStrikeThrough(bool on) = 0;
};

class iTrackedChange {
public:
    virtual UInt8 GetChangeKind() const = 0;
    virtual Int64 GetDate() const = 0;
    virtual iAuthorManager::Author* GetAuthor() const = 0;
    virtual void ApplyMarkup(iChangeMarkupStyle& style) const = 0;
    // View mode 0 hides insertions, 1 deletions; formatting never hides.
    virtual bool IsHiddenInView(Int32 view_mode) const = 0;
    // 168 "Author", 169 "Date" and the kind's own properties.
    virtual void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const = 0;
    // The properties after a formatting change; null for the other kinds.
    virtual const BinaryKeyValueSerializer* GetPropertyReader() const = 0;
    virtual ~iTrackedChange() = default;
};

class TrackedChangeBase : public iTrackedChange {
public:
    TrackedChangeBase(SimpleTrackChangesManager* manager, iAuthorManager::Author* author, Int64 date)
        : m_date(date), m_author(author), m_manager(manager) {}

    Int64 GetDate() const override { return m_date; }
    iAuthorManager::Author* GetAuthor() const override { return m_author; }
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    const BinaryKeyValueSerializer* GetPropertyReader() const override { return nullptr; }

protected:
    Int64 m_date;
    iAuthorManager::Author* m_author;
    SimpleTrackChangesManager* m_manager;
};

// Insertions (kind 1, and the inert kind 0) and deletions (2).
class Indel : public TrackedChangeBase {
public:
    Indel(SimpleTrackChangesManager* manager, UInt8 kind, iAuthorManager::Author* author, Int64 date)
        : TrackedChangeBase(manager, author, date), m_kind(kind) {}

    UInt8 GetChangeKind() const override { return m_kind; }
    void ApplyMarkup(iChangeMarkupStyle& style) const override;
    bool IsHiddenInView(Int32 view_mode) const override;

private:
    UInt8 m_kind;
};

// Content moved away from here (3) or to here (4).
class Moved : public TrackedChangeBase {
public:
    Moved(SimpleTrackChangesManager* manager, UInt8 kind, iAuthorManager::Author* author, Int64 date)
        : TrackedChangeBase(manager, author, date), m_kind(kind) {}

    UInt8 GetChangeKind() const override { return m_kind; }
    void ApplyMarkup(iChangeMarkupStyle& style) const override;
    bool IsHiddenInView(Int32 view_mode) const override;

private:
    UInt64 m_value = 0;
    UInt8 m_kind;
};

// Where an element sits in its tree: the index of each element among its
// parent's children, from the top node down. Empty for a top node, for an
// element not linked into its parent's list and for one nested deeper than
// Limits::kMaxNesting.
std::vector<UInt32> PositionPathOf(const iContentElement& element);

// The element a position path leads to from `top`; null when the path is
// empty, longer than Limits::kMaxNesting, or an index runs past the children
// or through an element that is no node. Paths come from files.
iContentElement* FindElementAtPath(iContentNodeBase& top, const std::vector<UInt32>& path);

// What a formatting change keeps of its element's state before the change:
// the element's position path, the properties before and after (each a
// recorded block, or none), and, for a snapshot of kind 2, the element
// itself, kept out of its parent's ownership.
class StyleChangeSnapshot {
public:
    static constexpr UInt32 kScratchSize = 128;
    // The kinds that mark a table row or cell, whose state is always recorded.
    static constexpr ElementTypeId kRowOrCellBits = 0x14000;

    // Takes the path, then keeps the element (kind 2, option bit 0x1 clear,
    // no row, cell or section, linked in and owned by its parent, and a
    // provider to free it through), taking it out of its parent, or records
    // its properties into the before block. Without an element only the path
    // is kept.
    StyleChangeSnapshot(iResourceProvider* provider, std::vector<UInt32> path, iContentElement* element, UInt8 kind,
                        UInt8 option);
    // A copy holds a copy of the kept element of its own, with no parent.
    StyleChangeSnapshot(const StyleChangeSnapshot& other);
    StyleChangeSnapshot& operator=(const StyleChangeSnapshot&) = delete;
    // Frees the kept element, or gives it back to its parent when it is still
    // linked there.
    ~StyleChangeSnapshot();

    const std::vector<UInt32>& GetPath() const { return m_path; }
    UInt8 GetKind() const { return m_kind; }
    UInt8 GetOption() const { return m_option; }
    iResourceProvider* GetResourceProvider() const { return m_provider; }
    const BinaryKeyValueSerializer* GetBefore() const { return m_before.get(); }
    const BinaryKeyValueSerializer* GetAfter() const { return m_after.get(); }
    void SetBefore(std::unique_ptr<BinaryKeyValueSerializer> blob);
    void SetAfter(std::unique_ptr<BinaryKeyValueSerializer> blob);
    bool HasBothBlobs() const { return m_before && m_after; }
    iContentElement* GetDetachedElement() const { return m_detached; }
    // Lets go of the kept element without touching it (it is being destroyed
    // by its parent).
    void ForgetDetachedElement() { m_detached = nullptr; }
    const UInt8* Scratch() const { return m_scratch; }
    // The element the path leads to from `top`.
    iContentElement* FindElement(iContentNodeBase& top) const { return FindElementAtPath(top, m_path); }

private:
    std::vector<UInt32> m_path;
    std::unique_ptr<BinaryKeyValueSerializer> m_before;
    std::unique_ptr<BinaryKeyValueSerializer> m_after;
    UInt8 m_scratch[kScratchSize] = {};
    iResourceProvider* m_provider;
    iContentElement* m_detached = nullptr;
    UInt8 m_kind;
    UInt8 m_option;
};

// A snapshot of the element as it stands, with its position path.
std::unique_ptr<StyleChangeSnapshot> MakeStyleChangeSnapshot(iContentElement& element, UInt8 kind, UInt8 option);

// A formatting change (5).
class ModifiedProps : public TrackedChangeBase {
public:
    ModifiedProps(SimpleTrackChangesManager* manager, const iContentElement* element,
                  iAuthorManager::Author* author, Int64 date);
    ~ModifiedProps() override;

    UInt8 GetChangeKind() const override { return e_change_properties; }
    void ApplyMarkup(iChangeMarkupStyle&) const override {}
    bool IsHiddenInView(Int32) const override { return false; }
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    const BinaryKeyValueSerializer* GetPropertyReader() const override;

    const iContentElement* GetElement() const { return m_element; }
    void SetSnapshot(std::unique_ptr<StyleChangeSnapshot> snapshot);
    const StyleChangeSnapshot* GetSnapshot() const { return m_snapshot.get(); }
    StyleChangeSnapshot* GetSnapshot() { return m_snapshot.get(); }
    // The list membership of the element before the change (124), which
    // belongs to no list's members; none when there was none.
    const SimpleListItemInfo* GetPreviousListItemInfo() const { return m_list_info.get(); }
    SimpleListItemInfo* GetPreviousListItemInfo() { return m_list_info.get(); }
    void SetPreviousListItemInfo(std::unique_ptr<SimpleListItemInfo> info);

private:
    const iContentElement* m_element;
    std::unique_ptr<SimpleListItemInfo> m_list_info;
    // After the list membership: it goes first.
    std::unique_ptr<StyleChangeSnapshot> m_snapshot;
};

class iTrackChangesManager : public iAuthorManager {
public:
    virtual const iTrackedChange* GetVisibleChange(const iContentElement* element) const = 0;
    virtual const iTrackedChange* GetInsertionChange(const iContentElement* element) const = 0;
    virtual const iTrackedChange* GetDeletionChange(const iContentElement* element) const = 0;
    virtual const iTrackedChange* GetPropertyChange(const iContentElement* element) const = 0;
    virtual const iTrackedChange* GetAnyChange(const iContentElement* element) const = 0;
    virtual bool IsOwnInsertion(const iContentElement* element, const iAuthor* author) const = 0;
    virtual iTrackedChange* AddChange(UInt8 kind, iContentElement* element, Author* author, Int64 date) = 0;
    virtual iTrackedChange* AddPropertyChange(iContentElement* element, Author* author, Int64 date) = 0;
    virtual void RemoveChange(iContentElement* element, UInt8 kind) = 0;
    virtual bool HasChanges() const = 0;
    virtual void ForgetElement(iContentElement* element) = 0;
};

class SimpleTrackChangesManager : public iTrackChangesManager, public iResourceChangeListener {
public:
    explicit SimpleTrackChangesManager(iResourceProvider* provider);
    ~SimpleTrackChangesManager() override;

    const iTrackedChange* GetVisibleChange(const iContentElement* element) const override;
    const iTrackedChange* GetInsertionChange(const iContentElement* element) const override;
    const iTrackedChange* GetDeletionChange(const iContentElement* element) const override;
    const iTrackedChange* GetPropertyChange(const iContentElement* element) const override;
    const iTrackedChange* GetAnyChange(const iContentElement* element) const override;
    bool IsOwnInsertion(const iContentElement* element, const iAuthor* author) const override;
    iTrackedChange* AddChange(UInt8 kind, iContentElement* element, Author* author, Int64 date) override;
    iTrackedChange* AddPropertyChange(iContentElement* element, Author* author, Int64 date) override;
    void RemoveChange(iContentElement* element, UInt8 kind) override;
    bool HasChanges() const override { return !m_entries.empty(); }
    // Marks go with the element, which is being destroyed.
    void ForgetElement(iContentElement* element) override;
    // The element's own property change stops keeping it (it is being
    // destroyed elsewhere); its marks stay.
    void ReleaseKeptElement(const iContentElement* element);
    UInt64 EntryCount() const { return m_entries.size(); }

    // The element's marks: deletion, insertion, property change, without the
    // empty slots.
    std::vector<const iTrackedChange*> GetChanges(const iContentElement* element) const;
    void RemoveAllChanges(iContentElement* element) { RemoveChange(element, e_change_none); }
    // `target` takes the place of `source`: the two exchange their insertion
    // and deletion marks, the target gets a copy of the source's property
    // change, and the source keeps nothing.
    void TransferChanges(iContentElement* target, iContentElement* source);
    // A clone's marks: the source's deletion (else its insertion) again, and
    // a copy of its property change.
    void CopyChanges(const iContentElement* source, iContentElement* target);

    // iResourceChangeListener
    void NodeDeleted(iContentNode* node) override;
    void PropertyChanged(iContentNode*, UInt32) override {}
    void NodeChanged(iContentNode*) override {}

    iResourceProvider* GetResourceProvider() const { return m_provider; }

    // The reader of one change object of the element; the manager owns it
    // until its EndProperties (or its own destruction, for a stream that
    // broke off).
    TrackedChangeDeserializer* BeginChangeObject(iContentElement& element, UInt8 kind);
    void EndChangeObject(TrackedChangeDeserializer* reader);

private:
    struct Entry {
        std::unique_ptr<iTrackedChange> m_insertion;
        std::unique_ptr<iTrackedChange> m_deletion;
        std::unique_ptr<iTrackedChange> m_properties;
        bool Empty() const { return !m_insertion && !m_deletion && !m_properties; }
    };
    const Entry* Find(const iContentElement* element) const;
    // A property change for `target` like `source`'s: its date, author and
    // a copy of its snapshot, and its previous list membership in the same list.
    std::unique_ptr<iTrackedChange> CopyPropertyChange(const iTrackedChange& source, iContentElement* target);

    std::map<const iContentElement*, Entry> m_entries;
    iResourceProvider* m_provider;
    std::vector<std::unique_ptr<TrackedChangeDeserializer>> m_readers;
    // Kept elements being copied for a snapshot copy: their clones take no
    // marks, or copying the change that keeps them would copy them again.
    std::vector<const iContentElement*> m_copying_kept;

    friend class StyleChangeSnapshot;
};

// Reads one change object of an element (165-167): made through
// NewTrackedChangeTarget by the element's GetPropertyTarget, it files the
// change in EndProperties and is released by its manager there.
class TrackedChangeDeserializer : public iSettableProperties {
public:
    TrackedChangeDeserializer(iContentElement& element, UInt8 kind, SimpleTrackChangesManager& manager);
    ~TrackedChangeDeserializer() override;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    // Files the change and releases the reader (do not use it afterwards);
    // always false.
    bool EndProperties() override;

private:
    iTrackedChange* CreateChange();

    iContentElement* m_element;
    UInt8 m_kind;
    SimpleTrackChangesManager* m_manager;
    iAuthorManager::Author* m_author = nullptr;
    Int64 m_date = 0;
    iTrackedChange* m_change = nullptr;
    std::unique_ptr<StyleChangeSnapshot> m_snapshot;
};

// The tracked-change manager of the element's document (through its
// parent), or null for a detached element.
SimpleTrackChangesManager* TrackChangesManagerOf(const iContentElement& element);

// True when the element's shown mark (its deletion, else its insertion) is
// hidden in its document's current view of tracked changes.
bool IsHiddenByTrackedChange(const iContentElement& element);

// The target of an element's change object for 165, 166 or 167 (null for
// another id and for a detached element); owned by the manager.
iSettableProperties* NewTrackedChangeTarget(iContentElement& element, UInt16 property_id);

// A list membership as an object under 124 "ListInfo"; none writes a null
// there with flag 0x1, else nothing.
void WriteListMembership(iTreeSerializer& serializer, const SimpleListItemInfo* info, UInt32 flags);

// A clone receives the marks of its source (the manager of the source's
// document; none for a detached source).
void CopyChangesToClone(const iContentElement& source, iContentElement* clone);

// Writes 165, 166 and 167 of the element (unless flags hold 0x40).
void WriteTrackedChanges(const iContentElement& element, iTreeSerializer& serializer, UInt32 flags);

// Replays a recorded property block (BinaryKeyValueSerializer bytes whose
// keys are property ids in decimal) into a settable target: at most
// Limits::kMaxChangeRecords records, Limits::kMaxNesting levels, each record
// checked against the bytes present. A block past these bounds, or one that
// does not parse, stops with kzr::Common::Exception after the records before.
void ReplayChangeBlob(StringRef blob, iSettableProperties& target);

// ---- comments ---------------------------------------------------------------

class iComment;
class SimpleGroup;

// One author's reaction to a comment.
struct CommentReactionEntry {
    const iAuthor* m_author = nullptr;
    UInt8 m_kind = 0;
    Int64 m_date = 0;
};

class iCommentThread {
public:
    virtual ~iCommentThread() = default;
    virtual iComment* AsComment() = 0;
    // The replies of the thread's root, in the order added.
    virtual const std::vector<iComment*>& GetReplies() const = 0;
    // Replies gather at the root; a reply that would close a loop (the root
    // itself, or one of the comments above it), one already in a thread and
    // none are refused (false).
    virtual bool AddReply(iComment* reply) = 0;
};

class iComment {
public:
    virtual ~iComment() = default;
    virtual Int32 GetCommentId() const = 0;
    virtual bool GetCommentFlag() const = 0;
    virtual void SetCommentFlag(bool flag) = 0;
    virtual void SetParentThread(iCommentThread* thread) = 0;
    virtual iCommentThread* GetParentThread() const = 0;
    virtual bool HasReplies() const = 0;
    virtual iCommentThread* AsThread() = 0;
    virtual const std::vector<iAuthorManager::Author*>& GetAuthorEntries() const = 0;
    virtual void AddAuthorEntry(iAuthorManager::Author* author) = 0;
    // Removes the first entry whose author has the same id.
    virtual bool RemoveAuthorEntry(const iAuthor* author) = 0;
};

class CommentBase : public iComment, public iCommentThread {
public:
    explicit CommentBase(Int32 id) : m_id(id) {}
    // With its author, date, resolved flag and an empty content group from
    // the provider's allocator (none without a provider).
    CommentBase(Int32 id, const iAuthor* author, Int64 date, bool resolved, iResourceProvider* provider);
    ~CommentBase() override;
    CommentBase(const CommentBase&) = delete;
    CommentBase& operator=(const CommentBase&) = delete;

    Int64 GetDate() const { return m_date; }
    const iAuthor* GetAuthor() const { return m_author; }
    bool IsResolved() const { return m_flag; }
    void SetResolved(bool resolved) { m_flag = resolved; }
    // The comment's own text and formatting are the group's children.
    SimpleGroup* GetContent() const { return m_content; }
    // The content's text: each text-bearing element's text, a line feed
    // before each paragraph that follows some text.
    std::string Text() const;
    // This comment's thread when it has replies, else its parent's.
    iCommentThread* Thread();
    const std::vector<CommentReactionEntry>& Reactions() const { return m_reactions; }
    // None when that author has reacted already.
    const CommentReactionEntry* AddReaction(const iAuthor* author, Int64 date, UInt8 kind);
    // The first reaction of the author goes; false when there was none.
    bool RemoveReaction(const iAuthor* author);

    Int32 GetCommentId() const override { return m_id; }
    bool GetCommentFlag() const override { return m_flag; }
    void SetCommentFlag(bool flag) override { m_flag = flag; }
    void SetParentThread(iCommentThread* thread) override { m_parent = thread; }
    iCommentThread* GetParentThread() const override { return m_parent; }
    bool HasReplies() const override { return !m_replies.empty(); }
    iCommentThread* AsThread() override { return this; }
    const std::vector<iAuthorManager::Author*>& GetAuthorEntries() const override { return m_authors; }
    void AddAuthorEntry(iAuthorManager::Author* author) override { m_authors.push_back(author); }
    bool RemoveAuthorEntry(const iAuthor* author) override;
    iComment* AsComment() override { return this; }
    const std::vector<iComment*>& GetReplies() const override;
    bool AddReply(iComment* reply) override;
    // Takes the reply out of this comment's own replies.
    void DropReply(const iComment* reply);

    void* m_first_ref = nullptr;
    void* m_second_ref = nullptr;
    void* m_third_ref = nullptr;

private:
    // The root of the thread this comment is in (itself for a root); null
    // when parent links loop or run deeper than the nesting limit.
    const CommentBase* Root() const;

    Int64 m_date = 0;
    Int32 m_id;
    const iAuthor* m_author = nullptr;
    bool m_flag = false;
    SimpleGroup* m_content = nullptr;
    std::vector<CommentReactionEntry> m_reactions;
    std::vector<iComment*> m_replies;
    std::vector<iAuthorManager::Author*> m_authors;
    iCommentThread* m_parent = nullptr;
};

class iCommentManager : public iAuthorManager {
public:
    virtual CommentBase* AddComment(Int32 id) = 0;
    virtual CommentBase* FindComment(Int32 id) const = 0;
    virtual std::vector<CommentBase*> ListComments() const = 0;
    virtual void RemoveComment(Int32 id) = 0;
    virtual bool HasComments() const = 0;
    virtual bool GetCommentSetting() const = 0;
    virtual void SetCommentSetting(bool setting) = 0;
    // The largest id + 1, or 0 without comments.
    virtual Int64 NextCommentId() const = 0;
};

class SimpleCommentManager : public iCommentManager {
public:
    explicit SimpleCommentManager(iResourceProvider* provider) : m_provider(provider) {}

    // Null when the id is taken (the existing comment stays).
    CommentBase* AddComment(Int32 id) override;
    CommentBase* AddComment(const iAuthor* author, Int32 id, Int64 date = 0, bool resolved = false);
    CommentBase* FindComment(Int32 id) const override;
    std::vector<CommentBase*> ListComments() const override;
    // The comment leaves its thread first, and its replies become roots, so
    // that no thread keeps a pointer to it.
    void RemoveComment(Int32 id) override;
    bool HasComments() const override { return !m_comments.empty(); }
    bool GetCommentSetting() const override { return m_setting; }
    void SetCommentSetting(bool setting) override { m_setting = setting; }
    Int64 NextCommentId() const override;

private:
    std::map<Int32, std::unique_ptr<CommentBase>> m_comments;
    iResourceProvider* m_provider;
    bool m_setting = false;
};

}  // namespace kzr::Layout
