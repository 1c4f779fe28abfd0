#include "PDF/Font/ToUnicodeSupplement.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {
namespace {

bool IsHexCode(const std::string& key) {
    if (key.size() < 2 || key.size() > 8) return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string Trim(const std::string& s, char c) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == c) ++a;
    while (b > a && s[b - 1] == c) --b;
    return s.substr(a, b - a);
}

// The first word of a line as an unsigned decimal number.
bool LeadingCount(const std::string& text, unsigned long& n) {
    const std::string word = text.substr(0, text.find(' '));
    if (word.empty() || word.size() > 9) return false;
    n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

}  // namespace

void MergeToUnicodeSupplement(SDF::Obj* to_unicode, SDF::Obj* supplement) {
    if (!to_unicode || !supplement || !to_unicode->IsStream() || !supplement->IsDict()) return;
    // Entries in byte order of their keys; those that cannot be written are
    // left out of the count too, so the section declares what it holds.
    std::map<std::string, UInt32> entries;
    for (auto it = supplement->DictBegin(); it != supplement->DictEnd(); ++it) {
        const std::string key = it->first->GetName();
        SDF::Obj* value = it->second ? it->second->Resolve(true) : nullptr;
        if (!IsHexCode(key) || key >= "FFFFFFFF" || !value || !value->IsNumber()) continue;
        const double v = value->GetNumber();
        if (!std::isfinite(v)) continue;
        const double rounded = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
        entries.emplace(key, static_cast<UInt32>(static_cast<Int64>(std::fmod(rounded, 4294967296.0))));
    }
    if (entries.empty()) return;

    std::string data;
    {
        Filters::FilterPtr decoded = to_unicode->GetDecodedStream();
        if (!decoded) return;
        Filters::FilterReader reader(decoded.get());
        unsigned char buf[8192];
        for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) data.append(reinterpret_cast<char*>(buf), n);
    }

    // Entries go only inside a bfchar section, before the first line whose
    // code is above theirs; each section's count is raised by what it got.
    std::string out;
    auto cursor = entries.begin();
    bool in_section = false;
    std::size_t head_at = 0;
    std::string head_indent;
    unsigned long head_count = 0;
    unsigned long written = 0;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        const std::string line = Trim(data.substr(start, end - start), '\r');
        start = end + 1;
        if (line.empty()) continue;
        const std::string indent = line.substr(0, line.find_first_not_of(' '));
        const std::string text = Trim(line, ' ');
        if (!in_section && text.find("beginbfchar") != std::string::npos) {
            if (!LeadingCount(text, head_count)) return;  // not a section we understand: leave it as it is
            in_section = true;
            head_at = out.size();
            head_indent = indent;
            written = 0;
            continue;
        }
        if (in_section) {
            const bool ends = text.find("endbfchar") != std::string::npos;
            std::string code;
            if (text[0] == '<') {
                const std::size_t close = text.find('>');
                code = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            } else if (ends) {
                code = "FFFFFFFF";
            }
            for (; cursor != entries.end() && cursor->first < code; ++cursor, ++written) {
                char hex[16];
                std::snprintf(hex, sizeof hex, cursor->second < 0x10000 ? "%04X" : "%08X", cursor->second);
                out += indent + "<" + cursor->first + "> <" + hex + ">\n";
            }
            if (ends) {
                out.insert(head_at, head_indent + std::to_string(head_count + written) + " beginbfchar\n");
                in_section = false;
            }
        }
        out += line + '\n';
    }
    if (in_section) return;  // a section that never ends: leave the CMap as it is
    if (cursor == entries.begin()) return;  // nothing merged
    to_unicode->SetStreamData(reinterpret_cast<const UInt8*>(out.data()), out.size(),
                              std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

}  // namespace kzr::PDF::Fnt
