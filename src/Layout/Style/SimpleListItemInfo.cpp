/*
 * Ties a paragraph to a list and keeps three things in step: the list's record of its items and
 * paragraphs, the item's level, and the parent of the paragraph's style. Changing the list, level
 * or style override follows one pattern: note the label style of the level being left, store the
 * new value, then let FollowLevelStyle compare the two and re-parent the paragraph style. Label
 * text is computed by the list, so reading a label first asks the list to renumber. The destructor
 * undoes the membership unless another item info of the same list still stands for the paragraph.
 */
#include "Layout/Style/SimpleListItemInfo.h"

#include "Common/Exception.h"

#include <cmath>
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"
#include "Layout/Style/SimpleListStyle.h"

namespace kzr::Layout {

namespace {

// Gives null for a null list and for any other iList implementation; callers then skip the attach
// and membership steps.
SimpleList* AsSimpleList(iList* list) { return dynamic_cast<SimpleList*>(list); }

// A document's number as an int32: truncated, NaN as 0, beyond the range
// at its bounds.
Int32 TruncatedNumber(const PropertyValue& value) {
    if (value.GetKind() != PropertyValue::eNumber) return 0;
    const double number = value.AsNumber();
    // NaN must go first: it fails both range comparisons below and would reach the cast, which is
    // undefined for it. Otherwise 2.9 gives 2, -2.9 gives -2 and 1e10 gives INT32_MAX.
    if (std::isnan(number)) return 0;
    if (number <= double(INT32_MIN)) return INT32_MIN;
    if (number >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<Int32>(number);
}

}  // namespace

// Registers the item and its owner but leaves the paragraph's style alone; the level's look comes
// only through ApplyLevelStyle or FollowLevelStyle.
SimpleListItemInfo::SimpleListItemInfo(iList* list, SimpleParagraph* owner) : m_list(list), mp_owner(owner) {
    if (SimpleList* simple = AsSimpleList(m_list)) {
        simple->AttachItem(this);
        if (mp_owner) simple->AddParagraph(mp_owner);
    }
}

SimpleListItemInfo::~SimpleListItemInfo() {
    if (SimpleList* simple = AsSimpleList(m_list)) simple->DetachItem(this);
    if (!mp_owner) return;
    const SimpleListItemInfo* current = mp_owner->GetListItemInfo();
    // The level's style leaves with the item; a replacement that set its
    // own keeps it.
    if (!current || current == this) {
        // Runs before the check for a list, so the style parent goes even when the list ended
        // earlier and ForgetList cleared m_list.
        if (iParagraphStyle* style = mp_owner->GetStyleHandle().ParagraphStyle())
            if (iInheritableStyle* inheriting = style->AsInheritable()) inheriting->RemoveParentOfKind(0);
    }
    if (!m_list) return;
    // A replacement item info of the same list keeps the paragraph a member,
    // and so does the item info before a tracked property change.
    if (current && current != this && current->GetListId() == GetListId()) return;
    if (SimpleTrackChangesManager* changes = TrackChangesManagerOf(*mp_owner)) {
        const auto* change = dynamic_cast<const ModifiedProps*>(changes->GetPropertyChange(mp_owner));
        const SimpleListItemInfo* before = change ? change->GetPreviousListItemInfo() : nullptr;
        if (before && before != this && before->GetListId() == GetListId()) return;
    }
    if (SimpleList* simple = AsSimpleList(m_list)) simple->RemoveParagraph(mp_owner);
}

void SimpleListItemInfo::ApplyLevelStyle() {
    if (!mp_owner) return;
    iParagraphStyle* style = mp_owner->GetStyleHandle().ParagraphStyle();
    if (!style) return;
    // Values set on the style itself would hide those of the label style, so the indents are
    // cleared to let the level's show through.
    style->ClearProperty(ParagraphCode::kTextIndent);
    style->ClearProperty(ParagraphCode::kTextIndentChar);
    style->ClearProperty(ParagraphCode::kStartIndent);
    // The face is read and written back before AddParent below; read afterwards, it could already
    // be the label style's face.
    const std::string face = style->GetFontFace().ToString();
    style->SetFontFace(StringRef(face));
    const iListStyle::iLevel* level = GetLevelDefinition();
    iParagraphStyle* label_style = level ? level->GetLabelParagraphStyle().ParagraphStyle() : nullptr;
    iInheritableStyle* inheriting = style->AsInheritable();
    if (label_style && inheriting && label_style->AsInheritable())
        inheriting->AddParent(*label_style->AsInheritable(), 0, 0);
}

StyleHandle SimpleListItemInfo::LevelLabelStyle() const {
    const iListStyle::iLevel* level = GetLevelDefinition();
    return level ? level->GetLabelParagraphStyle() : StyleHandle();
}

void SimpleListItemInfo::FollowLevelStyle(const StyleHandle& left) {
    // The membership a tracked change keeps from before has the paragraph
    // as owner too: only the current one shapes the paragraph.
    if (!mp_owner || mp_owner->GetListItemInfo() != this) return;
    // Read after the caller has stored its change, so this is the new level's label style, while
    // left is the one noted before it.
    const StyleHandle now = LevelLabelStyle();
    if (now && now.ParagraphStyle()) {
        // The same level style again: what the paragraph set since stays.
        if (now != left) ApplyLevelStyle();
        return;
    }
    iParagraphStyle* own = mp_owner->GetStyleHandle().ParagraphStyle();
    const iParagraphStyle* old = left.ParagraphStyle();
    iInheritableStyle* inheriting = own ? own->AsInheritable() : nullptr;
    // The parent is removed only if it is still the style of the level left; a primary parent set
    // from elsewhere stays.
    if (inheriting && old && inheriting->GetParent(0) == const_cast<iParagraphStyle*>(old)->AsInheritable())
        inheriting->RemoveParentOfKind(0);
}

void SimpleListItemInfo::SetListStyleOverride(const StyleHandle& style) {
    if (style == m_list_style_override) return;
    // Must come before the assignment: LevelLabelStyle looks the level up through the override.
    const StyleHandle left = LevelLabelStyle();
    m_list_style_override = style;
    FollowLevelStyle(left);
}

void SimpleListItemInfo::SetList(iList* list) {
    if (list == m_list) return;
    // Taken while m_list still names the old list, since the level definition may come from that
    // list's style. FollowLevelStyle runs last, once m_list names the new one.
    const StyleHandle left = LevelLabelStyle();
    SimpleList* old_list = AsSimpleList(m_list);
    SimpleList* new_list = AsSimpleList(list);
    if (old_list) old_list->DetachItem(this);
    if (new_list) new_list->AttachItem(this);
    if (mp_owner) {
        if (old_list) old_list->RemoveParagraph(mp_owner);
        if (new_list) new_list->AddParagraph(mp_owner);
    }
    m_list = list;
    DropCachedStyles();
    FollowLevelStyle(left);
}

void SimpleListItemInfo::SetListById(Int32 id, iListManager& manager) {
    if (iList* list = manager.FindList(id)) SetList(list);
}

void SimpleListItemInfo::SetListById(Int32 id) {
    // The manager of the current list, else the owner's document's (an item
    // read from a document has no list yet).
    SimpleListManager* manager = nullptr;
    if (SimpleList* list = AsSimpleList(m_list)) manager = list->GetManager();
    if (!manager && mp_owner) manager = mp_owner->GetListManagerOrNull();
    if (manager) SetListById(id, *manager);
}

// A known id returns true even when no list has the given number and nothing changed. An
// out-of-range level throws out of SetLevel.
bool SimpleListItemInfo::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    case Prop::ListId: SetListById(TruncatedNumber(value)); return true;
    case Prop::IndentationLevel: SetLevel(TruncatedNumber(value)); return true;
    default: return false;
    }
}

void SimpleListItemInfo::Serialize(iTreeSerializer& serializer, UInt32 options) const {
    const bool all = (options & 1) != 0;
    serializer.PutInt32AtIndex(Prop::ListId, GetListId());
    if (m_indentation_level != 0 || all)
        serializer.PutUInt32AtIndex(Prop::IndentationLevel, static_cast<UInt32>(m_indentation_level));
    if (m_restart || all) serializer.PutBoolAtIndex(Prop::RestartNumberingOverride, m_restart);
    if (const iListStyle* style = GetListStyleHandle().ListStyle()) {
        serializer.BeginNamedObjectAtIndex("LStyle", Prop::Style);
        // Bit 0 is cleared for the nested style, so options 3 reach it as 2: the request to write
        // every property stops at the item.
        style->Serialize(serializer, options & ~1u);
        serializer.EndNamedObject();
    }
}

void SimpleListItemInfo::SetIndentationLevel(Int32 level) {
    if (level == m_indentation_level) return;
    // The level comes from the document: checked before the style grows.
    if (level < 0 || static_cast<UInt32>(level) >= Limits::kMaxListLevels)
        KZR_THROW(LayoutException, "level < Limits::kMaxListLevels", "list level %d is outside 0 to %u", level,
                  Limits::kMaxListLevels - 1);
    const StyleHandle left = LevelLabelStyle();
    // The style grows before the level is stored, so GetLevelDefinition finds the new level.
    // Without an override this is the list's own style, shared with the list's other items.
    if (iListStyle* style = GetListStyleHandle().ListStyle()) ExtendListStyle(*style, static_cast<UInt32>(level));
    m_indentation_level = level;
    // Marks the numbering stale; the next GetLabel has the list renumber.
    if (m_list) m_list->MarkDirty();
    DropCachedStyles();
    FollowLevelStyle(left);
}

const StyleHandle& SimpleListItemInfo::GetListStyleHandle() const {
    // Without a list the override is returned even when empty, which gives the reference a member
    // to refer to.
    if (m_list_style_override || !m_list) return m_list_style_override;
    return m_list->GetListStyleHandle();
}

const iListStyle::iLevel* SimpleListItemInfo::GetLevelDefinition() const {
    const iListStyle* style = GetListStyleHandle().ListStyle();
    // The negative test precedes the cast, which would turn -1 into 4294967295.
    if (!style || m_indentation_level < 0 || static_cast<UInt32>(m_indentation_level) >= style->GetLevelCount())
        return nullptr;
    return &style->GetLevel(static_cast<UInt32>(m_indentation_level));
}

bool SimpleListItemInfo::IsOrdered() const {
    const iListStyle::iLevel* level = GetLevelDefinition();
    return level && level->IsOrdered();
}

StringRef SimpleListItemInfo::GetLabel() {
    // Renumbering may rewrite m_label, so it comes before the read.
    if (m_list) m_list->Renumber();
    return StringRef(m_label.data(), static_cast<UInt32>(m_label.size()));
}

// A previous label takes precedence over the change kind. With previous "1.", label "2." and
// separator ")", the result is "~1.~_2.)_"; a deleted "3." without a previous label gives "~3.)~".
// An unchanged item gets no marks.
std::string SimpleListItemInfo::GetDisplayLabel() {
    std::string text;
    const char* mark = nullptr;
    if (!m_previous_label.empty()) {
        text += '~';
        text += m_previous_label;
        text += '~';
        mark = "_";
    } else if (m_label_change == ListLabelChange::eInserted) {
        mark = "_";
    } else if (m_label_change == ListLabelChange::eDeleted) {
        mark = "~";
    }
    const StringRef label = GetLabel();
    if (mark) text += mark;
    text.append(label.data(), label.size());
    if (const iListStyle::iLevel* level = GetLevelDefinition()) {
        const StringRef separator = level->GetSeparator();
        text.append(separator.data(), separator.size());
    }
    if (mark) text += mark;
    return text;
}

// Returns each slot to its initial state, an empty style with index -1, because the cached styles
// belong to the list and level being left.
void SimpleListItemInfo::DropCachedStyles() {
    for (CachedStyle& cached : m_cached) {
        cached.m_style.Reset();
        cached.m_index = -1;
    }
}

}  // namespace kzr::Layout
