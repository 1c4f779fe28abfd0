/*
 * Parses structure tags and grows a tree of elements from them as they open and close. The builder
 * is itself the root; m_open holds plain pointers to the elements now open, innermost last, so
 * whatever is deleted must leave that stack first. Content and its place may arrive in either
 * order: m_pending remembers places without content, m_detached owns content without a place, and
 * both are keyed by the tag's joined texts. EndPage discards what found no partner.
 */
#include "PDF/Layout/StructTree.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace kzr::Layout {

// "<<&TD:a:b>>{cs:2}" gives a placement named "TD" with the parts "a" and "b" and the trailer
// "{cs:2}". The results are views, so the text must outlive the descriptor. Without both markers
// the name stays empty, which OpenElement and CloseElement refuse.
TagDescriptor ParseTagDescriptor(StringRef text) {
    TagDescriptor tag;
    const UInt32 open = text.Find(StringRef("<<"));
    if (open == StringRef::npos) return tag;
    const UInt32 close = text.Find(StringRef(">>"), open + 2);
    if (close == StringRef::npos) return tag;
    StringRef inner = StringRef(text.data() + open + 2, close - open - 2).Trim(' ');
    switch (inner.Front()) {
    case '&': tag.kind = TagDescriptor::e_placement; break;
    case '*': tag.kind = TagDescriptor::e_content; break;
    case '#': tag.kind = TagDescriptor::e_entry; break;
    case '@': tag.kind = TagDescriptor::e_at; break;
    default: break;
    }
    if (tag.kind != TagDescriptor::e_element) inner.Skip(1);
    const auto [name, parts] = inner.SplitAt(':');
    // Split at the first colon only, so the second part keeps later ones: "P:a:b:c" gives "b:c".
    const auto [first, second] = parts.SplitAt(':');
    tag.name = name;
    tag.first_part = first;
    tag.second_part = second;
    // The first ">>" ends the inner text: what follows it is the trailer.
    tag.trailer = StringRef(text.data() + close + 2, text.end());
    return tag;
}

// ---------------------------------------------------------------------------

StructElement::StructElement(StringRef name, StringRef first_part, StringRef second_part)
    : m_name(name.ToString()), m_first_part(first_part.ToString()), m_second_part(second_part.ToString()) {}

StructElement::~StructElement() {
    // Children are emptied before they die, so no destructor recurses.
    std::vector<std::unique_ptr<StructElement>> doomed;
    for (auto& child : m_children) doomed.push_back(std::move(child));
    m_children.Clear();
    while (!doomed.empty()) {
        std::unique_ptr<StructElement> element = std::move(doomed.back());
        doomed.pop_back();
        // The children move to the work list before their parent dies at the end of this pass, so
        // its destructor finds none.
        for (auto& child : element->m_children) doomed.push_back(std::move(child));
        element->m_children.Clear();
    }
}

StructElement& StructElement::AddChild(StringRef name, StringRef first_part, StringRef second_part) {
    return AppendChild(std::make_unique<StructElement>(name, first_part, second_part));
}

StructElement& StructElement::AppendChild(std::unique_ptr<StructElement> child) {
    // Taken before the pointer is moved away; the element itself stays where it is in memory.
    StructElement& added = *child;
    m_children.PushBack(std::move(child));
    return added;
}

// Peels the name and the first part off the key and compares the rest, which equals a comparison
// with the joined texts without building them.
bool StructElement::Matches(StringRef key) const noexcept {
    if (!key.StartsWith(StringRef(m_name))) return false;
    key.Skip(static_cast<UInt32>(m_name.size()));
    if (!key.StartsWith(StringRef(m_first_part))) return false;
    key.Skip(static_cast<UInt32>(m_first_part.size()));
    return key == StringRef(m_second_part);
}

StructElement* StructElement::FindChild(StringRef key) const noexcept {
    for (const auto& child : m_children) {
        if (child->Matches(key)) return child.get();
    }
    return nullptr;
}

std::unique_ptr<StructElement> StructElement::DetachChild(StringRef key) {
    for (UInt32 i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->Matches(key)) return DetachChildAt(i);
    }
    return nullptr;
}

// Hands the child to the caller and closes the gap, keeping the order: taking index 1 out of [a b
// c] leaves [a c].
std::unique_ptr<StructElement> StructElement::DetachChildAt(UInt32 i) {
    if (i >= m_children.size()) return nullptr;
    std::unique_ptr<StructElement> child = std::move(m_children[i]);
    for (UInt32 k = i + 1; k < m_children.size(); ++k) m_children[k - 1] = std::move(m_children[k]);
    m_children.PopBack();
    return child;
}

// The detached child is not kept, so it is deleted here with everything below it; an unknown key
// changes nothing.
void StructElement::RemoveChild(StringRef key) { DetachChild(key); }

// order[k] is the old index of the child that goes to place k: [a b c] with {2, 0, 1} becomes [c a
// b].
bool StructElement::ReorderChildren(const std::vector<UInt32>& order) {
    const UInt32 count = m_children.size();
    if (order.size() != count) return false;
    std::vector<bool> seen(count, false);
    // With the right count, no index out of range and none repeated, the list is a permutation.
    // This is settled before anything moves, so a refusal leaves the children as they were.
    for (UInt32 index : order) {
        if (index >= count || seen[index]) return false;
        seen[index] = true;
    }
    std::vector<std::unique_ptr<StructElement>> moved;
    moved.reserve(count);
    for (UInt32 index : order) moved.push_back(std::move(m_children[index]));
    for (UInt32 k = 0; k < count; ++k) m_children[k] = std::move(moved[k]);
    return true;
}

// An element contains itself, which the callers that look for open or pending elements in a
// subtree rely on. The explicit work list avoids recursion on deep trees.
bool StructElement::Contains(const StructElement& element) const {
    std::vector<const StructElement*> work{this};
    while (!work.empty()) {
        const StructElement* at = work.back();
        work.pop_back();
        if (at == &element) return true;
        for (const auto& child : at->m_children) work.push_back(child.get());
    }
    return false;
}

bool StructElement::IsEmpty() const noexcept {
    // A table without children is empty even when it has a trailer or content ids.
    if (IsTable()) return m_children.empty();
    return m_trailer.empty() && m_children.empty() && m_mcids.empty();
}

bool StructElement::IsParagraphOrHeading() const noexcept {
    if (m_name == "P") return true;
    // One digit after the H is enough: "H1" and "H12" pass, "H" and "Hx" do not.
    return m_name.size() >= 2 && m_name[0] == 'H' && m_name[1] >= '0' && m_name[1] <= '9';
}

// "[2,5]" gives column 2 and row 5. A number that is missing keeps the default of its field, and
// without the opening bracket both do.
StructElement::Position StructElement::CellPosition() const noexcept {
    Position position;
    StringRef text(m_second_part);
    if (!text.Consume('[')) return position;
    UInt32 column = 0;
    if (text.ConsumeUInt(column)) position.column = column;
    if (!text.Consume(',')) return position;
    UInt32 row = 0;
    if (text.ConsumeUInt(row)) position.row = row;
    return position;
}

// "UL|2_abc" gives level 2 and id "abc". The output is written only after the whole text has
// passed, so a failure leaves it alone.
bool StructElement::ParseListKey(StringRef first_part, ListKey& out) {
    StringRef text = first_part;
    if (!text.Consume(StringRef("UL|")) && !text.Consume(StringRef("OL|"))) return false;
    UInt32 level = 0;
    if (!text.ConsumeUInt(level)) return false;
    if (!text.Consume('_') || text.empty()) return false;
    out.level = level;
    out.id = text.ToString();
    return true;
}

// ---------------------------------------------------------------------------

StructTreeBuilder::StructTreeBuilder() : StructElement("document", StringRef(), StringRef()) {
    m_open.Reserve(16);
    // The root stays at index 0 for good: closing starts at index 1, and Top reports null when
    // nothing else is open.
    m_open.PushBack(this);
}

StructTreeBuilder::~StructTreeBuilder() = default;

StructElement* StructTreeBuilder::Top() const noexcept { return m_open.size() > 1 ? m_open.back() : nullptr; }

bool StructTreeBuilder::InsideDecorative() const noexcept {
    for (const StructElement* open : m_open) {
        if (open->IsDecorative()) return true;
    }
    return false;
}

bool StructTreeBuilder::IsOpen(const StructElement& element) const noexcept {
    for (const StructElement* open : m_open) {
        if (open == &element) return true;
    }
    return false;
}

UInt32 StructTreeBuilder::GetTagCount(StringRef name) const {
    const auto it = m_tag_counts.find(name.ToString());
    return it == m_tag_counts.end() ? 0 : it->second;
}

// The returned reference is to a buffer that the next call overwrites.
const std::string& StructTreeBuilder::MakeKey(const TagDescriptor& tag) {
    m_key.clear();
    for (StringRef text : {tag.name, tag.first_part, tag.second_part}) {
        if (!text.empty()) m_key.append(text.data(), text.size());
    }
    return m_key;
}

bool StructTreeBuilder::OpenElement(const TagDescriptor& tag) {
    if (tag.name.empty()) return false;
    // Counted before the checks below, so a tag that is refused later still counts.
    ++m_tag_counts[tag.name.ToString()];
    const std::string& key = MakeKey(tag);
    StructElement& parent = *m_open.back();
    StructElement* element = nullptr;
    if (tag.kind == TagDescriptor::e_content) {
        // The place came first: the content goes into its placeholder.
        const auto pending = m_pending.find(key);
        if (pending != m_pending.end()) {
            element = pending->second->FindChild(key);
            // A place takes content once: later content with the same key goes to the detached
            // ones.
            m_pending.erase(pending);
            // The place is gone from its parent (normalizing moved it):
            // the content stays with the element open now.
            if (!element) return false;
        }
        if (!element) {
            // Content that comes again before its place finds the element made the first time and
            // adds to it.
            std::unique_ptr<StructElement>& detached = m_detached[key];
            if (!detached) detached = std::make_unique<StructElement>(tag.name, tag.first_part, tag.second_part);
            element = detached.get();
        }
    } else if (tag.kind == TagDescriptor::e_placement) {
        const auto detached = m_detached.find(key);
        if (detached != m_detached.end()) {
            // Content that is open, or holds the element the place is in,
            // cannot move below it: that would hang it below itself.
            if (IsOpen(*detached->second) || detached->second->Contains(parent)) return false;
            element = &parent.AppendChild(std::move(detached->second));
            m_detached.erase(detached);
        } else {
            // The parent is remembered rather than the placeholder, which is looked up by key when
            // the content comes. The placeholder is added now, to fix its position among its
            // siblings.
            m_pending[key] = &parent;
            element = &parent.AddChild(tag.name, tag.first_part, tag.second_part);
        }
    } else {
        element = &parent.AddChild(tag.name, tag.first_part, tag.second_part);
    }
    // Content opened again while still open would otherwise stand on the stack twice.
    if (IsOpen(*element)) return false;
    m_open.PushBack(element);
    if (!tag.second_part.empty()) element->SetSecondPart(tag.second_part);
    // An empty trailer does not replace one that is there, so content without a trailer keeps the
    // one its place came with.
    if (!tag.trailer.empty()) element->SetTrailer(tag.trailer);
    return true;
}

bool StructTreeBuilder::CloseElement(const TagDescriptor& tag) {
    if (tag.name.empty()) return false;
    const std::string& key = MakeKey(tag);
    // Searches from the innermost element outwards and closes everything opened inside the match
    // as well: with table, TR and TD open, closing the table leaves only the root.
    for (UInt32 i = m_open.size(); i-- > 1;) {
        if (m_open[i]->Matches(key)) {
            m_open.Resize(i);
            return true;
        }
    }
    return false;
}

void StructTreeBuilder::CloseDoomed(const FlexVector<StructElement*>& doomed) {
    // Looks for the outermost open element inside a doomed subtree and cuts the stack there,
    // together with all that was opened after it. The doomed elements must still be alive, since
    // Contains walks through them.
    for (UInt32 i = 1; i < m_open.size(); ++i) {
        for (const StructElement* element : doomed) {
            if (element->Contains(*m_open[i])) {
                m_open.Resize(i);
                return;
            }
        }
    }
}

void StructTreeBuilder::DropClosedChildren() {
    // Runs from the end, because detaching a child shifts the ones behind it down.
    for (UInt32 i = GetNumChildren(); i-- > 0;) {
        const StructElement& child = GetChild(i);
        if (IsOpen(child)) continue;
        // A placement still waiting below the dropped element would leave
        // its parent freed under the page's end.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (child.Contains(*it->second)) it = m_pending.erase(it);
            else ++it;
        }
        // Nor may the open elements keep one inside it (content placed
        // into it may have been left open).
        FlexVector<StructElement*> doomed;
        doomed.PushBack(&GetChild(i));
        CloseDoomed(doomed);
        // The result is dropped, which deletes the subtree; the pending entries and the stack had
        // to let go of it before this.
        DetachChildAt(i);
    }
}

void StructTreeBuilder::EndPage() {
    // Placeholders are only taken out here and deleted after the last one:
    // a pending parent may itself lie inside a placeholder removed before.
    std::vector<std::unique_ptr<StructElement>> removed;
    for (const auto& [key, parent] : m_pending) {
        // Null when the placeholder is no longer under its parent; there is then nothing to
        // remove.
        if (std::unique_ptr<StructElement> placeholder = parent->DetachChild(key)) {
            removed.push_back(std::move(placeholder));
        }
    }
    m_pending.clear();
    for (auto& [key, element] : m_detached) removed.push_back(std::move(element));
    m_detached.clear();
    if (removed.empty()) return;
    // The stack must not keep what is deleted now.
    FlexVector<StructElement*> doomed;
    for (const auto& element : removed) doomed.PushBack(element.get());
    // The elements are still owned by the local list here and die when the function returns, after
    // the stack has been cut.
    CloseDoomed(doomed);
}

}  // namespace kzr::Layout
