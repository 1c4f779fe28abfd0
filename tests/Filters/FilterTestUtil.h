#pragma once
// Helpers for filter tests: the fields of a caught error report, and reading
// what a filter delivers into a string.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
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

// A private folder for one test's files, removed with everything in it.
class TestFolder {
public:
    TestFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kzr-filters-XXXXXX";
        if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Creates `name` holding `bytes`; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

// Bytes that differ from their neighbours and depend on the offset, so
// misplaced reads show.
inline char PatternByte(UInt64 i, unsigned salt = 0) {
    return static_cast<char>((i * 131 + (i >> 8) * 7 + (i >> 16) * 3 + salt) & 0xFF);
}
inline std::string Pattern(std::size_t n, unsigned salt = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = PatternByte(i, salt);
    return s;
}

}  // namespace kzr::Filters::testing
