// text-dump: the extracted text of a PDF, page by page, as the text
// extractor leaves it: lines in its order, words with their boxes. The
// measuring tool of text extraction (scripts/text/), built with the program
// and not installed.
//   text-dump [--password P] [--flags N] [--zones ZONES.json] FILE [FIRST [LAST]]
// Output (tab-separated, one record a line):
//   F file pages
//   P page  mx1 my1 mx2 my2  cx1 cy1 cx2 cy2  degrees    media and crop box,
//                                                         /Rotate in degrees
//   L ... / W ...                                         Apps/TextDump.h
//   TABLE ... / CELL ... / ZONE ...                       the page's tables and
//                                                         zones, Apps/TextDump.h
//   X message                                             a page that failed,
//                                                         or whose content could
//                                                         not be read whole (its
//                                                         records keep what was
//                                                         read)
//   T seconds characters                                  extraction time (CPU) and
//                                                         characters of the text, at the end
// --flags is the caller's option word of the extractor (default 0).
// --zones gives the extractor recognised zones (tables with cells, figures,
// headers, ...; PDF/Text/RecognizedZones.h): the file holds either one JSON
// array, used for every page, or a JSON object mapping page numbers "1",
// "2", ... to the array of that page (other pages get no zones), e.g.
//   {"2": [{"type": "table", "rect": [50, 100, 550, 400], "cells": [
//           {"rect": [50, 100, 300, 150], "rowStart": 0, "rowEnd": 0,
//            "columnStart": 0, "columnEnd": 0}, ...]}]}
// Zones that a page cannot take (an incomplete cell) make its X record.
// --help (-h) writes the usage. A failure is one line "text-dump: ..." on
// standard error, and nothing is written before the document is read.
// A page whose content could not be read whole also says so in one line
// "text-dump: page N: ..." on standard error.
// Exit status: 0 written (also after --help), 1 bad arguments, 2 the
// document could not be read, 3 written, but some page's content could not
// be read whole.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Apps/TextDump.h"
#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"

namespace {

using namespace kzr;

constexpr const char* kName = "text-dump";
constexpr int kPageDamaged = 3;
constexpr const char* kUsage = "Usage: text-dump [--password P] [--flags N] [--zones ZONES.json] FILE [FIRST [LAST]]";

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void AppendRect(const PDF::Rect& r, std::string& out)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "\t%.2f %.2f %.2f %.2f", r.x1 < r.x2 ? r.x1 : r.x2, r.y1 < r.y2 ? r.y1 : r.y2,
                  r.x1 < r.x2 ? r.x2 : r.x1, r.y1 < r.y2 ? r.y2 : r.y1);
    out += buf;
}

int Run(int argc, char** argv)
{
    std::string password;
    std::string zones_file;
    UInt32 flags = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i += 2) {
        const std::string opt = argv[i];
        if (Apps::IsHelpOption(opt)) return Apps::ShowUsage(kUsage);
        if (opt != "--password" && opt != "--zones" && opt != "--flags")
            return Apps::ArgumentError(kName, "unknown option " + opt);
        if (i + 1 == argc) return Apps::ArgumentError(kName, opt + " needs a value");
        if (opt == "--password") {
            password = argv[i + 1];
        } else if (opt == "--zones") {
            zones_file = argv[i + 1];
        } else {
            char* end = nullptr;
            flags = UInt32(std::strtoul(argv[i + 1], &end, 0));
            if (*end || !*argv[i + 1]) return Apps::ValueError(kName, "--flags takes a number", argv[i + 1]);
        }
    }
    if (argc - i < 1 || argc - i > 3) return Apps::UsageError(kUsage);
    const std::string file = argv[i];
    long first = 1;
    long last = 0;
    char* end = nullptr;
    if (argc - i > 1 && ((first = std::strtol(argv[i + 1], &end, 10)) < 1 || *end))
        return Apps::ValueError(kName, "FIRST is a page number from 1", argv[i + 1]);
    if (argc - i > 2 && ((last = std::strtol(argv[i + 2], &end, 10)) < first || *end))
        return Apps::ValueError(kName, "LAST is a page number from FIRST on", argv[i + 2]);

    Apps::PageZones zones;
    if (!zones_file.empty()) {
        std::ifstream in(zones_file, std::ios::binary);
        std::string error = "cannot be read";
        if (in.is_open()) {
            const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (Apps::ReadPageZones(json, zones, error)) error.clear();
        }
        if (!error.empty()) {
            std::cerr << "text-dump: " << zones_file << ": " << error << "\n";
            return 1;
        }
    }

    const std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, file, password);
    if (!opened) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    const int pages = doc.GetPageCount();
    if (last == 0 || last > pages) last = pages;
    std::string out = "F\t" + file + "\t" + std::to_string(pages) + "\n";
    double seconds = 0;
    UInt64 characters = 0;
    PDF::TextExtractor extractor;
    int status = 0;
    for (long n = first; n <= last; ++n) {
        out += "P\t" + std::to_string(n);
        try {
            PDF::Page page(doc.GetPageIterator(int(n)).Current().GetSDFObj());
            AppendRect(page.GetMediaBox(), out);
            AppendRect(page.GetCropBox(), out);
            out += "\t" + std::to_string(90 * page.GetRotation()) + "\n";  // quarter turns
            extractor.m_zones_json = zones.ForPage(n);
            const double start = CpuSeconds();
            extractor.Begin(page, nullptr, flags, nullptr);
            seconds += CpuSeconds() - start;
            const PDF::ExtractedText& text = extractor.GetText();
            characters += text.m_text.size();
            Apps::WriteTextLines(text.m_numbers, text.m_text, out);
            Apps::WriteTableAndZoneRecords(text, out);
            if (!extractor.m_content_failure.empty()) {
                const std::string what =
                    "page " + std::to_string(n) + ": " + Apps::OneLine(extractor.m_content_failure.c_str());
                out += "X\t" + what + "\n";
                std::cerr << "text-dump: " << what << "\n";
                status = kPageDamaged;
            }
        } catch (const Common::Exception& e) {
            if (out.empty() || out.back() != '\n') out += '\n';
            out += "X\tpage " + std::to_string(n) + ": " + Apps::OneLine(e.what()) + "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    std::printf("T\t%.6f\t%llu\n", seconds, static_cast<unsigned long long>(characters));
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
