#pragma once
// kzr::Common::LazyLibrary: a shared library opened at its first use rather
// than at start-up, with the functions the program calls looked up by name
// into a table. A library linked to the program costs every run its loading
// before main; one that few runs need is opened this way. Opened once per
// process (RTLD_NOW | RTLD_LOCAL) and never closed: unloading a library
// whose functions may still be on a stack is not safe.
#include <mutex>
#include <string>

#include "Common/Exception.h"

namespace kzr::Common {

// Looks up the functions of an opened library.
class LibrarySymbols {
public:
    explicit LibrarySymbols(void* handle) noexcept : m_handle(handle) {}
    // Fills slot with the function of that name; false when the library (and
    // the libraries it brings) has none.
    template <typename F>
    bool operator()(const char* name, F& slot) const {
        slot = reinterpret_cast<F>(Find(name));
        return slot != nullptr;
    }

private:
    void* Find(const char* name) const noexcept;
    void* m_handle;
};

// The handle of the library, or null with the loader's reason in failure.
void* OpenLazyLibrary(const char* soname, std::string& failure);

template <typename Table>
class LazyLibrary {
public:
    // bind fills the table; on false it may set the failure text (else it
    // says the library lacks a function). It runs once, after the library
    // opened.
    using Binder = bool (*)(const LibrarySymbols&, Table&, std::string& failure);

    LazyLibrary(const char* soname, Binder bind) noexcept : m_soname(soname), m_bind(bind) {}

    // The table, opening the library on the first call from any thread;
    // null when it cannot be opened or bound (Failure says why).
    const Table* Get() {
        std::call_once(m_once, [this] {
            void* handle = OpenLazyLibrary(m_soname, m_failure);
            if (!handle) return;
            if (m_bind(LibrarySymbols(handle), m_table, m_failure)) {
                m_bound = true;
                return;
            }
            if (m_failure.empty()) m_failure = std::string(m_soname) + " lacks a function the program calls";
            m_table = Table{};
        });
        return m_bound ? &m_table : nullptr;
    }
    // Why Get answered null.
    const std::string& Failure() const noexcept { return m_failure; }
    // The table; when there is none, reports "<what> could not start:
    // <reason>" at site.
    const Table& Require(const ReportSite& site, const char* what) {
        const Table* table = Get();
        if (!table) ReportText(site, (std::string(what) + " could not start: " + m_failure).c_str());
        return *table;
    }

private:
    const char* m_soname;
    Binder m_bind;
    std::once_flag m_once;
    Table m_table{};
    bool m_bound = false;
    std::string m_failure;
};

}  // namespace kzr::Common
