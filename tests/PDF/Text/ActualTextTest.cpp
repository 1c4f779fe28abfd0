// Capture of /ActualText at the start of marked content: the cleaning of
// the text, what drops a capture, and nesting.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF::testing {
namespace actual_text_test {

// Feeds content streams that open marked content through the extractor's element pass and copies
// the resulting pending flag and text into a Capture for comparison. A table drives the cases with
// the option switched on, and a last test repeats a plain case with it off.
struct Capture {
    bool pending;
    std::u16string text;
};

// The ActualText state after the page pass over content (no marked content
// is closed, so nothing is applied).
Capture CaptureOf(const std::string& content, bool use_actual_text = true) {
    // P1 is the only named property list in the resources, so a case that writes /P1 instead of an
    // inline dictionary resolves to the text Named.
    PDFDoc doc = OpenFile(ReaderFile(content, "<< /Properties << /P1 << /ActualText (Named) >> >> >>"));
    const Page page = doc.GetPageIterator().Current();
    TextExtractorImpl extractor;
    extractor.m_use_actual_text = use_actual_text;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a Capture.
    EXPECT_TRUE(extractor.PreparePage(page, nullptr, 0xFFFFFFFF));
    extractor.m_reader = std::make_unique<ElementReader>();
    // ProcessElements is given no reader as an argument, so the extractor's own reader has to
    // exist and be begun on the page first.
    extractor.m_reader->Begin(page);
    std::set<SDF::Obj*> visited;
    extractor.ProcessElements(visited, nullptr);
    const UString& t = extractor.m_actual_text;
    // The units are copied by length, so a zero unit would not cut the text short, and the copy
    // outlives the extractor, which is destroyed on return.
    return {extractor.m_in_actual_text, std::u16string(reinterpret_cast<const char16_t*>(t.CGetBuffer()),
                                                       static_cast<std::size_t>(t.GetLength()))};
}

struct CaptureCase {
    const char* what;
    const char* content;
    bool pending;
    const char16_t* text;
};

// The doubled backslash leaves \t for the PDF string parser, which turns it into a real tab. Hex
// strings start with FEFF and hold UTF-16BE: 0041 007F 0080 00E9 must give A, two spaces and é.
const CaptureCase kCaptures[] = {
    {"a tab becomes a space", "/Span << /ActualText (A\\tB) >> BDC", true, u"A B"},
    {"0x7F and 0x80 become spaces, later units stay", "/Span << /ActualText <FEFF0041007F008000E9> >> BDC", true,
     u"A  \u00e9"},
    {"a property list by name", "/Span /P1 BDC", true, u"Named"},
    {"U+FFFD anywhere captures nothing", "/Span << /ActualText <FEFF0041FFFD0042> >> BDC", false, u""},
    {"and drops an outer capture", "/A << /ActualText (X) >> BDC /B << /ActualText <FEFFFFFD> >> BDC", false, u""},
    {"nested content without ActualText keeps the outer text", "/A << /ActualText (X) >> BDC /B BMC", true, u"X"},
    {"a nested ActualText replaces the outer one", "/A << /ActualText (X) >> BDC /B << /ActualText (Y) >> BDC",
     true, u"Y"},
    {"an empty string", "/A << /ActualText () >> BDC", false, u""},
    {"not a string", "/A << /ActualText /X >> BDC", false, u""},
};

TEST(ActualText, CaptureAtMarkedContentBegin) {
    for (const CaptureCase& c : kCaptures) {
        SCOPED_TRACE(c.what);
        const Capture got = CaptureOf(c.content);
        EXPECT_EQ(got.pending, c.pending);
        EXPECT_EQ(got.text, std::u16string(c.text));
    }
}

TEST(ActualText, IgnoredWhenTheOptionIsOff) {
    // The same shape of content as the table's first row, where the text is captured, so only the
    // option can make the difference.
    const Capture got = CaptureOf("/Span << /ActualText (A) >> BDC", false);
    EXPECT_FALSE(got.pending);
    EXPECT_TRUE(got.text.empty());
}

}  // namespace actual_text_test
}  // namespace kzr::PDF::testing
