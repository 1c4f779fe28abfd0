#pragma once
// Word boxes of a PDF as pdftotext -bbox and -bbox-layout write them, read
// back page by page for the tests of the flow PDF output.
#include <regex>
#include <string>
#include <vector>

namespace kzr::PDF::flowtext {

// A word as pdftotext -bbox gives it (points, y from the top).
struct BBoxWord {
    double x_min, y_min, x_max, y_max;
    std::string text;
};
using BBoxLine = std::vector<BBoxWord>;
using BBoxPage = std::vector<BBoxLine>;

// The pages of pdftotext -bbox or -bbox-layout output, each its lines in the
// order read (-bbox has no lines: a page's words make one), each line its words.
inline std::vector<BBoxPage> ReadBBoxPages(const std::string& html) {
    std::vector<BBoxPage> pages;
    const std::regex token(
        R"re(<page |<line |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m.str(0) == "<page ") {
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) pages.emplace_back();
        if (m.str(0) == "<line ") {
            pages.back().emplace_back();
            continue;
        }
        if (pages.back().empty()) pages.back().emplace_back();
        pages.back().back().push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return pages;
}

// The page's words in the order read.
inline std::vector<BBoxWord> BBoxPageWords(const BBoxPage& page) {
    std::vector<BBoxWord> words;
    for (const BBoxLine& line : page) words.insert(words.end(), line.begin(), line.end());
    return words;
}

}  // namespace kzr::PDF::flowtext
