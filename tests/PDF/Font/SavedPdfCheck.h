#pragma once
// Saved documents as independent tools see them: a page showing text in a
// font, MuPDF's extracted characters per page, and pages rendered by
// Poppler, compared pixel by pixel.
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../Support/Command.h"
#include "../../Support/ScratchDir.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/CMapWriter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

// A name under the key (references resolved), else "".
inline std::string NameOf(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = dict ? dict->FindObj(SDF::Name(key)) : nullptr;
    v = v ? v->Resolve(true) : nullptr;
    return v && v->IsName() ? v->GetName() : "";
}

// The decoded data of a stream.
inline std::string Decoded(SDF::Obj* stream) {
    Filters::FilterPtr f = stream->GetDecodedStream();
    Filters::FilterReader reader(f.get());
    std::string out;
    unsigned char chunk[4096];
    while (UInt64 n = reader.Read(chunk, sizeof chunk)) out.append(reinterpret_cast<char*>(chunk), n);
    return out;
}

// A page of the document that shows `show` (content bytes of one Tj operand)
// in the font, with the next object number free.
inline void AddPage(SDF::SDFDoc& doc, SDF::Obj* font_dict, const std::string& show, double y) {
    SDF::Obj* pages = doc.GetRoot()->FindObj(SDF::Name("Pages"));
    SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*page, "Type", "Page");
    page->Put(SDF::Name("Parent"), pages);
    SDF::PutRect(*page, "MediaBox", 0, 0, 612, 792);
    SDF::Obj* fonts = SDF::PutDict(*SDF::PutDict(*page, "Resources"), "Font");
    fonts->Put(SDF::Name("F1"), font_dict);
    const std::string content = "BT /F1 20 Tf 40 " + std::to_string(int(y)) + " Td " + show + " Tj ET\n";
    page->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(doc, StringRef(content)));
    pages->FindObj(SDF::Name("Kids"))->PushBack(page);
    SDF::PutNumberByName(*pages, "Count", pages->FindObj(SDF::Name("Kids"))->Size());
}

inline std::string Hex(const std::vector<UInt32>& codes, int bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "<";
    for (UInt32 c : codes)
        for (int i = bytes - 1; i >= 0; --i) out += {d[(c >> (8 * i + 4)) & 15], d[(c >> (8 * i)) & 15]};
    return out + ">";
}

// The characters MuPDF extracts from each page, from its structured text.
inline std::vector<std::string> MuPdfText(const std::string& path) {
    const auto result = support::RunCommand({"mutool", "draw", "-q", "-F", "stext", "-o", "-", path},
                                            support::ErrorOutput::e_discard);
    std::vector<std::string> pages;
    std::size_t at = 0;
    while ((at = result.output.find("<page", at)) != std::string::npos) {
        const std::size_t end = result.output.find("</page>", at);
        std::string text;
        for (std::size_t c = result.output.find(" c=\"", at); c < end; c = result.output.find(" c=\"", c + 1)) {
            const std::size_t q = result.output.find('"', c + 4);
            std::string ch = result.output.substr(c + 4, q - c - 4);
            for (const auto& [esc, raw] : std::vector<std::pair<std::string, std::string>>{
                     {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}})
                if (ch == esc) ch = raw;
            if (ch.rfind("&#x", 0) == 0) {
                UString one;
                one.PushBackCodePoint(static_cast<UInt32>(std::stoul(ch.substr(3), nullptr, 16)));
                ch = one.ConvertToUtf8();
            }
            text += ch;
        }
        pages.push_back(text);
        at = end;
    }
    return pages;
}

// Texts by code for a hand-made ToUnicode CMap.
class TableSource : public Fnt::iUnicodeSource {
public:
    std::map<UInt32, std::u16string> texts;
    bool MapToUnicode(UInt32 code, Unicode* out, Int32 cap, Int32* count) override {
        const auto it = texts.find(code);
        if (it == texts.end()) return *count = 0, false;
        *count = static_cast<Int32>(it->second.size());
        std::copy_n(it->second.begin(), std::min(*count, cap), out);
        return true;
    }
};

// Gray pages of a PDF rendered by pdftoppm at the resolution: one byte per
// pixel, with the width and height of each page; empty when it fails.
struct GrayPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

inline std::vector<GrayPage> RenderGray(const std::string& pdf, const std::string& prefix, int dpi = 100) {
    const auto result = support::RunCommand({"pdftoppm", "-r", std::to_string(dpi), "-gray", pdf, prefix},
                                            support::ErrorOutput::e_discard);
    std::vector<GrayPage> pages;
    if (result.status != 0) return pages;
    for (int n = 1;; ++n) {
        std::ifstream in;
        for (const char* form : {"%s-%d.pgm", "%s-%02d.pgm", "%s-%03d.pgm"}) {
            char name[4096];
            std::snprintf(name, sizeof name, form, prefix.c_str(), n);
            in.open(name, std::ios::binary);
            if (in) break;
        }
        if (!in) break;
        std::string magic;
        int maxval = 0;
        GrayPage page;
        in >> magic >> page.width >> page.height >> maxval;
        in.get();
        if (magic != "P5" || maxval != 255 || page.width <= 0 || page.height <= 0) break;
        page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
        in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
        pages.push_back(std::move(page));
    }
    return pages;
}

// The share of pixels whose levels differ by more than `levels`; 1 when the
// pages differ in size.
inline double DifferingShare(const GrayPage& a, const GrayPage& b, int levels = 8) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = int(a.pixels[i]) - int(b.pixels[i]);
        if (d > levels || d < -levels) ++differing;
    }
    return double(differing) / double(a.pixels.size());
}

}  // namespace kzr::PDF::testing
