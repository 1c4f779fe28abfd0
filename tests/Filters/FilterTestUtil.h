#pragma once
// Helpers for filter tests: the fields of a caught error report, and reading
// what a filter delivers into a string.
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace kzr::Filters::testing {

struct Report {
    bool thrown = false;
    std::string message;
    std::string condition;
    std::string function;
    std::string file;
    int line = 0;
};

template <class F>
Report CatchReport(F&& call) {
    Report r;
    try {
        call();
    } catch (const Common::Exception& e) {
        r.thrown = true;
        r.message = e.GetMessage();
        r.condition = e.GetConditionalExpression();
        r.function = e.GetFunction();
        r.file = e.GetFileName();
        r.line = e.GetLineNumber();
    }
    return r;
}

// Everything the filter delivers from its position, window by window.
inline std::string ReadAll(Filter& f, UInt64 limit = ~UInt64{0}) {
    std::string out;
    while (out.size() < limit) {
        UInt64 n = f.Size();
        if (n == 0) break;
        if (n > limit - out.size()) n = limit - out.size();
        out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(n));
        f.Consume(n);
    }
    return out;
}

}  // namespace kzr::Filters::testing
