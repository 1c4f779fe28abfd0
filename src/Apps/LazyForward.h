#pragma once
// Forwarders to a shared library opened on the first call into it. A program
// is linked with --wrap=NAME for every function a Lazy*.cpp file forwards
// (src/Apps/CMakeLists.txt reads the names from the files) and with
// --as-needed, so that the library is not among those the loader maps and
// relocates on every start: a run that never calls it never opens it.
//
// Each file includes this header once, after naming its library with
// KZR_LAZY_LIBRARY(soname); the forwarders below then look their function up
// in that library. Each forwarder has the type of the function it stands for
// (checked at compile time). Failing to open the library or to find a
// function throws kzr::Common::Exception.
#include <dlfcn.h>

#include <atomic>
#include <string>
#include <tuple>
#include <type_traits>

#include "Common/Exception.h"

namespace kzr::lazy_forward {

// The handle of soname, opened once; a failed open throws out of the
// initialiser, so the next call tries again.
inline void* OpenOrReport(const char* soname) {
    void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        const std::string message = std::string("Could not load ") + soname + ": " + (why ? why : "");
        Common::ReportText(KZR_SITE("dlopen(kLibrary) != nullptr", "Library"), message.c_str());
    }
    return h;
}

// The function name of the library, looked up once into slot.
inline void* FindOrReport(void* handle, const char* soname, std::atomic<void*>& slot, const char* name) {
    void* p = slot.load(std::memory_order_acquire);
    if (p) return p;
    p = dlsym(handle, name);
    if (!p) {
        const std::string message = std::string("Could not find ") + name + " in " + soname;
        Common::ReportText(KZR_SITE("dlsym(name) != nullptr", "Symbol"), message.c_str());
    }
    slot.store(p, std::memory_order_release);
    return p;
}

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};

}  // namespace kzr::lazy_forward

// Names the library of the including file: Library() opens it, Symbol()
// finds one of its functions.
#define KZR_LAZY_LIBRARY(soname)                                                               \
    namespace {                                                                                \
    constexpr const char* kLibrary = soname;                                                   \
    void* Library() {                                                                          \
        static void* const handle = kzr::lazy_forward::OpenOrReport(kLibrary);                 \
        return handle;                                                                         \
    }                                                                                          \
    [[maybe_unused]] void* Symbol(std::atomic<void*>& slot, const char* name) {                \
        void* p = slot.load(std::memory_order_acquire);                                        \
        return p ? p : kzr::lazy_forward::FindOrReport(Library(), kLibrary, slot, name);       \
    }                                                                                          \
    }

// The function name of the library as a pointer of type F.
#define KZR_LAZY_FUNCTION(name, F)                                         \
    ([]() -> F {                                                           \
        static std::atomic<void*> slot;                                    \
        return reinterpret_cast<F>(Symbol(slot, #name));                   \
    }())

#define KZR_ARG(name, i) kzr::lazy_forward::Signature<decltype(&name)>::Arg<i>
#define KZR_FORWARD(name, params, args)                                                              \
    extern "C" kzr::lazy_forward::Signature<decltype(&name)>::Result __wrap_##name params {          \
        static std::atomic<void*> slot;                                                               \
        return reinterpret_cast<decltype(&name)>(Symbol(slot, #name)) args;                          \
    }                                                                                                 \
    static_assert(std::is_same_v<decltype(&__wrap_##name), decltype(&name)>, #name " changed type");
#define KZR_FORWARD0(name) KZR_FORWARD(name, (), ())
#define KZR_FORWARD1(name) KZR_FORWARD(name, (KZR_ARG(name, 0) a0), (a0))
#define KZR_FORWARD2(name) KZR_FORWARD(name, (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1), (a0, a1))
#define KZR_FORWARD3(name) \
    KZR_FORWARD(name, (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2), (a0, a1, a2))
#define KZR_FORWARD4(name)                                                                             \
    KZR_FORWARD(name, (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2, KZR_ARG(name, 3) a3), \
                (a0, a1, a2, a3))
#define KZR_FORWARD5(name)                                                                              \
    KZR_FORWARD(name,                                                                                   \
                (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2, KZR_ARG(name, 3) a3,    \
                 KZR_ARG(name, 4) a4),                                                                  \
                (a0, a1, a2, a3, a4))
#define KZR_FORWARD6(name)                                                                              \
    KZR_FORWARD(name,                                                                                   \
                (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2, KZR_ARG(name, 3) a3,    \
                 KZR_ARG(name, 4) a4, KZR_ARG(name, 5) a5),                                             \
                (a0, a1, a2, a3, a4, a5))
#define KZR_FORWARD7(name)                                                                              \
    KZR_FORWARD(name,                                                                                   \
                (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2, KZR_ARG(name, 3) a3,    \
                 KZR_ARG(name, 4) a4, KZR_ARG(name, 5) a5, KZR_ARG(name, 6) a6),                        \
                (a0, a1, a2, a3, a4, a5, a6))
#define KZR_FORWARD8(name)                                                                              \
    KZR_FORWARD(name,                                                                                   \
                (KZR_ARG(name, 0) a0, KZR_ARG(name, 1) a1, KZR_ARG(name, 2) a2, KZR_ARG(name, 3) a3,    \
                 KZR_ARG(name, 4) a4, KZR_ARG(name, 5) a5, KZR_ARG(name, 6) a6, KZR_ARG(name, 7) a7),   \
                (a0, a1, a2, a3, a4, a5, a6, a7))
