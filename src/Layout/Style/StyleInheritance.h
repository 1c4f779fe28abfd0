#pragma once
// Inheritance between styles. A property of an inheriting style is named by
// its presence code (0 to 63); it is set here when its bit is in the style's
// own presence mask, else it comes from the first parent, depth-first in list
// order, that sets it, else from the store's default style.
//
// Parents are not owned: they are styles of the same store, which outlives
// them all. Every walk over the parents is iterative, visits a style once
// and stops at Limits::kMaxNesting levels, so a shared ancestry costs its
// size and a cycle (which AddParent and SetParentFromName refuse, but which
// copies could carry in) ends the walk instead of the program.
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iParagraphStyle;
class iStyleManager;
class iTextStyle;
class iTreeSerializer;

// Kinds of parents: 0 is the primary (based-on) parent, anything else an
// additional one.
constexpr int kPrimaryParent = 0;
constexpr int kSecondaryParent = 1;

class iInheritableStyle {
public:
    struct ParentList {
        iInheritableStyle* const* data = nullptr;  // null when count is 0
        UInt32 count = 0;
    };

    virtual ~iInheritableStyle() = default;

    // This style when it sets `code`, else the first parent (depth-first,
    // in list order) that does, else null.
    virtual const iInheritableStyle* FindDefiningStyle(UInt32 code) const = 0;
    virtual ParentList GetParents() const = 0;
    // The primary parent for kind 0; null for any other kind.
    virtual iInheritableStyle* GetParent(int kind) const = 0;
    // The first non-empty name among the parents, in list order.
    virtual StringRef GetParentName() const = 0;
    virtual iStyleManager* GetStyleManager() const = 0;
    virtual bool IsSetHere(UInt32 code) const = 0;
    virtual const iTextStyle* AsTextStyle() const = 0;
    virtual iTextStyle* AsTextStyle() = 0;
    virtual const iParagraphStyle* AsParagraphStyle() const = 0;
    virtual iParagraphStyle* AsParagraphStyle() = 0;
    // Resolves a text flag word: the parents' resolutions, the last parent
    // first, then the groups set here from this style's own bits.
    virtual UInt32 MergeFlags(UInt32 word) const = 0;
    // Refused (nothing changes) when `parent` is this style or already
    // inherits from it. Kind 0 replaces the primary parent. `index` is
    // clamped to the parent count.
    virtual void AddParent(iInheritableStyle& parent, int kind, UInt32 index) = 0;
    // Erases the first entry that is `parent`; the primary field stays.
    virtual void RemoveParent(iInheritableStyle& parent) = 0;
    virtual void RemoveParentOfKind(int kind) = 0;
    // The own mask, with `deep` ORed with every ancestor's.
    virtual UInt64 GetPresenceMask(bool deep) const = 0;
    // Only the groups set here: their text flag bits replaced in `word` by
    // this style's own stored bits. MergeFlags applies it along the parents.
    virtual UInt32 ApplyOwnFlags(UInt32 word) const = 0;

protected:
    iInheritableStyle() = default;
    iInheritableStyle(const iInheritableStyle&) = default;
    iInheritableStyle& operator=(const iInheritableStyle&) = default;
};

// True when `candidate` is `style` (compared through their text views) or
// inherits from it through any chain of parents.
bool InheritsFrom(const iInheritableStyle& candidate, const iInheritableStyle& style);

// The parent list, the primary parent and the store of an inheriting style,
// and its presence mask. The derived kinds add the values and IsSetHere.
class InheritableStyle : public iInheritableStyle {
public:
    explicit InheritableStyle(iStyleManager* manager);
    InheritableStyle(const InheritableStyle&) = delete;
    InheritableStyle& operator=(const InheritableStyle&) = delete;
    ~InheritableStyle() override;

    const iInheritableStyle* FindDefiningStyle(UInt32 code) const override;
    ParentList GetParents() const override;
    iInheritableStyle* GetParent(int kind) const override;
    StringRef GetParentName() const override;
    iStyleManager* GetStyleManager() const override { return m_manager; }
    UInt32 MergeFlags(UInt32 word) const override;
    void AddParent(iInheritableStyle& parent, int kind, UInt32 index) override;
    void RemoveParent(iInheritableStyle& parent) override;
    void RemoveParentOfKind(int kind) override;
    UInt64 GetPresenceMask(bool deep) const override;

    // The parent list as an array under property 10: a named parent as its
    // name, an unnamed one as a "TStyle" or "PStyle" child holding its whole
    // serialization. Nesting past Limits::kMaxNesting throws LayoutException.
    void WriteParents(iTreeSerializer& serializer) const;
    // One element of a read parent array: the list is cut to `index`
    // entries, then the named style (paragraph styles first) is appended
    // unless that would make a cycle.
    void SetParentFromName(UInt32 index, StringRef name);

    bool HasParents() const { return m_parents.size() != 0; }
    UInt64 GetOwnPresence() const { return m_presence; }
    void SetOwnPresence(UInt64 mask) { m_presence = mask; }

    // The parent list, primary parent and presence mask of `other`.
    void AssignInheritance(const InheritableStyle& other);

protected:
    // Parents of `other` copied in order, leaving out any that would make a
    // cycle; the primary parent stays.
    void CopyParentsFrom(const iInheritableStyle& other);
    void ClearParents();
    void MarkSet(UInt32 code) { m_presence |= UInt64{1} << (code & 63); }

    FlexVector<iInheritableStyle*, 1> m_parents;
    iInheritableStyle* m_primary_parent = nullptr;
    iStyleManager* m_manager;
    UInt64 m_presence = 0;
};

}  // namespace kzr::Layout
