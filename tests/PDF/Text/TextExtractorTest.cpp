// Text of pages through the extractor: words and lines through the facade,
// and the glyph records, runs and run state that the text element
// processing makes (clip, visibility, spacing, Unicode values, mirrored
// pages, ActualText, the page's glyph limit).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestFont.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextExtractorLite.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {
namespace text_extractor_test {

// Object 5: a Type 3 font (glyph space 1/100, advance 50) whose letters
// paint a box (5, 0, 45, 70) and whose space paints nothing; object 6 the
// letters' procedure, 7 the space's. Object 8: a font of the same glyphs
// with a ToUnicode map (object 9) for codes A to D.
std::string LetterWidths() {
    std::string widths;
    for (int c = 32; c <= 122; ++c) widths += "50 ";
    return widths;
}

std::string Type3Font(const std::string& extra = "") {
    std::string differences = "32 /space 65";
    for (char c = 'A'; c <= 'Z'; ++c) differences += std::string(" /") + c;
    differences += " 97";
    std::string procs = "/space 7 0 R";
    for (char c = 'a'; c <= 'z'; ++c) differences += std::string(" /") + c;
    for (char c = 'A'; c <= 'Z'; ++c) procs += std::string(" /") + c + " 6 0 R";
    for (char c = 'a'; c <= 'z'; ++c) procs += std::string(" /") + c + " 6 0 R";
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
           "/FirstChar 32 /LastChar 122 /Widths [" +
           LetterWidths() + "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /CharProcs << " +
           procs + " >> /Resources << >> " + extra + " >>";
}

// Object 14: a font of the same glyphs whose ToUnicode map (object 15)
// gives codes values that mix Latin and Arabic units, the space included,
// and values holding Arabic-Indic digits.
std::string MixedUnitsCMap() {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /M def "
           "1 begincodespacerange <00> <FF> endcodespacerange 8 beginbfchar "
           "<20> <0058062D> <41> <0058062D> <42> <062D0058> <43> <062D00580628> <44> <0058062D06440059> "
           "<45> <062D06440627> <46> <06610662> <47> <062806610662> endbfchar endcmap end end";
}

// Object 10: a form whose box keeps x below 50, drawing AB at 20 and CD at
// 80.
std::map<unsigned, std::string> FontObjects() {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
        "1 begincodespacerange <00> <FF> endcodespacerange 4 beginbfchar "
        "<41> <00010041> <42> <06440627> <43> <0041> <44> <00410042> endbfchar endcmap end end";
    return {{5, Type3Font()},
            {6, StreamBody("50 0 d0 5 0 40 70 re f")},
            {7, StreamBody("50 0 d0")},
            {8, Type3Font("/ToUnicode 9 0 R")},
            {9, StreamBody(cmap)},
            {12, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                 "/FirstChar 90 /LastChar 90 /Widths [0] /Encoding << /Type /Encoding /Differences [90 /Z] >> "
                 "/CharProcs << /Z 13 0 R >> /Resources << >> >>"},
            {13, StreamBody("0 0 d0 0 0 0 70 re f")},
            {14, Type3Font("/ToUnicode 15 0 R")},
            {15, StreamBody(MixedUnitsCMap())},
            {10, StreamBody("BT /F 10 Tf 20 200 Td (AB) Tj 60 0 Td (CD) Tj ET",
                            "/Type /XObject /Subtype /Form /BBox [0 0 50 300] /Resources << /Font << /F 5 0 R >> >>")}};
}

const char* const kResources = "<< /Font << /F 5 0 R /U 8 0 R /Z 12 0 R /M 14 0 R >> /XObject << /Fm 10 0 R >> >>";

std::string File(const std::string& content) { return ReaderFile(content, kResources, FontObjects()); }

std::string Unit(UInt16 c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    char buf[12];
    std::snprintf(buf, sizeof buf, "<%04X>", c);
    return buf;
}

// The page text: words joined by spaces, lines by "|".
std::string Lines(const ExtractedText& text) {
    std::string out;
    ExtractedLine line;
    for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) {
        if (!out.empty()) out += '|';
        ExtractedWord word;
        bool first = true;
        for (UInt64 w = line.m_first_word; ReadWord(text, line, w, word); w = word.m_next) {
            if (!first) out += ' ';
            first = false;
            for (UInt32 i = 0; i < word.m_char_count; ++i) out += Unit(text.m_text[word.m_text_start + i]);
        }
    }
    return out;
}

// The text of doc's first page through the facade, as Lines gives it, and
// the box of its first word (left as it is when there is none).
std::string FirstPageText(PDFDoc& doc, Rect& first_word) {
    TextExtractor extractor;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    const ExtractedText& text = extractor.GetText();
    ExtractedLine line;
    ExtractedWord word;
    if (ReadLine(text, kFirstLineIndex, line) && ReadWord(text, line, line.m_first_word, word)) first_word = word.m_box;
    return Lines(text);
}

// The page text of content through the facade; caller_flags as a caller
// gives them (a set bit turns the stored behaviour off).
std::string PageText(const std::string& content, UInt32 caller_flags = 0, const Rect* clip = nullptr,
                     const std::function<void(TextExtractor&)>& setup = {}) {
    PDFDoc doc = OpenFile(File(content));
    TextExtractor extractor;
    if (setup) setup(extractor);
    extractor.Begin(doc.GetPageIterator().Current(), clip, caller_flags, nullptr);
    EXPECT_NE(extractor.GetPage(), nullptr);
    return Lines(extractor.GetText());
}

// The runs of a block tree in layout order.
void CollectRuns(Block* block, std::vector<const TRun*>& out) {
    if (auto* para = dynamic_cast<TPara*>(block)) {
        for (TLine* line : para->m_lines) CollectRuns(line, out);
    } else if (auto* line = dynamic_cast<TLine*>(block)) {
        for (TRun* run : line->m_runs) CollectRuns(run, out);
    } else if (auto* run = dynamic_cast<TRun*>(block)) {
        out.push_back(run);
    }
}

// Each run's glyph values, fragments split by "/", runs by "|".
std::string RunGlyphs(const std::vector<const TRun*>& runs) {
    std::string out;
    for (const TRun* run : runs) {
        if (!out.empty()) out += '|';
        bool first = true;
        for (const WordFrag& frag : run->m_frags) {
            if (!first) out += '/';
            first = false;
            for (const GlyphRecord& g : frag.m_glyphs) out += Unit(g.m_char);
        }
    }
    return out;
}

// Hands every text and marked-content element of the page to the
// extractor, each through AddTextElement when singly (as the converter
// would) or else ProcessTextElement, and closes the open paragraph; the
// runs in the builder then.
std::vector<const TRun*> FeedPage(TextExtractorImpl& extractor, const Page& page, bool singly) {
    ElementReader reader;
    reader.Begin(page);
    while (Element* e = reader.Next()) {
        const int kind = e->GetType();
        if (kind != Element::e_text && kind != Element::e_marked_content_begin &&
            kind != Element::e_marked_content_end)
            continue;
        if (singly)
            extractor.AddTextElement(*e, reader);
        else
            extractor.ProcessTextElement(*e, reader);
    }
    reader.End();
    extractor.FlushBuilder();
    std::vector<const TRun*> runs;
    for (const auto& layout : extractor.m_builder.m_layouts)
        for (Block* block : layout->m_blocks) CollectRuns(block, runs);
    return runs;
}

// Feeds every text element of page 1 to a converter-style extractor; the
// extractor then holds the runs in its builder.
struct Feed {
    explicit Feed(const std::string& content, const std::function<void(TextExtractorImpl&)>& setup = {},
                  UInt32 flags = kConverterPageFlags)
        : doc(OpenFile(File(content))) {
        const Page page = doc.GetPageIterator().Current();
        if (setup) setup(extractor);
        extractor.PreparePage(page, nullptr, flags);
        runs = FeedPage(extractor, page, false);
    }

    std::string Glyphs() const { return RunGlyphs(runs); }

    PDFDoc doc;
    TextExtractorImpl extractor;
    std::vector<const TRun*> runs;
};

TEST(TextExtractor, WordsAndLines) {
    EXPECT_EQ(PageText("BT /F 10 Tf 20 200 Td (Hello World) Tj 0 -20 Td (Next) Tj ET"), "Hello World|Next");
}

TEST(TextExtractor, ClipKeepsWhatMeetsIt) {
    // Caller bit 0x08 turns clip tracking on. Glyphs are 5 wide: from 85,
    // A and B lie inside, the space ends at 100 and C starts there
    // (touching counts), D is out.
    const std::string content = "q 0 0 100 300 re W n BT /F 10 Tf 85 200 Td (AB CD) Tj ET Q";
    EXPECT_EQ(PageText(content, 0x08), "AB C");
    // Without clip tracking only the page box counts.
    EXPECT_EQ(PageText(content), "AB CD");
    // A form's box clips what it draws.
    EXPECT_EQ(PageText("/Fm Do", 0x08), "AB");
    // The caller's clip.
    const Rect left(0, 0, 93, 300);
    EXPECT_EQ(PageText("BT /F 10 Tf 90 200 Td (AB CD) Tj ET", 0, &left), "A");
    const Rect away(0, 0, 50, 50);
    EXPECT_EQ(PageText("BT /F 10 Tf 90 200 Td (AB) Tj ET", 0, &away), "");
}

TEST(TextExtractor, GlyphsWithoutExtentAreClipTestedGrownByOne) {
    // Z's box has no extent: at 100.5 it is within 1 of the clip's edge at
    // 100, at 101.5 it is not (caller bit 0x08: clip tracking on).
    EXPECT_EQ(PageText("q 0 0 100 300 re W n BT /Z 10 Tf 100.5 200 Td (Z) Tj ET Q", 0x08), "Z");
    EXPECT_EQ(PageText("q 0 0 100 300 re W n BT /Z 10 Tf 101.5 200 Td (Z) Tj ET Q", 0x08), "");
}

TEST(TextExtractor, InvisibleText) {
    // Caller bit 0x10 drops invisible text, whose codes still count in the
    // string offsets.
    EXPECT_EQ(PageText("BT /F 10 Tf 20 200 Td 3 Tr (AB) Tj 0 Tr (CD) Tj ET", 0x10), "CD");
    EXPECT_EQ(PageText("BT /F 10 Tf 20 200 Td 3 Tr (AB) Tj 0 Tr (CD) Tj ET"), "ABCD");
    Feed feed("BT /F 10 Tf 20 200 Td 3 Tr (AB) Tj 0 Tr (CD) Tj ET");
    ASSERT_EQ(feed.runs.size(), 2u);
    EXPECT_FALSE(feed.runs[0]->m_visible);
    EXPECT_TRUE(feed.runs[1]->m_visible);
    EXPECT_EQ(feed.runs[1]->m_frags.front().m_glyphs.front().m_offset, 2);
}

TEST(TextExtractor, SpacesAndCharacterSpacingEndWordsAndRuns) {
    struct Case {
        const char* what;
        const char* content;
        UInt64 runs;
        const char* glyphs;
    };
    const Case cases[] = {
        {"a space ends the word", "BT /F 10 Tf 20 200 Td (AB C) Tj ET", 1, "AB/C"},
        {"two spaces end the run", "BT /F 10 Tf 20 200 Td (AB  C) Tj ET", 2, "AB|C"},
        {"character spacing 10 keeps the run", "BT /F 10 Tf 10 Tc 20 200 Td (ABC) Tj ET", 1, "ABC"},
        {"character spacing above 10 splits every glyph", "BT /F 10 Tf 10.5 Tc 20 200 Td (ABC) Tj ET", 3,
         "A|B|C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed feed(c.content);
        EXPECT_EQ(feed.extractor.m_next_run_id, c.runs);
        EXPECT_EQ(feed.Glyphs(), c.glyphs);
    }
}

TEST(TextExtractor, UnicodeValuesOfGlyphs) {
    // Through the ToUnicode map: <41> is a control unit then A, <42> an
    // Arabic pair, <44> a Latin pair.
    Feed feed("BT /U 10 Tf 20 200 Td (ABCD) Tj ET");
    EXPECT_EQ(feed.Glyphs(), "<FFFD><0627><0644>AAB");
    // Without bit 0x40 the codes themselves.
    Feed codes("BT /U 10 Tf 20 200 Td (ABCD) Tj ET", {}, kConverterPageFlags & ~UInt32{0x40});
    EXPECT_EQ(codes.Glyphs(), "ABCD");
}

TEST(TextExtractor, ValuesMixingLatinAndArabicKeepEveryUnit) {
    // Only a stretch of Arabic units is put in reverse order; Latin units
    // keep their places, and no unit is lost or repeated.
    struct Case {
        const char* code;
        const char* glyphs;
    };
    const Case cases[] = {
        {"A", "X<062D>"},
        {"B", "<062D>X"},
        {"C", "<062D>X<0628>"},
        {"D", "X<0644><062D>Y"},
        {"E", "<0627><0644><062D>"},
        // An Arabic-Indic number keeps its order, as in visual order.
        {"F", "<0661><0662>"},
        {"G", "<0661><0662><0628>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Feed feed(std::string("BT /M 10 Tf 20 200 Td (") + c.code + ") Tj ET");
        EXPECT_EQ(feed.Glyphs(), c.glyphs);
    }
    // A space on a mirrored page takes the same order before its records
    // go in front.
    Feed space("BT /M 10 Tf 20 200 Td ( ) Tj ET", [](TextExtractorImpl& e) { e.m_right_to_left = true; });
    EXPECT_EQ(space.Glyphs(), "<062D>X");
    // Both units reach the page text.
    EXPECT_EQ(PageText("BT /M 10 Tf 20 200 Td (A) Tj ET"), "X<062D>");
}

TEST(TextExtractor, CodesReachTheCollectorOncePerPage) {
    std::map<UInt32, std::vector<UInt16>> collected;
    Feed feed("BT /F 10 Tf 20 200 Td (ABA) Tj 3 Tr (CA) Tj ET",
              [&](TextExtractorImpl& e) { e.mp_char_collector = &collected; });
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected.begin()->first, 5u);
    EXPECT_EQ(collected.begin()->second, (std::vector<UInt16>{65, 66, 67}));
}

TEST(TextExtractor, OrientationOfTheRunState) {
    struct Case {
        const char* matrix;
        int code;
    };
    const Case cases[] = {{"1 0 0 1 20 200", 0}, {"0 1 -1 0 100 100", 10}, {"-1 0 0 -1 200 200", 20},
                          {"0 -1 1 0 100 200", 30}, {"0.7071 0.7071 -0.7071 0.7071 100 100", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        Feed feed(std::string("BT /F 10 Tf ") + c.matrix + " Tm (A) Tj ET");
        ASSERT_EQ(feed.runs.size(), 1u);
        EXPECT_EQ(feed.runs[0]->m_orientation, c.code);
    }
}

TEST(TextExtractor, MirroredPage) {
    // Reading boxes mirror across the page width (300), glyphs of a word go
    // in front, and a TJ adjustment changes sign.
    const char* const content = "BT /F 10 Tf 20 200 Td [-250 (AB)] TJ ET";
    Feed plain(content);
    Feed feed(content, [](TextExtractorImpl& e) { e.m_right_to_left = true; });
    ASSERT_EQ(plain.runs.size(), 1u);
    ASSERT_EQ(feed.runs.size(), 1u);
    EXPECT_EQ(plain.Glyphs(), "AB");
    EXPECT_EQ(feed.Glyphs(), "BA");
    const Rect& a = plain.runs[0]->m_frags.front().m_glyphs[0].m_rect;
    const Rect& mirrored = feed.runs[0]->m_frags.front().m_glyphs[1].m_rect;
    EXPECT_NEAR(mirrored.x1, 300 - a.x2, 1e-9);
    EXPECT_NEAR(mirrored.x2, 300 - a.x1, 1e-9);
    EXPECT_NEAR(mirrored.y1, a.y1, 1e-9);
    EXPECT_DOUBLE_EQ(plain.extractor.m_run_state.m_position_adjustment, -250);
    EXPECT_DOUBLE_EQ(feed.extractor.m_run_state.m_position_adjustment, 250);
}

// A page drawn in visual order and read mirrored, right to left: the
// Arabic word and the numbers beside it come out in logical order, the
// numbers most significant digit first, as pdftotext reads them (its
// direction marks and white space left out). Codes a to d are Arabic
// letters, A to J the Arabic-Indic digits 0 to 9, O to R the extended ones
// 4 to 7, Y the Arabic decimal separator and Z a slash.
TEST(TextExtractor, MirroredPageReadsArabicIndicNumbersAsPdftotextDoes) {
    KZR_REQUIRE_TOOL("pdftotext");
    std::string bfchars = "<61> <0643> <62> <062A> <63> <0627> <64> <0628> <59> <066B> <5A> <002F> ";
    int count = 6;
    char entry[32];
    for (int i = 0; i < 10; ++i, ++count) {
        std::snprintf(entry, sizeof entry, "<%02X> <%04X> ", 'A' + i, 0x0660 + i);
        bfchars += entry;
    }
    for (int i = 0; i < 4; ++i, ++count) {
        std::snprintf(entry, sizeof entry, "<%02X> <%04X> ", 'O' + i, 0x06F4 + i);
        bfchars += entry;
    }
    std::map<unsigned, std::string> objects = FontObjects();
    objects[16] = Type3Font("/ToUnicode 17 0 R");
    objects[17] = StreamBody("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /R def "
                             "1 begincodespacerange <00> <FF> endcodespacerange " +
                             std::to_string(count) + " beginbfchar " + bfchars + "endbfchar endcmap end end");
    const char* const drawn[] = {
        "BCD dcba",         // a number left of the word
        "dcba BC",          // and right of it
        "CACEZABZBF dcba",  // a date
        "BYF dcba",         // a decimal fraction
        "OP dcba",          // extended digits
    };
    support::ScratchDir dir("kzr-mirrored-numbers");
    for (const char* text : drawn) {
        SCOPED_TRACE(text);
        const std::string file = ReaderFile(std::string("BT /R 10 Tf 20 200 Td (") + text + ") Tj ET",
                                            "<< /Font << /R 16 0 R >> >>", objects);
        const support::CommandResult ref =
            support::RunCommand({"pdftotext", dir.Write("in.pdf", file), "-"}, support::ErrorOutput::e_discard);
        ASSERT_EQ(ref.status, 0) << ref.output;
        const UString reference = UString::FromStdStringUtf8(ref.output);
        std::string want;
        for (int i = 0; i < reference.GetLength(); ++i) {
            const UInt16 u = reference.GetAt(i);
            if (u > 0x20 && !(u >= 0x202A && u <= 0x202E)) want += Unit(u);
        }
        PDFDoc doc = OpenFile(file);
        TextExtractor extractor;
        extractor.m_right_to_left = true;
        extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
        std::string got;
        for (UInt16 u : extractor.GetText().m_text)
            if (u > 0x20) got += Unit(u);
        EXPECT_EQ(got, want);
    }
}

TEST(TextExtractor, ActualTextReplacesTheDrawnCharacters) {
    EXPECT_EQ(PageText("/Span << /ActualText (fi) >> BDC BT /F 10 Tf 20 200 Td (X) Tj ET EMC"), "fi");
    // A span over a text element without characters ends without
    // replacement.
    Feed feed("/Span << /ActualText (Q) >> BDC BT /F 10 Tf 20 200 Td () Tj ET");
    EXPECT_FALSE(feed.extractor.m_in_actual_text);
    EXPECT_TRUE(feed.extractor.m_actual_text.Empty());
    // A span that never closes leaves the drawn characters.
    EXPECT_EQ(PageText("/Span << /ActualText (fi) >> BDC BT /F 10 Tf 20 200 Td (XY) Tj ET"), "XY");
    // Nested spans: the inner text applies at the first end, the outer end
    // finds no span open.
    EXPECT_EQ(PageText("/A << /ActualText (outer) >> BDC /B << /ActualText (in) >> BDC "
                       "BT /F 10 Tf 20 200 Td (XYZ) Tj ET EMC EMC"),
              "in");
}

TEST(TextExtractor, OptionalContentHidesText) {
    // Group 11 is off by default.
    std::map<unsigned, std::string> objects = FontObjects();
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] /D << /OFF [11 0 R] >> >> >>";
    objects[11] = "<< /Type /OCG /Name (Layer) >>";
    const std::string file = ReaderFile(
        "/OC /L BDC BT /F 10 Tf 20 200 Td (Hidden) Tj ET EMC BT /F 10 Tf 20 180 Td (Shown) Tj ET",
        "<< /Font << /F 5 0 R >> /Properties << /L 11 0 R >> >>", objects);
    PDFDoc doc = OpenFile(file);
    TextExtractor extractor;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    EXPECT_EQ(Lines(extractor.GetText()), "Shown");
    // Without optional content everything is read.
    TextExtractor all;
    all.m_use_optional_content = false;
    all.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    EXPECT_EQ(Lines(all.GetText()), "Hidden|Shown");
}

TEST(TextExtractor, ConverterElementsStartAfresh) {
    // Each element fed singly starts its own count and string offsets and
    // a run state of defaults.
    PDFDoc doc = OpenFile(File("BT /F 10 Tf 20 200 Td (AB) Tj 0 -20 Td (CD) Tj ET"));
    const Page page = doc.GetPageIterator().Current();
    TextExtractorImpl extractor;
    extractor.BeginConverterPage(page, nullptr);
    ElementReader reader;
    reader.Begin(page);
    std::vector<Int32> first_offsets;
    while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        extractor.m_run_state.m_zone = reinterpret_cast<Block*>(&extractor);  // must not survive
        extractor.AddTextElement(*e, reader);
        EXPECT_EQ(extractor.m_element_count, 1u);
        EXPECT_EQ(extractor.m_char_offset, 2);
        EXPECT_EQ(extractor.m_run_state.m_zone, nullptr);
    }
    reader.End();
    EXPECT_EQ(extractor.m_next_run_id, 2u);

    // An element fed before any page set-up is read without a clip.
    TextExtractorImpl unset;
    ElementReader again;
    again.Begin(page);
    while (Element* e = again.Next())
        if (e->GetType() == Element::e_text) unset.AddTextElement(*e, again);
    again.End();
    EXPECT_EQ(unset.m_next_run_id, 2u);
}

// The converter keeps one extractor for all its pages: each page start
// drops what the page before left, so a span that never closed there
// cannot take over the next page's text, and a word of the next page does
// not join the last one's.
TEST(TextExtractor, ConverterPageStartKeepsNothingOfTheLastPage) {
    PDFDoc first = OpenFile(File("BT /F 10 Tf 20 200 Td (AB ) Tj ET /Span << /ActualText (fi) >> BDC"));
    PDFDoc second = OpenFile(File("BT /F 10 Tf 20 200 Td (CD) Tj ET EMC"));
    TextExtractorLite extractor;
    // The page started, its text elements fed one by one; the runs made.
    const auto feed = [&](PDFDoc& doc) {
        const Page page = doc.GetPageIterator().Current();
        extractor.BeginConverterPage(page, nullptr);
        EXPECT_TRUE(extractor.m_builder.m_layouts.empty());
        EXPECT_TRUE(extractor.m_codes_seen.empty());
        EXPECT_FALSE(extractor.m_in_actual_text);
        EXPECT_FALSE(extractor.m_pending_space);
        return RunGlyphs(FeedPage(extractor, page, true));
    };
    EXPECT_EQ(feed(first), "AB");
    ASSERT_TRUE(extractor.m_in_actual_text) << "the span is still open when the page ends";
    ASSERT_TRUE(extractor.m_pending_space);
    EXPECT_EQ(feed(second), "CD");
    EXPECT_FALSE(extractor.m_in_actual_text);
}

TEST(TextExtractor, MirroredPageThroughTheFacade) {
    const std::string content = "BT /F 10 Tf 20 200 Td (AB CD) Tj ET";
    PDFDoc doc = OpenFile(File(content));
    TextExtractor extractor;
    extractor.m_right_to_left = true;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    double x = 20, y = 200;
    extractor.m_mirror.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 280);
    extractor.m_mirror_inverse.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 20);
    // Read right to left: letters drawn left to right come out backwards,
    // the second word first.
    const std::string text = Lines(extractor.GetText());
    const auto dc = text.find("DC");
    const auto ba = text.find("BA");
    ASSERT_NE(dc, std::string::npos) << text;
    ASSERT_NE(ba, std::string::npos) << text;
    EXPECT_LT(dc, ba) << text;
}

TEST(TextExtractor, PageGlyphLimit) {
    Common::WarningCapture warnings;
    Feed feed("BT /F 10 Tf 20 200 Td (ABCDEFGH) Tj 0 -20 Td (IJKL) Tj ET",
              [](TextExtractorImpl& e) { e.m_max_page_glyphs = 5; });
    EXPECT_EQ(feed.Glyphs(), "ABCDE");
    EXPECT_EQ(feed.extractor.GetDroppedGlyphCount(), 7);
    EXPECT_TRUE(warnings.Contains("glyphs"));
}

TEST(TextExtractor, GlyphsWithoutFiniteBoxesAreLeftOut) {
    // A size that overflows every box, then a singular text matrix (no
    // height), then normal text.
    const std::string huge = "1" + std::string(200, '0') + ".0";
    Feed feed("BT /F " + huge + " Tf " + huge + " Tz 20 200 Td (AB) Tj /F 10 Tf 100 Tz 1 0 0 0 20 180 Tm (C) Tj "
              "1 0 0 1 20 160 Tm (D) Tj ET");
    EXPECT_EQ(feed.extractor.GetUnplaceableGlyphCount(), 2);
    for (const TRun* run : feed.runs) {
        EXPECT_TRUE(run->m_rect.IsFinite());
        EXPECT_TRUE(run->m_quad.p3.x == run->m_quad.p3.x);
    }
    EXPECT_EQ(feed.Glyphs().find('D') != std::string::npos, true);
    EXPECT_EQ(feed.Glyphs().find('A'), std::string::npos);
}

// A TrueType program (1000 units per em, advances 600, ascent 800, descent
// -200) in which A is a composite glyph made of a box and of itself, B that
// box (100, 0, 500, 700) and the space empty; written by fontTools, as hex.
const char* const kSelfCompositeFont = R"(
import io
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
def component(name):
    c = GlyphComponent(); c.glyphName = name; c.x = c.y = 0; c.flags = 0
    return c
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef', 'box', 'loop', 'space'])
fb.setupCharacterMap({0x20: 'space', 0x41: 'loop', 0x42: 'box'})
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 700)); pen.lineTo((100, 700)); pen.closePath()
loop = Glyph(); loop.numberOfContours = -1; loop.components = [component('box')]
fb.setupGlyf({'.notdef': Glyph(), 'box': pen.glyph(), 'loop': loop, 'space': Glyph()})
fb.font['glyf']['loop'].components.append(component('loop'))
fb.setupHorizontalMetrics({n: (600, 0) for n in fb.font.getGlyphOrder()})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupPost()
fb.font.recalcBBoxes = False
out = io.BytesIO(); fb.font.save(out)
print(out.getvalue().hex())
)";

// Text in a font whose outline for a code cannot be read (a composite glyph
// that contains itself) is not lost as spaces: such glyphs are placed by the
// font's metrics, from the origin to the advance and from the descent to the
// ascent; the box glyph keeps its ink box and the space stays a space.
TEST(TextExtractor, GlyphsWhoseOutlineCannotBeReadArePlacedByTheirMetrics) {
    const std::string python = support::Python();
    if (support::RunCommand({python, "-c", "import fontTools.fontBuilder"}).status != 0) {
        KZR_SKIP_MISSING("fontTools (python3-fonttools)");
    }
    const support::CommandResult made =
        support::RunCommand({python, "-c", kSelfCompositeFont}, support::ErrorOutput::e_discard);
    ASSERT_EQ(made.status, 0) << made.output;
    std::string program;
    for (std::size_t i = 0; i + 1 < made.output.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(made.output[i]))) break;
        program += static_cast<char>(std::stoi(made.output.substr(i, 2), nullptr, 16));
    }
    ASSERT_GT(program.size(), 100u);

    ScopedFreeTypeLibrary freetype;
    std::string widths;
    for (int c = 32; c <= 66; ++c) widths += "600 ";
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /TrueType /BaseFont /SelfComposite /Encoding /WinAnsiEncoding /FirstChar 32 "
            "/LastChar 66 /Widths [" + widths + "] /FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /FontName /SelfComposite /Flags 32 /FontBBox [0 -200 600 800] "
            "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"},
        {7, StreamBody(program, "/Length1 " + std::to_string(program.size()))},
    };
    PDFDoc doc = OpenFile(ReaderFile("BT /R 10 Tf 20 200 Td (AAB AB) Tj ET", "<< /Font << /R 5 0 R >> >>", objects));

    // The font layer gives no outline for A, and does give B's.
    const Font font(ObjOf(doc, 5));
    std::vector<UInt8> ops;
    std::vector<double> points;
    EXPECT_FALSE(font.GetGlyphPath('A', ops, points, nullptr, false));
    EXPECT_TRUE(font.GetGlyphPath('B', ops, points, nullptr, false));

    Rect box;
    EXPECT_EQ(FirstPageText(doc, box), "AAB AB");
    // A from 20 to 26 and 26 to 32, y from 198 to 208; B from 32 to 38 (its
    // advance), y from 200 to 207 (its ink).
    EXPECT_NEAR(box.x1, 20, 1e-6);
    EXPECT_NEAR(box.x2, 38, 1e-6);
    EXPECT_NEAR(box.y1, 198, 1e-6);
    EXPECT_NEAR(box.y2, 208, 1e-6);
}

// The height of Type 3 text is its /FontBBox in glyph space, the ink
// included, as mutool's structured text gives its lines: upright and with
// the font matrix turned over, and the ink alone for an empty /FontBBox.
TEST(TextExtractor, Type3TextIsAsTallAsMutoolMakesIt) {
    KZR_REQUIRE_TOOL("mutool");
    struct Case {
        const char* what;
        const char* matrix;
        const char* bbox;
        const char* procedure;
    } const cases[] = {
        {"upright", "[0.001 0 0 0.001 0 0]", "[0 -200 1000 800]", "600 0 0 0 500 700 d1 50 0 400 700 re f"},
        {"turned over", "[0.001 0 0 -0.001 0 0]", "[0 -800 1000 200]", "600 0 0 -700 500 0 d1 50 -700 400 700 re f"},
        {"no /FontBBox", "[0.001 0 0 0.001 0 0]", "[0 0 0 0]", "600 0 0 0 500 700 d1 50 0 400 700 re f"},
    };
    support::ScratchDir dir("kzr-type3-height");
    const std::regex line_box("<line bbox=\"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<unsigned, std::string> objects = {
            {5, std::string("<< /Type /Font /Subtype /Type3 /FontBBox ") + c.bbox + " /FontMatrix " + c.matrix +
                    " /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                    "/LastChar 97 /Widths [600] /Resources << >> >>"},
            {6, StreamBody(c.procedure)}};
        const std::string file = ReaderFile("BT /T 20 Tf 20 100 Td (aaa) Tj ET", "<< /Font << /T 5 0 R >> >>", objects);
        const support::CommandResult stext = support::RunCommand(
            {"mutool", "draw", "-q", "-F", "stext", "-o", "-", dir.Write("t3.pdf", file)}, support::ErrorOutput::e_discard);
        ASSERT_EQ(stext.status, 0) << stext.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(stext.output, m, line_box)) << stext.output;
        // mutool's y points down from the top of the 300 high page.
        const double bottom = 300 - std::stod(m[4]);
        const double top = 300 - std::stod(m[2]);

        PDFDoc doc = OpenFile(file);
        Rect box;
        ASSERT_EQ(FirstPageText(doc, box), "aaa");
        EXPECT_NEAR(box.y1, bottom, 0.01);
        EXPECT_NEAR(box.y2, top, 0.01);
    }
}

// pdftotext's text of the file as Unit writes it, white space left out.
std::string PdftotextUnits(const std::string& file) {
    support::ScratchDir dir("kzr-pdftotext");
    const support::CommandResult ref =
        support::RunCommand({"pdftotext", dir.Write("in.pdf", file), "-"}, support::ErrorOutput::e_discard);
    EXPECT_EQ(ref.status, 0) << ref.output;
    std::string want;
    const UString units = UString::FromStdStringUtf8(ref.output);
    for (int i = 0; i < units.GetLength(); ++i)
        if (units.GetAt(i) > 0x20) want += Unit(units.GetAt(i));
    return want;
}

// Codes that a ToUnicode map sends to <FFFF> (producers' "no text") read as
// U+FFFD, as pdftotext reads them; the non-character never reaches the
// page text.
TEST(TextExtractor, CodesMappedToANonCharacterReadAsPdftotextReadsThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R] "
            "/ToUnicode 7 0 R >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Arial /Flags 32 "
            "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>"},
        {7, StreamBody("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /F def "
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar <0041> <0041> "
                       "<0042> <FFFF> <19D2> <FFFF> endbfchar endcmap end end")}};
    const std::string file =
        ReaderFile("BT /A 20 Tf 20 100 Td <0041004219D20041> Tj ET", "<< /Font << /A 5 0 R >> >>", objects);
    const std::string want = PdftotextUnits(file);
    EXPECT_EQ(want, "A<FFFD><FFFD>A");
    PDFDoc doc = OpenFile(file);
    Rect box;
    EXPECT_EQ(FirstPageText(doc, box), want);
}

// Math letters beyond U+FFFF, as TeX's math fonts name them (u1D44E, in a
// font flagged symbolic) and as ToUnicode maps give them (UTF-16 pairs),
// read as pdftotext reads them: one character each, not the Hangul syllable
// of the low 16 bits nor the base encoding's letter of the code.
TEST(TextExtractor, CharactersBeyondTheBasicPlaneReadAsPdftotextReadsThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /XYZABC+TeXGyreMath /FirstChar 1 /LastChar 67 /Widths [500 "
            "500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 "
            "500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 "
            "500 500 500 500 500 500 500 500 500 500 500 500 500 500] /FontDescriptor << /Type /FontDescriptor "
            "/FontName /XYZABC+TeXGyreMath /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
            "/Descent -200 /CapHeight 700 /StemV 80 >> /Encoding << /Type /Encoding /Differences [1 /u1D44E /u1D44F "
            "65 /u1D465 /u1D466 /u1D467] >> >>"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [500 500 500] "
            "/ToUnicode 7 0 R >>"},
        {7, StreamBody("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                       "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <D835DC4E> endbfchar "
                       "1 beginbfrange <42> <43> <D835DC4F> endbfrange endcmap end end")}};
    const std::string file = ReaderFile("BT /M 20 Tf 20 200 Td <0102414243> Tj 0 -40 Td /U 20 Tf (ABC) Tj ET",
                                        "<< /Font << /M 5 0 R /U 6 0 R >> >>", objects);
    const std::string want = PdftotextUnits(file);
    // a b x y z, then a b c, all mathematical italic.
    ASSERT_EQ(want, "<D835><DC4E><D835><DC4F><D835><DC65><D835><DC66><D835><DC67>"
                    "<D835><DC4E><D835><DC4F><D835><DC50>");
    PDFDoc doc = OpenFile(file);
    Rect box;
    std::string got = FirstPageText(doc, box);
    got.erase(std::remove_if(got.begin(), got.end(), [](char c) { return c == ' ' || c == '|'; }), got.end());
    EXPECT_EQ(got, want);
}

// The words of a reader's UTF-8 text in Unit form, one string each.
std::vector<std::string> ReferenceWords(const std::string& utf8) {
    std::vector<std::string> words(1);
    const UString units = UString::FromStdStringUtf8(utf8);
    for (int i = 0; i < units.GetLength(); ++i) {
        const UInt16 u = units.GetAt(i);
        if (u > 0x20)
            words.back() += Unit(u);
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// Gaps between words drawn without a space glyph, by TJ numbers: a word
// break where both pdftotext and mutool see one, and none where neither
// does. Wide glyphs (Hangul syllables a full em) must not raise the gap a
// break needs above a narrow word space.
TEST(TextExtractor, WordGapsWithoutSpaceGlyphsAsPdftotextAndMutoolReadThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    // A font without program: codes 1 to 7 Hangul syllables, a full em wide.
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Batang /Encoding /Identity-H /DescendantFonts [6 0 R] "
            "/ToUnicode 7 0 R >>"},
        {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Batang /CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(Identity) /Supplement 0 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName /Batang "
            "/Flags 6 /FontBBox [0 -150 1000 850] /ItalicAngle 0 /Ascent 850 /Descent -150 /CapHeight 700 "
            "/StemV 80 >> >>"},
        {7, StreamBody("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /K def "
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange 7 beginbfchar <0001> <C624> "
                       "<0002> <BE64> <0003> <AC15> <0004> <B0A8> <0005> <C2A4> <0006> <D0C0> <0007> <C77C> "
                       "endbfchar endcmap end end")}};
    struct Case {
        const char* what;
        const char* content;
        size_t words;  // as both readers give them
    } const cases[] = {
        // A Hangul word space is about a quarter em.
        {"Hangul words a quarter em apart", "BT /K 14 Tf 20 150 Td [<00010002> -260 <00030004000500060007>] TJ ET", 2},
        {"Hangul syllables a tenth em apart", "BT /K 14 Tf 20 150 Td [<00010002> -100 <00030004>] TJ ET", 1},
        {"Hangul syllables 0.18 em apart", "BT /K 14 Tf 20 150 Td [<00010002> -180 <00030004>] TJ ET", 2},
    };
    support::ScratchDir dir("kzr-word-gaps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = ReaderFile(c.content, "<< /Font << /K 5 0 R >> >>", objects);
        const std::string path = dir.Write("in.pdf", file);
        const support::CommandResult poppler =
            support::RunCommand({"pdftotext", "-raw", path, "-"}, support::ErrorOutput::e_discard);
        const support::CommandResult mupdf =
            support::RunCommand({"mutool", "draw", "-q", "-F", "txt", path}, support::ErrorOutput::e_discard);
        ASSERT_EQ(poppler.status, 0) << poppler.output;
        ASSERT_EQ(mupdf.status, 0) << mupdf.output;
        const std::vector<std::string> want = ReferenceWords(poppler.output);
        ASSERT_EQ(ReferenceWords(mupdf.output), want);
        ASSERT_EQ(want.size(), c.words);
        PDFDoc doc = OpenFile(file);
        Rect box;
        std::string ours = FirstPageText(doc, box);
        for (char& ch : ours)
            if (ch == '|') ch = ' ';
        std::string joined;
        for (const std::string& w : want) joined += (joined.empty() ? "" : " ") + w;
        EXPECT_EQ(ours, joined);
    }
}

// A page whose content is missing, or whose content breaks off, says so;
// what was read before the break is kept.
TEST(TextExtractor, PagesWhoseContentFailsSaySo) {
    struct Case {
        const char* what;
        const char* contents_entry;  // the page's /Contents
        const char* content;         // object 4
        const char* text;
        bool fails;
    } const cases[] = {
        {"whole content", "4 0 R", "BT /F 10 Tf 20 200 Td (AB) Tj ET", "AB", false},
        {"no /Contents at all", "[]", "", "", false},
        {"a missing content object", "99 0 R", "", "", true},
        {"a missing part of the content", "[4 0 R 99 0 R]", "BT /F 10 Tf 20 200 Td (AB) Tj ET", "AB", true},
        {"an unmatched parenthesis", "4 0 R", "BT /F 10 Tf 20 200 Td (AB) Tj ET ) BT /F 10 Tf 20 100 Td (CD) Tj ET",
         "AB", true},
        {"a form that breaks off", "4 0 R", "BT /F 10 Tf 20 200 Td (AB) Tj ET /Bad Do", "AB", true},
    };
    std::map<unsigned, std::string> objects = FontObjects();
    objects[20] = StreamBody("BT /F 10 Tf 20 100 Td (CD) Tj ET ) BT (EF) Tj ET",
                             "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F 5 0 R >> >>");
    const char* const resources = "<< /Font << /F 5 0 R >> /XObject << /Bad 20 0 R >> >>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenFile(ReaderFile(c.content, resources, objects, c.contents_entry));
        TextExtractor extractor;
        extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
        const std::string text = Lines(extractor.GetText());
        EXPECT_EQ(text.substr(0, 2), c.text);
        EXPECT_EQ(!extractor.m_content_failure.empty(), c.fails) << extractor.m_content_failure;
    }
}

// A page that the document cannot give (its object is missing) reads as an
// empty stand-in, and says so.
TEST(TextExtractor, AStandInForAPageThatCannotBeReadSaysSo) {
    const std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F 5 0 R >> >> "
            "/Contents 4 0 R >>"},
        {4, StreamBody("BT /F 10 Tf 20 200 Td (AB) Tj ET")},
        {5, Type3Font()},
        {6, StreamBody("50 0 d0 5 0 40 70 re f")},
        {7, "null"}};
    PDFDoc doc = OpenFile(ObjectsFile(objects));
    ASSERT_EQ(doc.GetPageCount(), 2);
    TextExtractor extractor;
    extractor.Begin(doc.GetPageIterator(1).Current(), nullptr, 0, nullptr);
    EXPECT_EQ(Lines(extractor.GetText()), "AB");
    EXPECT_EQ(extractor.m_content_failure, "");
    extractor.Begin(doc.GetPageIterator(2).Current(), nullptr, 0, nullptr);
    EXPECT_EQ(Lines(extractor.GetText()), "");
    EXPECT_NE(extractor.m_content_failure, "");
}

TEST(TextExtractor, InvalidPageLeavesNoPage) {
    TextExtractor extractor;
    extractor.Begin(Page(), nullptr, 0, nullptr);
    EXPECT_EQ(extractor.GetPage(), nullptr);
    EXPECT_EQ(Lines(extractor.GetText()), "");
}

}  // namespace text_extractor_test
}  // namespace kzr::PDF::testing
