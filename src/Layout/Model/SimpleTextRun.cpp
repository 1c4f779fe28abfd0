#include "Layout/Model/SimpleTextRun.h"

#include <cstring>

#include "Common/Allocators.h"
#include "Common/Exception.h"
#include "Common/SlabPool.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

bool SameText(StringRef a, const char* b, UInt32 b_size) {
    return a.size() == b_size && (b_size == 0 || std::memcmp(a.data(), b, b_size) == 0);
}

}  // namespace

SimpleTextRun::SimpleTextRun(iContentNodeBase* parent, const StyleHandle& style, StringRef text)
    : iTextRun(parent), m_style(style) {
    // Should the text fail to store, the handle member releases its
    // reference as the constructor unwinds.
    if (text.size() != 0) SetText(text);
}

SimpleTextRun::~SimpleTextRun() {
    // The bytes go back to the allocator they came from, with or without a
    // parent by now.
    if (m_text && m_allocator) m_allocator->Deallocate(m_text, __FILE__, __LINE__);
}

void SimpleTextRun::Store(const char* bytes, UInt32 size) {
    if (size > m_capacity) {
        BasicAllocator* allocator = m_allocator;
        if (!allocator) {
            iResourceProvider* provider = GetResourceProvider();
            KZR_VERIFY(provider != nullptr, "a text run needs a document to hold its text");
            allocator = &provider->Allocator();
        }
        char* block = static_cast<char*>(allocator->Allocate(size, __FILE__, __LINE__));
        std::memcpy(block, bytes, size);
        if (m_text) m_allocator->Deallocate(m_text, __FILE__, __LINE__);
        m_text = block;
        m_capacity = size;
        m_allocator = allocator;
    } else if (size != 0) {
        // The new text may be a piece of the old one.
        std::memmove(m_text, bytes, size);
    }
    m_length = size;
}

void SimpleTextRun::SetText(StringRef text) {
    if (SameText(text, m_text, m_length)) return;
    Store(text.data(), text.size());
    SetFlags(ElementFlags::kContentChanged);
}

void SimpleTextRun::InsertText(UInt32 position, StringRef text) {
    if (text.size() == 0) return;
    if (position > m_length) position = m_length;
    const UInt64 total = UInt64(m_length) + text.size();
    KZR_VERIFY(total <= 0xFFFFFFFFull, "the text of a run is limited to 4 GB");
    std::string joined;
    joined.reserve(static_cast<std::size_t>(total));
    joined.append(m_text ? m_text : "", position);
    joined.append(text.data(), text.size());
    joined.append(m_text ? m_text + position : "", m_length - position);
    Store(joined.data(), static_cast<UInt32>(joined.size()));
    SetFlags(ElementFlags::kContentChanged);
}

void SimpleTextRun::EraseText(UInt32 position, UInt32 count) {
    if (UInt64(position) + count < m_length) {
        if (count != 0) {
            std::memmove(m_text + position, m_text + position + count, m_length - position - count);
            m_length -= count;
        }
    } else if (position < m_length) {
        m_length = position;
    }
    SetFlags(ElementFlags::kContentChanged);
}

iResourceProvider* SimpleTextRun::GetResourceProvider() const {
    const iContentNodeBase* parent = GetParent();
    return parent ? parent->GetResourceProvider() : nullptr;
}

bool SimpleTextRun::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
    case Prop::Text: SetText(value.AsString()); return true;
    default: return iContentElement::SetProperty(id, value, index);
    }
}

iSettableProperties* SimpleTextRun::GetPropertyTarget(UInt16 id) {
    if (id == Prop::Style) return m_style.TextStyle();
    return NewTrackedChangeTarget(*this, id);
}

iMutableElement* SimpleTextRun::AsMutable(iMutableElement* previous, PaginationContext& context) {
    return MutableTextRun::Make(context, previous, this);
}

bool SimpleTextRun::CollectPlainRuns(ElementMessages* messages) {
    if (IsValidUtf8(std::string_view(m_text ? m_text : "", m_length))) return true;
    if (messages) messages->push_back("a text run holds bytes that are not UTF-8");
    return false;
}

bool SimpleTextRun::IsPageBreak() const { return m_length == 1 && m_text[0] == '\f'; }

bool SimpleTextRun::IsCarriageReturn() const { return m_length == 1 && m_text[0] == '\r'; }

const iTextStyle* SimpleTextRun::GetTextStyle() const { return m_style.TextStyle(); }

void iTextStyledElement::WriteStyledElementProperties(iTreeSerializer& serializer, UInt32 flags) const {
    if (const iTextStyle* style = GetStyleHolder().TextStyle()) {
        serializer.BeginNamedObjectAtIndex("TStyle", Prop::Style);
        style->WriteProperties(serializer, flags);
        serializer.EndNamedObject();
    } else if (flags & WriteFlags::kWriteAll) {
        serializer.PutNullAtIndex(Prop::Style);
    }
}

void SimpleTextRun::WriteRunProperties(iTreeSerializer& serializer, UInt32 flags) const {
    serializer.PutStringAtIndex(Prop::Text, GetText());
    WriteStyledElementProperties(serializer, flags);
    WriteElementProperties(serializer, flags);
}

void SimpleTextRun::WriteProperties(iTreeSerializer& serializer, UInt32 flags) const {
    WriteRunProperties(serializer, flags);
}

void SimpleTextRun::WriteDebugTree(iTreeSerializer& serializer) const {
    serializer.StartObject(StringRef());
    serializer.PutString("Type", "TextRun");
    serializer.PutString("Text", GetText());
    serializer.EndObject();
}

StyleHandle SimpleTextRun::StyleForCopy(iContentNode& target, UInt32 flags) const {
    // Flag 8 shares the style entry; otherwise the target's store gets an
    // equal style of its own.
    if ((flags & kCloneSameStyle) || !m_style.TextStyle()) return m_style;
    return target.GetStyleManager().AddTextStyle(*m_style.TextStyle());
}

iContentElement* SimpleTextRun::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    const StringRef text = (flags & CloneFlags::kSkipText) ? StringRef() : GetText();
    SimpleTextRun* copy = target.AddChild<SimpleTextRun>(at, StyleForCopy(target, flags), text);
    if (copy) copy->m_flags = m_flags;
    return copy;
}

SimpleHyperLinkTextRun::SimpleHyperLinkTextRun(iContentNodeBase* parent, const StyleHandle& style, StringRef text,
                                               StringRef href)
    : SimpleTextRun(parent, style, text), m_href(href.data(), href.size()) {}

bool SimpleHyperLinkTextRun::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    if (id == Prop::HRef) {
        SetHRef(value.AsString());
        return true;
    }
    return SimpleTextRun::SetProperty(id, value, index);
}

void SimpleHyperLinkTextRun::WriteProperties(iTreeSerializer& serializer, UInt32 flags) const {
    WriteRunProperties(serializer, flags);
    serializer.PutStringAtIndex(Prop::HRef, GetHRef());
}

iContentElement* SimpleHyperLinkTextRun::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    const StringRef text = (flags & CloneFlags::kSkipText) ? StringRef() : GetText();
    SimpleHyperLinkTextRun* copy =
        target.AddChild<SimpleHyperLinkTextRun>(at, StyleForCopy(target, flags), text, GetHRef());
    if (copy) copy->m_flags = m_flags;
    return copy;
}

}  // namespace kzr::Layout
