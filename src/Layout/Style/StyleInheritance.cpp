#include "Layout/Style/StyleInheritance.h"

#include <unordered_set>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// Styles seen by one walk: a short list, then a hash set once the ancestry
// is large.
class StyleVisitedSet {
public:
    // True when `style` was not seen before (it is then recorded).
    bool Insert(const iInheritableStyle* style) {
        if (m_set.empty()) {
            for (UInt32 i = 0; i < m_inline.size(); ++i) {
                if (m_inline[i] == style) return false;
            }
            if (m_inline.size() < kInline) {
                m_inline.PushBack(style);
                return true;
            }
            m_set.insert(m_inline.begin(), m_inline.end());
        }
        return m_set.insert(style).second;
    }

private:
    static constexpr UInt32 kInline = 32;
    FlexVector<const iInheritableStyle*, kInline> m_inline;
    std::unordered_set<const iInheritableStyle*> m_set;
};

// Depth-first, parents in list order, each style once, no deeper than
// Limits::kMaxNesting below `start`. Stops at the first style for which
// `visit` answers true and gives it; null when none does.
template <class Visit>
const iInheritableStyle* WalkStyleAncestry(const iInheritableStyle& start, Visit&& visit) {
    struct Pending {
        const iInheritableStyle* style;
        UInt32 depth;
    };
    // The start alone first: most styles have no parents, and their walk
    // needs neither the stack nor the visited set.
    if (visit(start)) return &start;
    const iInheritableStyle::ParentList first = start.GetParents();
    if (first.count == 0) return nullptr;
    FlexVector<Pending, 16> stack;
    StyleVisitedSet visited;
    visited.Insert(&start);
    for (UInt32 i = first.count; i-- > 0;) {
        if (first.data[i]) stack.PushBack(Pending{first.data[i], 1});
    }
    while (!stack.empty()) {
        const Pending top = stack.back();
        stack.PopBack();
        if (!visited.Insert(top.style)) continue;
        if (visit(*top.style)) return top.style;
        if (top.depth >= Limits::kMaxNesting) continue;
        const iInheritableStyle::ParentList parents = top.style->GetParents();
        for (UInt32 i = parents.count; i-- > 0;) {
            if (parents.data[i]) stack.PushBack(Pending{parents.data[i], top.depth + 1});
        }
    }
    return nullptr;
}

// The nesting of WriteParents calls on this thread (an unnamed parent is
// written whole, its own parents first).
thread_local UInt32 t_parent_write_depth = 0;

// Hashing may cut a too deep ancestry short (equality decides between equal
// hashes); any other writer must not lose it silently.
struct ParentWriteDepth {
    explicit ParentWriteDepth(const iTreeSerializer& out) {
        if (t_parent_write_depth >= Limits::kMaxNesting) {
            if (dynamic_cast<const HashingTreeSerializer*>(&out)) {
                m_cut = true;
                return;
            }
            KZR_THROW(LayoutException, "t_parent_write_depth < Limits::kMaxNesting",
                      "style parents nested more than %u deep", Limits::kMaxNesting);
        }
        ++t_parent_write_depth;
    }
    ~ParentWriteDepth() {
        if (!m_cut) --t_parent_write_depth;
    }
    ParentWriteDepth(const ParentWriteDepth&) = delete;
    ParentWriteDepth& operator=(const ParentWriteDepth&) = delete;
    bool m_cut = false;
};

}  // namespace

bool InheritsFrom(const iInheritableStyle& candidate, const iInheritableStyle& style) {
    const iTextStyle* target = style.AsTextStyle();
    return WalkStyleAncestry(candidate, [&](const iInheritableStyle& s) {
               return s.AsTextStyle() == target || &s == &style;
           }) != nullptr;
}

InheritableStyle::InheritableStyle(iStyleManager* manager) : m_manager(manager) {}
InheritableStyle::~InheritableStyle() = default;

const iInheritableStyle* InheritableStyle::FindDefiningStyle(UInt32 code) const {
    return WalkStyleAncestry(*this, [code](const iInheritableStyle& s) { return s.IsSetHere(code); });
}

iInheritableStyle::ParentList InheritableStyle::GetParents() const {
    ParentList list;
    list.count = m_parents.size();
    list.data = list.count ? m_parents.data() : nullptr;
    return list;
}

iInheritableStyle* InheritableStyle::GetParent(int kind) const {
    return kind == kPrimaryParent ? m_primary_parent : nullptr;
}

StringRef InheritableStyle::GetParentName() const {
    for (iInheritableStyle* parent : m_parents) {
        const iTextStyle* text = parent ? parent->AsTextStyle() : nullptr;
        if (text && !text->GetName().empty()) return text->GetName();
    }
    return StringRef();
}

UInt32 InheritableStyle::MergeFlags(UInt32 word) const {
    // Merging parent by parent, the last first, applies every ancestor's own
    // groups in the reverse of the depth-first order, so the first style in
    // that order that sets a group decides it. Each style is applied once.
    if (!HasParents()) return ApplyOwnFlags(word);
    FlexVector<const iInheritableStyle*, 16> order;
    WalkStyleAncestry(*this, [&](const iInheritableStyle& s) {
        order.PushBack(&s);
        return false;
    });
    for (UInt32 i = order.size(); i-- > 0;) word = order[i]->ApplyOwnFlags(word);
    return word;
}

void InheritableStyle::AddParent(iInheritableStyle& parent, int kind, UInt32 index) {
    if (InheritsFrom(parent, *this)) return;
    const UInt32 count = m_parents.size();
    m_parents.Reserve(count + 1);  // a failed growth leaves everything as it was
    if (kind == kPrimaryParent) {
        if (m_primary_parent) RemoveParent(*m_primary_parent);
        m_primary_parent = &parent;
    }
    if (index > m_parents.size()) index = m_parents.size();
    m_parents.PushBack(&parent);
    for (UInt32 i = m_parents.size() - 1; i > index; --i) m_parents[i] = m_parents[i - 1];
    m_parents[index] = &parent;
}

void InheritableStyle::RemoveParent(iInheritableStyle& parent) {
    const iTextStyle* target = parent.AsTextStyle();
    for (UInt32 i = 0; i < m_parents.size(); ++i) {
        if (m_parents[i] == &parent || (m_parents[i] && m_parents[i]->AsTextStyle() == target)) {
            for (UInt32 j = i + 1; j < m_parents.size(); ++j) m_parents[j - 1] = m_parents[j];
            m_parents.PopBack();
            return;
        }
    }
}

void InheritableStyle::RemoveParentOfKind(int kind) {
    if (iInheritableStyle* parent = GetParent(kind)) RemoveParent(*parent);
}

UInt64 InheritableStyle::GetPresenceMask(bool deep) const {
    if (!deep) return m_presence;
    UInt64 mask = 0;
    WalkStyleAncestry(*this, [&](const iInheritableStyle& s) {
        mask |= s.GetPresenceMask(false);
        return false;
    });
    return mask;
}

void InheritableStyle::WriteParents(iTreeSerializer& out) const {
    ParentWriteDepth depth(out);
    out.StartArrayAtIndex(Prop::Bases);
    for (iInheritableStyle* parent : m_parents) {
        if (depth.m_cut) break;
        const iTextStyle* text = parent ? parent->AsTextStyle() : nullptr;
        if (!text) continue;
        if (!text->GetName().empty()) {
            out.PutString(StringRef(), text->GetName());
            continue;
        }
        out.BeginNamedObject(text->AsParagraphStyle() ? "PStyle" : "TStyle", StringRef());
        text->WriteProperties(out, 0);
        out.EndNamedObject();
    }
    out.EndArray();
}

void InheritableStyle::SetParentFromName(UInt32 index, StringRef name) {
    while (m_parents.size() > index) m_parents.PopBack();
    if (!m_manager) return;
    StyleHandle found = m_manager->FindNamedParagraphStyle(name);
    if (!found) found = m_manager->FindNamedTextStyle(name);
    iTextStyle* text = found.AnyTextStyle();
    iInheritableStyle* view = text ? text->AsInheritable() : nullptr;
    if (!view || InheritsFrom(*view, *this)) return;
    m_parents.PushBack(view);
}

void InheritableStyle::AssignInheritance(const InheritableStyle& other) {
    if (this == &other) return;
    m_parents.Clear();
    m_parents.Reserve(other.m_parents.size());
    for (iInheritableStyle* parent : other.m_parents) m_parents.PushBack(parent);
    m_primary_parent = other.m_primary_parent;
    m_presence = other.m_presence;
}

void InheritableStyle::CopyParentsFrom(const iInheritableStyle& other) {
    const ParentList parents = other.GetParents();
    m_parents.Clear();
    m_parents.Reserve(parents.count);
    for (UInt32 i = 0; i < parents.count; ++i) {
        iInheritableStyle* parent = parents.data[i];
        if (parent && !InheritsFrom(*parent, *this)) m_parents.PushBack(parent);
    }
}

void InheritableStyle::ClearParents() {
    m_parents.Clear();
    m_primary_parent = nullptr;
}

}  // namespace kzr::Layout
