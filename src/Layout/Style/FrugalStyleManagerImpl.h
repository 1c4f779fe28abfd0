#pragma once
// One half of the style store: the frugal styles of one kind, the table of
// their distinct stored contents and the one working copy.
//
// tInterface is the style interface (iTextStyle, iParagraphStyle),
// tInheritable the stored class, tFrugal the handed-out class. They need:
//   tInheritable(iStyleManager*)                      an empty style
//   tInheritable(iStyleManager*, const tInterface&)   the least copy of a source
//   tFrugal(FrugalStyleManager*, std::shared_ptr<tInheritable>)
//   tFrugal::SetStoreIndex(UInt32)                    its index in m_styles
// and, found by argument-dependent lookup where the half is made:
//   const std::shared_ptr<tInheritable>& StoredStyleOf(const tFrugal&)
//   void RepointStyle(tFrugal&, std::shared_ptr<tInheritable>)
//   UInt32 StoredStyleHash(const tInheritable&)
//     (equal styles hash equally; parents by identity, as Equals compares them)
//   void AssignStoredStyle(tInheritable& to, const tInheritable& from)
//     (parents, primary parent, presence mask and every value)
//   bool StoredStylesEqual(const tInheritable& stored, const tInheritable&)
//     (the style's Equals)
//
// Distinct contents are looked up by hash and then by Equals, so two
// contents with one hash are both kept. Stored styles live as long as the
// half or a frugal style points at them.
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/SlabPool.h"
#include "Common/Types.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

template <class tInterface, class tInheritable, class tFrugal>
class FrugalStyleManagerImpl {
public:
    using Table = std::unordered_multimap<UInt32, std::shared_ptr<tInheritable>>;

    explicit FrugalStyleManagerImpl(FrugalStyleManager& owner)
        : m_owner(&owner),
          m_intern_table(11),
          m_template(&owner, std::make_shared<tInheritable>(&owner)),
          m_allocator(4096),
          m_scratch(std::make_shared<tInheritable>(&owner)) {
        m_intern_table.max_load_factor(1.0f);
    }
    FrugalStyleManagerImpl(const FrugalStyleManagerImpl&) = delete;
    FrugalStyleManagerImpl& operator=(const FrugalStyleManagerImpl&) = delete;
    virtual ~FrugalStyleManagerImpl() = default;

    virtual StyleHandle MakeHandle(UInt32 index) = 0;

    // A new style on the template's empty content, made the edit target.
    StyleHandle NewStyle() {
        const UInt32 index = m_styles.size();
        m_styles.Reserve(UInt64{index} + 1);
        tFrugal* style = m_allocator.New(m_owner, StoredStyleOf(m_template));
        style->SetStoreIndex(index);
        m_styles.PushBack(style);
        PrepareWrite(*style);
        return MakeHandle(index);
    }

    // A new style sharing the stored copy of `source` (not the edit target).
    StyleHandle AddStyle(const tInterface& source) {
        const UInt32 index = m_styles.size();
        m_styles.Reserve(UInt64{index} + 1);
        tInheritable made(m_owner, source);
        std::shared_ptr<tInheritable> stored = Intern(made, StoredStyleHash(made), nullptr);
        tFrugal* style = m_allocator.New(m_owner, std::move(stored));
        style->SetStoreIndex(index);
        m_styles.PushBack(style);
        return MakeHandle(index);
    }

    void PrepareWrite(tFrugal& style) {
        if (m_edit_target == &style) return;
        if (m_edit_target) Commit();
        AssignStoredStyle(*m_scratch, *StoredStyleOf(style));
        RepointStyle(style, m_scratch);
        m_edit_target = &style;
    }

    // Null for an index no handle of this half carries.
    tFrugal* GetStyle(UInt32 index) const { return index < m_styles.size() ? m_styles[index] : nullptr; }
    UInt32 GetCount() const { return m_styles.size(); }
    const Table& GetTable() const { return m_intern_table; }
    // The most stored styles under one hash: what one lookup may compare.
    // (Equal keys are adjacent in the table's order.)
    UInt32 LongestHashChain() const {
        UInt32 longest = 0;
        UInt32 run = 0;
        const UInt32* last = nullptr;
        for (const auto& entry : m_intern_table) {
            run = last && *last == entry.first ? run + 1 : 1;
            last = &entry.first;
            if (run > longest) longest = run;
        }
        return longest;
    }
    const tFrugal* GetEditTarget() const { return m_edit_target; }

protected:
    // The edit target's working copy joins the table, or the target shares
    // an equal stored style. A failure (the hash of a too deeply nested
    // style, memory) leaves the target as the edit target, unchanged.
    void Commit() {
        const UInt32 hash = StoredStyleHash(*m_scratch);
        std::shared_ptr<tInheritable> stored = Intern(*m_scratch, hash, &m_scratch);
        RepointStyle(*m_edit_target, std::move(stored));
        m_edit_target = nullptr;
    }

    // The stored style equal to `style`, or a new stored one: `own` (moved
    // in, then replaced by a fresh working copy) or a copy of `style`.
    std::shared_ptr<tInheritable> Intern(const tInheritable& style, UInt32 hash,
                                         std::shared_ptr<tInheritable>* own) {
        auto range = m_intern_table.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second && StoredStylesEqual(*it->second, style)) return it->second;
        }
        // Everything that can fail comes before the first change.
        std::shared_ptr<tInheritable> entry;
        std::shared_ptr<tInheritable> fresh = std::make_shared<tInheritable>(m_owner);
        if (own) {
            m_intern_table.emplace(hash, *own);
            entry = std::move(*own);
            *own = std::move(fresh);
        } else {
            AssignStoredStyle(*fresh, style);
            m_intern_table.emplace(hash, fresh);
            entry = std::move(fresh);
        }
        return entry;
    }

    FrugalStyleManager* m_owner;
    Table m_intern_table;
    tFrugal m_template;
    SpecificSlabAllocator<tFrugal> m_allocator;
    FlexVector<tFrugal*> m_styles;
    tFrugal* m_edit_target = nullptr;
    std::shared_ptr<tInheritable> m_scratch;
};

}  // namespace kzr::Layout
