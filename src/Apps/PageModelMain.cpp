// pagemodel: the page-model engine from the command line, the measuring tool
// of its services (scripts/hyphen-compare). Built with the program and not
// installed.
//   pagemodel hyphenate [--patterns FILE] WORD...
// prints each word on a line of its own with a '-' wherever the hyphenator
// allows a break (the built-in British English patterns, or the TeX pattern
// file FILE); a word holding " .,;:-" is broken word by word, and units past
// the first 1024 of a word get no breaks. --help (-h) writes the usage; a
// failure is one line "pagemodel: ..." on standard error. Exit status: 0
// done (also after --help), 1 bad arguments, 2 the patterns could not be
// loaded or the output not written.
//   pagemodel dump [--password P] [--page N] FILE
// imports the pages of FILE (or page N) into the page model and prints
// their visual trees as JSON, one page a line; a page whose content the
// toolkit refused has status 1 and the message. Exit status: 0 printed,
// 1 bad arguments, 2 the file could not be read or the output not written.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Apps/ToolMain.h"
#include "PDF/PDFDoc.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQPage.h"
#include "PageModel/VqnHyphen.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"

namespace {

using namespace kzr;

constexpr const char* kName = "pagemodel";
constexpr const char* kUsage =
    "Usage: pagemodel hyphenate [--patterns FILE] WORD... | pagemodel dump [--password P] [--page N] FILE\n"
    "  hyphenate  each WORD with a '-' at every allowed break, one a line (built-in British English patterns, or the TeX file FILE)\n"
    "  dump       the visual tree of each page (or page N) as JSON, a page a line";

// word with '-' after every unit whose value is odd, as UTF-8.
std::string Hyphenated(const PageModel::VqnHyphenDict* dict, const char* word) {
    std::uint16_t* units = PageModel::utf8toistrAlloc(word);
    if (!units) return word;
    const std::size_t length = PageModel::istrlen(units);
    std::vector<std::uint8_t> values(PageModel::kVqnHyphenOutputBytes, 0);
    PageModel::Hyphenate(dict, units, length, values.data());
    std::vector<std::uint16_t> marked;
    for (std::size_t i = 0; i < length; ++i) {
        marked.push_back(units[i]);
        if (i < values.size() && (values[i] & 1)) marked.push_back('-');
    }
    marked.push_back(0);
    std::free(units);
    char* utf8 = PageModel::istrtoUTF8Alloc(marked.data());
    if (!utf8) return word;
    std::string out(utf8);
    std::free(utf8);
    return out;
}

int RunHyphenate(int argc, char** argv) {
    std::string patterns;
    int first = 2;
    for (; first < argc && argv[first][0] == '-' && argv[first][1]; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg != "--patterns") return Apps::ArgumentError(kName, "unknown option " + arg);
        if (first + 1 >= argc) return Apps::ArgumentError(kName, "--patterns needs a file");
        patterns = argv[++first];
    }
    if (first >= argc) return Apps::UsageError(kUsage);
    // The engine looks a bare name up on its resource folders only; the
    // file named on the command line is the one in the current folder.
    if (!patterns.empty() && patterns.find('/') == std::string::npos) patterns = "./" + patterns;
    PageModel::VqnHyphenDict* dict = PageModel::CreateHyphenator(patterns.empty() ? nullptr : patterns.c_str(), nullptr);
    if (!dict) {
        Apps::WriteFileProblem(kName, patterns.empty() ? "built-in patterns" : patterns,
                               Apps::OneLine(PageModel::vqnGetErrorMessage()));
        return Apps::kToolUnreadable;
    }
    for (int i = first; i < argc; ++i) std::cout << Hyphenated(dict, argv[i]) << "\n";
    PageModel::FreeHyphenationDict(dict);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kName << ": the output could not be written\n";
        return Apps::kToolUnreadable;
    }
    return 0;
}

int RunDump(int argc, char** argv) {
    std::string file, password;
    long page = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--page" || arg == "--password") {
            if (i + 1 >= argc) return Apps::ArgumentError(kName, arg + " needs a value");
            const char* value = argv[++i];
            if (arg == "--password") {
                password = value;
                continue;
            }
            char* end = nullptr;
            page = std::strtol(value, &end, 10);
            if (!*value || *end || page < 1 || page > (1L << 30)) return Apps::ValueError(kName, "a page number", value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else if (file.empty()) {
            file = arg;
        } else {
            return Apps::ArgumentError(kName, "one file only");
        }
    }
    if (file.empty()) return Apps::UsageError(kUsage);
    std::unique_ptr<PDF::PDFDoc> pdf = Apps::OpenDocument(kName, file, password);
    if (!pdf) return Apps::kToolUnreadable;
    int status = 0;
    PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(*pdf, file.c_str(), &status);
    if (!doc) {
        Apps::WriteFileProblem(kName, file, "no page-model document: " + Apps::OneLine(PageModel::vqnGetErrorMessage()));
        return Apps::kToolUnreadable;
    }
    const int count = doc->pageCount;
    if (page > count) {
        PageModel::zqDocFree(doc);
        return Apps::ValueError(kName, "a page number up to " + std::to_string(count), std::to_string(page).c_str());
    }
    std::cout << "{\"pages\":[";
    const int first = page ? static_cast<int>(page) - 1 : 0;
    const int last = page ? first + 1 : count;
    for (int i = first; i < last; ++i) {
        std::string message, json;
        PageModel::ZQPage* zqPage = PageModel::zqDocImportPage(doc, i, &status, &message);
        PageModel::zqPageToJSON(zqPage, i, status, message, json);
        if (zqPage) PageModel::zqPageFree(zqPage);
        std::cout << (i > first ? ",\n" : "\n") << json;
    }
    std::cout << "\n]}\n";
    PageModel::zqDocFree(doc);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kName << ": the output could not be written\n";
        return Apps::kToolUnreadable;
    }
    return 0;
}

int Run(int argc, char** argv) {
    if (argc >= 2 && Apps::IsHelpOption(argv[1])) return Apps::ShowUsage(kUsage);
    if (argc < 2) return Apps::UsageError(kUsage);
    const std::string command = argv[1];
    if (command == "hyphenate") {
        if (argc >= 3 && Apps::IsHelpOption(argv[2])) return Apps::ShowUsage(kUsage);
        return RunHyphenate(argc, argv);
    }
    if (command == "dump") {
        if (argc >= 3 && Apps::IsHelpOption(argv[2])) return Apps::ShowUsage(kUsage);
        return RunDump(argc, argv);
    }
    return Apps::ArgumentError(kName, "unknown command " + command + " (commands: hyphenate, dump)");
}

}  // namespace

int main(int argc, char** argv) {
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
