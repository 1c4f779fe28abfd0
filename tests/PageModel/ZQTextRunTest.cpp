// Text runs to TJ arrays. Pages are read from small files; their text is
// written back as the pieces say (font at size 1, the piece's matrix and
// character spacing, its TJ array), and what `mutool trace` makes of the
// rewritten page is compared with the original file.
#include "PageModel/ZQTextRun.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDocFixture.h"

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "TJOperand.h"

namespace kzr::PageModel {
namespace {

// One page, 300 by 300, with the content and Helvetica in WinAnsi (F1).
std::string PageFile(const std::string& content) {
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>";
    objects[4] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return PDF::testing::ObjectsFile(objects);
}

struct Glyph {
    std::string unicode;
    double x, y;
};

// The glyphs `mutool trace` draws on page 1: their Unicode (as the trace
// writes it) and origins on the device, through the transform of the text
// element they belong to.
std::vector<Glyph> Trace(const std::string& bytes) {
    support::ScratchDir dir("kzr-pm-textrun");
    const std::string path = dir.Write("page.pdf", bytes);
    const std::string trace =
        support::RunCommand({"mutool", "trace", path, "1"}, support::ErrorOutput::e_discard).output;
    const std::regex element(R"re(<\w+_text [^>]*transform="([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+)")re");
    const std::regex glyph(R"re(<g unicode="([^"]*)" glyph="[^"]*" x="([-.\d]+)" y="([-.\d]+)")re");
    double m[6] = {1, 0, 0, 1, 0, 0};
    std::vector<Glyph> out;
    for (const std::string& line : support::OutputLines(trace)) {
        std::smatch match;
        if (std::regex_search(line, match, element)) {
            for (int k = 0; k < 6; ++k) m[k] = std::stod(match[k + 1]);
        } else if (std::regex_search(line, match, glyph)) {
            const double x = std::stod(match[2]), y = std::stod(match[3]);
            out.push_back({match[1].str(), m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]});
        }
    }
    return out;
}

// The bytes of the strings of a TJ array, and its numbers.
std::string StringBytes(SDF::Obj* tj) {
    std::string out;
    for (std::uint32_t k = 0; k < zqCosSize(tj); ++k)
        if (SDF::Obj* item = zqCosAt(tj, k); item->IsString())
            out.append(reinterpret_cast<const char*>(item->GetBuffer()), item->Size());
    return out;
}

std::vector<double> Numbers(SDF::Obj* tj) {
    std::vector<double> out;
    for (std::uint32_t k = 0; k < zqCosSize(tj); ++k)
        if (SDF::Obj* item = zqCosAt(tj, k); item->IsNumber()) out.push_back(item->GetNumber());
    return out;
}

class ZQTextRunTest : public testing::ToolkitFontsSuite {
protected:
    void TearDown() override {
        if (m_page) zqPageFree(m_page);
        zqDocFree(m_doc);
        m_pdf.reset();
        zqdTerm();
        vqnClearError();
    }

    void Open(const std::string& content) {
        m_file = PageFile(content);
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(m_file.data()), m_file.size());
        int status = 0;
        m_doc = zqDocBindPDF(*m_pdf, nullptr, &status);
        ASSERT_NE(m_doc, nullptr);
        std::string message;
        m_page = zqDocImportPage(m_doc, 0, &status, &message);
        ASSERT_NE(m_page, nullptr);
        ASSERT_EQ(status, 0) << message;
    }

    std::vector<ZQText*> Texts() const {
        std::vector<ZQText*> out;
        for (ZQVis* v = m_page->root->next; v; v = v->next)
            if (v->kind == kZQVisText) out.push_back(static_cast<ZQText*>(v));
        return out;
    }

    // Page 1's content becomes the pieces of every run of the top-level
    // chain; answers the saved file.
    std::string Rewrite(std::vector<ZQTJRun>* runs = nullptr) {
        Replace(runs);
        return Saved();
    }
    void Replace(std::vector<ZQTJRun>* runs) {
        std::string content;
        SDF::SDFDoc& sdf = *m_pdf->GetSDFDoc();
        SDF::Obj* page = m_pdf->GetPage(1).GetSDFObj();
        SDF::Obj* fonts = page->FindObj(SDF::Name("Resources"))->Resolve(true)->FindObj(SDF::Name("Font"));
        fonts = fonts->Resolve(true);
        std::map<PDF::VqnFont*, std::string> names;
        for (ZQVis* v = m_page->root->next; v;) {
            if (v->kind != kZQVisText) {
                v = v->next;
                continue;
            }
            ZQTJRun run{};
            EXPECT_EQ(zqTextRunToPieces(m_page, static_cast<ZQText*>(v), &run), 0);
            for (std::uint32_t k = 0; k < run.pieceCount; ++k) {
                const ZQTJPiece& piece = run.pieces[k];
                std::string& name = names[piece.font];
                if (name.empty()) {
                    name = "R" + std::to_string(names.size());
                    fonts->Put(SDF::Name(name.c_str()), PDF::zqFontDict(piece.font)->GetIndirect());
                }
                const ZQMatrix& m = piece.matrix;
                char head[256];
                std::snprintf(head, sizeof head, "BT /%s 1 Tf %.5f Tc 0 Tw 100 Tz %.5f %.5f %.5f %.5f %.4f %.4f Tm ",
                              name.c_str(), piece.charSpacing, m.a, m.b, m.c, m.d, m.h, m.v);
                content += head + testing::TJOperand(piece.tj) + " TJ ET\n";
            }
            v = run.next;
            if (runs) runs->push_back(run);
            else zqTJRunFree(&run);
        }
        page->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(sdf, StringRef(content)));
    }
    std::string Saved() {
        const UInt8* bytes = nullptr;
        UInt64 size = 0;
        m_pdf->GetSDFDoc()->Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }

    std::string m_file;
    std::unique_ptr<PDF::PDFDoc> m_pdf;
    ZQDoc* m_doc = nullptr;
    ZQPage* m_page = nullptr;
};

// Kerning, character and word spacing, horizontal scaling, a turned text
// matrix, rise and a scaling CTM: the rewritten glyphs land where the
// original ones do, one visual a run and with runs combined.
TEST_F(ZQTextRunTest, RewrittenGlyphsMatchTheTraceOfTheOriginal) {
    KZR_REQUIRE_TOOL("mutool");
    const std::string content =
        "BT /F1 12 Tf 20 270 Td (Hello) Tj ET "
        "BT /F1 10 Tf 1.5 Tc 20 250 Td (Spaced) Tj ET "
        "BT /F1 10 Tf 3 Tw 20 230 Td (a b c) Tj ET "
        "BT /F1 9 Tf 20 210 Td [(AV) -120 (AW) 300 (To)] TJ ET "
        "BT /F1 11 Tf 80 Tz 20 190 Td (Narrow) Tj ET "
        "BT /F1 10 Tf 0.866 0.5 -0.5 0.866 150 100 Tm (Turned) Tj ET "
        "BT /F1 10 Tf 4 Ts 20 60 Td (Up) Tj ET "
        "q 2 0 0 2 10 10 cm BT /F1 5 Tf 5 10 Td (Scaled) Tj ET Q";
    for (int invisibles : {1, 0}) {
        SCOPED_TRACE(invisibles);
        Open(content);
        const std::vector<Glyph> original = Trace(m_file);
        ASSERT_GT(original.size(), 30u);
        zqGetGlobal()->showInvisibles = invisibles;
        const std::vector<Glyph> rewritten = Trace(Rewrite());
        ASSERT_EQ(rewritten.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i) {
            EXPECT_EQ(rewritten[i].unicode, original[i].unicode) << i;
            EXPECT_NEAR(rewritten[i].x, original[i].x, 0.05) << i << " " << original[i].unicode;
            EXPECT_NEAR(rewritten[i].y, original[i].y, 0.05) << i << " " << original[i].unicode;
        }
        TearDown();
        m_page = nullptr;
        m_doc = nullptr;
    }
}

// Text stored as Unicode in a simple font: each unit goes through the
// font's encoding, and one the encoding lacks goes into a piece of an
// embedded font found for it. Written as the low byte of each unit (and two
// bytes above 255), the dash would be the byte 0x14 and the Ł 0x01 0x41,
// both in Helvetica.
TEST_F(ZQTextRunTest, UnitsTheFontCannotEncodeGoIntoAnEmbeddedSubstitute) {
    KZR_REQUIRE_TOOL("mutool");
    KZR_REQUIRE_TOOL("fc-match");
    ASSERT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(PDF::WaitForFontConfig());
    Open("BT /F1 12 Tf 20 200 Td (Hello) Tj ET");
    ZQText* text = Texts().at(0);
    text->textFlags |= kZQTextUnicode;
    const std::uint16_t units[] = {'A', 0x2014, 0x0141, 'B'};
    ZQCharEntry* e = zqCharEntries(text->chars);
    for (int k = 0; k < 4; ++k) e[k].code = e[k].displayCode = units[k];
    text->chars->count = 4;

    std::vector<ZQTJRun> runs;
    Replace(&runs);
    ASSERT_EQ(runs.size(), 1u);
    const ZQTJRun& run = runs[0];
    if (run.dropped) {
        for (ZQTJRun& r : runs) zqTJRunFree(&r);
        KZR_SKIP_MISSING("a system font with U+0141");
    }
    ASSERT_EQ(run.pieceCount, 3u);
    EXPECT_EQ(run.pieces[0].font, text->font);
    EXPECT_EQ(StringBytes(run.pieces[0].tj), "A\x97");
    EXPECT_EQ(run.pieces[0].twoByte, 0);
    const ZQTJPiece& other = run.pieces[1];
    EXPECT_EQ(other.substitute, 1);
    EXPECT_EQ(other.first, 2u);
    EXPECT_EQ(other.count, 1u);
    EXPECT_TRUE(PDF::zqFontIsEmbedded(other.font));
    EXPECT_FALSE(PDF::zqFontIsSimple(other.font));
    EXPECT_EQ(other.twoByte, 1);
    const std::int32_t code = PDF::zqFontCodeForUnicode(other.font, 0x0141);
    ASSERT_GT(code, 0);
    EXPECT_EQ(StringBytes(other.tj), std::string({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}));
    EXPECT_EQ(run.pieces[2].font, text->font);
    EXPECT_EQ(StringBytes(run.pieces[2].tj), "B");
    EXPECT_FLOAT_EQ(run.pieces[2].start.x, e[3].startX);

    // What a reader makes of it: the four characters, each where it was.
    const std::vector<Glyph> glyphs = Trace(Saved());
    ASSERT_EQ(glyphs.size(), 4u);
    const char* const expected[] = {"A", "\u2014", "\u0141", "B"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(glyphs[k].unicode, expected[k]);
        EXPECT_NEAR(glyphs[k].x, e[k].startX, 0.05) << k;
        EXPECT_NEAR(glyphs[k].y, 300 - e[k].startY, 0.05) << k;
    }
    for (ZQTJRun& r : runs) zqTJRunFree(&r);
    PDF::ResetFontConfigState();
}

// A code of 256 or more cannot be a code of a simple font: it is the unit
// it stands for, never the two bytes of the code.
TEST_F(ZQTextRunTest, WideCodeInASimpleFontIsNeverWrittenAsTwoBytes) {
    Open("BT /F1 12 Tf 20 200 Td (ab) Tj ET");
    ZQText* text = Texts().at(0);
    zqCharEntries(text->chars)[1].code = 0x0141;
    std::uint32_t code = 0;
    std::uint8_t twoByte = 0;
    EXPECT_EQ(zqTextEncodeIn(text->font, 0, 0x0141, &code, &twoByte), 0);
    EXPECT_EQ(zqTextEncodeIn(text->font, 1, 0x2014, &code, &twoByte), 1);
    EXPECT_EQ(code, 0x97u);
    EXPECT_EQ(zqTextEncodeIn(text->font, 0, 'a', &code, &twoByte), 1);
    EXPECT_EQ(code, std::uint32_t{'a'});

    ZQTJRun run{};
    ASSERT_EQ(zqTextRunToPieces(m_page, text, &run), 0);
    for (std::uint32_t k = 0; k < run.pieceCount; ++k)
        if (run.pieces[k].font == text->font) {
            EXPECT_EQ(StringBytes(run.pieces[k].tj), "a");
        }
    // The single-font form leaves it out rather than write a wrong byte.
    std::int32_t count = 0;
    SDF::Obj* tj = zqTextRunToTJ(m_page, text, &count);
    ASSERT_NE(tj, nullptr);
    EXPECT_EQ(StringBytes(tj), "a");
    EXPECT_EQ(count, 1);
    zqTJRunFree(&run);
}

struct GapCase {
    const char* what;
    // Added to the second character's position, in thousandths of text space.
    float shift;
    bool exportSwitch;
    std::vector<double> numbers;
    const char* bytes;
};

// A gap within 0.01 of the spacing joins the string; a larger one splits it
// with the difference; with the text-export switch, big numbers are cut.
TEST_F(ZQTextRunTest, GapsBecomeAdjustmentsOnlyWhenTheyDifferFromTheSpacing) {
    const GapCase cases[] = {
        {"equal", 0.0f, false, {}, "AB"},
        {"0.005 off", 0.005f, false, {}, "AB"},
        {"0.02 off", 0.02f, false, {-0.02}, "AB"},
        {"far", 70000.0f, false, {-70000}, "AB"},
        {"far, cut", 70000.0f, true, {-32767, -32767, -4466}, "AB"},
        {"back, cut", -40000.0f, true, {32767, 7233}, "AB"},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A size of 1000 makes a thousandth of text space one point.
        Open("BT /F1 1000 Tf 1 Tc 0.001 0 0 0.001 10 10 Tm (AB) Tj ET");
        zqGetGlobal()->textExportFlag = c.exportSwitch ? 1 : 0;
        ZQText* text = Texts().at(0);
        ZQCharEntry* e = zqCharEntries(text->chars);
        // The matrix maps a thousandth to 0.001 pt: scale the shift back.
        const float unit = text->matrix.a * 0.001f;
        e[1].startX += c.shift * unit;
        e[1].endX += c.shift * unit;
        std::int32_t count = 0;
        SDF::Obj* tj = zqTextRunToTJ(m_page, text, &count);
        ASSERT_NE(tj, nullptr);
        EXPECT_EQ(zqCosKind(zqCosGetAny(zqDocScratch(m_doc), "TJ Array")), kZQArray);
        EXPECT_EQ(StringBytes(tj), c.bytes);
        const std::vector<double> numbers = Numbers(tj);
        ASSERT_EQ(numbers.size(), c.numbers.size());
        for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_NEAR(numbers[k], c.numbers[k], 0.005) << k;
        TearDown();
        m_page = nullptr;
        m_doc = nullptr;
    }
}

// What ends a run: each case changes the second of two alike one-character
// visuals; with invisibles shown nothing is combined at all. The size is
// large enough for a quad to show a turn of a few hundredths of a degree.
TEST_F(ZQTextRunTest, AlikeNeighboursJoinAndEachDifferenceEndsTheRun) {
    struct Case {
        const char* what;
        void (*change)(ZQText* second);
        int invisibles;
        std::int32_t count;
        const char* bytes = nullptr;
    };
    const Case cases[] = {
        {"alike", [](ZQText*) {}, 0, 2},
        {"invisibles shown", [](ZQText*) {}, 1, 1},
        {"turned 0.03 degrees",
         [](ZQText* t) {
             const VqnPoint centre{t->quad.x0, t->quad.y0};
             zqQuadRotate(&t->quad, 0.03f, &centre);
         },
         0, 1},
        {"turned 0.02 degrees",
         [](ZQText* t) {
             const VqnPoint centre{t->quad.x0, t->quad.y0};
             zqQuadRotate(&t->quad, 0.02f, &centre);
         },
         0, 2},
        {"kept separate", [](ZQText* t) { t->runBreak = 1; }, 0, 1},
        {"raised", [](ZQText* t) { t->rise = 0.001f; }, 0, 1},
        {"another matrix", [](ZQText* t) { t->matrix.a += 0.001f; }, 0, 1},
        {"another layout", [](ZQText* t) { t->runAttr = 3; }, 0, 1},
        {"other word spacing", [](ZQText* t) { t->spacing[1] = 2; }, 0, 1},
        {"stroked", [](ZQText* t) { zqTextSetRenderMode(t, 1); }, 0, 1},
        {"lower baseline", [](ZQText* t) { t->quad.y0 -= 0.5f, t->quad.y3 -= 0.5f; }, 0, 1},
        {"unshowable", [](ZQText* t) { zqCharEntries(t->chars)[0].code = kZQNoGlyph; }, 0, 1},
        // A lone no-break space its font cannot show ends the run, unless the
        // document checks glyphs itself.
        {"unshowable no-break space",
         [](ZQText* t) {
             zqCharEntries(t->chars)[0].code = 0xA0;
             zqFontSetAvail(t->font, 0xA0, 0);
         },
         0, 1},
        {"unshowable no-break space, glyphs checked",
         [](ZQText* t) {
             zqCharEntries(t->chars)[0].code = 0xA0;
             zqFontSetAvail(t->font, 0xA0, 0);
             t->font->doc->glyphCheck = 1;
         },
         0, 2, "A\xA0"},
        // A split marker joins whatever else differs, and adds nothing.
        {"marker, raised",
         [](ZQText* t) {
             ZQCharEntry& e = zqCharEntries(t->chars)[0];
             e.startX = 99, e.startY = 98, e.endX = 97, e.endY = 96;
             t->rise = 5;
         },
         0, 2, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("BT /F1 100 Tf 20 200 Td (A) Tj (B) Tj 0 -120 Td (C) Tj ET");
        zqGetGlobal()->showInvisibles = c.invisibles;
        std::vector<ZQText*> texts = Texts();
        ASSERT_EQ(texts.size(), 3u);
        c.change(texts[1]);
        std::int32_t count = 0;
        ZQCharArray* chars = nullptr;
        ZQVis* next = zqCombineRun(m_page, texts[0], &chars, nullptr);
        SDF::Obj* tj = zqTextRunToTJ(m_page, texts[0], &count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(next, texts[c.count]);
        ASSERT_NE(chars, nullptr);
        const std::string bytes = c.bytes ? c.bytes : std::string("AB").substr(0, c.count);
        EXPECT_EQ(chars->count, bytes.size());
        EXPECT_EQ(StringBytes(tj), bytes);
        EXPECT_TRUE(Numbers(tj).empty());
        zqCharArrayFree(chars);
        TearDown();
        m_page = nullptr;
        m_doc = nullptr;
    }
}

// Characters marked as not shown, split markers and text in the engine's
// control font are written nowhere; a run reaching the end of the chain
// counts every visual; a text matrix that cannot be inverted gives no pieces
// and a status.
TEST_F(ZQTextRunTest, UnshownCharactersMarkersChainEndAndSingularMatrix) {
    Open("BT /F1 10 Tf 20 200 Td (AXC) Tj (D) Tj ET");
    zqGetGlobal()->showInvisibles = 0;
    std::vector<ZQText*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    ZQCharEntry* e = zqCharEntries(texts[0]->chars);
    e[1].displayCode = kZQNoGlyph;

    ZQTJRun run{};
    ASSERT_EQ(zqTextRunToPieces(m_page, texts[0], &run), 0);
    EXPECT_EQ(run.visCount, 2);
    EXPECT_EQ(run.next, nullptr);
    ASSERT_EQ(run.pieceCount, 1u);
    EXPECT_EQ(StringBytes(run.pieces[0].tj), "ACD");
    // The gap left by X is a number, not a shift of C.
    ASSERT_EQ(Numbers(run.pieces[0].tj).size(), 1u);
    EXPECT_NEAR(Numbers(run.pieces[0].tj)[0], -667, 1);
    zqTJRunFree(&run);

    // A marker entry stands where a split may come; it is no character.
    e[1].displayCode = e[1].code;
    e[1].startX = 99, e[1].startY = 98, e[1].endX = 97, e[1].endY = 96;
    ASSERT_EQ(zqTextRunToPieces(m_page, texts[0], &run), 0);
    EXPECT_EQ(StringBytes(run.pieces[0].tj), "ACD");
    zqTJRunFree(&run);

    // The control font's marks get no substitute, and no byte.
    texts[1]->font = PDF::zqDocSyntheticFont(m_doc);
    zqCharEntries(texts[1]->chars)[0].code = 0xB6;
    ASSERT_EQ(zqTextRunToPieces(m_page, texts[1], &run), 0);
    EXPECT_EQ(run.pieceCount, 0u);
    EXPECT_EQ(run.dropped, 1u);
    zqTJRunFree(&run);

    texts[0]->matrix = ZQMatrix{0, 0, 0, 0, 5, 5};
    EXPECT_EQ(zqTextRunToPieces(m_page, texts[0], &run), kVqnOutOfRange);
    EXPECT_EQ(run.pieceCount, 0u);
    EXPECT_EQ(zqTextRunToTJ(m_page, texts[0], nullptr), nullptr);
    EXPECT_EQ(zqTextRunToPieces(m_page, nullptr, &run), kVqnOutOfRange);
    zqTJRunFree(&run);
}

TEST(ZQTextRunListsTest, ExtGStateListsDifferUnlessTheSameEntriesUpToTheSameIndex) {
    ZQDict d1{}, d2{}, d3{};
    ZQDict* a[] = {&d1, &d2, &d3};
    ZQDict* b[] = {&d1, &d2, &d1};
    struct Case {
        ZQDict* const* a;
        std::int32_t ia;
        ZQDict* const* b;
        std::int32_t ib;
        int differ;
    };
    const Case cases[] = {
        {nullptr, -1, nullptr, -1, 0}, {a, 1, b, 1, 0}, {a, 2, b, 2, 1},
        {a, 1, b, 2, 1},               {a, 0, nullptr, 0, 1}, {a, -1, a, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zqExtGStateListsDiffer(c.a, c.ia, c.b, c.ib), c.differ);
}

}  // namespace
}  // namespace kzr::PageModel
