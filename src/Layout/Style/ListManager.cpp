#include "Layout/Style/ListManager.h"

#include <algorithm>
#include <memory>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/ListCounters.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

namespace {

// Where a node stands in document order: the rank of its top-level node,
// then its index among the children of each container down to it. Empty
// when no walk of the document meets it: detached, under another root,
// nested in a paragraph or deeper than any walk goes.
UInt64 RootRank(const iContentNodeBase* root, const std::vector<const iContentNodeBase*>& top_level,
                const iContentNodeBase* only_root, bool& known) {
    known = true;
    if (top_level.empty()) {
        known = !only_root || root == only_root;
        return 0;
    }
    auto found = std::find(top_level.begin(), top_level.end(), root);
    known = found != top_level.end();
    return static_cast<UInt64>(found - top_level.begin());
}

std::vector<UInt64> DocumentPosition(const iContentElement& element,
                                     const std::vector<const iContentNodeBase*>& top_level,
                                     const iContentNodeBase* only_root) {
    std::vector<UInt64> steps;
    const iContentElement* current = &element;
    for (UInt32 depth = 0;; ++depth) {
        if (depth > Limits::kMaxNesting) return {};
        const iContentNodeBase* parent = current->GetParent();
        if (!parent) {
            // A container without a parent is a top-level node itself.
            const iContentNode* top = current == &element ? nullptr : dynamic_cast<const iContentNode*>(current);
            bool known = false;
            const UInt64 rank = top ? RootRank(top, top_level, only_root, known) : 0;
            if (!known) return {};
            steps.push_back(rank);
            break;
        }
        UInt64 index = 0;
        const iContentElement* child = parent->FirstChild();
        while (child && child != current) {
            child = child->NextElement();
            if (++index > Limits::kMaxElements) return {};
        }
        if (!child) return {};
        steps.push_back(index);
        const iContentNode* container = parent->AsContentNode();
        if (!container) {
            bool known = false;
            const UInt64 rank = RootRank(parent, top_level, only_root, known);
            if (!known) return {};
            steps.push_back(rank);
            break;
        }
        // Walks do not descend into paragraphs.
        if (dynamic_cast<const SimpleParagraph*>(container)) return {};
        current = container;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// The walk's top-level nodes: the document's body nodes, then the headers
// and footers, which are content roots of their own beside the body.
std::vector<const iContentNodeBase*> ListWalkRoots(const std::vector<const iContentNodeBase*>& body,
                                                   const SimpleParagraph& paragraph) {
    std::vector<const iContentNodeBase*> roots = body;
    iResourceProvider* provider = body.empty() ? nullptr : paragraph.GetResourceProvider();
    iFlowDocument* document = provider ? provider->Owner() : nullptr;
    if (!document) return roots;
    const std::vector<iContentNode*> content = PaginationContentRoots(*document);
    for (std::size_t i = 1; i < content.size(); ++i)
        if (std::find(roots.begin(), roots.end(), content[i]) == roots.end()) roots.push_back(content[i]);
    return roots;
}

const iContentNodeBase* RootOf(const iContentElement& element) {
    const iContentNodeBase* parent = element.GetParent();
    for (UInt32 depth = 0; parent && depth <= Limits::kMaxNesting; ++depth) {
        const iContentNode* container = parent->AsContentNode();
        if (!container || !container->GetParent()) return parent;
        parent = container->GetParent();
    }
    return nullptr;
}

// Default bullets by level modulo 3.
constexpr const char* kBulletText[3] = {"\xEE\xB6\xB7", "o", "\xEE\xBA\xA7"};
constexpr const char* kBulletFace[3] = {"Symbol", "Courier New", "Wingdings"};

}  // namespace

SimpleList::SimpleList(Int32 id, const StyleHandle& list_style, SimpleListManager* manager)
    : m_id(id), m_list_style(list_style), m_manager(manager) {}

SimpleList::~SimpleList() {
    // Members leave from the last to the first; each removal edits the array.
    while (!m_paragraphs.empty()) {
        SimpleParagraph* paragraph = m_paragraphs.back();
        SimpleListItemInfo* item = paragraph->GetListItemInfo();
        if (item && item->GetList() == this) {
            paragraph->ClearListItemInfo();
            // An item info that kept the paragraph would loop: drop it here.
            if (!m_paragraphs.empty() && m_paragraphs.back() == paragraph) m_paragraphs.pop_back();
        } else {
            m_paragraphs.pop_back();
        }
    }
    for (SimpleListItemInfo* item : m_items) item->ForgetList();
}

SimpleParagraph* const* SimpleList::GetParagraphs(UInt32& count) const {
    count = static_cast<UInt32>(m_paragraphs.size());
    return m_paragraphs.empty() ? nullptr : m_paragraphs.data();
}

void SimpleList::AddParagraph(SimpleParagraph* paragraph) {
    if (!paragraph) return;
    if (std::find(m_paragraphs.begin(), m_paragraphs.end(), paragraph) != m_paragraphs.end()) return;
    m_dirty = true;
    if (m_paragraphs.size() >= Limits::kMaxElements)
        KZR_THROW(StorageCapacityException, "m_paragraphs.size() < Limits::kMaxElements",
                  "required buffer exceeds maximum size");
    if (m_paragraphs.empty()) {
        m_paragraphs.push_back(paragraph);
        return;
    }
    // The common case while a document is built: a later sibling of the last.
    UInt64 steps = 0;
    for (const iContentElement* e = m_paragraphs.back()->NextElement(); e && steps < Limits::kMaxElements;
         e = e->NextElement(), ++steps) {
        if (e == paragraph) {
            m_paragraphs.push_back(paragraph);
            return;
        }
    }
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        if (paragraph->NextElement() == m_paragraphs[i]) {
            m_paragraphs.insert(m_paragraphs.begin() + static_cast<std::ptrdiff_t>(i), paragraph);
            return;
        }
        if (m_paragraphs[i]->NextElement() == paragraph) {
            m_paragraphs.insert(m_paragraphs.begin() + static_cast<std::ptrdiff_t>(i + 1), paragraph);
            return;
        }
    }
    static const std::vector<const iContentNodeBase*> kNone;
    const std::vector<const iContentNodeBase*> top =
        ListWalkRoots(m_manager ? m_manager->GetTopLevelNodes() : kNone, *paragraph);
    const iContentNodeBase* root = top.empty() ? RootOf(*m_paragraphs.front()) : nullptr;
    const std::vector<UInt64> position = DocumentPosition(*paragraph, top, root);
    if (position.empty()) return;
    // Members are in document order: the paragraph goes after every member
    // that precedes it.
    auto at = std::partition_point(m_paragraphs.begin(), m_paragraphs.end(), [&](const SimpleParagraph* member) {
        return DocumentPosition(*member, top, root) < position;
    });
    m_paragraphs.insert(at, paragraph);
}

void SimpleList::RemoveParagraph(SimpleParagraph* paragraph) {
    auto found = std::find(m_paragraphs.rbegin(), m_paragraphs.rend(), paragraph);
    if (found == m_paragraphs.rend()) return;
    m_paragraphs.erase(std::next(found).base());
    m_dirty = true;
}

void SimpleList::Renumber() {
    if (!m_dirty) return;
    ApplyDefaultBullets();
    const SimpleTrackChangesManager* changes =
        m_paragraphs.empty() ? nullptr : TrackChangesManagerOf(*m_paragraphs.front());
    std::unique_ptr<ListCounter> made = changes && changes->HasChanges()
                                            ? std::make_unique<TrackedChangesListCounter>()
                                            : std::make_unique<ListCounter>();
    ListCounter& counter = *made;
    for (SimpleParagraph* paragraph : m_paragraphs) {
        // A paragraph a tracked change took out of the list still counts in
        // the numbering before the change.
        const SimpleListItemInfo* item = paragraph->EffectiveListItemInfo();
        if (!item || item->IsNumberSuppressed() || (paragraph->GetFlags() & ElementFlags::kHiddenToo)) continue;
        counter.CountAndLabel(paragraph, m_id);
    }
    m_dirty = false;
}

void SimpleList::ApplyDefaultBullets() {
    iListStyle* style = m_list_style.ListStyle();
    if (!style) return;
    const SimpleParagraph* first = m_paragraphs.empty() ? nullptr : m_paragraphs.front();
    for (UInt32 i = 0; i < style->GetLevelCount(); ++i) {
        iListStyle::iLevel& level = style->GetLevel(i);
        UInt32 parts = 0;
        if (level.IsOrdered() || level.GetFormatParts(parts)) continue;
        level.AddFormatPart(-1, kBulletText[i % 3]);
        StyleHandle label_style = level.GetLabelParagraphStyle();
        if (!label_style && m_list_style.GetManager()) {
            label_style = m_list_style.GetManager()->NewParagraphStyle();
            // Without members there is no paragraph to take the indents from:
            // the new style keeps the defaults.
            const iParagraphStyle* source = first ? first->GetStyleHandle().ParagraphStyle() : nullptr;
            iParagraphStyle* target = label_style.ParagraphStyle();
            if (source && target) {
                const double by_chars = source->GetTextIndentChar() * source->GetFontSize();
                target->SetTextIndent(by_chars != 0 ? by_chars : source->GetTextIndent());
                target->SetTextIndentChar(0);
                target->SetStartIndent(source->GetStartIndent());
                target->SetEndIndent(source->GetEndIndent());
            }
        }
        if (iParagraphStyle* target = label_style.ParagraphStyle()) target->SetFontFace(kBulletFace[i % 3]);
        level.SetLabelParagraphStyle(label_style);
    }
}

SimpleListManager::~SimpleListManager() {
    // Lists go one at a time: a list's destruction edits its members only.
    while (!m_lists.empty()) m_lists.erase(std::prev(m_lists.end()));
}

const iList* SimpleListManager::FindList(Int32 id) const {
    auto found = m_lists.find(id);
    return found == m_lists.end() ? nullptr : found->second.get();
}

iList* SimpleListManager::FindList(Int32 id) {
    auto found = m_lists.find(id);
    return found == m_lists.end() ? nullptr : found->second.get();
}

SimpleList* SimpleListManager::MakeList(Int32 id, const StyleHandle& list_style) {
    if (m_lists.size() >= Limits::kMaxElements)
        KZR_THROW(StorageCapacityException, "m_lists.size() < Limits::kMaxElements",
                  "required buffer exceeds maximum size");
    auto list = std::make_unique<SimpleList>(id, list_style, this);
    SimpleList* made = list.get();
    m_lists.emplace(id, std::move(list));
    return made;
}

iList* SimpleListManager::CreateList(const StyleHandle& list_style) {
    Int32 id = 1;
    if (!m_lists.empty()) {
        const Int32 greatest = m_lists.rbegin()->first;
        // Identifiers come from documents: past the greatest int32 the next
        // free one below is taken rather than wrapping onto a used one.
        if (greatest < INT32_MAX) {
            id = greatest + 1;
        } else {
            id = INT32_MAX;
            while (m_lists.count(id)) --id;
        }
    }
    return MakeList(id, list_style);
}

void SimpleListManager::RemoveList(iList* list) {
    if (list) m_lists.erase(list->GetId());
}

SimpleList* SimpleListManager::GetOrCreateList(SimpleParagraph* paragraph, const StyleHandle& list_style, Int32 id) {
    auto found = m_lists.find(id);
    SimpleList* list = found != m_lists.end() ? found->second.get() : MakeList(id, list_style);
    if (paragraph) list->AddParagraph(paragraph);
    return list;
}

}  // namespace kzr::Layout
