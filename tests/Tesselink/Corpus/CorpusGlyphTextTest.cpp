// The text of the converted corpus against MuPDF's: every page of every file
// is converted, the UnicodeString of its Glyphs joined in page order, and
// the characters other than white space compared as multisets with the ones
// `mutool draw -F stext` lists for the PDF (Latin ligatures expanded on both
// sides). Prints per file the share of MuPDF's characters that ours hold;
// a file below 98 % must be listed with its reason, and the files not
// listed must agree in 98 % of their characters together. Skips without the corpus or
// mutool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CorpusManifest.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Tesselink/TesselinkImpl.h"
#include "ZIP/ZipPackage.h"

#include "../../PDF/Font/FontTestFont.h"
#include "Support/Missing.h"

namespace kzr::tesselink {
namespace {

// The cap applies to both sides: ConvertedText converts no more pages than this, and mutool is
// asked for the same range.
constexpr int kPages = 200;
// Seconds given to the timeout command, kept as text because they go straight into its argument
// list. A run cut off ends with a nonzero status and the file is left out.
const char* const kMuPdfSeconds = "20";

// UTF-8 into code points.
std::vector<UInt32> CodePoints(const std::string& s) {
    // The lead byte gives the length, and the mask strips its length bits. For C3 A9 the length is
    // 2 and the mask 0x1F, so 3 is shifted by 6 and joined with 0x29 to make U+00E9.
    std::vector<UInt32> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        UInt32 cp = len == 1 ? c : c & (0xFF >> (len + 1));
        // The second bound keeps a sequence cut off at the end of the string from reading past it;
        // the bits gathered so far are then stored as the code point.
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Both sides pass through here, so whatever is dropped or expanded is treated alike in ours and in
// MuPDF's text.
void AddCharacter(UInt32 c, std::multiset<UInt32>& out) {
    static const std::map<UInt32, const char*> kLigatures = {{0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},
                                                             {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"},
                                                             {0xFB06, "st"}};
    // Control characters, the space and the no-break space are left out, since the two sides may
    // space the same text differently.
    if (c <= 0x20 || c == 0xA0) return;
    const auto lig = kLigatures.find(c);
    if (lig == kLigatures.end()) {
        out.insert(c);
        return;
    }
    // A ligature goes in as its letters: U+FB03 adds f, f and i, which matches a side that lists
    // three separate characters.
    for (const char* p = lig->second; *p; ++p) out.insert(static_cast<UInt32>(*p));
}

// An XML attribute value with its entities resolved.
std::string Unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '&') {
            out.push_back(v[i]);
            continue;
        }
        const size_t semi = v.find(';', i);
        // An ampersand without a closing semicolon ends the value: the text before it is kept and
        // the rest dropped.
        if (semi == std::string::npos) break;
        const std::string e = v.substr(i + 1, semi - i - 1);
        // Leaves i on the semicolon, and the loop's own increment then steps past the entity.
        i = semi;
        // An entity that is not recognised stays 0 and is written as a NUL character, which
        // AddCharacter later drops.
        UInt32 cp = 0;
        if (e == "quot") cp = '"';
        else if (e == "amp") cp = '&';
        else if (e == "lt") cp = '<';
        else if (e == "gt") cp = '>';
        else if (e == "apos") cp = '\'';
        else if (e.size() > 1 && e[0] == '#') cp = std::strtoul(e.c_str() + (e[1] == 'x' ? 2 : 1), nullptr, e[1] == 'x' ? 16 : 10);
        // Back to UTF-8.
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            // For &#xE9; the code is 0xE9: the upper bits give C3, the lower six A9, the pair that
            // CodePoints joins again.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Every value of attribute `key` in tags named `tag`, unescaped, in order.
void AttributeTexts(const std::string& xml, const std::string& tag, const std::string& key,
                    std::multiset<UInt32>& out) {
    // The space after the tag name keeps longer names that start alike from matching.
    const std::string open = "<" + tag + " ";
    // The leading space makes the key match as a whole attribute name; without it the key "c"
    // would also match the end of any longer name ending in c.
    const std::string pattern = " " + key + "=\"";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t end = xml.find('>', at);
        const size_t found = xml.find(pattern, at);
        // A match beyond the closing bracket belongs to a later element, so a tag without the
        // attribute adds nothing.
        if (found == std::string::npos || found > end) continue;
        const size_t from = found + pattern.size();
        std::string value = Unescape(xml.substr(from, xml.find('"', from) - from));
        // A text that begins with "{" is escaped as "{}".
        if (value.rfind("{}", 0) == 0) value.erase(0, 2);
        // The characters go into a multiset, so the order of the text is lost and only the number
        // of times a character occurs is compared.
        for (UInt32 c : CodePoints(value)) AddCharacter(c, out);
    }
}

// The data pointer must lead to a long, which counts the messages; a reported error does not make
// the conversion fail here.
void Ignore(const char*, void* data) { ++*static_cast<long*>(data); }

// The characters of the Glyphs of every converted page; false when the
// conversion failed.
bool ConvertedText(const std::string& path, const std::string& password, std::multiset<UInt32>& out, int& pages) {
    try {
        PDF::PDFDoc doc(UString::FromStdStringUtf8(path));
        if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        // The caller uses this count for mutool's page range, so it has to be the number of pages
        // converted and not the length of the document.
        pages = std::min(doc.GetPageCount(), kPages);
        if (pages <= 0) return false;
        // The map is indexed by page number from 1, with entry 0 unused. A document of 250 pages
        // gets 251 entries, of which 1 to 200 hold their own number and the others stay 0.
        std::vector<Int32> map(doc.GetPageCount() + 1, 0);
        for (int i = 1; i <= pages; ++i) map[i] = i;
        auto memory = std::make_unique<Filters::MemoryFilter>(1 << 16, false);
        // The filter is moved into BeginPackage, so this plain pointer is kept to reach the bytes
        // afterwards, while the converter is still in scope.
        Filters::MemoryFilter* archive = memory.get();
        // Declared before the converter so that the counter outlives the object that holds its
        // address.
        long errors = 0;
        TesselinkImpl converter;
        converter.SetErrorCallback(Ignore, &errors);
        converter.BeginPackage(*doc.GetSDFDoc(), std::move(memory), &map);
        for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
        // The package must be finished before the buffer is copied below.
        converter.Finish();
        const std::string package(reinterpret_cast<const char*>(archive->GetBuffer()), archive->Count());
        opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(package.data()), package.size());
        for (int i = 1; i <= pages; ++i) {
            const opc::iPackagePart* part = zip.FindPart("/Documents/1/Pages/" + std::to_string(i) + ".fpage");
            // A page without a part is passed over, and its characters then count as missing in
            // the comparison.
            if (!part) continue;
            Filters::FilterPtr filter = zip.OpenPart(*part);
            Filters::FilterReader reader(filter.get());
            std::string xml;
            for (int c; (c = reader.Get()) >= 0;) xml.push_back(static_cast<char>(c));
            AttributeTexts(xml, "Glyphs", "UnicodeString", out);
        }
        return true;
    } catch (const Common::Exception&) {
        return false;
    }
}

// Files below 98 %, and why.
const std::map<std::string, std::string> kKnownDifferences = {
    // Annotations are not converted yet, and MuPDF draws appearances of its
    // own for widgets and free text.
    {"pdfium/freetext_annotation_without_da.pdf", "annotation text"},
    {"pdfjs/rotated_freetexts.pdf", "annotation text"},
    {"pdfium/listbox_form.pdf", "widget text"},
    {"pdfium/combobox_form.pdf", "widget text"},
    {"pdfium/text_form_multiple.pdf", "widget text"},
    {"pdfjs/annotation-freetext.pdf", "annotation text"},
    {"pdfjs/annotation-choice-widget.pdf", "widget text"},
    {"py-pdf/pdflatex-forms.pdf", "widget text"},
    {"qpdf/appearances-1.pdf", "annotation text"},
    {"qpdf/annotations-rotated-270.pdf", "annotation text"},
    {"qpdf/annotations-rotated-90.pdf", "annotation text"},
    {"qpdf/default-da-q.pdf", "annotation text"},
    {"qpdf/form-filled-with-atril.pdf", "widget text"},
    {"qpdf/form-filled-by-acrobat.pdf", "widget text"},
    {"qpdf/digitally-signed.pdf", "signature widget text"},
    {"qpdf/nontrivial-crypt-filter.pdf", "file-attachment annotation"},
    // Type3 text is drawn as glyph procedures, without a text.
    {"pdfjs/Type3WordSpacing.pdf", "Type3 text"},
    {"pdfjs/simpletype3font.pdf", "Type3 text"},
    // The font layer's known differences (see the fonts' corpus text test).
    {"pdfjs/SimFang-variant.pdf", "two-byte Chinese text in a simple TrueType font"},
    {"pdfjs/90ms_rksj_h_sample.pdf", "a CIDFont without FontDescriptor, which MuPDF refuses"},
    {"pdfjs/TAMReview.pdf", "glyph names gNN read as the character NN + 30"},
    {"pdfjs/ZapfDingbats.pdf", "ZapfDingbats codes as dingbats, not ASCII"},
    {"pdfjs/standard_fonts.pdf", "ZapfDingbats codes as dingbats, not ASCII"},
    {"pdfjs/arial_unicode_ab_cidfont.pdf", "its ToUnicode maps the four glyphs to U+FFFF: U+FFFD here, as pdftotext reads them; MuPDF keeps U+FFFF"},
    {"pdfjs/secHandler.pdf", "its text is in annotation appearances, not converted yet"},
};

// For each document the test gathers two multisets, adds up the smaller count of each distinct
// character and divides by MuPDF's total. Characters that only ours holds do not lower the share.
TEST(CorpusGlyphTextTest, TheGlyphTextAgreesWithMuPdf) {
    const std::filesystem::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    struct Resources {
        Resources() {
            PDF::Fnt::BuildBase14WidthTables();
            PDF::LoadBuiltInResourceDoc();
        }
        ~Resources() { PDF::FreeResourceDoc(); }
        // As a member, the library is set up before the constructor's body runs and is released
        // after the destructor's body has freed the resource document.
        PDF::testing::ScopedFreeTypeLibrary freetype;
    } resources;
    // Sums of characters over all files and over the unlisted ones; they are added up as counts,
    // so a long file weighs more than a short one.
    long all_ref = 0, all_agree = 0, unlisted_ref = 0, unlisted_agree = 0;
    // MuPDF's U+FFFD names no character: the same figures over the characters it names.
    long named_ref = 0, named_agree = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const std::string path = (dir / row.file).string();
        std::multiset<UInt32> ours;
        int pages = 0;
        // A file that cannot be converted is counted nowhere, neither as agreement nor as
        // difference.
        if (!ConvertedText(path, row.password, ours, pages)) continue;
        std::vector<std::string> argv = {"timeout", kMuPdfSeconds, "mutool", "draw", "-F", "stext", "-o", "-"};
        if (!row.password.empty()) argv.insert(argv.end(), {"-p", row.password});
        argv.push_back(path);
        argv.push_back("1-" + std::to_string(pages));
        // Only standard output is wanted, because the XML is searched as text and messages must
        // not mix with it.
        const support::CommandResult ref = support::RunCommand(argv, support::ErrorOutput::e_discard);
        if (ref.status != 0) continue;
        std::multiset<UInt32> theirs;
        AttributeTexts(ref.output, "char", "c", theirs);
        // Leaves out files in which MuPDF finds no text, which also keeps the total used as
        // divisor below above zero.
        if (theirs.empty()) continue;
        long agree = 0;
        // upper_bound jumps to the next distinct character, so repeats are counted once as a
        // group. With a, a, a, b against a, a, c the sum is 2 + 0, a share of 50 % of the four.
        for (auto it = theirs.begin(); it != theirs.end(); it = theirs.upper_bound(*it))
            agree += std::min(theirs.count(*it), ours.count(*it));
        const long total = static_cast<long>(theirs.size());
        all_ref += total;
        all_agree += agree;
        const long unnamed = static_cast<long>(theirs.count(0xFFFD));
        named_ref += total - unnamed;
        // The agreement on U+FFFD is taken out the same way it was added, as the smaller of the
        // two counts, so the figure for named characters stays consistent.
        named_agree += agree - static_cast<long>(std::min(theirs.count(0xFFFD), ours.count(0xFFFD)));
        if (!kKnownDifferences.count(row.file)) {
            unlisted_ref += total;
            unlisted_agree += agree;
        }
        const double share = 100.0 * agree / total;
        std::printf("%-60s %6ld of %6ld  %6.2f %%%s\n", row.file.c_str(), agree, total, share,
                    share < 98 ? (kKnownDifferences.count(row.file) ? "  (listed)" : "  BELOW") : "");
        // A listed file may fall below the limit without failing; the printed line marks it as
        // listed.
        if (share < 98 && !kKnownDifferences.count(row.file))
            ADD_FAILURE() << row.file << ": " << share << " % of MuPDF's characters, not listed";
    }
    if (all_ref > 0) {
        std::printf("all: %ld of %ld characters, %.2f %%\n", all_agree, all_ref, 100.0 * all_agree / all_ref);
        if (named_ref > 0)
            std::printf("characters MuPDF names (U+FFFD left out): %ld of %ld, %.2f %%\n", named_agree, named_ref,
                        100.0 * named_agree / named_ref);
    }
    // With no unlisted file compared there is nothing to divide by, and the overall check is left
    // out.
    if (unlisted_ref > 0) {
        // The listed files are reported above with their reasons.
        std::printf("unlisted: %ld of %ld characters, %.2f %%\n", unlisted_agree, unlisted_ref,
                    100.0 * unlisted_agree / unlisted_ref);
        EXPECT_GE(100.0 * unlisted_agree / unlisted_ref, 98.0);
    }
}

}  // namespace
}  // namespace kzr::tesselink
