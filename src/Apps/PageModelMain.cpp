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
//   pagemodel edit [--password P] [--smart-quotes] [--verbose] FILE OUT --page N
//                  (--type X,Y,SIZE,TEXT | --remove-stroke I | --remove-fill I | --delete I)
// imports page N, makes one change through the engine's editing operations,
// writes the page's content back and saves FILE's bytes with an update
// section appended as OUT. --type makes a galley with one line whose
// baseline starts at (X, Y) in the page's user space and types TEXT (UTF-8)
// into it at SIZE points; the other three take visual I, the place of a
// visual in dump's "visuals" counted from 0 in the order dump prints them,
// a group's children right after the group. --verbose writes the changed
// area ("damage box LEFT BOTTOM RIGHT TOP") on standard error. Exit status:
// 0 saved, 1 bad arguments (or a visual that cannot take the change), 2 the
// file could not be read or edited or OUT not written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQServer.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "PageModel/VqnHyphen.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"

namespace {

using namespace kzr;

constexpr const char* kName = "pagemodel";
constexpr const char* kUsage =
    "Usage: pagemodel hyphenate [--patterns FILE] WORD... | pagemodel dump [--password P] [--page N] FILE\n"
    "       pagemodel edit [--password P] [--smart-quotes] [--verbose] FILE OUT --page N\n"
    "                      (--type X,Y,SIZE,TEXT | --remove-stroke I | --remove-fill I | --delete I)\n"
    "  hyphenate  each WORD with a '-' at every allowed break, one a line (built-in British English patterns, or the TeX file FILE)\n"
    "  dump       the visual tree of each page (or page N) as JSON, a page a line\n"
    "  edit       one change to page N saved incrementally as OUT; I is a visual's place in dump's visuals from 0";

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

// What `pagemodel edit` was asked to do.
struct EditRequest {
    std::string file, out, password;
    long page = 0;
    std::string action;  // --type, --remove-stroke, --remove-fill or --delete
    std::string value;
    bool smartQuotes = false;
    bool verbose = false;
};

bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == 0 && std::isfinite(*value) && std::fabs(*value) < 1e6;
}

// Well-formed UTF-8 without surrogates or values beyond U+10FFFF.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > text.size()) return false;
        std::uint32_t value = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            value = value << 6 | (d & 0x3F);
        }
        static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kLeast[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The visual at place number in the order dump prints them (depth first).
PageModel::ZQVis* VisualNumber(PageModel::ZQPage* page, long number) {
    PageModel::ZQVis* v = page && page->root ? page->root->next : nullptr;
    for (long i = 0; v && i < number; ++i) v = PageModel::zqVisWalkNext(v);
    return v;
}

// How many other text visuals of the page take part of the text's element
// but begin in another element: the write-back gives a removed text's
// element the text of the visuals that begin in it, not of those.
long SharingElement(PageModel::ZQPage* page, const PageModel::ZQVis* text) {
    if (text->kind != PageModel::kZQVisText || text->seqFirst == PageModel::kZQVisNewSeq) return 0;
    long count = 0, steps = 0;
    for (PageModel::ZQVis* v = page->root ? page->root->next : nullptr; v && steps < (1L << 24);
         v = PageModel::zqVisWalkNext(v), ++steps)
        if (v != text && v->kind == PageModel::kZQVisText && v->seqFirst != text->seqFirst &&
            v->seqFirst <= text->seqLast && text->seqFirst <= v->seqLast)
            ++count;
    return count;
}

void Widen(PageModel::VqnRect& into, const PageModel::VqnRect& box) {
    into.left = std::min(into.left, box.left);
    into.bottom = std::min(into.bottom, box.bottom);
    into.right = std::max(into.right, box.right);
    into.top = std::max(into.top, box.top);
}

// Types the text into a new galley; its damage box into *damage. Returns
// an empty string or the problem.
std::string TypeText(PageModel::ZQPage* page, const std::string& value, PageModel::VqnRect* damage) {
    std::string parts[3];
    std::size_t at = 0;
    for (auto& part : parts) {
        const std::size_t comma = value.find(',', at);
        if (comma == std::string::npos) return "--type needs X,Y,SIZE,TEXT";
        part = value.substr(at, comma - at);
        at = comma + 1;
    }
    const std::string text = value.substr(at);
    double x = 0, y = 0, size = 0;
    if (!ParseNumber(parts[0], &x) || !ParseNumber(parts[1], &y)) return "--type needs numbers for X and Y";
    if (!ParseNumber(parts[2], &size) || size <= 0 || size > 1000) return "--type needs a SIZE above 0 and up to 1000";
    if (text.empty()) return "--type needs a TEXT";
    if (!IsUtf8(text)) return "the TEXT is not UTF-8";
    std::uint16_t* units = PageModel::utf8toistrAlloc(text.c_str());
    if (!units) return "the TEXT could not be converted";
    PageModel::ZQGalley* galley = nullptr;
    int rc = PageModel::zqPageNewGalley(page, static_cast<float>(x), static_cast<float>(y),
                                        static_cast<float>(size), &galley);
    if (rc == 0 && !galley) rc = 19;
    const std::size_t length = PageModel::istrlen(units);
    for (std::size_t k = 0; rc == 0 && k < length; ++k) {
        PageModel::ZQTLine* line = PageModel::zqGalleyLastLine(galley);
        // Appended: past the end of the last line.
        rc = PageModel::zqTLInsertChar(line, INT32_MAX, units[k], nullptr, nullptr, nullptr,
                                       static_cast<float>(size));
    }
    std::free(units);
    if (rc != 0) return "typing failed: " + Apps::OneLine(PageModel::vqnGetErrorMessage());
    bool first = true;
    for (PageModel::ZQTLine* line = galley->firstLine; line; line = line->next) {
        const PageModel::VqnRect box = line->damageBox.right > line->damageBox.left ? line->damageBox : line->fullBox;
        if (first) *damage = box;
        else Widen(*damage, box);
        first = false;
        if (line->galley != galley) break;
    }
    return {};
}

int RunEdit(int argc, char** argv) {
    EditRequest request;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smart-quotes") {
            request.smartQuotes = true;
        } else if (arg == "--verbose") {
            request.verbose = true;
        } else if (arg == "--page" || arg == "--password" || arg == "--type" || arg == "--remove-stroke" ||
                   arg == "--remove-fill" || arg == "--delete") {
            if (i + 1 >= argc) return Apps::ArgumentError(kName, arg + " needs a value");
            const char* value = argv[++i];
            if (arg == "--password") {
                request.password = value;
            } else if (arg == "--page") {
                char* end = nullptr;
                request.page = std::strtol(value, &end, 10);
                if (!*value || *end || request.page < 1 || request.page > (1L << 30))
                    return Apps::ValueError(kName, "a page number", value);
            } else {
                if (!request.action.empty()) return Apps::ArgumentError(kName, "one change only (" + request.action + " and " + arg + ")");
                request.action = arg;
                request.value = value;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2 || request.action.empty() || !request.page) return Apps::UsageError(kUsage);
    request.file = files[0];
    request.out = files[1];
    long number = -1;
    if (request.action != "--type") {
        char* end = nullptr;
        number = std::strtol(request.value.c_str(), &end, 10);
        if (request.value.empty() || *end || number < 0 || number > (1L << 30))
            return Apps::ValueError(kName, "a visual number from 0", request.value.c_str());
    }

    std::unique_ptr<PDF::PDFDoc> pdf = Apps::OpenDocument(kName, request.file, request.password);
    if (!pdf) return Apps::kToolUnreadable;
    int status = 0;
    PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(*pdf, request.file.c_str(), &status);
    if (!doc) {
        Apps::WriteFileProblem(kName, request.file,
                               "no page-model document: " + Apps::OneLine(PageModel::vqnGetErrorMessage()));
        return Apps::kToolUnreadable;
    }
    PageModel::zqGetGlobal()->smartQuotes = request.smartQuotes ? 1 : 0;
    int result = 0;
    PageModel::ZQPage* page = nullptr;
    // One exit for every outcome, so the engine is always shut down.
    [&] {
        if (request.page > doc->pageCount) {
            result = Apps::ValueError(kName, "a page number up to " + std::to_string(doc->pageCount),
                                      std::to_string(request.page).c_str());
            return;
        }
        std::string message;
        page = PageModel::zqDocImportPage(doc, static_cast<int>(request.page) - 1, &status, &message);
        if (!page || status != 0) {
            // Writing back a page read only in part would lose the rest.
            Apps::WriteFileProblem(kName, request.file,
                                   "page " + std::to_string(request.page) + " could not be read whole: " + message);
            result = Apps::kToolUnreadable;
            return;
        }
        PageModel::VqnRect damage{0, 0, 0, 0};
        if (request.action == "--type") {
            const std::string problem = TypeText(page, request.value, &damage);
            if (!problem.empty()) {
                result = problem.rfind("--type", 0) == 0 || problem.rfind("the TEXT", 0) == 0
                             ? Apps::ArgumentError(kName, problem)
                             : (Apps::WriteFileProblem(kName, request.file, problem), Apps::kToolUnreadable);
                return;
            }
        } else {
            PageModel::ZQVis* vis = VisualNumber(page, number);
            if (!vis) {
                result = Apps::ValueError(kName, "a visual number of page " + std::to_string(request.page),
                                          request.value.c_str());
                return;
            }
            damage = vis->box;
            const char* refusal = nullptr;
            std::string shared;
            if (PageModel::zqVisFormGroup(vis)) {
                // A form's content is not the page's: it is written back whole.
                refusal = "it is inside a form";
            } else if (request.action == "--delete") {
                if (vis->kind == PageModel::kZQVisGroup) {
                    refusal = "it is a group";
                } else if (const long others = SharingElement(page, vis)) {
                    shared = "it shares its content element with " + std::to_string(others) +
                             " other visual" + (others > 1 ? "s" : "") + " beginning in another element";
                    refusal = shared.c_str();
                } else {
                    // Removing records a text's element only; a path's or an
                    // image's is recorded here, so the write-back drops it.
                    if (vis->kind != PageModel::kZQVisText && vis->seqFirst != PageModel::kZQVisNewSeq &&
                        vis->seqFirst <= vis->seqLast && vis->seqLast - vis->seqFirst < (1u << 20))
                        for (std::uint64_t k = vis->seqFirst; k <= vis->seqLast && !refusal; ++k)
                            if (PageModel::zqPageAddRemovedIndex(page, static_cast<std::int32_t>(k)) != 0)
                                refusal = "its element could not be recorded";
                    if (!refusal && PageModel::zqVisRemove(page, vis) != 0) refusal = "it could not be removed";
                }
            } else if (vis->kind != PageModel::kZQVisPath) {
                // The write-back rewrites a text's paint only as part of a galley.
                refusal = "it is not a path";
            } else if (request.action == "--remove-stroke") {
                if (!PageModel::zqVisHasStroke(vis)) refusal = "it has no stroke";
                else PageModel::zqVisRemoveStroke(vis);
            } else {
                if (!PageModel::zqVisHasFill(vis)) refusal = "it has no fill";
                else PageModel::zqVisRemoveFill(vis);
            }
            // The edits change the paint only; marking what changed is the
            // caller's part, and the write-back replaces what is marked.
            if (!refusal && request.action != "--delete") vis->changed = 1;
            if (refusal) {
                result = Apps::ArgumentError(kName, "visual " + request.value + " (" + PageModel::zqVisName(vis) +
                                                        "): " + refusal);
                return;
            }
        }
        int rc = PageModel::zqPagePrepareInjection(page);
        if (rc == 0) rc = PageModel::zqPageWriteBack(page, 1);
        if (rc != 0) {
            // 19: a visual under a singular CTM was left out; the rest is written.
            const std::string why = Apps::OneLine(PageModel::vqnGetErrorMessage());
            if (rc != 19) {
                Apps::WriteFileProblem(kName, request.file, "the page could not be written back: " + why);
                result = Apps::kToolUnreadable;
                return;
            }
            std::cerr << kName << ": " << request.file << ": " << why << "\n";
        }
        if (request.verbose)
            std::cerr << kName << ": damage box " << damage.left << ' ' << damage.bottom << ' ' << damage.right << ' '
                      << damage.top << "\n";
        try {
            // An update appended to a file whose cross-reference table had to
            // be rebuilt would point at the wrong bytes: such a file is
            // written whole, and the user told.
            const bool repaired = pdf->GetSDFDoc()->HasRepairedXRef();
            if (repaired)
                std::cerr << kName << ": " << request.file
                          << ": its cross-reference table was repaired, so OUT is written whole, not as an update\n";
            pdf->GetSDFDoc()->Save(UString::FromStdStringUtf8(request.out),
                                   repaired ? 0u : static_cast<UInt32>(SDF::SDFDoc::e_incremental), nullptr,
                                   "%PDF-1.7");
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Apps::WriteFileProblem(kName, request.out, Apps::ProblemText(e));
            result = Apps::kToolUnreadable;
        }
    }();
    if (page) PageModel::zqPageFree(page);
    PageModel::zqDocFree(doc);
    return result;
}

int Run(int argc, char** argv) {
    if (argc >= 2 && Apps::IsHelpOption(argv[1])) return Apps::ShowUsage(kUsage);
    if (argc < 2) return Apps::UsageError(kUsage);
    const std::string command = argv[1];
    if (command == "hyphenate") {
        if (argc >= 3 && Apps::IsHelpOption(argv[2])) return Apps::ShowUsage(kUsage);
        return RunHyphenate(argc, argv);
    }
    if (command == "edit") {
        if (argc >= 3 && Apps::IsHelpOption(argv[2])) return Apps::ShowUsage(kUsage);
        return RunEdit(argc, argv);
    }
    if (command == "dump") {
        if (argc >= 3 && Apps::IsHelpOption(argv[2])) return Apps::ShowUsage(kUsage);
        return RunDump(argc, argv);
    }
    return Apps::ArgumentError(kName, "unknown command " + command + " (commands: hyphenate, dump, edit)");
}

}  // namespace

int main(int argc, char** argv) {
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
