// The Unicode text of the development corpus against MuPDF: for every page
// of every file, the strings of the text-showing operators (Tj, TJ, '
// and ") are decoded through our fonts in content order, following form
// XObjects, and the characters compared with the ones `mutool draw -F stext`
// lists for the same pages. Every font is the one the factory builds (a
// Font handle, its program opened in FreeType): a simple font maps each
// byte, a Type0 font cuts its strings into codes with its encoding CMap;
// strings of a font that fails to build are counted apart. MuPDF reorders
// characters into lines and adds spaces of its own, so the comparison is of
// the characters other than white space, as multisets; MuPDF's expansion of
// the Latin ligatures is applied to ours.
//
// Widths: the advance of each glyph of horizontal text (thousandths of
// text space; a Type 3 width through its font matrix) against MuPDF's, the
// width of the character's quad over the font size, for the same font name and
// character; where MuPDF has no font of that name, any of its fonts showing
// the character. A glyph agrees within 0.5 %; glyphs of several characters
// and those MuPDF does not show are not compared. Where MuPDF's width is the
// embedded program's own advance and /Widths says otherwise, the glyph is
// counted apart (program-measured): MuPDF's quads measure the program.
// Where the quad does not give the advance (the quad runs to the next
// glyph's origin in spaced-out text; the size is the mean of unequal
// horizontal and vertical scales), the advance `mutool trace` lists for the
// glyph is the reference: such glyphs count as agreeing by trace.
//
// Prints per file the share of agreeing characters and of agreeing widths;
// a file below 99 % in either must be listed with the reason. Skips without
// the corpus or mutool.
#include <gtest/gtest.h>

#include "CorpusManifest.h"
#include "CorpusContent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "../FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Every page: the bound only stops a page tree that does not end.
constexpr int kPages = 1000;
// mutool gets this long per file: it spends minutes on the decompression
// bomb of the corpus and runs on in a Type 3 glyph that draws itself
// (bomb_giant, ContentStreamCycleType3insideType3), which are then left out.
const char* const kMuPdfSeconds = "20";
constexpr int kFormDepth = 8;

// Files below 99 % in the characters, and why. Annotations and widgets
// are read through their normal appearances as a viewer shows them.
const std::map<std::string, std::string> kKnownDifferences = {
    // MuPDF makes appearances of its own for widgets and annotations (from
    // field values, or where the file has none) and draws those.
    {"pdfium/combobox_form.pdf", "MuPDF's own widget appearances (the chosen values)"},
    {"pdfium/listbox_form.pdf", "MuPDF's own widget appearances (the list entries)"},
    {"pdfium/text_form_multiple.pdf", "MuPDF's own widget appearances (the field values)"},
    {"pdfium/freetext_annotation_without_da.pdf", "MuPDF's own appearance of a free-text annotation without one"},
    {"qpdf/form-filled-with-atril.pdf", "MuPDF's own widget appearances (values, check marks)"},
    {"qpdf/nontrivial-crypt-filter.pdf", "MuPDF's own appearance of a file-attachment annotation"},
    // The glyph names of these Type 3 fonts (square, triangle) are not in
    // the Adobe Glyph List; MuPDF knows them from a list of its own.
    {"pdfjs/Type3WordSpacing.pdf", "Type 3 glyph names outside the Adobe Glyph List"},
    {"pdfjs/simpletype3font.pdf", "Type 3 glyph names outside the Adobe Glyph List"},
    // A CIDFont without the FontDescriptor it requires: MuPDF refuses it
    // ("missing font descriptor") and shows its 12 bytes as U+FFFD; we
    // read its six two-byte codes with a substitute, as pdftotext does.
    {"pdfjs/90ms_rksj_h_sample.pdf", "a CIDFont without FontDescriptor, which MuPDF refuses"},
    // MuPDF's structured text drops glyphs drawn over others: its trace
    // lists the 616 glyphs we read, its text 480 characters.
    {"pdfjs/complex_ttf_font.pdf", "MuPDF's text drops glyphs drawn over others"},
    // The ToUnicode CMap maps some codes to no text (<>): MuPDF lists
    // U+FFFD for them, we no character.
    {"py-pdf/habibi-oneline-cmap.pdf", "codes mapped to no text, U+FFFD in MuPDF"},
    {"py-pdf/habibi-rotated.pdf", "codes mapped to no text, U+FFFD in MuPDF"},
    // The ToUnicode CMap maps its four codes to <ffff>, a non-character:
    // U+FFFD here, as pdftotext reads them; MuPDF keeps U+FFFF.
    {"pdfjs/arial_unicode_ab_cidfont.pdf", "codes mapped to U+FFFF, U+FFFD here as in pdftotext"},
    // MuPDF leaves out characters that fall outside the page.
    {"pdfium/cropped_text.pdf", "text outside the crop box"},
    // The crop box holds only the accented E of the line; the font has a
    // glyph for every character shown.
    {"pdfjs/endchar.pdf", "text outside the crop box"},
    {"py-pdf/imagemagick-images.pdf", "text above a page 3.84 units high"},
    {"pdfjs/ShowText-ShadingPattern.pdf", "a line running past the right edge of the page"},
    // Tokens are cut at the boundaries of the content streams: this reader
    // joins the streams with a line break, MuPDF without one.
    {"qpdf/split-content-stream.pdf", "tokens cut between content streams"},
    // Glyph names g3, g18 ... (glyph numbers of the original font): the
    // glyph-name rule reads gNN as NN + 30, MuPDF gives them no text.
    {"pdfjs/TAMReview.pdf", "glyph names gNN read as the character NN + 30"},
    // A simple TrueType font named SimHei whose string bytes are GBK pairs:
    // MuPDF decodes them as Chinese, a simple font's codes are single bytes.
    {"pdfjs/SimFang-variant.pdf", "two-byte Chinese text in a simple TrueType font"},
    // MuPDF writes the codes of ZapfDingbats text as ASCII; ours are the
    // dingbats of the Zapf Dingbats glyph list (a1 -> U+2701 ...).
    {"pdfjs/ZapfDingbats.pdf", "ZapfDingbats codes as dingbats, not ASCII"},
    {"pdfjs/standard_fonts.pdf", "ZapfDingbats codes as dingbats, not ASCII (its later pages)"},
};

// Files below 99 % in the widths, and why.
const std::map<std::string, std::string> kKnownWidthDifferences = {
    // A test font whose /Widths give 600 for every code while its hmtx says
    // 293: MuPDF places the glyphs by /Widths but reports the program's
    // advance, which our outline loading cannot read (the composite glyph
    // refers to itself).
    {"pdfjs/recursiveCompositGlyf.pdf", "MuPDF reports the program's advance where /Widths differ"},
    // A CID-keyed CFF program: MuPDF places the glyphs by /W (its trace's x
    // steps are 707 for A, ours) but reports the program's own advance
    // (1448 thousandths of the em).
    {"pdfjs/text_clip_cff_cid.pdf", "MuPDF reports the CFF program's advance where /W differs"},
};

// The name of a font as MuPDF lists it: without a subset prefix.
std::string PlainFontName(std::string name) {
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    return name;
}

// One glyph shown with a simple font: its character (when it stands for
// exactly one), its advance in thousandths of text space and its font.
struct Glyph {
    UInt32 c = 0;
    double advance = 0;
    // The advance of the glyph in the embedded program, NaN without one.
    double program_advance = std::nan("");
    std::shared_ptr<const std::string> font;
};

struct PageText {
    std::u16string text;
    std::vector<Glyph> glyphs;
    long unbuilt_strings = 0;
};

// Unicode and advances of one font's codes.
class TextFont {
public:
    explicit TextFont(SDF::Obj* dict) {
        m_font = Font(dict);
        m_name = std::make_shared<const std::string>(PlainFontName(m_font.GetName()));
        m_type = m_font.GetType();
        if (m_type == Font::e_Type3) {
            // Glyph space to thousandths of text space.
            m_width_scale = m_font.GetType3FontMatrix().a * 1000;
            m_name = std::make_shared<const std::string>("Type3");
        }
        // MuPDF's quads of vertical text do not give the advance.
        m_widths = m_font.IsHorizontalMode();
    }

    int GetType() const { return m_type; }

    // Appends the text of a string to `out`.
    void Decode(const UInt8* bytes, Int32 n, PageText& out) {
        corpus::ForEachCode(m_font, bytes, n, [&](UInt32 code) {
            Unicode units[16];
            Int32 count = 0;
            // A code without text is U+FFFD here, as MuPDF writes it (ours
            // answers false with a private-use stand-in).
            if (!m_font.MapToUnicode(code, units, 16, &count, true)) {
                units[0] = 0xFFFD;
                count = 1;
            }
            count = std::min(count, 16);
            out.text.append(reinterpret_cast<char16_t*>(units), static_cast<std::size_t>(count));
            if (m_widths && count == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) {
                out.glyphs.push_back(
                    {units[0], m_font.GetWidth(code) * m_width_scale, ProgramAdvance(code), m_name});
            }
        });
    }

private:
    double ProgramAdvance(UInt32 code) const {
        UInt32 glyph = 0;
        if (m_type == Font::e_Type3 || !m_font.IsEmbedded()) return std::nan("");
        const UInt32 key = m_type == Font::e_Type0 ? m_font.MapToCID(code) : code;
        if (!m_font.GetGlyphIndex(key, &glyph) || glyph == 0) return std::nan("");
        // A glyph the program cannot load has no advance to compare.
        try {
            return m_font.GetGIDHorzAdvance(glyph);
        } catch (const Common::Exception&) {
            return std::nan("");
        }
    }

    Font m_font;
    int m_type = 0;
    std::shared_ptr<const std::string> m_name;
    double m_width_scale = 1;
    bool m_widths = true;
};

// The text of shown strings, one font object per dictionary.
class PageTextReader {
public:
    explicit PageTextReader(PageText& out) : m_out(out) {}

    void Show(SDF::Obj* dict, const UInt8* bytes, Int32 n) {
        if (!dict) return;
        auto it = m_fonts.find(dict);
        if (it == m_fonts.end()) {
            std::unique_ptr<TextFont> font;
            try {
                font = std::make_unique<TextFont>(dict);
            } catch (const Common::Exception&) {
            }
            it = m_fonts.emplace(dict, std::move(font)).first;
        }
        if (!it->second) {
            ++m_out.unbuilt_strings;
            return;
        }
        try {
            it->second->Decode(bytes, n, m_out);
        } catch (const Common::Exception&) {
            ++m_out.unbuilt_strings;
        }
    }

private:
    PageText& m_out;
    std::map<SDF::Obj*, std::unique_ptr<TextFont>> m_fonts;
};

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

// A c="..." attribute of MuPDF's structured text, decoded.
UInt32 CharOfAttribute(const std::string& v) {
    if (v.empty()) return 0;
    if (v == "&quot;") return '"';
    if (v == "&amp;") return '&';
    if (v == "&lt;") return '<';
    if (v == "&gt;") return '>';
    if (v == "&apos;") return '\'';
    if (v.rfind("&#x", 0) == 0) return static_cast<UInt32>(std::strtoul(v.c_str() + 3, nullptr, 16));
    // UTF-8
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    const int len = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    UInt32 cp = len == 1 ? p[0] : p[0] & (0xFF >> (len + 1));
    for (int i = 1; i < len && i < static_cast<int>(v.size()); ++i) cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

// The value of attribute `key` in the tag that starts at `at`.
std::string Attribute(const std::string& xml, std::size_t at, const char* key) {
    const std::size_t end = xml.find('>', at);
    const std::string pattern = std::string(" ") + key + "=\"";
    const std::size_t found = xml.find(pattern, at);
    if (found == std::string::npos || found > end) return {};
    const std::size_t from = found + pattern.size();
    return xml.substr(from, xml.find('"', from) - from);
}

struct MuPdfText {
    std::multiset<UInt32> characters;
    // (font name, character) and character alone: the advances MuPDF
    // gives, in thousandths of the em.
    std::map<std::pair<std::string, UInt32>, std::vector<double>> widths;
    std::map<UInt32, std::vector<double>> widths_by_character;
    std::set<std::string> fonts;
};

MuPdfText ReadMuPdfText(const std::string& xml) {
    MuPdfText out;
    std::u16string text;
    std::string font;
    double size = 0;
    bool vertical = false;
    for (std::size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
        if (xml.compare(at, 6, "<line ") == 0) {
            vertical = Attribute(xml, at, "wmode") == "1";
        } else if (xml.compare(at, 6, "<font ") == 0) {
            font = Attribute(xml, at, "name");
            size = std::atof(Attribute(xml, at, "size").c_str());
            out.fonts.insert(font);
        } else if (xml.compare(at, 6, "<char ") == 0) {
            const UInt32 cp = CharOfAttribute(Attribute(xml, at, "c"));
            if (cp >= 0x10000) {
                text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(cp));
            }
            double q[8] = {};
            if (!vertical && size > 0 &&
                std::sscanf(Attribute(xml, at, "quad").c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &q[0], &q[1], &q[2],
                            &q[3], &q[4], &q[5], &q[6], &q[7]) == 8) {
                const double width = std::hypot(q[2] - q[0], q[3] - q[1]) / size * 1000;
                out.widths[{font, cp}].push_back(width);
                out.widths_by_character[cp].push_back(width);
            }
        }
    }
    out.characters = Characters(text);
    return out;
}

// The advances `mutool trace` lists: by (font name, character) and by
// character, in thousandths of the em.
struct MuPdfTrace {
    std::map<std::pair<std::string, UInt32>, std::vector<double>> advances;
    std::map<UInt32, std::vector<double>> advances_by_character;
    std::set<std::string> fonts;
};

MuPdfTrace ReadMuPdfTrace(const std::string& xml) {
    MuPdfTrace out;
    std::string font;
    bool vertical = false;
    for (std::size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
        if (xml.compare(at, 6, "<span ") == 0) {
            font = PlainFontName(Attribute(xml, at, "font"));
            vertical = Attribute(xml, at, "wmode") == "1";
            out.fonts.insert(font);
        } else if (xml.compare(at, 3, "<g ") == 0 && !vertical) {
            const UInt32 cp = CharOfAttribute(Attribute(xml, at, "unicode"));
            const double adv = std::atof(Attribute(xml, at, "adv").c_str()) * 1000;
            out.advances[{font, cp}].push_back(adv);
            out.advances_by_character[cp].push_back(adv);
        }
    }
    return out;
}

struct WidthAgreement {
    std::size_t compared = 0;
    std::size_t agreeing = 0;
    // MuPDF's quads measure the program's own advance, which /Widths
    // overrides: compared with that instead.
    std::size_t program_measured = 0;
    std::size_t not_shown = 0;  // MuPDF gives no width for the character
    std::size_t by_trace = 0;   // of the agreeing, by the traced advance
};

// The widths MuPDF gives a glyph's character, by font name when MuPDF has
// a font of that name, else by character alone; null for none.
template <typename Map, typename ByCharacter>
const std::vector<double>* WidthsOf(const Glyph& g, const std::set<std::string>& fonts, const Map& by_font,
                                    const ByCharacter& by_character) {
    if (fonts.count(*g.font)) {
        auto it = by_font.find({*g.font, g.c});
        return it == by_font.end() ? nullptr : &it->second;
    }
    auto it = by_character.find(g.c);
    return it == by_character.end() ? nullptr : &it->second;
}

WidthAgreement CompareWidths(const std::vector<Glyph>& glyphs, const MuPdfText& ref, const MuPdfTrace* trace) {
    WidthAgreement out;
    for (const Glyph& g : glyphs) {
        // White space, codes without text and the ligatures MuPDF splits
        // are not compared.
        if (g.c <= 0x20 || g.c == 0xA0 || g.c == 0xFFFD || (g.c >= 0xFB00 && g.c <= 0xFB06)) continue;
        const std::vector<double>* widths = WidthsOf(g, ref.fonts, ref.widths, ref.widths_by_character);
        if (!widths) {
            ++out.not_shown;
            continue;
        }
        auto near = [](double w, double ours) { return std::fabs(w - ours) <= 0.005 * std::fabs(w) + 0.01; };
        bool agree = false;
        bool program = false;
        for (double w : *widths) {
            agree = agree || near(w, g.advance);
            program = program || near(w, g.program_advance);
        }
        if (!agree && program) {
            ++out.program_measured;
            continue;
        }
        if (!agree && trace) {
            if (const std::vector<double>* advances =
                    WidthsOf(g, trace->fonts, trace->advances, trace->advances_by_character)) {
                for (double w : *advances) agree = agree || near(w, g.advance);
                out.by_trace += agree;
            }
        }
        ++out.compared;
        out.agreeing += agree;
    }
    return out;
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

TEST(CorpusTextTest, UnicodeAndWidthsAgreeWithMuPdf) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    Fnt::BuildBase14WidthTables();
    testing::ScopedFreeTypeLibrary freetype;
    // The predefined CMaps (encodings, collections) come from the built-in
    // resources, as in the started toolkit.
    struct Resources {
        Resources() { LoadBuiltInResourceDoc(); }
        ~Resources() { FreeResourceDoc(); }
    } resources;
    WidthAgreement all_widths;
    // ReadManifest gives this shard's rows.
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const fs::path path = dir / row.file;
        PageText ours;
        int pages = 0;
        try {
            PDFDoc doc(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            PageIterator end = doc.GetPageEnd();
            for (PageIterator it = doc.GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                PageTextReader reader(ours);
                corpus::ShownStrings([&](SDF::Obj* font, const UInt8* bytes, Int32 n) { reader.Show(font, bytes, n); },
                                     kFormDepth)
                    .ReadPage(it.Current().GetSDFObj());
            }
        } catch (const Common::Exception&) {
            continue;
        }
        if (pages == 0) continue;
        // The reader's options and the file (mutool draw and trace take both).
        std::vector<std::string> input;
        if (!row.password.empty()) input = {"-p", row.password};
        input.insert(input.end(), {path.string(), "1-" + std::to_string(pages)});
        const auto mutool = [&](std::vector<std::string> argv) {
            argv.insert(argv.begin(), {"timeout", kMuPdfSeconds, "mutool"});
            argv.insert(argv.end(), input.begin(), input.end());
            return support::RunCommand(argv, support::ErrorOutput::e_discard);
        };
        const support::CommandResult ref = mutool({"draw", "-F", "stext", "-o", "-"});
        if (!ref.ran || ref.status != 0) continue;
        const MuPdfText mupdf = ReadMuPdfText(ref.output);
        const std::multiset<UInt32> a = Characters(ours.text);
        const std::multiset<UInt32>& b = mupdf.characters;
        // KZR_TEXT_DUMP=<file of the manifest>: both sides' characters, to
        // look at a difference.
        if (const char* dump = std::getenv("KZR_TEXT_DUMP"); dump && row.file == dump) {
            for (const auto* side : {&a, &b}) {
                std::printf("%s:", side == &a ? "ours" : "mupdf");
                for (UInt32 c : *side) std::printf(" %04X", c);
                std::printf("\n");
            }
        }
        const std::size_t total = std::max(a.size(), b.size());
        if (total == 0) continue;
        const double share = 100.0 * static_cast<double>(Common(a, b)) / static_cast<double>(total);
        WidthAgreement widths = CompareWidths(ours.glyphs, mupdf, nullptr);
        if (widths.agreeing < widths.compared) {
            const support::CommandResult traced = mutool({"trace"});
            if (traced.ran && traced.status == 0) {
                const MuPdfTrace trace = ReadMuPdfTrace(traced.output);
                widths = CompareWidths(ours.glyphs, mupdf, &trace);
            }
        }
        all_widths.compared += widths.compared;
        all_widths.agreeing += widths.agreeing;
        all_widths.not_shown += widths.not_shown;
        all_widths.program_measured += widths.program_measured;
        all_widths.by_trace += widths.by_trace;
        const double width_share =
            widths.compared ? 100.0 * static_cast<double>(widths.agreeing) / static_cast<double>(widths.compared) : 100;
        std::printf("text\t%s\t%.2f %%\tours %zu\tmupdf %zu\tstrings-not-decoded %ld\twidths %.2f %% of %zu"
                    "\tnot-shown %zu\tprogram-measured %zu\tby-trace %zu\n",
                    row.file.c_str(), share, a.size(), b.size(), ours.unbuilt_strings, width_share, widths.compared,
                    widths.not_shown, widths.program_measured, widths.by_trace);
        std::fflush(stdout);
        if (share < 99.0 && !kKnownDifferences.count(row.file)) {
            ADD_FAILURE() << row.file << ": " << share << " % of the characters agree with MuPDF";
        }
        if (width_share < 99.0 && !kKnownWidthDifferences.count(row.file)) {
            ADD_FAILURE() << row.file << ": " << width_share << " % of " << widths.compared
                          << " glyph advances agree with MuPDF";
        }
        // A listed file that agrees now must leave the list.
        if (share >= 99.0 && kKnownDifferences.count(row.file)) {
            ADD_FAILURE() << row.file << " agrees now (" << share << " %): remove it from the known differences";
        }
        if (width_share >= 99.0 && kKnownWidthDifferences.count(row.file)) {
            ADD_FAILURE() << row.file << " widths agree now: remove it from the known width differences";
        }
    }
    std::printf("widths\tall\t%zu of %zu agree (%zu by trace)\tnot-shown %zu\tprogram-measured %zu\n",
                all_widths.agreeing, all_widths.compared, all_widths.by_trace, all_widths.not_shown,
                all_widths.program_measured);
    Fnt::FreeBase14WidthTables();
}

}  // namespace
}  // namespace kzr::PDF
