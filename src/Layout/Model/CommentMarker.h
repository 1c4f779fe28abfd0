#pragma once
// kzr::Layout::SimpleCommentMarker / MutableCommentMarker: the point in a
// paragraph's content where a comment's range begins or ends. A marker
// draws nothing and takes no part in line breaking; the line builder turns
// the text between a start marker and its end marker into the comment's
// areas, one per line range.
#include "Common/Types.h"
#include "Layout/Model/ContentNodeList.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class PaginationContext;
class ResultBox;

class SimpleCommentMarker : public iContentElement {
public:
    static constexpr ElementTypeId kTypeId = 0x8000000003;

    SimpleCommentMarker(iContentNodeBase* parent, Int32 comment_id, bool end_marker) noexcept
        : iContentElement(parent), m_comment_id(comment_id), m_end_marker(end_marker) {}

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsMarker() const override { return true; }
    // 184 the comment id, 109 the end flag (0 start, 1 end), and what every
    // element takes.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    Int32 GetCommentId() const noexcept { return m_comment_id; }
    bool IsEndMarker() const noexcept { return m_end_marker; }

private:
    Int32 m_comment_id;
    bool m_end_marker;
};

// The working copy, from the context's comment-marker pool. The line builder
// opens and closes the comment when the marker's result reaches it.
class MutableCommentMarker : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x10000000009;

    MutableCommentMarker(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                         const SimpleCommentMarker* source, Int32 comment_id, bool end_marker);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsMarker() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    // ZeroSizeContent, going on with the next element.
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // A marker from the context's pool, linked between prev and next; null
    // without pools.
    static MutableCommentMarker* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                      const SimpleCommentMarker* source, Int32 comment_id, bool end_marker);

    Int32 GetCommentId() const noexcept { return m_comment_id; }
    bool IsEndMarker() const noexcept { return m_end_marker; }
    const SimpleCommentMarker* GetSource() const noexcept { return m_source; }

private:
    const SimpleCommentMarker* m_source;
    Int32 m_comment_id;
    bool m_end_marker;
};

// The marker when the element is one (working copy), else null.
const MutableCommentMarker* AsCommentMarker(const iConstElement* element) noexcept;

// Inserts a start or end marker of the comment into `node` at the position;
// null for a refused position.
SimpleCommentMarker* InsertCommentMarker(iContentNode& node, Int32 comment_id, bool end_marker,
                                         const ChildPosition& at);

}  // namespace kzr::Layout
