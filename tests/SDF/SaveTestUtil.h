#pragma once
// Helpers of the save tests: a scratch folder removed afterwards, whole-file
// reads and writes, documents opened from a path (so that they know their
// file) or from bytes, the reference checker run on a written file, and the
// deep comparison of two documents' catalogs and Info dictionaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/UString.h"
#include "Filters/MappedFile.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::SDF::test {

using support::ReadFile;
using support::ScratchDir;
using support::WriteFile;

inline UString U(const std::string& utf8) { return UString::FromStdStringUtf8(utf8); }

// Opened through a MappedFile, as documents opened by path are.
inline std::unique_ptr<SDFDoc> OpenPath(const std::string& path) {
    Filters::FilterPtr input = std::make_unique<Filters::MappedFile>(U(path), 0);
    return std::make_unique<SDFDoc>(input, true, 0);
}

inline std::unique_ptr<SDFDoc> OpenBytes(const std::string& bytes) {
    return std::make_unique<SDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0);
}

inline std::string SaveToString(SDFDoc& doc, UInt32 flags) {
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, flags, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(data), size);
}

// qpdf with the options (separated by spaces) on the file: its exit status
// (-1 when it could not run) and its output.
inline std::pair<int, std::string> RunQpdf(const std::string& options, const std::string& path,
                                           const std::string& password = std::string()) {
    std::vector<std::string> argv = {"qpdf"};
    std::istringstream words(options);
    for (std::string word; words >> word;) argv.push_back(word);
    argv.push_back("--password=" + password);
    argv.push_back(path);
    support::CommandResult result = support::RunCommand(argv);
    if (!result.ran) return {-1, "cannot run qpdf"};
    return {result.status, std::move(result.output)};
}

// qpdf --check: empty when it reports no error (warnings allowed, exit 0 or
// 3), else its output. "skip" when qpdf is not installed.
inline std::string QpdfCheck(const std::string& path, const std::string& password = std::string()) {
    if (!support::HaveTool("qpdf")) return "skip";
    const auto [code, output] = RunQpdf("--check", path, password);
    return code == 0 || code == 3 ? std::string() : output;
}

inline std::string QpdfCheckBytes(const ScratchDir& dir, const std::string& bytes) {
    const std::string path = dir.File("qpdf-check-input.pdf");
    WriteFile(path, bytes);
    return QpdfCheck(path);
}

// The catalogs and the Info dictionaries of both documents are equal, all
// they reach included (stream data decoded).
inline ::testing::AssertionResult SameContent(SDFDoc& a, SDFDoc& b) {
    ComparisonOptions options;
    options.tolerance = 1e-9;
    for (const char* key : {"Root", "Info"}) {
        Obj* first = a.GetTrailer()->FindObj(Name(key));
        Obj* second = b.GetTrailer()->FindObj(Name(key));
        if (!first && !second) continue;
        if (!first || !second) return ::testing::AssertionFailure() << key << " on one side only";
        if (!IsEqualValueIgnoring(*first, second, IgnoreSet{}, true, options))
            return ::testing::AssertionFailure() << key << " differs";
    }
    return ::testing::AssertionSuccess();
}

inline bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace kzr::SDF::test
