/*
 * Holds UTF-8 text with its style, from editing through to the working copies and the resolved
 * style that layout uses. SetText and InsertText write through Store, then register the new
 * characters with the document's style manager and set the changed flag; EraseText shortens the
 * text in place. The document is reached through the parent, so a run needs one before it can
 * store its first text. ResolveRunStyle applies change markup and automatic colour to a private
 * copy of the style. The hyperlink run builds on the same paths and adds its target to the output,
 * the clones and the working copies.
 */
#include "Layout/Model/SimpleTextRun.h"

#include <cmath>
#include <cstring>

#include "Common/Allocators.h"
#include "Common/Exception.h"
#include "Common/SlabPool.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// The size test for zero keeps memcmp from being called with the null pointer of a run that has no
// text yet.
bool SameText(StringRef a, const char* b, UInt32 b_size) {
    return a.size() == b_size && (b_size == 0 || std::memcmp(a.data(), b, b_size) == 0);
}

}  // namespace

// The style is set before the text because SetText registers the characters under it. Non-empty
// text also needs a parent that leads to a resource provider, or Store fails its check.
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

// Capacity only grows: after 10 bytes, storing 4 keeps the block, and a later 8 still fits in it
// without an allocation. The bytes carry no terminating zero, so m_length must go with every read
// of m_text.
void SimpleTextRun::Store(const char* bytes, UInt32 size) {
    if (size > m_capacity) {
        // A run that already has a block keeps using that block's allocator, so the document is
        // looked up only for the first one.
        BasicAllocator* allocator = m_allocator;
        if (!allocator) {
            iResourceProvider* provider = GetResourceProvider();
            KZR_VERIFY(provider != nullptr, "a text run needs a document to hold its text");
            allocator = &provider->Allocator();
        }
        // The new block is allocated and filled before the old one is released: the bytes may lie
        // in the old block, and a throwing allocation leaves the run's text as it was.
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
    // Unchanged text returns before the flag is set, so writing the same value again does not mark
    // the run as changed.
    if (SameText(text, m_text, m_length)) return;
    Store(text.data(), text.size());
    RegisterUsedText(text);
    SetFlags(ElementFlags::kContentChanged);
}

void SimpleTextRun::RegisterUsedText(StringRef text) {
    // Nothing is registered without a style, as the characters are recorded per style.
    const iTextStyle* style = m_style.TextStyle();
    if (!style || text.size() == 0) return;
    // Text that does not decode stays in the run (validation reports it);
    // only decodable text names characters to find fonts for.
    if (!IsValidUtf8(std::string_view(text.data(), text.size()))) return;
    iResourceProvider* provider = GetResourceProvider();
    if (provider) provider->StyleManager().AddUsedText(*style, text);
}

void SimpleTextRun::InsertText(UInt32 position, StringRef text) {
    if (text.size() == 0) return;
    // A position past the end appends: with 5 bytes of text, position 9 becomes 5. Positions count
    // bytes, not characters.
    if (position > m_length) position = m_length;
    // The sum is taken in 64 bits because two 32-bit sizes could wrap to a small total and pass
    // the check.
    const UInt64 total = UInt64(m_length) + text.size();
    KZR_VERIFY(total <= 0xFFFFFFFFull, "the text of a run is limited to 4 GB");
    std::string joined;
    joined.reserve(static_cast<std::size_t>(total));
    joined.append(m_text ? m_text : "", position);
    joined.append(text.data(), text.size());
    joined.append(m_text ? m_text + position : "", m_length - position);
    Store(joined.data(), static_cast<UInt32>(joined.size()));
    // Only the inserted piece is registered; the text around it went through registration when it
    // was set or inserted.
    RegisterUsedText(text);
    SetFlags(ElementFlags::kContentChanged);
}

void SimpleTextRun::EraseText(UInt32 position, UInt32 count) {
    // The 64-bit sum keeps a huge count from wrapping: position 2 with count 0xFFFFFFFF would give
    // 1 in 32 bits, but here it falls through to the branch that cuts the text at 2.
    if (UInt64(position) + count < m_length) {
        if (count != 0) {
            // With 10 bytes, position 2 and count 3, the 5 bytes from offset 5 move down to offset
            // 2 and the length becomes 7. The ranges can overlap, hence memmove.
            std::memmove(m_text + position, m_text + position + count, m_length - position - count);
            m_length -= count;
        }
    } else if (position < m_length) {
        m_length = position;
    }
    // The flag is set even when nothing was erased, unlike in SetText and InsertText, which return
    // early.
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
    // This is the style entry the handle refers to, not a copy, so changes made through it show
    // wherever that entry is shared.
    if (id == Prop::Style) return m_style.TextStyle();
    return NewTrackedChangeTarget(*this, id);
}

iMutableElement* SimpleTextRun::AsMutable(iMutableElement* previous, PaginationContext& context) {
    return MutableTextRun::MakeGroup(context, previous, this);
}

// For a run this only checks the text: invalid UTF-8 returns false, and the message is added only
// when a list was passed.
bool SimpleTextRun::CollectPlainRuns(ElementMessages* messages) {
    if (IsValidUtf8(std::string_view(m_text ? m_text : "", m_length))) return true;
    if (messages) messages->push_back("Bad text run! Not valid utf8.");
    return false;
}

// ---- the style layout uses ------------------------------------------------------------

UInt32 ResolveAutoColor(UInt32 background) {
    constexpr UInt32 kBlack = 0xFF000000u;
    constexpr UInt32 kWhite = 0xFFFFFFFFu;
    // Below 0x1000000 the alpha byte is zero, so the other channels do not count and the
    // background is taken as transparent.
    if (background < 0x1000000u) return kBlack;
    // b is the share of white that shows through. For 0x80000000 alpha is 128 and b is 127/255, so
    // black becomes grey 127 on each channel.
    const double b = (255.0 - double(background >> 24)) / 255.0;
    auto over_white = [b](UInt32 channel) {
        const double value = std::nearbyint(double(channel) * (1 - b) + 255.0 * b);
        return value < 0 ? 0.0 : value > 255 ? 255.0 : value;
    };
    const double r = over_white((background >> 16) & 0xFF);
    const double g = over_white((background >> 8) & 0xFF);
    const double blue = over_white(background & 0xFF);
    const double luma = std::nearbyint(0.299 * r + 0.587 * g + 0.114 * blue);
    // Opaque blue 0xFF0000FF has luma 29 and gets white text; opaque red 0xFFFF0000 has luma 76
    // and gets black.
    return luma < 60 ? kWhite : kBlack;
}

UInt32 AutomaticBackgroundColor(const SimpleParagraph& paragraph) {
    const iContentNodeBase* level = &paragraph;
    // Paragraphs nest only as deep as the tree is allowed to.
    for (UInt32 depth = 0; level && depth <= Limits::kMaxNesting; ++depth) {
        const iContentNode* node = level->AsContentNode();
        // The walk ends at the first ancestor that is not a paragraph, so backgrounds of other
        // containers are not considered. This test also makes the cast below valid.
        if (!node || !node->IsKind(TypeId::kParagraph)) break;
        const auto& holder = static_cast<const SimpleParagraph&>(*node);
        // Borders are asked before the style on each level, and a colour with zero alpha counts as
        // none, so the search goes on outward.
        if (const iBoxBorder* borders = holder.GetBorders())
            if (borders->GetBackground() >= 0x1000000u) return borders->GetBackground();
        if (const iParagraphStyle* style = holder.GetStyleHandle().ParagraphStyle())
            if (style->GetBackground() >= 0x1000000u) return style->GetBackground();
        level = node->GetParent();
    }
    iResourceProvider* provider = paragraph.GetResourceProvider();
    const iFlowDocument* document = provider ? provider->Owner() : nullptr;
    // Without a document the result is 0, which ResolveAutoColor turns into black text.
    return document ? document->BackgroundColor() : 0;
}

const SimpleParagraph* SimpleTextRun::OwningParagraph() const {
    const iContentNodeBase* parent = GetParent();
    const iContentNode* node = parent ? parent->AsContentNode() : nullptr;
    return node && node->IsKind(TypeId::kParagraph) ? static_cast<const SimpleParagraph*>(node) : nullptr;
}

namespace {

// The marking of a change written into a text style.
class RunMarkupStyle final : public iChangeMarkupStyle {
public:
    explicit RunMarkupStyle(iTextStyle& style) : m_style(&style) {}
    // The colour is written as not automatic, so the later automatic colour step in
    // ResolveRunStyle leaves a markup colour alone.
    void SetColor(UInt32 argb) override { m_style->SetColor(TextColor{argb, false}); }
    void SetUnderlineStyle(Int32 style) override { m_style->SetUnderlineStyle(style); }
    void SetUnderlineColor(UInt32 argb) override { m_style->SetUnderlineColor(argb); }
    void SetStrikeThrough(bool on) override { m_style->SetStrikeThrough(on); }
    void SetDoubleStrikeThrough(bool on) override { m_style->SetDoubleStrikeThrough(on); }

private:
    iTextStyle* m_style;
};

}  // namespace

// Change markup goes first and the automatic colour second, since markup may already have replaced
// that colour. With neither needed, the handle returned is the run's own.
StyleHandle SimpleTextRun::ResolveRunStyle() const {
    StyleHandle handle = m_style;
    const iTextStyle* own = m_style.TextStyle();
    if (!own) return handle;
    iResourceProvider* provider = GetResourceProvider();
    // A private copy before the first change, so the run's style stays.
    auto make_private = [&]() -> iTextStyle& {
        // The copy is made once: after the first call the handle differs from m_style, so later
        // calls go on changing the same copy. The provider must not be null here, which both
        // callers test first.
        if (handle == m_style) handle = provider->StyleManager().AddTextStyle(*own);
        return *handle.TextStyle();
    };
    const iFlowDocument* document = provider ? provider->Owner() : nullptr;
    if (provider && document && document->LayoutMode() == 1 &&
        document->PaginationOptions().GetTrackedChangesMode() == 2) {
        if (const SimpleTrackChangesManager* changes = TrackChangesManagerOf(*this)) {
            // Both records write into the same copy, so where they set the same attribute the
            // property change, applied second, wins.
            const iTrackedChange* records[2] = {changes->GetVisibleChange(this), changes->GetPropertyChange(this)};
            for (const iTrackedChange* record : records) {
                if (!record) continue;
                RunMarkupStyle markup(make_private());
                record->ApplyMarkup(markup);
            }
        }
    }
    if (provider && handle.TextStyle()->GetColor().is_auto) {
        const SimpleParagraph* paragraph = OwningParagraph();
        // A run that does not sit directly in a paragraph uses the document's background, or 0
        // without a document.
        const UInt32 background = paragraph ? AutomaticBackgroundColor(*paragraph)
                                             : (document ? document->BackgroundColor() : 0);
        make_private().SetColor(TextColor{ResolveAutoColor(background), false});
    }
    return handle;
}

// The length test comes first because m_text is null until text is stored. A form feed among other
// characters does not make the run a page break.
bool SimpleTextRun::IsPageBreak() const { return m_length == 1 && m_text[0] == '\f'; }

bool SimpleTextRun::IsCarriageReturn() const { return m_length == 1 && m_text[0] == '\r'; }

const iTextStyle* SimpleTextRun::GetTextStyle() const { return m_style.TextStyle(); }

// Signals write their style through this as well. A missing style is written as null only when
// everything is asked for.
void iTextStyledElement::WriteStyledElementProperties(iTreeSerializer& serializer, UInt32 flags) const {
    if (const iTextStyle* style = GetStyleHolder().TextStyle()) {
        serializer.BeginNamedObjectAtIndex("TStyle", Prop::Style);
        style->WriteProperties(serializer, flags);
        serializer.EndNamedObject();
    } else if (flags & WriteFlags::kWriteAll) {
        serializer.PutNullAtIndex(Prop::Style);
    }
}

// Kept apart from WriteProperties so that the hyperlink run can write the same properties and then
// add its link target.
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
    // The style goes to the target's store, which may belong to another document than this run's.
    return target.GetStyleManager().AddTextStyle(*m_style.TextStyle());
}

iContentElement* SimpleTextRun::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    const StringRef text = (flags & CloneFlags::kSkipText) ? StringRef() : GetText();
    // Creating the copy with text passes through SetText, which sets the changed flag; assigning
    // m_flags at the end replaces that with the source's flags.
    SimpleTextRun* copy = target.AddChild<SimpleTextRun>(at, StyleForCopy(target, flags), text);
    // The marks first: the flag word copied last is the source's.
    CopyChangesToClone(*this, copy);
    if (copy) copy->m_flags = m_flags;
    return copy;
}

SimpleHyperLinkTextRun::SimpleHyperLinkTextRun(iContentNodeBase* parent, const StyleHandle& style, StringRef text,
                                               StringRef href)
    : SimpleTextRun(parent, style, text), m_href(href.data(), href.size()) {}

bool SimpleHyperLinkTextRun::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    // Only the link target is handled here. It is replaced without setting the changed flag, while
    // all other ids go to the plain run.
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

iMutableElement* SimpleHyperLinkTextRun::AsMutable(iMutableElement* previous, PaginationContext& context) {
    // The base call may turn one run into several elements, since control characters in the text
    // are signals, so the link target has to be given to each in turn.
    iMutableElement* first = SimpleTextRun::AsMutable(previous, context);
    // The copies end where the chain goes on in content not yet made mutable.
    UInt64 steps = 0;
    // The step limit ends the walk even if the chain were to loop.
    for (iConstElement* element = first; element && element->IsMutable() && steps < Limits::kMaxElements; ++steps) {
        if (element->IsKind(MutableTextRun::kTypeId)) {
            static_cast<MutableTextRun*>(element)->SetLinkTarget(std::string_view(m_href));
        } else if (element->IsKind(MutableSignal::kTypeId)) {
            // A signal keeps the StringRef it is given, which refers to m_href, so the link target
            // must not change while the working copies are in use.
            static_cast<MutableSignal*>(element)->SetText(StringRef(m_href));
        }
        element = const_cast<iConstElement*>(element->Next());
    }
    return first;
}

iContentElement* SimpleHyperLinkTextRun::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    const StringRef text = (flags & CloneFlags::kSkipText) ? StringRef() : GetText();
    SimpleHyperLinkTextRun* copy =
        target.AddChild<SimpleHyperLinkTextRun>(at, StyleForCopy(target, flags), text, GetHRef());
    // The marks first: the flag word copied last is the source's.
    CopyChangesToClone(*this, copy);
    if (copy) copy->m_flags = m_flags;
    return copy;
}

}  // namespace kzr::Layout
