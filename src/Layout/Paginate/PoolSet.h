#pragma once
// One pool manager per pooled element type, at the type's fixed index, so a
// pagination context (and the document, for layout outside pagination) can
// create, count, sweep and destroy all pools together.
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "Layout/Paginate/ObjectPools.h"

namespace kzr::Layout {

class NullElement;
class MutableConditionMarker;
class MutableTextRun;
class MutableMatrix;
class MutablePositionAnchor;
class MutableTransformAnchor;
class MutableFloatingBox;
class MutableBox;
class MutableCustomBorderPainterBox;
class MutableSection;
class MutableIndirectContentStream;
class MutableMetaNode;
class MutableElementGroup;
class MutableImage;
class MutableParagraph;
class LineBuilder;
class MutableSignal;
class MutableTable;
class MutableTableRow;
class MutableStreamTextRun;
class MutableFixedContentElement;
class FlexibleSpace;
class MutablePositionalTab;
class MutableChart;
class MutablePieChart;
class MutableSunburstChart;
class MutableHistogramChart;
class MutableAxisChart;
class MutableRadarChart;
class MutableChartLegend;
class DynamicMutableElement;
class MutableCallbackElement;
class MutableTableCellWithFloats;
class MutableCommentMarker;
class MutableDynamicTextRun;
class MutableReference;

// The index of a pooled type in the set; only the types below have one.
template <class T>
struct PoolIndex;

#define KZR_LAYOUT_POOL_INDEX(Type, Index) \
    template <>                            \
    struct PoolIndex<Type> {               \
        static constexpr std::size_t value = Index; \
    }
KZR_LAYOUT_POOL_INDEX(NullElement, 0);
KZR_LAYOUT_POOL_INDEX(MutableConditionMarker, 1);
KZR_LAYOUT_POOL_INDEX(MutableTextRun, 2);
KZR_LAYOUT_POOL_INDEX(MutableMatrix, 3);
KZR_LAYOUT_POOL_INDEX(MutablePositionAnchor, 4);
KZR_LAYOUT_POOL_INDEX(MutableTransformAnchor, 5);
KZR_LAYOUT_POOL_INDEX(MutableFloatingBox, 6);
KZR_LAYOUT_POOL_INDEX(MutableBox, 7);
KZR_LAYOUT_POOL_INDEX(MutableCustomBorderPainterBox, 8);
KZR_LAYOUT_POOL_INDEX(MutableSection, 9);
KZR_LAYOUT_POOL_INDEX(MutableIndirectContentStream, 10);
KZR_LAYOUT_POOL_INDEX(MutableMetaNode, 11);
KZR_LAYOUT_POOL_INDEX(MutableElementGroup, 12);
KZR_LAYOUT_POOL_INDEX(MutableImage, 13);
KZR_LAYOUT_POOL_INDEX(MutableParagraph, 14);
KZR_LAYOUT_POOL_INDEX(LineBuilder, 15);
KZR_LAYOUT_POOL_INDEX(MutableSignal, 16);
KZR_LAYOUT_POOL_INDEX(MutableTable, 17);
KZR_LAYOUT_POOL_INDEX(MutableTableRow, 18);
KZR_LAYOUT_POOL_INDEX(MutableStreamTextRun, 19);
KZR_LAYOUT_POOL_INDEX(MutableFixedContentElement, 20);
KZR_LAYOUT_POOL_INDEX(FlexibleSpace, 21);
KZR_LAYOUT_POOL_INDEX(MutablePositionalTab, 22);
KZR_LAYOUT_POOL_INDEX(MutableChart, 23);
KZR_LAYOUT_POOL_INDEX(MutablePieChart, 24);
KZR_LAYOUT_POOL_INDEX(MutableSunburstChart, 25);
KZR_LAYOUT_POOL_INDEX(MutableHistogramChart, 26);
KZR_LAYOUT_POOL_INDEX(MutableAxisChart, 27);
KZR_LAYOUT_POOL_INDEX(MutableRadarChart, 28);
KZR_LAYOUT_POOL_INDEX(MutableChartLegend, 29);
KZR_LAYOUT_POOL_INDEX(DynamicMutableElement, 30);
KZR_LAYOUT_POOL_INDEX(MutableCallbackElement, 31);
KZR_LAYOUT_POOL_INDEX(MutableTableCellWithFloats, 32);
KZR_LAYOUT_POOL_INDEX(MutableCommentMarker, 33);
KZR_LAYOUT_POOL_INDEX(MutableDynamicTextRun, 34);
KZR_LAYOUT_POOL_INDEX(MutableReference, 35);
#undef KZR_LAYOUT_POOL_INDEX

class PoolManagerSet {
public:
    static constexpr std::size_t kManagerCount = 36;

    // All 36 managers, empty.
    PoolManagerSet();
    PoolManagerSet(const PoolManagerSet&) = delete;
    PoolManagerSet& operator=(const PoolManagerSet&) = delete;
    // Destroys the managers from the last index to the first.
    ~PoolManagerSet();

    ObjectPoolManager& ManagerAt(std::size_t index) const { return *m_managers[index]; }

    // The manager of a pooled type, bound to it on first use.
    template <class T>
    ObjectPoolManager& Manager() {
        ObjectPoolManager& manager = *m_managers[PoolIndex<T>::value];
        manager.BindElementType(&MakeSpecificObjectPool<T>, static_cast<UInt32>(sizeof(T)));
        return manager;
    }
    // A block with a free slot of the pool of T.
    template <class T>
    MutableObjectPool& FindFreePool() {
        return Manager<T>().FindFreePool();
    }

    // Set-wide sums over the managers in index order.
    UInt64 Sweep();
    UInt64 LiveCount() const noexcept;
    UInt64 BlockBytes() const noexcept;

    void Swap(PoolManagerSet& other) noexcept {
        m_managers.swap(other.m_managers);
        std::swap(m_resume_copies, other.m_resume_copies);
    }

    // Working elements copied for keep groups' resume points since the last
    // sweep: what they leave behind is freed only by the sweep, so the copies
    // are counted against a budget until then.
    UInt64 ResumeCopies() const noexcept { return m_resume_copies; }
    void AddResumeCopies(UInt64 count) noexcept { m_resume_copies += count; }

private:
    std::array<std::unique_ptr<ObjectPoolManager>, kManagerCount> m_managers;
    UInt64 m_resume_copies = 0;
};

}  // namespace kzr::Layout
