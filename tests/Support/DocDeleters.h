#pragma once
// Owning pointers for documents that end with Release() rather than delete.
#include <memory>

namespace kzr::support {

struct Releaser {
    template <class T>
    void operator()(T* doc) const {
        if (doc) doc->Release();
    }
};

template <class T>
using Released = std::unique_ptr<T, Releaser>;

}  // namespace kzr::support
