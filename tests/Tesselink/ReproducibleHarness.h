#pragma once
// Converting a PDF file as the driver does, from a chosen working folder
// into a chosen package file, with SOURCE_DATE_EPOCH set or unset meanwhile:
// what the tests of reproducible packages run twice and compare.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/SDFDoc.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"

namespace kzr::tesselink::testing {

// SOURCE_DATE_EPOCH set (or unset, for nullopt) while the object lives.
class EpochVariable {
public:
    explicit EpochVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) m_old = old;
        Set(value);
    }
    ~EpochVariable() { Set(m_old); }
    EpochVariable(const EpochVariable&) = delete;
    EpochVariable& operator=(const EpochVariable&) = delete;

private:
    static void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv("SOURCE_DATE_EPOCH", value->c_str(), 1);
        else
            ::unsetenv("SOURCE_DATE_EPOCH");
    }
    std::optional<std::string> m_old;
};

// The working folder changed while the object lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_old;
};

struct FileConversion {
    std::string package;                // the package file's bytes
    std::vector<std::string> errors;    // what the error callback was told
    std::vector<std::string> warnings;  // what the warning callback was told
    std::string failure;                // the message of a conversion that threw
};

inline void CollectText(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message ? message : "");
}

// Every page of the file at `input` (opened with the password when one is
// given) converted from the working folder `cwd` into the package `output`.
inline FileConversion ConvertFile(const std::string& input, const std::string& password, const std::string& output,
                                  const std::filesystem::path& cwd, bool openxps) {
    FileConversion run;
    try {
        const WorkingFolder here(cwd);
        PDF::PDFDoc doc(UString::FromStdStringUtf8(input));
        if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        const int pages = doc.GetPageCount();
        std::vector<Int32> map(static_cast<std::size_t>(pages > 0 ? pages : 0) + 1, 0);
        for (int i = 1; i <= pages; ++i) map[i] = i;
        TesselinkImpl converter;
        converter.SetErrorCallback(&CollectText, &run.errors);
        converter.SetWarningCallback(&CollectText, &run.warnings);
        converter.SetOpenXPS(openxps);
        converter.BeginPackage(*doc.GetSDFDoc(), UString::FromStdStringUtf8(output), &map);
        for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
        converter.Finish();
    } catch (const Common::Exception& e) {
        run.failure = e.GetMessage();
    }
    run.package = support::ReadFile(output);
    return run;
}

}  // namespace kzr::tesselink::testing
