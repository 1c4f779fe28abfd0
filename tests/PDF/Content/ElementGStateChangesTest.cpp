// Graphics-state changes written ahead of the elements that carry them: a
// generator sets colours and line state once for several paths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentTestUtil.h"
#include "WriterTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::Lines;

// Page 1's elements written as: the state of element `first` alone, then
// every element.
std::string StateThenElements(const std::string& content, int first) {
    PDFDoc doc = testing::OpenFile(testing::ReaderFile(content, "<< >>"));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    int index = 0;
    while (Element* e = reader.Next()) {
        if (index++ == first) WriteElementGStateChanges(writer, *e);
        writer.WriteElement(*e);
    }
    return Lines(testing::StreamText(writer.End()));
}

TEST(ElementGStateChanges, StateIsWrittenOnceAheadOfTheElements) {
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        // Colour and line width once, then both paths without them.
        {"1 0 0 rg 3 w 0 0 10 10 re f 0 0 5 5 re f", "1 0 0 rg\n3 w\n0 0 10 10 re\nf\n0 0 5 5 re\nf\n"},
        // A local transform goes out with the state and is not repeated.
        {"1 0 0 1 5 5 cm 0 0 m 1 1 l S", "1 0 0 1 5 5 cm\n0 0 m\n1 1 l\nS\n"},
        // Nothing to change: nothing written before the path.
        {"0 0 m 1 1 l S", "0 0 m\n1 1 l\nS\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(StateThenElements(c.content, 0), c.expected) << c.content;
}

TEST(ElementGStateChanges, RepeatedStateWritesNothingMore) {
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("0 0 1 RG 2 w 0 0 m 1 1 l S", "<< >>"));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    Element* path = reader.Next();
    ASSERT_NE(path, nullptr);
    WriteElementGStateChanges(writer, *path);
    WriteElementGStateChanges(writer, *path);
    EXPECT_EQ(Lines(testing::StreamText(writer.End())), "0 0 1 RG\n2 w\n");
}

}  // namespace
}  // namespace kzr::PDF
