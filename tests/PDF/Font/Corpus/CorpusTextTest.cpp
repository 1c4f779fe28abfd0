// The Unicode text of the development corpus against MuPDF: for the first
// pages of every file, the strings of the text-showing operators (Tj, TJ, '
// and ") are decoded through our fonts in content order, following form
// XObjects, and the characters compared with the ones `mutool draw -F stext`
// lists for the same pages. Simple fonts map each byte through SimpleFont;
// Type0 fonts with a ToUnicode CMap cut codes with their encoding CMap;
// Type0 fonts without one (their CIDFonts are not built yet) are counted
// apart. MuPDF reorders characters into lines and adds spaces of its own,
// so the comparison is of the characters other than white space, as
// multisets; MuPDF's expansion of the Latin ligatures is applied to ours.
// Prints the share of agreeing characters per file; a file below 99 % must
// be listed in kKnownDifferences with the reason. Skips without the corpus
// or mutool.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "Support/Command.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3;
constexpr int kFormDepth = 8;

// Files below 99 %, and why.
const std::map<std::string, std::string> kKnownDifferences = {
    // MuPDF draws the appearance streams of annotations and form fields,
    // whose text this reader of page content does not visit.
    {"pdfjs/annotation-freetext.pdf", "free-text annotation appearances"},
    {"py-pdf/pdflatex-forms.pdf", "form field appearances"},
    {"qpdf/appearances-1.pdf", "form field and annotation appearances"},
    // Type3 fonts map text through their own operation, not built yet; here
    // the font is read as a Type1 font.
    {"pdfjs/Type3WordSpacing.pdf", "a Type3 font"},
    // A Type0 font without ToUnicode: its CIDFont is not built yet.
    {"pdfjs/90ms_rksj_h_sample.pdf", "a CID font without ToUnicode"},
    // The embedded subset has a glyph for one character (an accented E);
    // MuPDF lists only that one, our decoding every character shown.
    {"pdfjs/endchar.pdf", "characters without a glyph in the subset"},
    // Tokens are cut at the boundaries of the content streams: this reader
    // joins the streams with a line break, MuPDF without one.
    {"qpdf/split-content-stream.pdf", "tokens cut between content streams"},
};

SDF::Obj* Find(SDF::Obj* dict, const char* key) {
    if (!dict || !(dict->IsDict() || dict->IsStream())) return nullptr;
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    return v && !v->IsNull() ? v : nullptr;
}

std::string Decoded(SDF::Obj* stm) {
    std::string out;
    if (!stm || !stm->IsStream()) return out;
    Filters::FilterPtr f = stm->GetDecodedStream();
    if (!f) return out;
    Filters::FilterReader reader(f.get());
    unsigned char buf[16384];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0 && out.size() < (64u << 20);) {
        out.append(reinterpret_cast<char*>(buf), n);
    }
    return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// Inline image data is no content syntax: cut from "ID" to "EI".
std::string CutInlineImages(std::string s) {
    for (std::size_t at = 0; (at = s.find("ID", at)) != std::string::npos;) {
        if ((at > 0 && !IsSpace(s[at - 1])) || at + 2 >= s.size() || !IsSpace(s[at + 2])) {
            at += 2;
            continue;
        }
        std::size_t end = at + 3;
        while ((end = s.find("EI", end)) != std::string::npos) {
            if (IsSpace(s[end - 1]) && (end + 2 >= s.size() || IsSpace(s[end + 2]))) break;
            end += 2;
        }
        if (end == std::string::npos) return s.substr(0, at);
        s.erase(at, end + 2 - at);
    }
    return s;
}

// Unicode of one font's codes.
class TextFont {
public:
    explicit TextFont(SDF::Obj* dict) {
        SDF::Obj* subtype = Find(dict, "Subtype");
        const std::string type = subtype && subtype->IsName() ? subtype->GetName() : "";
        if (type == "Type0") {
            if (SDF::Obj* to_unicode = Find(dict, "ToUnicode")) m_to_unicode = Fnt::CMap::Create(to_unicode);
            if (m_to_unicode) m_encoding = Fnt::CMap::Create(Find(dict, "Encoding"));
            m_cid_unbuilt = !m_to_unicode || !m_encoding;
            return;
        }
        m_simple = std::make_unique<Fnt::Type1Font>(dict);
    }

    // Appends the text of a string to `out`; false when the font is a
    // composite font that cannot be decoded yet.
    bool Decode(const UInt8* bytes, Int32 n, std::u16string& out) {
        if (m_cid_unbuilt) return false;
        UInt16 units[16];
        Int32 count = 0;
        if (m_simple) {
            for (Int32 i = 0; i < n; ++i) {
                m_simple->MapToUnicode(bytes[i], nullptr, units, 16, &count, true);
                out.append(reinterpret_cast<char16_t*>(units), static_cast<std::size_t>(std::min(count, 16)));
            }
            return true;
        }
        for (Int32 at = 0; at < n;) {
            UInt32 code = 0;
            Int32 cid = 0;
            const Int32 used = m_encoding->ReadCode(bytes + at, n - at, code, cid);
            if (used <= 0) break;
            at += used;
            m_to_unicode->CodeToUnicode(code, units, 16, count);
            out.append(reinterpret_cast<char16_t*>(units), static_cast<std::size_t>(std::min(count, 16)));
        }
        return true;
    }

private:
    std::unique_ptr<Fnt::Type1Font> m_simple;
    std::unique_ptr<Fnt::CMap> m_encoding;
    std::unique_ptr<Fnt::CMap> m_to_unicode;
    bool m_cid_unbuilt = false;
};

struct PageText {
    std::u16string text;
    long unbuilt_strings = 0;
};

class ContentReader {
public:
    explicit ContentReader(PageText& out) : m_out(out) {}

    void Read(const std::string& content, SDF::Obj* resources, int depth) {
        const std::string data = CutInlineImages(content);
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        SDF::Parser parser(nullptr, &input);
        TextFont* font = nullptr;
        for (;;) {
            const std::string op = parser.NextOperator();
            if (op.empty()) break;
            const UInt32 n = parser.GetValueCount();
            if (op == "Tf" && n >= 2) {
                SDF::Obj* name = parser.GetObjAt(static_cast<Int32>(n - 2));
                font = name && name->IsName() ? FontOf(resources, name->GetName()) : nullptr;
            } else if ((op == "Tj" || op == "'") && n >= 1) {
                Show(font, parser.GetObjAt(static_cast<Int32>(n - 1)));
            } else if (op == "\"" && n >= 3) {
                Show(font, parser.GetObjAt(static_cast<Int32>(n - 1)));
            } else if (op == "TJ" && n >= 1) {
                SDF::Obj* arr = parser.GetObjAt(static_cast<Int32>(n - 1));
                if (arr && arr->IsArray()) {
                    for (UInt32 i = 0; i < arr->Size(); ++i) Show(font, arr->GetAt(i));
                }
            } else if (op == "Do" && n >= 1 && depth < kFormDepth) {
                SDF::Obj* name = parser.GetObjAt(static_cast<Int32>(n - 1));
                SDF::Obj* xobj = name && name->IsName() ? Find(Find(resources, "XObject"), name->GetName()) : nullptr;
                SDF::Obj* subtype = Find(xobj, "Subtype");
                if (xobj && xobj->IsStream() && subtype && subtype->IsName() &&
                    std::string(subtype->GetName()) == "Form" && m_forms.insert(xobj).second) {
                    SDF::Obj* own = Find(xobj, "Resources");
                    Read(Decoded(xobj), own ? own : resources, depth + 1);
                    m_forms.erase(xobj);
                }
            }
        }
    }

private:
    TextFont* FontOf(SDF::Obj* resources, const char* name) {
        SDF::Obj* dict = Find(Find(resources, "Font"), name);
        if (!dict || !dict->IsDict()) return nullptr;
        auto it = m_fonts.find(dict);
        if (it == m_fonts.end()) {
            std::unique_ptr<TextFont> font;
            try {
                font = std::make_unique<TextFont>(dict);
            } catch (const Common::Exception&) {
            }
            it = m_fonts.emplace(dict, std::move(font)).first;
        }
        return it->second.get();
    }

    void Show(TextFont* font, SDF::Obj* str) {
        if (!font || !str || !str->IsString()) return;
        if (!font->Decode(str->GetBuffer(), static_cast<Int32>(str->Size()), m_out.text)) ++m_out.unbuilt_strings;
    }

    PageText& m_out;
    std::map<SDF::Obj*, std::unique_ptr<TextFont>> m_fonts;
    std::set<SDF::Obj*> m_forms;
};

std::string PageContent(SDF::Obj* page) {
    SDF::Obj* contents = Find(page, "Contents");
    if (!contents) return {};
    if (!contents->IsArray()) return Decoded(contents);
    std::string all;
    for (UInt32 i = 0; i < contents->Size(); ++i) all += Decoded(contents->GetAt(i)) + "\n";
    return all;
}

// Characters without white space, ligatures expanded, as code points.
std::multiset<UInt32> Characters(const std::u16string& text) {
    static const std::map<UInt32, const char*> kLigatures = {{0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},
                                                             {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"},
                                                             {0xFB06, "st"}};
    std::multiset<UInt32> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        UInt32 c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c <= 0x20 || c == 0xA0) continue;
        auto lig = kLigatures.find(c);
        if (lig != kLigatures.end()) {
            for (const char* p = lig->second; *p; ++p) out.insert(static_cast<UInt32>(*p));
        } else {
            out.insert(c);
        }
    }
    return out;
}

// The c="..." attributes of MuPDF's structured text, decoded.
std::multiset<UInt32> MuPdfCharacters(const std::string& xml) {
    std::u16string text;
    for (std::size_t at = 0; (at = xml.find(" c=\"", at)) != std::string::npos;) {
        at += 4;
        const std::size_t end = xml.find('"', at);
        if (end == std::string::npos) break;
        std::string v = xml.substr(at, end - at);
        UInt32 cp = 0;
        if (v == "&quot;") cp = '"';
        else if (v == "&amp;") cp = '&';
        else if (v == "&lt;") cp = '<';
        else if (v == "&gt;") cp = '>';
        else if (v == "&apos;") cp = '\'';
        else if (v.rfind("&#x", 0) == 0) cp = static_cast<UInt32>(std::strtoul(v.c_str() + 3, nullptr, 16));
        else {
            // UTF-8
            const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
            const int len = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
            cp = len == 1 ? p[0] : p[0] & (0xFF >> (len + 1));
            for (int i = 1; i < len && i < static_cast<int>(v.size()); ++i) cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
        at = end;
    }
    return Characters(text);
}

std::size_t Common(const std::multiset<UInt32>& a, const std::multiset<UInt32>& b) {
    std::size_t n = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) {
            ++n;
            ++i;
            ++j;
        } else if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return n;
}

TEST(CorpusTextTest, UnicodeAgreesWithMuPdf) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    if (!support::HaveTool("mutool")) GTEST_SKIP() << "SKIPPED: mutool (mupdf-tools) is not installed";
    Fnt::BuildBase14WidthTables();
    std::size_t rows = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (!kzr::test::InCorpusShard(rows++)) continue;
        const fs::path path = dir / row.file;
        PageText ours;
        int pages = 0;
        try {
            PDFDoc doc(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            PageIterator end = doc.GetPageEnd();
            for (PageIterator it = doc.GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                SDF::Obj* page = it.Current().GetSDFObj();
                try {
                    ContentReader(ours).Read(PageContent(page), Page::FindInheritedResources(page), 0);
                } catch (const Common::Exception&) {
                }
            }
        } catch (const Common::Exception&) {
            continue;
        }
        if (pages == 0) continue;
        std::vector<std::string> argv = {"mutool", "draw", "-F", "stext", "-o", "-"};
        if (!row.password.empty()) argv.insert(argv.end(), {"-p", row.password});
        argv.insert(argv.end(), {path.string(), "1-" + std::to_string(pages)});
        const support::CommandResult ref = support::RunCommand(argv, support::ErrorOutput::e_discard);
        if (!ref.ran || ref.status != 0) continue;
        const std::multiset<UInt32> a = Characters(ours.text);
        const std::multiset<UInt32> b = MuPdfCharacters(ref.output);
        const std::size_t total = std::max(a.size(), b.size());
        if (total == 0) continue;
        const double share = 100.0 * static_cast<double>(Common(a, b)) / static_cast<double>(total);
        std::printf("text\t%s\t%.2f %%\tours %zu\tmupdf %zu\tcid-strings-not-decoded %ld\n", row.file.c_str(), share,
                    a.size(), b.size(), ours.unbuilt_strings);
        if (share < 99.0 && !kKnownDifferences.count(row.file)) {
            ADD_FAILURE() << row.file << ": " << share << " % of the characters agree with MuPDF";
        }
    }
    Fnt::FreeBase14WidthTables();
}

}  // namespace
}  // namespace kzr::PDF
