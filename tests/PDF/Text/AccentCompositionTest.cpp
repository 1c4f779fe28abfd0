// Spacing accents drawn as glyphs of their own over (or under) a letter, as
// TeX draws them, read as the precomposed letter, checked against
// pdftotext's reading of the same pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "Common/UString.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {
namespace {

const char* const kAccents[] = {"grave",    "acute", "circumflex",   "tilde", "macron",  "breve",  "dotaccent",
                                "dieresis", "ring",  "hungarumlaut", "caron", "cedilla", "ogonek"};

// Object 5: a Type 3 font (glyph space 1/100, advance 50, size 10 gives 5
// points) whose letters a to z and A to Z paint a box (5, 0, 45, 70), whose
// accents at codes 1 to 13 (kAccents in order) paint a small box above the
// letter height, the cedilla and the ogonek one below the baseline; code 32
// is an empty space.
std::map<unsigned, std::string> AccentFont() {
    std::string differences = "1";
    std::string procs = "/space 8 0 R";
    for (const char* accent : kAccents) {
        differences += std::string(" /") + accent;
        const bool below = std::string(accent) == "cedilla" || std::string(accent) == "ogonek";
        procs += std::string(" /") + accent + (below ? " 7 0 R" : " 6 0 R");
    }
    differences += " 32 /space 65";
    for (char c = 'A'; c <= 'Z'; ++c) differences += std::string(" /") + c;
    differences += " 97";
    for (char c = 'a'; c <= 'z'; ++c) differences += std::string(" /") + c;
    for (char c = 'A'; c <= 'Z'; ++c) procs += std::string(" /") + c + " 9 0 R";
    for (char c = 'a'; c <= 'z'; ++c) procs += std::string(" /") + c + " 9 0 R";
    std::string widths;
    for (int c = 1; c <= 122; ++c) widths += "50 ";
    return {{5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 -20 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                "/FirstChar 1 /LastChar 122 /Widths [" +
                    widths + "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /CharProcs << " +
                    procs + " >> /Resources << >> >>"},
            {6, StreamBody("50 0 d0 15 80 20 15 re f")},
            {7, StreamBody("50 0 d0 15 -20 20 15 re f")},
            {8, StreamBody("50 0 d0")},
            {9, StreamBody("50 0 d0 5 0 40 70 re f")}};
}

std::string AccentPage(const std::string& content) {
    return ReaderFile(content, "<< /Font << /F 5 0 R >> >>", AccentFont());
}

// The page's words in UTF-8, one space between them.
std::string ExtractedWords(const std::string& file) {
    PDFDoc doc = OpenFile(file);
    TextExtractor extractor;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    const ExtractedText& text = extractor.GetText();
    std::string out;
    ExtractedLine line;
    for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) {
        ExtractedWord word;
        for (UInt64 w = line.m_first_word; ReadWord(text, line, w, word); w = word.m_next) {
            if (!out.empty()) out += ' ';
            out += UString(text.m_text.data() + word.m_text_start, static_cast<int>(word.m_char_count)).ConvertToUtf8();
        }
    }
    return out;
}

// pdftotext's words of the page, one space between them. pdftotext writes
// an accent it joins as a combining mark after the letter; Python's NFC
// puts the pair into the precomposed letter a search for the word types.
std::string PdftotextWords(const std::string& file) {
    support::ScratchDir dir("kzr-accents");
    const std::string text = dir.File("out.txt");
    const std::string pdf = dir.Write("in.pdf", file);
    EXPECT_EQ(support::RunCommand({"pdftotext", pdf, text}, support::ErrorOutput::e_discard).status, 0);
    const support::CommandResult nfc = support::RunCommand(
        {support::Python(), "-c",
         "import sys, unicodedata\n"
         "words = unicodedata.normalize('NFC', open(sys.argv[1], encoding='utf-8').read()).split()\n"
         "sys.stdout.write(' '.join(words))\n",
         text});
    EXPECT_EQ(nfc.status, 0) << nfc.output;
    return nfc.output;
}

// Every accent over (under) its letter, drawn the way TeX draws it: the
// accent, a step back, the letter.
TEST(AccentComposition, EachSpacingAccentJoinsTheLetterItSitsOn) {
    KZR_REQUIRE_TOOL("pdftotext");
    struct Case {
        char letter;
        const char* want;
    };
    const Case cases[] = {{'a', "x\u00E0x"}, {'e', "x\u00E9x"}, {'e', "x\u00EAx"}, {'n', "x\u00F1x"},
                          {'a', "x\u0101x"}, {'a', "x\u0103x"}, {'z', "x\u017Cx"}, {'u', "x\u00FCx"},
                          {'a', "x\u00E5x"}, {'o', "x\u0151x"}, {'c', "x\u010Dx"}, {'c', "x\u00E7x"},
                          {'e', "x\u0119x"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(kAccents[i]);
        char content[96];
        std::snprintf(content, sizeof content, "BT /F 10 Tf 20 200 Td [(x\\%03o) 500 (%cx)] TJ ET",
                      static_cast<unsigned>(i + 1), cases[i].letter);
        const std::string file = AccentPage(content);
        // pdftotext leaves the ogonek apart ("x˛ ex"); the others it joins.
        if (std::string(kAccents[i]) != "ogonek") EXPECT_EQ(PdftotextWords(file), cases[i].want);
        EXPECT_EQ(ExtractedWords(file), cases[i].want);
    }
}

TEST(AccentComposition, AccentsDrawnApartReadAsPdftotextReadsThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* what;
        const char* content;
        const char* want;  // also pdftotext's words
    };
    const Case cases[] = {
        {"accent first, in a text element of its own",
         "BT /F 10 Tf 20 200 Td (Guib) Tj 20 0 Td (\\002) Tj 0 0 Td (e) Tj ET", "Guib\u00E9"},
        {"the letter first, the accent after a step back", "BT /F 10 Tf 20 200 Td [(Ha) 500 (\\010rdle)] TJ ET",
         "H\u00E4rdle"},
        {"accent first, the rest of the word after a step back",
         "BT /F 10 Tf 20 200 Td [(H\\010) 500 (ardle)] TJ ET", "H\u00E4rdle"},
        {"the accent after the letter's text object",
         "BT /F 10 Tf 20 200 Td (Gu) Tj ET BT /F 10 Tf 25 200 Td (\\002) Tj ET", "G\u00FA"},
        {"a raised accent", "BT /F 10 Tf 20 200 Td (Guib) Tj 3 Ts 20 0 Td (\\002) Tj 0 Ts 0 0 Td (e) Tj ET",
         "Guib\u00E9"},
        {"a cedilla", "BT /F 10 Tf 20 200 Td [(fa) (\\014) 500 (cade)] TJ ET", "fa\u00E7ade"},
        // Accents that stay apart.
        {"an accent beside the letters", "BT /F 10 Tf 20 200 Td (G\\002x) Tj ET", "G\u00B4x"},
        {"an accent after a space", "BT /F 10 Tf 20 200 Td (a \\002) Tj ET", "a \u00B4"},
        {"two accents, neither over a letter", "BT /F 10 Tf 20 200 Td (\\002\\002e) Tj ET", "\u00B4\u00B4e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = AccentPage(c.content);
        ASSERT_EQ(PdftotextWords(file), c.want);
        EXPECT_EQ(ExtractedWords(file), c.want);
    }
}

// A letter without a precomposed form under the accent keeps both glyphs,
// where pdftotext writes the letter and the combining mark ("qx\u0301").
TEST(AccentComposition, APairWithoutAPrecomposedLetterStaysApart) {
    EXPECT_EQ(ExtractedWords(AccentPage("BT /F 10 Tf 20 200 Td [(q\\002) 500 (x)] TJ ET")), "q\u00B4x");
}

}  // namespace
}  // namespace kzr::PDF::testing
