// text-search: every match of a pattern in a PDF's text, as the text search
// finds it, with the quadrilaterals of its highlights. The measuring tool of
// text search (scripts/text/), built with the program and not installed.
//   text-search [--mode N] [--password P] FILE PATTERN [FIRST [LAST]]
// Output (tab-separated, one record a line):
//   M page matched-text              one match (tabs and line breaks of the
//                                    text as spaces)
//   Q x1 y1 x2 y2                    after it, one line per highlight
//                                    quadrilateral of the match: its bounds
//   X message                        the search stopped on an error (a
//                                    regular expression too complex for a
//                                    page names the page)
//   T seconds pages matches          wall time of the search, pages in the
//                                    range, matches, at the end
// --mode is the search mode word (default 0x20: plain, case-insensitive,
// highlights); 0x20 is always added, so that Q lines can be written.
// The pattern is UTF-8. --help (-h) writes the usage; a failure is one
// line "text-search: ..." on standard error, and so is each page whose text
// could not be read whole ("text-search: page N: ..."; the search takes
// what was read). Exit status: 0 searched (also after --help), 1 bad
// arguments, 2 the document could not be read or the range names a page
// past its last one, 3 searched, but some page's text could not be read
// whole, 4 the search stopped before the end of the range (the X record
// and the line on standard error say why).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Text/TextSearch.h"

namespace {

using namespace kzr;

constexpr const char* kName = "text-search";
constexpr int kPageDamaged = 3;
constexpr int kSearchStopped = 4;
constexpr const char* kUsage = "Usage: text-search [--mode N] [--password P] FILE PATTERN [FIRST [LAST]]";

std::string OneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return line;
}

int Run(int argc, char** argv)
{
    std::string password;
    UInt32 mode = PDF::TextSearch::e_highlight;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i += 2) {
        const std::string opt = argv[i];
        if (Apps::IsHelpOption(opt)) return Apps::ShowUsage(kUsage);
        if (opt != "--password" && opt != "--mode") return Apps::ArgumentError(kName, "unknown option " + opt);
        if (i + 1 == argc) return Apps::ArgumentError(kName, opt + " needs a value");
        if (opt == "--password") {
            password = argv[i + 1];
        } else {
            char* end = nullptr;
            mode = UInt32(std::strtoul(argv[i + 1], &end, 0));
            if (*end || !*argv[i + 1]) return Apps::ValueError(kName, "--mode takes a number", argv[i + 1]);
        }
    }
    mode |= PDF::TextSearch::e_highlight;
    if (argc - i < 2 || argc - i > 4) return Apps::UsageError(kUsage);
    const std::string file = argv[i];
    const std::string pattern = argv[i + 1];
    long first = 0;
    long last = 0;
    char* end = nullptr;
    if (argc - i > 2 && ((first = std::strtol(argv[i + 2], &end, 10)) < 1 || *end))
        return Apps::ValueError(kName, "FIRST is a page number from 1", argv[i + 2]);
    if (argc - i > 3 && ((last = std::strtol(argv[i + 3], &end, 10)) < first || *end))
        return Apps::ValueError(kName, "LAST is a page number from FIRST on", argv[i + 3]);

    const std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, file, password);
    if (!opened) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    const long pages = doc.GetPageCount();
    if (first > pages || last > pages) {
        std::cerr << kName << ": " << file << " has " << pages << " pages\n";
        return Apps::kToolUnreadable;
    }
    const long range = pages <= 0 ? 0 : (last > 0 ? last : pages) - (first > 0 ? first : 1) + 1;

    const auto started = std::chrono::steady_clock::now();
    PDF::TextSearch search;
    search.SetWantQuads(true);
    unsigned long matches = 0;
    int status = 0;
    std::string out;
    std::string stopped;
    if (pages > 0) {
        if (!search.Begin(doc, UString::FromStdStringUtf8(pattern), mode, Int32(first), Int32(last))) {
            std::cerr << "text-search: the pattern or the page range was refused\n";
            return 1;
        }
        PDF::Highlights highlights;
        std::size_t told = 0;
        std::set<Int32> told_pages;
        const auto tell_unread = [&]() {
            for (; told < search.UnreadPages().size(); ++told) {
                const auto& [number, why] = search.UnreadPages()[told];
                if (!told_pages.insert(number).second) continue;
                std::cerr << "text-search: page " << number << ": " << OneLine(why) << "\n";
                status = kPageDamaged;
            }
        };
        try {
            for (;;) {
                Int32 page = 0;
                Int32 ambient_start = 0;
                Int32 ambient_end = 0;
                UString result;
                UString ambient;
                const Int32 code = search.Run(page, result, ambient, ambient_start, ambient_end, highlights);
                tell_unread();
                if (code == PDF::TextSearch::e_page) continue;
                if (code != PDF::TextSearch::e_found) break;
                ++matches;
                out += "M\t" + std::to_string(page) + "\t" + OneLine(result.ConvertToUtf8()) + "\n";
                for (highlights.Begin(); highlights.HasNext(); highlights.Next()) {
                    const double* quads = nullptr;
                    const Int32 count = highlights.GetCurrentQuads(quads);
                    for (Int32 q = 0; q < count; ++q) {
                        const double* p = quads + 8 * q;
                        const double x1 = std::min({p[0], p[2], p[4], p[6]});
                        const double x2 = std::max({p[0], p[2], p[4], p[6]});
                        const double y1 = std::min({p[1], p[3], p[5], p[7]});
                        const double y2 = std::max({p[1], p[3], p[5], p[7]});
                        char buf[160];
                        std::snprintf(buf, sizeof buf, "Q\t%.2f\t%.2f\t%.2f\t%.2f\n", x1, y1, x2, y2);
                        out += buf;
                    }
                }
                if (out.size() > (1u << 16)) {
                    std::fwrite(out.data(), 1, out.size(), stdout);
                    out.clear();
                }
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            stopped = Apps::ProblemText(e);
            out += "X\t" + stopped + "\n";
        }
        // The pages the stopped run had read come before the reason.
        tell_unread();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::printf("T\t%.6f\t%ld\t%lu\n", seconds, range, matches);
    if (stopped.empty()) return status;
    std::fflush(stdout);
    Apps::WriteFileProblem(kName, file, stopped);
    return kSearchStopped;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
