/*
 * Implements the flow document's paragraph: its style, list membership, child content, plain text,
 * and the working elements that pagination runs on. AsMutable is the way into layout: it passes
 * over skipped paragraphs, joins a paragraph whose mark is deleted with those that follow, and
 * otherwise makes a plain working copy. CreateFirstMutable builds the element chain of one
 * paragraph and lets InsertListLabel place the label in it, with label styles cached on the list
 * item info. Styles, lists and tracked changes are kept by managers reached through the document,
 * so several methods have a branch for a paragraph that has none.
 */
#include "Layout/Model/SimpleParagraph.h"

#include <cctype>
#include <cmath>
#include <string>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/ListManager.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/WorkingTextRuns.h"
#include "Layout/Paginate/LineBuilder.h"

namespace kzr::Layout {

SimpleParagraph::SimpleParagraph(iContentNodeBase& parent) : iParagraph(parent) {}

SimpleParagraph::~SimpleParagraph() {
    // The marks go while the paragraph is whole: a property change may hold
    // a membership that reads its owner when it ends.
    // A document without a manager has no marks (and gets no manager now).
    iResourceProvider* provider = GetResourceProvider();
    // Only a SimpleFlowDocument can tell whether it already has a change manager. With another
    // owner, or without a provider, the lookup below decides.
    const auto* document = provider ? dynamic_cast<const SimpleFlowDocument*>(provider->Owner()) : nullptr;
    if (!document || document->HasTrackChangesManager())
        if (SimpleTrackChangesManager* changes = TrackChangesManagerOf(*this)) {
            // A change that keeps this paragraph must not destroy it again.
            changes->ReleaseKeptElement(this);
            changes->RemoveChange(this, e_change_none);
        }
    // Done by hand rather than left to member destruction: the info was made with a pointer to
    // this paragraph, so it ends while the paragraph's other members still exist.
    m_list_info.reset();
}

// ---- style and borders ----------------------------------------------------------

iBoxBorder* SimpleParagraph::GetBorders() const {
    // Looking creates nothing: the result is null unless the style already has borders.
    // GetOrCreateBorders is the call that makes them.
    const iParagraphStyle* style = m_style.ParagraphStyle();
    return style && style->HasBorders() ? const_cast<iBoxBorder*>(&style->GetBorders()) : nullptr;
}

iBoxBorder* SimpleParagraph::GetBorders() {
    return static_cast<const SimpleParagraph*>(this)->GetBorders();
}

// The paragraph is itself the iElementBorders, so it is returned in either case. A null source
// creates neither style nor borders.
iElementBorders* SimpleParagraph::EnsureBorders(const iBoxBorder* source) {
    if (source) GetOrCreateBorders(source);
    return this;
}

// Borders live in the paragraph style, so a style has to exist first. A given source replaces the
// borders already there; a null one leaves them and only gives write access.
iBoxBorder* SimpleParagraph::GetOrCreateBorders(const iBoxBorder* source) {
    GetOrCreateTextStyle();
    iParagraphStyle* style = m_style.ParagraphStyle();
    if (!style) return nullptr;
    if (source) style->SetBorders(*source);
    return &style->GetBordersForWrite();
}

iBoxBorder* SimpleParagraph::GetMutableBorders() { return GetOrCreateBorders(nullptr); }

const iTextStyle* SimpleParagraph::GetTextStyle() const { return m_style.AnyTextStyle(); }

iTextStyle* SimpleParagraph::GetOrCreateTextStyle() {
    // Only an empty handle is filled; a handle that already refers to a style is kept, so calling
    // this again does not change the style.
    if (m_style.IsEmpty()) m_style = GetStyleManager().NewParagraphStyle();
    return m_style.AnyTextStyle();
}

// The style is added to this paragraph's own store instead of sharing the handle, so `other` may
// belong to a document with a different store. A source without a paragraph style leaves this
// paragraph without one.
void SimpleParagraph::CopyParagraphStyle(const SimpleParagraph& other) {
    if (const iParagraphStyle* style = other.m_style.ParagraphStyle())
        m_style = GetStyleManager().AddParagraphStyle(*style);
    else
        m_style.Reset();
}

// ---- flags and skipping ---------------------------------------------------------------

// Hiding or showing a list item changes the numbers of the items after it.
UInt16 SimpleParagraph::SetFlagsNotify(UInt16 mask) {
    // Tested before the base call changes the flags, so only a real change from shown to hidden
    // marks the list. Hiding an already hidden item costs no renumbering.
    if ((mask & ElementFlags::kHiddenToo) && !(GetFlags() & ElementFlags::kHiddenToo)) MarkListForRenumbering();
    return iParagraph::SetFlagsNotify(mask);
}

UInt16 SimpleParagraph::ClearFlagsNotify(UInt16 mask) {
    if ((mask & ElementFlags::kHiddenToo) && (GetFlags() & ElementFlags::kHiddenToo)) MarkListForRenumbering();
    return iParagraph::ClearFlagsNotify(mask);
}

void SimpleParagraph::MarkListForRenumbering() {
    // A membership can exist without a list, since GetNodePropertyTarget makes one that way; hence
    // the second test.
    if (m_list_info && m_list_info->GetList()) m_list_info->GetList()->MarkDirty();
}

// Without a context only the paragraph's own flags decide. With one, a paragraph that has no
// visible children is skipped too if its deletion is hidden in the current view.
bool SimpleParagraph::IsSkipped(const PaginationContext* context) const {
    if (GetFlags() & (ElementFlags::kHidden | ElementFlags::kHiddenToo)) return true;
    if (!context) return false;
    // An empty paragraph whose mark is a hidden deletion is gone altogether.
    return !HasVisibleChildren(false, context) && IsTrackedDeleted(*context);
}

// ---- properties ------------------------------------------------------------------

void SimpleParagraph::ClearListItemInfo() { m_list_info.reset(); }

void SimpleParagraph::SetListItemInfo(std::unique_ptr<SimpleListItemInfo> info) { m_list_info = std::move(info); }

// Handles the ids that come as plain values and returns false for the rest. Flags and the tracked
// change ids are left to the element base.
bool SimpleParagraph::SetParagraphProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
    case Prop::Flags:
    case Prop::TrackedInsertion:
    case Prop::TrackedDeletion:
    case Prop::TrackedStyleChange: return iContentElement::SetProperty(id, value, index);
    // A value that is not a number gives id 0, which WriteNodeProperties treats as unset.
    case Prop::Id: m_id = value.GetKind() == PropertyValue::eNumber ? value.AsInt32() : 0; return true;
    // A plain value under ListInfo ends the membership, whatever the value is. A nested object
    // arrives through GetNodePropertyTarget instead, which creates the membership.
    case Prop::ListInfo: ClearListItemInfo(); return true;
    default: return false;
    }
}

bool SimpleParagraph::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    return SetParagraphProperty(id, value, index);
}

// Returns the object that nested properties are set on, creating style, borders or membership as
// needed. Merely asking for a target can therefore change the paragraph.
iSettableProperties* SimpleParagraph::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
    case Prop::Style: GetOrCreateTextStyle(); return m_style.ParagraphStyle();
    case Prop::Borders: return GetMutableBorders();
    // The membership is made on first use; its list comes with its ListId.
    case Prop::ListInfo:
        if (!m_list_info) m_list_info = std::make_unique<SimpleListItemInfo>(nullptr, this);
        return m_list_info.get();
    default: return iParagraph::GetNodePropertyTarget(id);
    }
}

// Without kWriteAll, a missing style and an id of 0 are left out; with it they are written as null
// and 0, so that a full dump has an entry for each.
void SimpleParagraph::WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const {
    const bool write_all = (flags & WriteFlags::kWriteAll) != 0;
    if (const iParagraphStyle* style = m_style.ParagraphStyle()) {
        serializer.BeginNamedObjectAtIndex("PStyle", Prop::Style);
        style->WriteProperties(serializer, flags);
        serializer.EndNamedObject();
    } else if (write_all) {
        serializer.PutNullAtIndex(Prop::Style);
    }
    WriteListMembership(serializer, m_list_info.get(), flags);
    if (m_id != 0 || write_all) serializer.PutInt32AtIndex(Prop::Id, m_id);
    WritePropertiesById(serializer, flags);
    WriteNodeElementPart(serializer, flags);
}

// Gives a null element for a skipped paragraph and a plain working copy in the common case. When
// paragraphs are joined, the copy gets a line builder that runs over the content of all of them.
iMutableElement* SimpleParagraph::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (IsSkipped(&context)) return NullElement::Make(context, previous, const_cast<iContentElement*>(NextElement()));
    // A deleted paragraph mark joins the next paragraph's content to this
    // one; the last joined paragraph's style then holds for the whole.
    std::vector<SimpleParagraph*> joined;
    // If A and B have deleted marks and C does not, `joined` becomes B, C and `current` ends at C.
    // The walk also stops when no paragraph can be joined, and its length is capped.
    SimpleParagraph* current = this;
    while (current->IsTrackedDeleted(context) && joined.size() < Limits::kMaxElements) {
        SimpleParagraph* following = current->NextParagraphToJoin();
        if (!following) break;
        joined.push_back(following);
        current = following;
    }
    // The paragraph's working copy makes its line builder from its content.
    if (joined.empty()) return MutableParagraph::Make(context, previous, this);
    // Only this paragraph goes through CreateFirstMutable, so the joined text can carry just this
    // paragraph's list label; the others add their children without one.
    iConstElement* chain = CreateFirstMutable(context);
    for (SimpleParagraph* following : joined) {
        iConstElement* first = following->FirstChild();
        if (!first) continue;
        // Taken when the paragraphs so far gave no elements: the chain then starts with the first
        // child of this one.
        if (!chain) {
            chain = first;
        } else if (iConstElement* last = WalkToChainEnd(chain, &context); last && last->IsMutable()) {
            static_cast<iMutableElement*>(last)->SetSibling(first);
        }
    }
    MutableParagraph* made = MutableParagraph::Make(context, previous, current);
    // The line builder is made from the joined chain and handed over, because one made from
    // `current` would show the last paragraph's content alone.
    if (made) made->AdoptLineBuilder(LineBuilder::Make(context, made, chain));
    return made;
}

// Shares the style handle and copies the plain fields. Children, list membership and tracked
// changes are not included; CloneInto adds them separately.
void SimpleParagraph::CopyFieldsTo(SimpleParagraph& copy) const {
    copy.m_style = m_style;
    copy.m_id = m_id;
    for (int i = 0; i < 4; ++i) copy.m_settings[i] = m_settings[i];
    copy.m_flags = m_flags;
}

iContentNode* SimpleParagraph::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleParagraph* copy = target.AddChild<SimpleParagraph>(at);
    if (!copy) return nullptr;
    // The marks first: the flag word copied last is the source's.
    CopyChangesToClone(*this, copy);
    CopyFieldsTo(*copy);
    // The target may keep its styles in another document's store: a handle
    // into this one would outlive it. Within one store the entry is shared,
    // so that repeated copies do not pile up equal styles.
    FrugalStyleManager& store = copy->GetStyleManager();
    // kSameStyle keeps the shared handle even when the stores differ, so a caller that sets it
    // must know the source's store lives long enough.
    if (!(flags & CloneFlags::kSameStyle) && m_style.ParagraphStyle() && m_style.GetManager() != &store)
        copy->m_style = store.AddParagraphStyle(*m_style.ParagraphStyle());
    copy->m_marked = m_marked;
    FinishClone(*copy, flags);
    // A list item's copy is an item of the same list, at the same level.
    if (m_list_info && m_list_info->HasList() && copy->GetListManagerOrNull()) {
        // MakeListItemInfo throws when the document keeps no lists, which is why the condition
        // above asks for a list manager first. In such a target the copy is simply no list item.
        SimpleListItemInfo* info = copy->MakeListItemInfo(m_list_info->GetListId(), m_list_info->GetListStyleHandle());
        info->SetLevel(m_list_info->GetLevel());
        info->SetRestartNumbering(m_list_info->GetRestartNumbering());
    }
    // Written again as the last step: whatever the steps since CopyFieldsTo did to the flags, the
    // copy ends up with the source's.
    copy->m_flags = m_flags;
    return copy;
}

// Makes an empty paragraph with the same style and fields, directly after this one when the target
// is its own parent and at the target's end otherwise. It joins no list.
iContentNode* SimpleParagraph::CreateSibling(iContentNode& target_parent) {
    const ChildPosition at = GetParent() == &target_parent ? ChildPosition::After(this) : ChildPosition::End();
    SimpleParagraph* sibling = target_parent.AddChild<SimpleParagraph>(at);
    if (sibling) CopyFieldsTo(*sibling);
    return sibling;
}

// ---- building content --------------------------------------------------------------

SimpleParagraph* SimpleParagraph::AddChildParagraph() {
    // The nested paragraph shares the style handle of this one but takes over neither its id nor
    // its list membership.
    SimpleParagraph* child = AddChild<SimpleParagraph>(ChildPosition::End());
    if (child) child->m_style = m_style;
    return child;
}

SimpleTextRun* SimpleParagraph::AddText(StringRef text) {
    return AddChild<SimpleTextRun>(ChildPosition::End(), GetTextStyleHandle(), text);
}

// Takes the element's style in any case, but its text only when it is a text run; another styled
// element gives an empty run in that style.
SimpleTextRun* SimpleParagraph::AddTextFrom(const iTextStyledElement& element) {
    StringRef text;
    if (element.IsKind(TypeId::kTextRun)) text = static_cast<const iTextRun&>(element).GetText();
    return AddChild<SimpleTextRun>(ChildPosition::End(), element.GetStyleHolder(), text);
}

SimpleTextRun* SimpleParagraph::AddEmptyRun() {
    return AddChild<SimpleTextRun>(ChildPosition::End(), m_style, StringRef());
}

// The run is made empty with the paragraph's own style handle and gets its text through SetText
// afterwards, whereas AddText passes the text in on creation.
SimpleTextRun* SimpleParagraph::AddTextWithParagraphStyle(StringRef text) {
    SimpleTextRun* run = AddEmptyRun();
    if (run) run->SetText(text);
    return run;
}

SimpleTextRun* SimpleParagraph::InsertTextRun(StringRef text, const StyleHandle& style, const ChildPosition& at) {
    return AddChild<SimpleTextRun>(at, style, text);
}

SimpleSignal* SimpleParagraph::InsertSignal(Int32 kind, const ChildPosition& at) {
    return AddChild<SimpleSignal>(at, kind);
}

// ---- queries -------------------------------------------------------------------------

SimpleParagraph* SimpleParagraph::NextParagraphToJoin() const {
    const iContentElement* next = NextElement();
    // Only the element directly after counts. If it is something other than a paragraph, nothing
    // is joined and the search does not go on past it.
    if (next) return next->IsKind(TypeId::kParagraph) ? static_cast<SimpleParagraph*>(const_cast<iContentNode*>(AsNode(next))) : nullptr;
    // The last paragraph of a container continues in the first paragraph of
    // the next container of the same kind.
    const iContentNode* parent = GetParent() ? GetParent()->AsContentNode() : nullptr;
    if (!parent || !IsKindOf(parent->GetNodeTypeId(), TypeId::kContentNode)) return nullptr;
    const iContentElement* parent_next = parent->NextElement();
    const iContentNode* sibling = AsNode(parent_next);
    // The two containers must have exactly the same type id, so content does not run on from one
    // kind of container into another.
    if (!sibling || sibling->GetNodeTypeId() != parent->GetNodeTypeId()) return nullptr;
    const iContentElement* first = sibling->FirstChild();
    // The next container has to begin with a paragraph; one further in is not looked for.
    if (!first || !first->IsKind(TypeId::kParagraph)) return nullptr;
    return static_cast<SimpleParagraph*>(const_cast<iContentNode*>(AsNode(first)));
}

namespace {

// Searches text runs and nested paragraphs, depth first, and stops at the first tab. Children of
// other kinds are passed over without looking inside.
bool ContainsTabAt(const iContentNodeBase& node, UInt32 depth) {
    // Paragraphs nest only as far as the layout's nesting limit.
    if (depth > Limits::kMaxNesting) return false;
    for (const iContentElement* child = node.FirstChild(); child; child = child->NextElement()) {
        if (child->IsKind(TypeId::kTextRun)) {
            const StringRef text = static_cast<const iTextRun*>(child)->GetText();
            for (UInt32 i = 0; i < text.size(); ++i)
                if (text.data()[i] == '\t') return true;
        } else if (child->IsKind(TypeId::kParagraph)) {
            if (ContainsTabAt(*AsNode(child), depth + 1)) return true;
        }
    }
    return false;
}

}  // namespace

bool SimpleParagraph::ContainsTab() const { return ContainsTabAt(*this, 0); }

const SimpleListItemInfo* SimpleParagraph::FindListItemInfo() const { return m_list_info.get(); }

// A paragraph that has no membership now may have had one before a tracked property change. That
// earlier membership is returned, so CreateFirstMutable can still show its label.
const SimpleListItemInfo* SimpleParagraph::EffectiveListItemInfo() const {
    if (m_list_info) return m_list_info.get();
    const SimpleTrackChangesManager* changes = TrackChangesManagerOf(*this);
    if (!changes) return nullptr;
    const auto* change = dynamic_cast<const ModifiedProps*>(changes->GetPropertyChange(this));
    return change ? change->GetPreviousListItemInfo() : nullptr;
}

// ---- lists -----------------------------------------------------------------------------

namespace {

SimpleListManager* ParagraphListManager(const SimpleParagraph& paragraph) {
    iResourceProvider* provider = paragraph.GetResourceProvider();
    return provider ? provider->GetListManager() : nullptr;
}

}  // namespace

SimpleListManager* SimpleParagraph::GetListManagerOrNull() const { return ParagraphListManager(*this); }

SimpleListItemInfo* SimpleParagraph::MakeListItemInfo(Int32 list_id, const StyleHandle& list_style) {
    SimpleListManager* manager = ParagraphListManager(*this);
    // Thrown before the old membership is touched, so a failure here leaves the paragraph in its
    // list.
    if (!manager) KZR_THROW(LayoutException, "manager", "The paragraph's document keeps no lists");
    // The old membership goes first, so that leaving its list cannot take
    // the paragraph out of the list it joins now.
    m_list_info.reset();
    SimpleList* list = manager->GetOrCreateList(this, list_style, list_id);
    m_list_info = std::make_unique<SimpleListItemInfo>(list, this);
    m_list_info->FollowLevelStyle();
    return m_list_info.get();
}

// Creates a new list on each call, where MakeListItemInfo looks the list up by id and creates it
// only if needed. The old membership is ended first for the same reason as there.
SimpleListItemInfo* SimpleParagraph::MakeListItemInfoInNewList(const StyleHandle& list_style) {
    SimpleListManager* manager = ParagraphListManager(*this);
    if (!manager) KZR_THROW(LayoutException, "manager", "The paragraph's document keeps no lists");
    m_list_info.reset();
    iList* list = manager->CreateList(list_style);
    m_list_info = std::make_unique<SimpleListItemInfo>(list, this);
    m_list_info->FollowLevelStyle();
    return m_list_info.get();
}

// Takes the paragraph out of the list's own record but keeps m_list_info, so that AddToList can
// enter it in the same list again.
void SimpleParagraph::RemoveFromList() {
    if (!m_list_info) return;
    if (auto* list = dynamic_cast<SimpleList*>(m_list_info->GetList())) list->RemoveParagraph(this);
}

void SimpleParagraph::AddToList() {
    if (!m_list_info) return;
    if (auto* list = dynamic_cast<SimpleList*>(m_list_info->GetList())) list->AddParagraph(this);
}

// ---- text and structure ------------------------------------------------------------------

namespace {

// Used both for signals found inside run text and for signal elements, so a break gives the same
// single space whichever way it is stored.
bool ParagraphBreakLikeSignal(UInt8 kind) { return kind >= 2 && kind <= 5; }

// Copies the text between signals: "a", a signal of kind 3 and "b" give "a b". With a kind outside
// 2 to 5 the signal vanishes and the result is "ab".
void ParagraphAppendRunText(StringRef text, std::string& out) {
    std::string_view rest(text.data(), text.size());
    while (!rest.empty()) {
        const TextSplit split = SplitAtFirstSignal(rest);
        out.append(split.run_text.data(), split.run_text.size());
        if (split.signal.kind == e_text_signal_none) break;
        if (ParagraphBreakLikeSignal(split.signal.kind)) out.push_back(' ');
        // Each step consumes at least the signal's bytes.
        if (split.remaining.size() >= rest.size()) break;
        rest = split.remaining;
    }
}

}  // namespace

// Appends to `out` without clearing it. The list label comes first and no space is added after it.
void SimpleParagraph::AppendPlainText(std::string& out) const {
    if (m_list_info) {
        auto* info = const_cast<SimpleListItemInfo*>(m_list_info.get());
        const StringRef label = info->GetLabel();
        out.append(label.data(), label.size());
    }
    // Depth-first over the descendants with an explicit stack: nesting comes
    // from documents.
    std::vector<const iContentElement*> stack;
    if (FirstChild()) stack.push_back(FirstChild());
    while (!stack.empty()) {
        const iContentElement* element = stack.back();
        stack.pop_back();
        if (!element) continue;
        // The sibling is pushed before the child, so the child comes off the stack first and text
        // keeps document order. For A holding x and y, followed by B, the order is A, x, y, B. The
        // stack holds at most one entry per open level, so the size test below limits the depth
        // that is followed.
        if (element->NextElement()) stack.push_back(element->NextElement());
        if (element->IsKind(TypeId::kSignal)) {
            if (ParagraphBreakLikeSignal(static_cast<UInt8>(static_cast<const SimpleSignal*>(element)->GetKind())))
                out.push_back(' ');
        } else if (element->IsKind(TypeId::kTextRun)) {
            ParagraphAppendRunText(static_cast<const iTextRun*>(element)->GetText(), out);
        } else if (const iContentNode* node = element->AsContentNode()) {
            if (stack.size() < Limits::kMaxElements && node->FirstChild()) stack.push_back(node->FirstChild());
        }
    }
}

// With prefix "X" and id 7, a paragraph of outline level 0 outside a list gives "<<XH1::7>> " and
// then its text. One that is no heading, at level 1 of ordered list 5, gives "<<XP:OL|1_5:7>>" and
// no text.
std::string SimpleParagraph::StructureIdText(StringRef prefix) const {
    const iParagraphStyle* style = m_style.ParagraphStyle();
    // A missing style counts as level 9, which lies outside the heading range 0 to 8 and so gives
    // "P".
    const Int32 level = style ? style->GetOutlineLevel() : 9;
    const bool heading = level >= 0 && level <= 8;
    std::string text = "<<";
    text.append(prefix.data(), prefix.size());
    text += heading ? "H" + std::to_string(level + 1) : std::string("P");
    if (m_list_info) {
        text += m_list_info->IsOrdered() ? ":OL|" : ":UL|";
        text += std::to_string(m_list_info->GetLevel()) + "_" + std::to_string(m_list_info->GetListId()) + ":";
    } else {
        text += "::";
    }
    // The id is written as unsigned: -1 appears as 4294967295, never with a minus sign.
    text += std::to_string(static_cast<UInt32>(m_id)) + ">>";
    if (heading) {
        text += ' ';
        AppendPlainText(text);
    }
    return text;
}

namespace {

constexpr const char kParagraphNestedWithoutTabs[] = "Have a nested paragraphwithout tabs: malformed flow document";

bool ParagraphStyleHasTabStops(const iParagraphStyle* style) {
    return style && style->GetTabStops().m_count != 0;
}

}  // namespace

// Checks the children and, in addition, that a paragraph with nested paragraphs has tab stops in
// its style. `messages` may be null when only the result is wanted.
bool SimpleParagraph::CollectPlainRuns(ElementMessages* messages) {
    bool nested = false;
    for (const iContentElement* child = FirstChild(); child && !nested; child = child->NextElement())
        nested = child->IsKind(TypeId::kParagraph);
    // Called before the early return and before the tab test, so the children report their
    // messages even when this paragraph fails anyway.
    const bool children_pass = AllChildrenPass(messages);
    if (!nested) return children_pass;
    const bool tabs = ParagraphStyleHasTabStops(m_style.ParagraphStyle());
    // Only the last message is compared, so a run of equal failures is reported once, while the
    // same text may return after a different message.
    if (!tabs && messages && (messages->empty() || messages->back() != kParagraphNestedWithoutTabs))
        messages->push_back(kParagraphNestedWithoutTabs);
    return tabs && children_pass;
}

// ---- working copies ------------------------------------------------------------------------

bool SimpleParagraph::IsTrackedDeleted(const PaginationContext&) const {
    const SimpleTrackChangesManager* changes = TrackChangesManagerOf(*this);
    if (!changes) return false;
    const iTrackedChange* deletion = changes->GetDeletionChange(this);
    if (!deletion) return false;
    iResourceProvider* provider = GetResourceProvider();
    const iFlowDocument* document = provider ? provider->Owner() : nullptr;
    // Without a document the mode is taken as 2, the same default as in InsertListLabel, where it
    // shows old and new labels together.
    const Int32 mode = document ? document->PaginationOptions().GetTrackedChangesMode() : 2;
    return deletion->IsHiddenInView(mode);
}

namespace {

// Carried by the label and separator elements that InsertListLabel builds.
constexpr UInt32 kParagraphLabelBit = 0x8;
// The kind bits a working element at the start of a paragraph carries when
// the label goes after it.
constexpr ElementTypeId kParagraphBeforeLabelKind = 0x8000000000009ull;

iTextStyle* ParagraphLabelStyleAt(StyleHandle& handle) { return handle.TextStyle(); }

// Does nothing unless both styles can take part in inheritance, so a null parent is accepted.
void ParagraphAddStyleParent(iTextStyle& style, iTextStyle* parent) {
    iInheritableStyle* child = style.AsInheritable();
    iInheritableStyle* base = parent ? parent->AsInheritable() : nullptr;
    if (child && base) child->AddParent(*base, 1, 0);
}

// The author whose colour marks a changed label.
iAuthorManager::Author* ParagraphLabelAuthor(const SimpleParagraph& paragraph, const SimpleListItemInfo& info) {
    SimpleTrackChangesManager* changes = TrackChangesManagerOf(paragraph);
    if (!changes) return nullptr;
    // A label with a previous text does not take its author from the paragraph's own mark. Only
    // without such a text is any change on the paragraph asked, and the result may be null.
    if (!info.GetPreviousLabel().empty()) return changes->FindOrAddAuthor(StringRef());
    const iTrackedChange* mark = changes->GetAnyChange(&paragraph);
    return mark ? mark->GetAuthor() : nullptr;
}

bool ParagraphColumnBreak(const iConstElement& element) {
    return element.IsKind(MutableSignal::kTypeId) &&
           static_cast<const MutableSignal&>(element).GetKind() == SignalColumnBreak;
}

}  // namespace

// Label text styles, made on first use in the paragraph's store: 0 the
// label's own (the level's label paragraph style, then the paragraph's),
// 1 and 2 style 0 marked as inserted and deleted, 3 and 4 the separator's
// without underline.
const iTextStyle* SimpleParagraph::LabelTextStyle(SimpleListItemInfo& info, UInt32 k) {
    // The handle is a reference into the cache on the info, so assigning it below is what lets the
    // next call return early. Styles build on each other: 4 on 2, and 1, 2 and 3 on 0, so the
    // recursion ends at 0.
    StyleHandle& handle = info.CachedLabelStyle(k);
    if (iTextStyle* made = ParagraphLabelStyleAt(handle)) return made;
    FrugalStyleManager& store = GetStyleManager();
    handle = store.NewTextStyle();
    iTextStyle& style = *handle.TextStyle();
    iParagraphStyle* own = m_style.ParagraphStyle();
    switch (k) {
    case 0: {
        ParagraphAddStyleParent(style, own);
        if (const iListStyle::iLevel* level = info.GetLevelDefinition())
            ParagraphAddStyleParent(style, level->GetLabelParagraphStyle().ParagraphStyle());
        if (own && own->GetDisplayRtl()) style.SetRightToLeft(true);
        break;
    }
    case 1:
    case 2: {
        ParagraphAddStyleParent(style, const_cast<iTextStyle*>(LabelTextStyle(info, 0)));
        const iAuthorManager::Author* author = ParagraphLabelAuthor(*this, info);
        // A change without a known author is drawn in opaque black. The same colour serves for the
        // text and for the underline of an insertion.
        const UInt32 color = author ? author->GetColor() : 0xFF000000u;
        style.SetColor(TextColor{color, false});
        if (k == 1) {
            style.SetUnderlineStyle(2);
            style.SetUnderlineColor(color);
        } else {
            style.SetStrikeThrough(true);
        }
        break;
    }
    default: {
        ParagraphAddStyleParent(style, const_cast<iTextStyle*>(LabelTextStyle(info, k == 3 ? 0 : 2)));
        style.SetUnderlineStyle(0);
        break;
    }
    }
    return &style;
}

// An inserted separator keeps its underline, because that is the mark of the insertion. Otherwise
// an underlined style is swapped for its counterpart without the line, 3 for kind 0 and 4 for the
// rest, so the gap after the label is not underlined.
const iTextStyle* SimpleParagraph::SeparatorTextStyle(SimpleListItemInfo& info, UInt32 kind) {
    if (kind == 1) return LabelTextStyle(info, 1);
    const iTextStyle* base = LabelTextStyle(info, kind);
    if (!base || base->GetUnderlineStyle() == 0) return base;
    return LabelTextStyle(info, kind == 0 ? 3 : 4);
}

// Builds from back to front: the separator is put before `following`, then the label before the
// separator, and the head of that chain is returned. When no label is to be shown `following`
// comes back unchanged, so a caller can link the result in without testing it.
iConstElement* SimpleParagraph::InsertListLabel(SimpleListItemInfo& info, iConstElement* following,
                                                PaginationContext& context) {
    // List levels run from 0 to 8; a level outside that range gets no label.
    if (info.IsNumberSuppressed() || info.GetLevel() < 0 || info.GetLevel() > 8) return following;
    const std::string label = info.GetLabel().ToString();
    // Nothing to show: the counters gave this item no label.
    if (label.empty() && info.GetPreviousLabel().empty()) return following;
    iResourceProvider* provider = GetResourceProvider();
    const iFlowDocument* document = provider ? provider->Owner() : nullptr;
    const Int32 mode = document ? document->PaginationOptions().GetTrackedChangesMode() : 2;
    const ListLabelChange change = info.GetLabelChange();
    const std::string previous_label = info.GetPreviousLabel();
    // Mode 0 shows the state before the change, so an inserted label is absent; mode 1 shows the
    // state after it, so a deleted one is. The test applies only without a previous label, as a
    // replaced label has something to show in both modes.
    if (previous_label.empty() && ((change == ListLabelChange::eInserted && mode == 0) ||
                                   (change == ListLabelChange::eDeleted && mode == 1)))
        return following;
    // In mode 2 the number of the change is used directly as the index for LabelTextStyle, so the
    // enum and those indexes must stay in step. In the other modes the label has its plain style
    // 0.
    const UInt32 kind = mode == 2 ? static_cast<UInt32>(change) : 0;
    const iParagraphStyle* paragraph_style = m_style.ParagraphStyle();
    iConstElement* next = following;
    const iListStyle::iLevel* level = info.GetLevelDefinition();
    // If no separator element is built, `next` stays at `following` and the label stands directly
    // before the text.
    if (level && level->GetSeparator().size() != 0) {
        const StringRef separator = level->GetSeparator();
        if (iMutableElement* made = BuildTextElementsFromString(
                context, std::string_view(separator.data(), separator.size()), next,
                SeparatorTextStyle(info, kind), paragraph_style, nullptr, kParagraphLabelBit, false))
            next = made;
    }
    if (!previous_label.empty()) {
        // Mode 0 shows the label before the change, 1 the new one, 2 both.
        auto make_run = [&](const std::string& text, UInt32 style_index, iConstElement* after) -> iConstElement* {
            MutableTextRun* run = MutableTextRun::MakeForText(context, nullptr, after, LabelTextStyle(info, style_index),
                                                             paragraph_style, nullptr, std::string_view());
            if (!run) return after;
            run->SetText(text, false);
            run->AddFlags(kParagraphLabelBit);
            return run;
        };
        iConstElement* head = next;
        // Each run is placed before the current head, so the new label is made first. When "2."
        // became "3.", mode 2 gives "2." struck through, "3." underlined, the separator and then
        // the text.
        if (mode != 0) head = make_run(label, 1, head);
        if (mode != 1) head = make_run(previous_label, 2, head);
        return head;
    }
    // A picture bullet is a resource of the list style here, not content:
    // the label is its text.
    const iTextStyle* style = LabelTextStyle(info, kind);
    // An automatic colour depends on the background behind the paragraph and is turned into a
    // fixed one here. The resolved copy replaces the cached style, so later calls get the fixed
    // colour; the style it was copied from is not altered.
    if (style && style->GetColor().is_auto) {
        const UInt32 color = ResolveAutoColor(AutomaticBackgroundColor(*this));
        if (color != style->GetColor().argb) {
            StyleHandle& copy = info.CachedLabelStyle(kind == 0 ? 0 : kind);
            StyleHandle resolved = GetStyleManager().AddTextStyle(*style);
            resolved.TextStyle()->SetColor(TextColor{color, false});
            copy = resolved;
            style = copy.TextStyle();
        }
    }
    // Capitals are applied to the characters before the elements are built: with all caps set, a
    // label "iv." is built as "IV.".
    const std::string text = style && style->GetAllCaps() ? UpperCaseForStyle(label) : label;
    iMutableElement* made = BuildTextElementsFromString(context, text, next, style, paragraph_style, nullptr,
                                                        kParagraphLabelBit, true);
    // Should no label element be made, the chain built so far is returned, so separator and text
    // are not lost.
    return made ? static_cast<iConstElement*>(made) : next;
}

// Makes the working element of the first child and places the label by what the content starts
// with. The returned head is the label itself when it comes first or stands alone, and the first
// child's element otherwise.
iConstElement* SimpleParagraph::CreateFirstMutable(PaginationContext& context) {
    iContentElement* first_child = FirstChild();
    iMutableElement* first = first_child ? first_child->AsMutable(nullptr, context) : nullptr;
    auto* info = const_cast<SimpleListItemInfo*>(EffectiveListItemInfo());
    if (!info) return first;
    // An empty list item still shows its label, which is then the whole content.
    if (!first) return InsertListLabel(*info, nullptr, context);
    // After a leading page or column break: nothing when only markers
    // follow, else the label between the break and the text.
    if (first->IsPageBreak() || ParagraphColumnBreak(*first)) {
        iMutableElement* after = first->MutableNext(context);
        if (!after || AllElementsAreMarkers(after)) return first;
        // Cut loose from the break first, because the label is put in front of `after` and the
        // break is then linked to the label. If no label is made, the next step links `after` back
        // to where it was.
        DetachFromPrev(after);
        first->SetSibling(InsertListLabel(*info, after, context));
        return first;
    }
    // Ordinary content: the label goes before it and becomes the new head of the chain.
    if (!IsKindOf(first->GetTypeId(), kParagraphBeforeLabelKind)) return const_cast<iConstElement*>(InsertListLabel(*info, first, context));
    // Past the leading elements that carry the kind bits.
    iMutableElement* last = first;
    // Moves `last` to the end of the leading elements. With M1 and M2 carrying the bits and T not,
    // it stops at M2 and the chain becomes M1, M2, label, T. The step limit bounds the walk on
    // very long chains.
    for (UInt64 steps = 0; steps < Limits::kMaxElements; ++steps) {
        iMutableElement* after = last->MutableNext(context);
        if (!after || !IsKindOf(after->GetTypeId(), kParagraphBeforeLabelKind)) break;
        last = after;
    }
    iMutableElement* after = last->MutableNext(context);
    if (after) DetachFromPrev(after);
    // `after` may be null when nothing follows the leading elements; the label then ends the
    // chain.
    last->SetSibling(InsertListLabel(*info, after, context));
    return first;
}

// Extents are in fortieths of a point, hence the factors 0.025 and 40. With up 400, right 800, the
// others 0 and a 10 point font, the height is 10 and the scale 0.944, so up becomes 378 and right
// 755. When false is returned the extents are unchanged.
bool ScaleBulletToFont(BulletExtents& extents, double font_points) {
    const double height = std::fabs(double(extents.m_up) + double(extents.m_down)) * 0.025;
    // A box without height has no scale to the font: it keeps its size.
    if (!(height > 0) || !std::isfinite(height) || !std::isfinite(font_points)) return false;
    const double width = std::fabs(double(extents.m_left) + double(extents.m_right)) * 0.025;
    // One scale, taken from the height, serves both directions, so the picture keeps its
    // proportions.
    const double scale = 0.944 * font_points / height;
    extents.m_up = RoundHalfEvenSaturated(height * scale * 40);
    extents.m_right = RoundHalfEvenSaturated(width * scale * 40);
    return true;
}

// An id of 12 with the alias "Logo" gives "<<NonStruct::12>>Logo"; an empty alias leaves the tag
// alone.
std::string NonStructTagText(UInt32 id, StringRef alias) {
    return "<<NonStruct::" + std::to_string(id) + ">>" + std::string(alias.data(), alias.size());
}

}  // namespace kzr::Layout
