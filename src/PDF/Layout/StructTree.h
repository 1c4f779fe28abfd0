#pragma once
// The logical structure that the flow output builds while it writes PDF.
//
// The layout marks structure with begin and end tags whose text is a tag
// descriptor: "<<" [kind] name ":" first part ":" second part ">>" [trailer],
// e.g. "<<Table::3>>", "<<*Header:2:>>" or "<<TD::[2,5]>>{cs:2,rs:1}". The
// builder turns the tags of a page into a tree of StructElement records:
// every tag opens or closes an element, content is attributed to the
// innermost open one, and content placed elsewhere ("*") meets its place
// ("&") by key.
//
// The tags come from our own layout, but every sequence is accepted without
// harm: an end tag that matches nothing is ignored, and a sequence that
// would hang an element below itself, or leave the stack pointing at an
// element the end of a page deletes, is refused or cut back. Growth beyond
// the foundation's limits throws its capacity or allocation exception.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

// The parsed form of a descriptor; every text is a view into the descriptor
// text, which the caller keeps alive.
struct TagDescriptor {
    // Kind values: the character before the name.
    enum Kind : UInt32 {
        e_element = 0,    // none: a child of the innermost open element
        e_content = 1,    // "*": content that belongs elsewhere
        e_placement = 2,  // "&": where such content belongs
        e_entry = 4,      // "#": the output stream records an entry of its own
        e_at = 8,         // "@": recognised, acted on by nobody
    };

    StringRef name;
    StringRef first_part;   // between the first and the second colon
    StringRef second_part;  // after the second colon, up to ">>"
    StringRef trailer;      // everything after the closing ">>"
    UInt32 kind = e_element;

    bool IsPlacement() const noexcept { return kind == e_placement; }
    bool HasEntry() const noexcept { return kind == e_entry; }
};

// Without "<<" or without ">>" after it: an entirely empty descriptor.
TagDescriptor ParseTagDescriptor(StringRef text);

// A list item's first part "UL|level_id" or "OL|level_id".
struct ListKey {
    UInt32 level = 0;
    std::string id;
};

class StructElement {
public:
    StructElement(StringRef name, StringRef first_part, StringRef second_part);
    // Deletes the subtree without recursing, however deep it is.
    ~StructElement();
    StructElement(const StructElement&) = delete;
    StructElement& operator=(const StructElement&) = delete;

    StringRef GetName() const noexcept { return m_name; }
    StringRef GetFirstPart() const noexcept { return m_first_part; }
    StringRef GetSecondPart() const noexcept { return m_second_part; }
    StringRef GetTrailer() const noexcept { return m_trailer; }
    void SetSecondPart(StringRef text) { m_second_part = text.ToString(); }
    void SetTrailer(StringRef text) { m_trailer = text.ToString(); }

    UInt32 GetNumChildren() const noexcept { return m_children.size(); }
    StructElement& GetChild(UInt32 i) const noexcept { return *m_children[i]; }
    // Marked-content ids of the current page whose content is this element's.
    const FlexVector<UInt32, 2>& GetMarkedContentIds() const noexcept { return m_mcids; }
    void AddMarkedContentId(UInt32 id) { m_mcids.PushBack(id); }

    // A new last child; owned by this element.
    StructElement& AddChild(StringRef name, StringRef first_part, StringRef second_part);
    // Takes an element over as the last child.
    StructElement& AppendChild(std::unique_ptr<StructElement> child);
    // The key equals name + first part + second part.
    bool Matches(StringRef key) const noexcept;
    // The first child matching the key, or null.
    StructElement* FindChild(StringRef key) const noexcept;
    // Deletes the first child matching the key, keeping the others' order.
    void RemoveChild(StringRef key);
    // Takes the first child matching the key out of the children (null when
    // none matches), keeping the others' order.
    std::unique_ptr<StructElement> DetachChild(StringRef key);
    // Takes child i out (null past the end), keeping the others' order.
    std::unique_ptr<StructElement> DetachChildAt(UInt32 i);
    // Child order[k] becomes child k. An order that is not a permutation of
    // the children changes nothing and gives false; no child is destroyed.
    bool ReorderChildren(const std::vector<UInt32>& order);
    // The element is this one or lies in its subtree.
    bool Contains(const StructElement& element) const;

    // A "Table" without children; any other element without trailer,
    // children and marked-content ids.
    bool IsEmpty() const noexcept;
    // "P", or "H" followed by a decimal digit (and anything after it).
    bool IsParagraphOrHeading() const noexcept;
    bool IsTableCell() const noexcept { return m_name == "TD" || m_name == "TH"; }
    bool IsTableRow() const noexcept { return m_name == "TR"; }
    bool IsTable() const noexcept { return m_name == "Table"; }
    bool IsLink() const noexcept { return m_name == "Link"; }
    bool IsDecorative() const noexcept { return m_name == "Decorative"; }

    // The second part read as "[" column "," row "]"; numbers that are
    // missing (or beyond 32 bits) are 0.
    struct Position {
        UInt32 column = 0;
        UInt32 row = 0;
    };
    Position CellPosition() const noexcept;
    // "UL|" or "OL|", a decimal level within 32 bits, "_" and a non-empty
    // identifier; the record is written only on success.
    static bool ParseListKey(StringRef first_part, ListKey& out);

    // Exchanges everything: the four texts, the children and the ids.
    void Swap(StructElement& other) noexcept;
    // Rewrites the subtree in place, without recursing however deep it is:
    // a "P" or heading with one child, no ids and no trailer of its own
    // gives way to that child; consecutive children with list keys of one id
    // become a list ("UL" or "OL", the key's rest as second part) of "LI"
    // holding "LBody" holding the item, which loses its key, deeper levels
    // nesting lists. Levels past kMaxNormalizeListLevel count as that level.
    // The paragraph's record stays and its child's goes: where a builder
    // still points at elements, use StructTreeBuilder::NormalizeTree.
    void Normalize();
    static constexpr UInt32 kMaxNormalizeListLevel = Limits::kMaxListLevels - 1;

private:
    friend class StructTreeBuilder;
    // Normalize, but a pinned element is never collapsed away, nor is a
    // paragraph around one.
    using PinnedTest = bool (*)(const void* context, const StructElement& element);
    using CollapsedTell = void (*)(const void* context, const StructElement* place, const StructElement* child);
    void NormalizeWith(PinnedTest pinned, const void* context, CollapsedTell collapsed = nullptr);
    // The list runs among the children (their subtrees are done).
    void GroupListItems();

    std::string m_name;
    std::string m_first_part;
    std::string m_second_part;
    std::string m_trailer;
    FlexVector<std::unique_ptr<StructElement>, 2> m_children;
    FlexVector<UInt32, 2> m_mcids;
};

// One per flow output stream. It is itself the root element "document".
class StructTreeBuilder : public StructElement {
public:
    StructTreeBuilder();
    ~StructTreeBuilder();

    StructElement& Root() noexcept { return *this; }
    const StructElement& Root() const noexcept { return *this; }
    // The innermost open element when one besides the root is open.
    StructElement* Top() const noexcept;
    // Whether a decorative element is open: what is drawn now is an
    // artifact, not content of the innermost element.
    bool InsideDecorative() const noexcept;

    // False for an empty name and for an element that is open already;
    // otherwise the element is open and the next content goes into it.
    bool OpenElement(const TagDescriptor& tag);
    // Closes the innermost open element matching the tag's key and every
    // element opened after it; the root is never closed.
    bool CloseElement(const TagDescriptor& tag);

    void ResetMarkedContentIds() noexcept { m_next_mcid = 0; }
    UInt32 NextMarkedContentId() noexcept { return m_next_mcid++; }
    // How many ids were handed out since the reset.
    UInt32 PeekMarkedContentId() const noexcept { return m_next_mcid; }

    // Placeholders whose content never came and content never placed are
    // deleted; open elements among them are closed.
    void EndPage();

    // Deletes the root's children that are not open (a written page).
    void DropClosedChildren();

    // Normalize over the whole tree, leaving in place every element the
    // builder still holds (open ones and parents awaiting placed content),
    // so that tags after it find them.
    //
    // `collapsed` hears of each paragraph that gave way: `place` now holds
    // what `child` held, `child` is deleted, and the paragraph itself is
    // no element any more. Both are only addresses when it is told.
    using CollapseNote = std::function<void(const StructElement* place, const StructElement* child)>;
    void NormalizeTree(const CollapseNote& collapsed = CollapseNote());

    // How many elements were opened with the name.
    UInt32 GetTagCount(StringRef name) const;
    bool IsOpen(const StructElement& element) const noexcept;

private:
    const std::string& MakeKey(const TagDescriptor& tag);
    // Closes the first open element (from the root up) that one of the
    // doomed elements contains, with everything opened after it.
    void CloseDoomed(const FlexVector<StructElement*>& doomed);

    FlexVector<StructElement*> m_open;
    // Key -> the element under which a "&" left its placeholder.
    std::map<std::string, StructElement*> m_pending;
    std::map<std::string, std::unique_ptr<StructElement>> m_detached;
    std::map<std::string, UInt32, std::less<>> m_tag_counts;
    std::string m_key;
    UInt32 m_next_mcid = 0;
};

}  // namespace kzr::Layout
