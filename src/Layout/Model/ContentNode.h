#pragma once
// Making, holding and locating content nodes: the typed factory, the shared
// root record and the path of an element from its root.
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "Common/FlexVector.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

template <class T, class... Args>
T* iContentNode::AddChild(const ChildPosition& at, Args&&... args) {
    if (!at.IsValid()) return nullptr;
    iContentNode& target = *ResolveContentNode();
    void* block = target.AllocateBlock(sizeof(T));
    T* made = nullptr;
    try {
        iContentNodeBase& parent = target;
        if constexpr (std::is_constructible_v<T, iContentNodeBase&, Args&&...>) {
            made = ::new (block) T(parent, std::forward<Args>(args)...);
        } else {
            made = ::new (block) T(&parent, std::forward<Args>(args)...);
        }
    } catch (...) {
        target.FreeBlock(block);
        throw;
    }
    iContentElement* element = made;
    element->SetAllocationOffset(OffsetOf(block, element));
    if (!target.InsertChild(element, at)) {
        target.DiscardNew(element);
        return nullptr;
    }
    return made;
}

// The record through which shared pointers hold a root node. When the last
// reference goes, the root is destroyed and its memory and then the record
// return to the root's document allocator.
struct ContentRoot {
    iContentNode* mp_root = nullptr;
};

// Takes over `root` (a detached node made from its provider's allocator);
// null for a null root.
std::shared_ptr<ContentRoot> MakeContentRoot(iContentNode* root);

// A root node of type T, made from the provider's allocator and constructed
// as T(provider, args...). Free it with DestroyRootNode or hold it through
// the document (RegisterContentRoot).
template <class T, class... Args>
T* NewRootNode(iResourceProvider& provider, Args&&... args);

void* AllocateFromProvider(iResourceProvider& provider, std::size_t size);
void FreeToProvider(iResourceProvider& provider, void* block) noexcept;
void DestroyRootNode(iContentNode* root) noexcept;

template <class T, class... Args>
T* NewRootNode(iResourceProvider& provider, Args&&... args) {
    void* block = AllocateFromProvider(provider, sizeof(T));
    T* made = nullptr;
    try {
        made = ::new (block) T(provider, std::forward<Args>(args)...);
    } catch (...) {
        FreeToProvider(provider, block);
        throw;
    }
    iContentElement* element = made;
    const char* start = static_cast<const char*>(block);
    element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<const char*>(element) - start));
    return made;
}

// The ancestors of an element from its root down to the element itself.
class ElementPath {
public:
    ElementPath() = default;
    // Follows parent links; a chain longer than the layout's element limit
    // raises LayoutException.
    explicit ElementPath(const iContentElement* element);

    UInt32 Size() const noexcept { return m_path.size(); }
    const iContentElement* operator[](UInt32 i) const { return m_path[i]; }
    bool operator==(const ElementPath& other) const;
    bool operator!=(const ElementPath& other) const { return !(*this == other); }

private:
    FlexVector<const iContentElement*, 8> m_path;
};

}  // namespace kzr::Layout
