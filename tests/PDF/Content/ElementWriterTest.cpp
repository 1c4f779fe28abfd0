// The content writer: elements read from content and written back give the
// operators of the changes only, in the writer's fixed forms.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "SDF/Name.h"
#include "ContentTestUtil.h"
#include "WriterTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::Lines;
using testing::Rewritten;

const std::string kFont = "<< /Font << /F1 5 0 R >> >>";
const std::map<unsigned, std::string> kFontObj = {{5, testing::UniformWidthFont(500)}};

struct OutputCase {
    const char* what;
    const char* content;
    const char* expected;
};

// Content whose elements need no resources, and the text written for them.
const OutputCase kOutputCases[] = {
    {"path, even-odd fill", "10 10 m 20 10 l 20 20 l h f*", "10 10 m\n20 10 l\n20 20 l\nh\nf*\n"},
    {"clipping only", "0 0 5 5 re W n", "0 0 5 5 re\nW\nn\n"},
    {"even-odd clip, stroked", "1 2 m 3 4 5 6 7 8 c W* S", "1 2 m\n3 4 5 6 7 8 c\nW*\nS\n"},
    {"fill and stroke", "0 0 m 1 1 l B*", "0 0 m\n1 1 l\nB*\n"},
    {"rgb after gray: no cs", "0 g 0 0 m f 1 0 0 rg 0 0 m f", "0 g\n0 0 m\nf\n1 0 0 rg\n0 0 m\nf\n"},
    // Spaces named by an operand outlive the operand stack they came from.
    {"device space by name", "/DeviceCMYK CS 0 0 0 1 SC 0 0 m S", "0 0 0 1 K\n0 0 m\nS\n"},
    {"bare pattern space", "/Pattern cs 0 0 m f", "/Pattern cs\n0 0 m\nf\n"},
    {"inline space array", "[/Indexed /DeviceRGB 1 <000000FF0000>] cs 1 sc 0 0 m f",
     "/CS0 cs\n1 scn\n0 0 m\nf\n"},
    {"only the dash phase changes", "[3 2] 0 d 0 0 m S [3 2] 1 d 0 0 m S",
     "[3 2 ] 0 d\n0 0 m\nS\n[3 2 ] 1 d\n0 0 m\nS\n"},
    {"line state in its order", "2 w 1 J 2 j 5 M 0 0 m S", "1 J\n2 j\n2 w\n5 M\n0 0 m\nS\n"},
    {"unknown intent writes RelativeColorimetric", "/Foo ri 0 0 m S", "/RelativeColorimetric ri\n0 0 m\nS\n"},
    {"cm once per element", "1 0 0 1 5 5 cm 0 0 m S 0 0 m S", "1 0 0 1 5 5 cm\n0 0 m\nS\n0 0 m\nS\n"},
    {"q and Q", "q 2 w 0 0 m S Q 0 0 m S", "q\n2 w\n0 0 m\nS\nQ\n0 0 m\nS\n"},
    {"tagged marked content", "/Span BMC EMC /P <</MCID 3>> BDC EMC /X MP",
     "/Span BMC\nEMC\n/P <</MCID 3>> BDC\nEMC\n/X MP\n"},
    {"real numbers", "0.5 0.25 m 1234567.5 -0.001 l S", "0.5 0.25 m\n1234567.5 -0.001 l\nS\n"},
    {"inline image mask", "BI /W 2 /H 1 /BPC 1 /IM true ID \x80 EI",
     "BI\n/W 2/H 1/BPC 1/IM true\n/Intent /RelativeColorimetric\nID\n\x80\nEI\n"},
};

class WriterOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(WriterOutput, WritesTheChangedStateAndTheElement) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(Rewritten(c.content), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Elements, WriterOutput, ::testing::ValuesIn(kOutputCases));

TEST(ElementWriter, TextRunsMergeIntoOneOperator) {
    // Hel and lo meet without an adjustment: one string.
    EXPECT_EQ(Rewritten("BT /F1 12 Tf [(Hel) (lo) -250 (World)] TJ ET", kFont, kFontObj),
              "BT\n/F0 12 Tf\n[(Hello)-250(World)] TJ\nET\n");
    // After a flush, the first run of the next operator has its adjustment.
    EXPECT_EQ(Rewritten("BT /F1 12 Tf (a) Tj 2 Tc [-100 (b)] TJ ET", kFont, kFontObj),
              "BT\n/F0 12 Tf\n(a) Tj\n2 Tc\n[-100(b)] TJ\nET\n");
    // Only the size changes: the font keeps its name (the writer's own
    // resources, so F0).
    EXPECT_EQ(Rewritten("BT /F1 12 Tf (a) Tj /F1 14 Tf (b) Tj ET", kFont, kFontObj),
              "BT\n/F0 12 Tf\n(a) Tj\n/F0 14 Tf\n(b) Tj\nET\n");
}

TEST(ElementWriter, NewLineWritesTStarOnlyForTheLeading) {
    EXPECT_EQ(Rewritten("BT 12 TL 0 -12 Td ET"), "BT\n12 TL\nT*\nET\n");
    EXPECT_EQ(Rewritten("BT 10 TL 0 -12 Td ET"), "BT\n10 TL\n0 -12 Td\nET\n");
}

// Text that holds string delimiters, escapes and line ends stays one
// string: read back, the bytes and the element count are the same.
TEST(ElementWriter, StringsCannotEndEarlyOrInjectOperators) {
    const std::vector<std::string> texts = {"a) Tj /F1 99 Tf (b", "back\\slash", "line\rend\nx", "((open",
                                            std::string("nul\0byte", 8), "\xff\xfe high"};
    for (const std::string& text : texts) {
        PDFDoc doc = testing::OpenFile(testing::ReaderFile("BT /F1 12 Tf () Tj ET", kFont, kFontObj));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc(), false);
        while (Element* e = reader.Next()) {
            if (e->GetType() == Element::e_text) e->SetTextData(reinterpret_cast<const UInt8*>(text.data()),
                                                                static_cast<Int32>(text.size()));
            writer.WriteElement(*e);
        }
        SDF::Obj* stream = writer.End();
        ElementReader back;
        back.Begin(stream, stream->Resolve(true)->FindObj(SDF::Name("Resources")));
        std::vector<std::string> shown;
        int count = 0;
        while (Element* e = back.Next()) {
            ++count;
            if (e->GetType() == Element::e_text) {
                shown.emplace_back(reinterpret_cast<const char*>(e->GetTextData()), e->GetTextDataSize());
            }
        }
        EXPECT_EQ(count, 3) << Lines(testing::StreamText(stream));
        EXPECT_EQ(shown, std::vector<std::string>{text});
    }
}

// Numbers that PDF cannot spell (NaN, infinities) or that would need an
// exponent come out in plain decimal notation and read back as close as
// the written digits allow.
TEST(ElementWriter, NumbersHaveNoExponentNanOrInfinity) {
    struct NumberCase {
        double value;
        double reads_as;
    };
    const NumberCase cases[] = {{std::nan(""), 0},      {HUGE_VAL, 0},         {-HUGE_VAL, 0},
                                {1e-7, 1e-7},           {1.5e20, 1.5e20},      {-123456.789, -123456.789},
                                {0.1 + 0.2, 0.1 + 0.2}, {4503599627370497.0, 4503599627370497.0}};
    for (const NumberCase& c : cases) {
        PDFDoc doc = testing::OpenFile(testing::ReaderFile("0 0 m S"));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc(), false);
        Element* e = reader.Next();
        ASSERT_NE(e, nullptr);
        const double points[] = {c.value, 1};
        e->SetPathPoints(points, 2);
        writer.WriteElement(*e);
        SDF::Obj* stream = writer.End();
        const std::string text = testing::StreamText(stream);
        EXPECT_EQ(text.find_first_of("eEnNiI"), std::string::npos) << text;
        ElementReader back;
        back.Begin(stream, nullptr);
        Element* read = back.Next();
        ASSERT_NE(read, nullptr) << text;
        ASSERT_EQ(read->GetPathPointCount(), 2) << text;
        EXPECT_EQ(read->GetPathPoints()[0], c.reads_as) << text;
    }
}

TEST(ElementWriter, CorruptedPathDataFails) {
    ElementBuilderImpl builder;
    builder.Reset();
    builder.MoveTo(0, 0);
    builder.c(1, 2, 3, 4, 5, 6);
    builder.S();
    const double short_points[] = {0, 0, 1, 2, 3, 4};  // the curve lacks two values
    builder.SetPathPoints(short_points, 6);
    PDFDoc doc = testing::OpenFile(testing::ReaderFile(""));
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    try {
        writer.WriteElement(builder);
        FAIL() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Corrupted path data."), std::string::npos);
    }
}

// A compressed stream is its own content, whether or not the same content
// was compressed before (in this document or another): its raw bytes
// inflate (zlib itself) to what an uncompressed write gives, /Length counts
// them, and equal contents carry equal bytes.
TEST(ElementWriter, CompressedStreamsInflateToTheirContent) {
    std::string large;
    for (int i = 0; i < 600; ++i) large += std::to_string(i) + " 0 m 1 1 l S\n";
    const std::vector<std::string> contents = {"0 0 m 5 5 l S", "0 0 m 5 5 l S", "1 1 m 5 5 l S", large, large};
    std::vector<std::string> raws;
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.substr(0, 20));
        PDFDoc doc = testing::OpenFile(testing::ReaderFile(content));
        ElementWriter plain;
        const std::string expected = testing::StreamText(testing::RewritePage(doc, plain));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc(), true);
        while (Element* e = reader.Next()) writer.WriteElement(*e);
        SDF::Obj* stream = writer.End()->Resolve(true);
        SDF::Obj* filter = stream->FindObj(SDF::Name("Filter"));
        ASSERT_TRUE(filter && filter->IsName());
        EXPECT_STREQ(filter->GetName(), "FlateDecode");
        Filters::FilterPtr raw_data = stream->GetRawStream(false);
        Filters::FilterReader raw_reader(raw_data.get());
        std::string raw;
        for (int c; (c = raw_reader.Get()) >= 0;) raw.push_back(static_cast<char>(c));
        SDF::Obj* length = stream->FindObj(SDF::Name("Length"));
        ASSERT_TRUE(length && length->IsNumber());
        EXPECT_EQ(length->GetNumber(), static_cast<double>(raw.size()));
        std::string inflated(expected.size() + 16, '\0');
        uLongf inflated_size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&inflated[0]), &inflated_size,
                             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())),
                  Z_OK);
        inflated.resize(inflated_size);
        EXPECT_EQ(inflated, expected);
        raws.push_back(raw);
    }
    EXPECT_EQ(raws[0], raws[1]);
    EXPECT_NE(raws[0], raws[2]);
    EXPECT_EQ(raws[3], raws[4]);
}

}  // namespace
}  // namespace kzr::PDF
