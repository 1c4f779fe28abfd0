#pragma once
// kzr::Layout::iList, SimpleList, iListManager and SimpleListManager: a list
// is one numbering sequence of a flow document. It keeps its member
// paragraphs in document order and numbers them again, in one pass, the next
// time a label is asked for after its membership changed.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

class SimpleParagraph;
class SimpleListItemInfo;
class SimpleListManager;
class iContentNodeBase;

class iList {
public:
    virtual ~iList() = default;
    virtual Int32 GetId() const = 0;
    // The members in document order; null with a count of 0 when there are
    // none.
    virtual SimpleParagraph* const* GetParagraphs(UInt32& count) const {
        count = 0;
        return nullptr;
    }
    // Recomputes every member's label when the list is dirty.
    virtual void Renumber() {}
    virtual const StyleHandle& GetListStyleHandle() const = 0;
    // The labels must be computed again.
    virtual void MarkDirty() = 0;
    // Gives every unordered level without a format a default bullet.
    virtual void ApplyDefaultBullets() {}
};

class SimpleList final : public iList {
public:
    // Holds one use of the style.
    SimpleList(Int32 id, const StyleHandle& list_style, SimpleListManager* manager);
    // Every member, last to first, leaves the list.
    ~SimpleList() override;
    SimpleList(const SimpleList&) = delete;
    SimpleList& operator=(const SimpleList&) = delete;

    Int32 GetId() const override { return m_id; }
    SimpleParagraph* const* GetParagraphs(UInt32& count) const override;
    void Renumber() override;
    const StyleHandle& GetListStyleHandle() const override { return m_list_style; }
    StyleHandle& GetListStyleHandle() { return m_list_style; }
    void MarkDirty() override { m_dirty = true; }
    void ApplyDefaultBullets() override;

    // Places the paragraph among the members in document order; a member
    // already present, or a paragraph no walk of the document meets, changes
    // nothing.
    void AddParagraph(SimpleParagraph* paragraph);
    // Erases the last occurrence; a non-member changes nothing.
    void RemoveParagraph(SimpleParagraph* paragraph);
    bool IsDirty() const { return m_dirty; }
    SimpleListManager* GetManager() const { return m_manager; }

    // The item infos that name this list, members or not: the list's end
    // lets go of them all, so that none keeps a pointer to it.
    void AttachItem(SimpleListItemInfo* item) { m_items.insert(item); }
    void DetachItem(SimpleListItemInfo* item) { m_items.erase(item); }

private:
    std::vector<SimpleParagraph*> m_paragraphs;
    std::set<SimpleListItemInfo*> m_items;
    Int32 m_id;
    bool m_dirty = false;
    StyleHandle m_list_style;
    SimpleListManager* m_manager;
};

class iListManager {
public:
    // Both destroy every list.
    virtual ~iListManager() = default;
    virtual const iList* FindList(Int32 id) const = 0;
    virtual iList* FindList(Int32 id) = 0;
    // A new list with identifier 1 in an empty manager, else the greatest
    // identifier plus 1.
    virtual iList* CreateList(const StyleHandle& list_style) = 0;
    // Destroys the list with the list's identifier.
    virtual void RemoveList(iList* list) = 0;
};

class SimpleListManager final : public iListManager {
public:
    SimpleListManager() = default;
    ~SimpleListManager() override;
    SimpleListManager(const SimpleListManager&) = delete;
    SimpleListManager& operator=(const SimpleListManager&) = delete;

    const iList* FindList(Int32 id) const override;
    iList* FindList(Int32 id) override;
    iList* CreateList(const StyleHandle& list_style) override;
    void RemoveList(iList* list) override;

    // The list with that identifier, made with the style when missing (a
    // found list keeps its own style); the paragraph, when given, joins it.
    SimpleList* GetOrCreateList(SimpleParagraph* paragraph, const StyleHandle& list_style, Int32 id);

    // The document's top-level nodes in document order (body content, then
    // headers and footers): where walks in document order start.
    void SetTopLevelNodes(std::vector<const iContentNodeBase*> nodes) { m_top_level = std::move(nodes); }
    const std::vector<const iContentNodeBase*>& GetTopLevelNodes() const { return m_top_level; }

private:
    SimpleList* MakeList(Int32 id, const StyleHandle& list_style);

    std::map<Int32, std::unique_ptr<SimpleList>> m_lists;
    std::vector<const iContentNodeBase*> m_top_level;
};

}  // namespace kzr::Layout
