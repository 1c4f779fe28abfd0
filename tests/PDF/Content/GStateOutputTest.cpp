// The writer's state output and page placement: ExtGState dictionaries
// shared instead of repeated, names that never take one already in the
// resources, and overlays that balance the old content's q and Q once.
#include <string>

#include <gtest/gtest.h>

#include "PDF/Page.h"
#include "SDF/Name.h"
#include "ContentTestUtil.h"
#include "WriterTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::Lines;

SDF::Obj* Find(SDF::Obj* dict, const char* key) {
    SDF::Obj* d = dict ? dict->Resolve(true) : nullptr;
    SDF::Obj* v = d ? d->FindObj(SDF::Name(key)) : nullptr;
    return v ? v->Resolve(true) : nullptr;
}

TEST(GStateOutput, EqualExtGStatesShareOneName) {
    const std::map<unsigned, std::string> extra = {{5, "<< /ca 0.5 >>"}, {6, "<< /ca 0.5 >>"}};
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("q /A gs 0 0 m f Q /B gs 0 0 m f",
                                                       "<< /ExtGState << /A 5 0 R /B 6 0 R >> >>", extra));
    ElementWriter writer;
    SDF::Obj* stream = testing::RewritePage(doc, writer);
    // The second state, from another dictionary, equals the first one
    // written: its name is reused and no second dictionary is added.
    EXPECT_EQ(Lines(testing::StreamText(stream)), "q\n/G0 gs\n0 0 m\nf\nQ\n/G0 gs\n0 0 m\nf\n");
    EXPECT_EQ(Find(Find(stream, "Resources"), "ExtGState")->Size(), 1u);
}

// The table of written ExtGState dictionaries lives as long as the writer
// stays on one document: a second stream shares the first one's object, and
// a stream of another document gets one of its own document.
TEST(GStateOutput, ExtGStateTableIsKeptPerBoundDocument) {
    const std::map<unsigned, std::string> extra = {{5, "<< /ca 0.5 >>"}};
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("/A gs 0 0 m f", "<< /ExtGState << /A 5 0 R >> >>", extra));
    PDFDoc other = testing::OpenFile(testing::ReaderFile("0 0 m f"));
    Page page = doc.GetPageIterator().Current();
    ElementWriter writer;
    auto state_of_new_stream = [&](SDF::SDFDoc& target) {
        ElementReader reader;
        reader.Begin(page);
        writer.Begin(target, false);
        while (Element* e = reader.Next()) writer.WriteElement(*e);
        SDF::Obj* states = Find(Find(writer.End(), "Resources"), "ExtGState");
        EXPECT_NE(states, nullptr);
        EXPECT_EQ(states ? states->Size() : 0u, 1u);
        return states ? states->DictBegin()->second : nullptr;
    };
    SDF::Obj* first = state_of_new_stream(*doc.GetSDFDoc());
    SDF::Obj* second = state_of_new_stream(*doc.GetSDFDoc());
    ASSERT_TRUE(first && second && first->IsIndirect());
    EXPECT_EQ(second->GetObjNum(), first->GetObjNum());
    SDF::Obj* elsewhere = state_of_new_stream(*other.GetSDFDoc());
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->GetDoc(), other.GetSDFDoc());
    ASSERT_NE(Find(elsewhere, "ca"), nullptr);
    EXPECT_EQ(Find(elsewhere, "ca")->GetNumber(), 0.5);
}

TEST(GStateOutput, ExtGStateOfGivenResourcesIsReused) {
    const std::map<unsigned, std::string> extra = {{5, "<< /ca 0.5 >>"}};
    const std::string res = "<< /ExtGState << /GS0 5 0 R >> >>";
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("/GS0 gs 0 0 m f", res, extra));
    Page page = doc.GetPageIterator().Current();
    ElementReader reader;
    reader.Begin(page);
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_replacement, false, false, page.GetResourceDict());
    while (Element* e = reader.Next()) writer.WriteElement(*e);
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Lines(testing::StreamText(stream)), "/GS0 gs\n0 0 m\nf\n");
    EXPECT_EQ(Find(Find(page.GetSDFObj(), "Resources"), "ExtGState")->Size(), 1u);
}

// A font that is not in the page's resources gets a fresh name, never one
// the page uses already, even when the counter points at it.
TEST(GStateOutput, NewNamesSkipTakenOnes) {
    const std::map<unsigned, std::string> extra = {
        {5, testing::UniformWidthFont(500)},
        {6, testing::UniformWidthFont(600)},
        {7, testing::StreamBody("BT /X 12 Tf (a) Tj ET")},
    };
    PDFDoc doc = testing::OpenFile(
        testing::ReaderFile("", "<< /Font << /F0 5 0 R /F1 5 0 R /F#20x 5 0 R >> >>", extra));
    Page page = doc.GetPageIterator().Current();
    ElementReader reader;
    SDF::Obj* form_res = SDF::SDFDoc::CreateIndirectDict(*doc.GetSDFDoc());
    SDF::Obj* fonts = SDF::SDFDoc::CreateIndirectDict(*doc.GetSDFDoc());
    form_res->Put(SDF::Name("Font"), fonts);
    fonts->Put(SDF::Name("X"), doc.GetSDFDoc()->GetObj(6));
    reader.Begin(doc.GetSDFDoc()->GetObj(7), form_res);
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_overlay, false, false, nullptr);
    while (Element* e = reader.Next()) writer.WriteElement(*e);
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Lines(testing::StreamText(stream)), " q\nBT\n/F2 12 Tf\n(a) Tj\nET\n Q ");
    EXPECT_EQ(Find(Find(page.GetSDFObj(), "Resources"), "Font")->Size(), 4u);
}

// Names of a file may hold delimiters; written, they are escaped, so the
// name cannot end early and the element reads back with its font.
TEST(GStateOutput, ResourceNamesAreEscaped) {
    const std::map<unsigned, std::string> extra = {{5, testing::UniformWidthFont(500)}};
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("BT /F#20#28x 12 Tf (a) Tj ET",
                                                       "<< /Font << /F#20#28x 5 0 R >> >>", extra));
    Page page = doc.GetPageIterator().Current();
    ElementReader reader;
    reader.Begin(page);
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_replacement, false, false, page.GetResourceDict());
    while (Element* e = reader.Next()) writer.WriteElement(*e);
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Lines(testing::StreamText(stream)), "BT\n/F#20#28x 12 Tf\n(a) Tj\nET\n");
    EXPECT_EQ(testing::ReadKinds(doc), "BT text ET");
}

TEST(GStateOutput, OverlayBalancesOldContentOnce) {
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("q q 0 0 m S"));
    Page page = doc.GetPageIterator().Current();
    for (int round = 0; round < 2; ++round) {
        ElementWriter writer;
        writer.Begin(page, ElementWriter::e_overlay, false, false, nullptr);
        SDF::Obj* stream = writer.End();
        EXPECT_EQ(Lines(testing::StreamText(stream)), round == 0 ? " Q\n Q\n q\n Q " : " q\n Q ");
        SDF::Obj* contents = Find(page.GetSDFObj(), "Contents");
        ASSERT_TRUE(contents && contents->IsArray());
        EXPECT_EQ(contents->Size(), round == 0 ? 4u : 5u);
    }
}

TEST(GStateOutput, UnderlayGoesFirstWithoutBalancing) {
    const std::map<unsigned, std::string> extra = {{5, testing::StreamBody("q")}};
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("", "<< >>", extra, "[5 0 R]"));
    Page page = doc.GetPageIterator().Current();
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_underlay, false, false, nullptr);
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Lines(testing::StreamText(stream)), " q\n Q ");
    SDF::Obj* contents = Find(page.GetSDFObj(), "Contents");
    ASSERT_EQ(contents->Size(), 2u);
    EXPECT_EQ(contents->GetAt(0)->Resolve(true), stream->Resolve(true));
}

}  // namespace
}  // namespace kzr::PDF
