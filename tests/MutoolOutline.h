#pragma once
// An outline as `mutool show FILE outline` lists it: one line per item,
// "depth<tab>page<tab>title" (depth from 0, page "-" for a link that is no
// page of the file; tabs and line ends of titles as spaces).
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Support/Command.h"

namespace kzr::test {

// Control characters in a title become spaces, as the tools' line formats
// cannot carry them.
inline std::string FlatTitle(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// mutool writes a backslash, a quote and control characters of a title as
// escapes.
inline std::string MutoolUnescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

// mutool's outline: a marker, a tab per level, the quoted title, a tab and
// the link ("#page=N..." inside the document).
inline std::vector<std::string> MutoolOutline(const std::filesystem::path& path, const std::string& password) {
    std::vector<std::string> argv{"timeout", "120", "mutool", "show"};
    if (!password.empty()) argv.insert(argv.end(), {"-p", password});
    argv.insert(argv.end(), {path.string(), "outline"});
    const std::string out = support::RunCommand(argv, support::ErrorOutput::e_discard).output;
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || (line[0] != '|' && line[0] != '+' && line[0] != '-')) continue;
        std::size_t tabs = 1;
        while (tabs < line.size() && line[tabs] == '\t') ++tabs;
        const std::size_t open = tabs, close = line.rfind("\"\t");
        if (line[open] != '"' || close == std::string::npos || close <= open) continue;
        const std::string title = MutoolUnescaped(line.substr(open + 1, close - open - 1));
        const std::string link = line.substr(close + 2);
        std::string page = "-";
        if (link.rfind("#page=", 0) == 0) page = std::to_string(std::atoi(link.c_str() + 6));
        lines.push_back(std::to_string(tabs - 2) + "\t" + page + "\t" + FlatTitle(title));
    }
    return lines;
}

// Whether the manifest's tag list (blank-separated) holds the tag.
inline bool HasManifestTag(const std::string& tags, const char* tag) {
    std::istringstream in(tags);
    std::string t;
    while (in >> t) {
        if (t == tag) return true;
    }
    return false;
}

}  // namespace kzr::test
