// The display-list reader against the content-stream reader: records
// written by hand for a content stream replay into the same elements (kind,
// geometry, state) that ElementReaderImpl reads from the stream; nested
// levels; a list split over ranges; unknown codes; truncated and malformed
// records and refs the list cannot vouch for; a list read while a writer
// thread appends to it; the cancel byte.
#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "DispListTestDoc.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/OCG/OCMD.h"

namespace kzr::PDF::testing {
namespace {

using R = DispRecord;

// Gives the expected side of the comparisons: the reader parses the page's content stream itself,
// and DescribePage turns what it returns into strings. The lists set on the ListDoc are not handed
// to it, so its result does not depend on the hand-written records.
std::vector<std::string> ReadWithContentReader(ListDoc& d, OCGContext* ctx = nullptr) {
    ElementReaderImpl reader;
    return DescribePage(reader, d.FirstPage(), ctx);
}

// The counterpart of ReadWithContentReader, with the same DescribePage, so a difference between
// the two results comes from the readers and not from the describing. The reader is new on each
// call; a list that failed or was left half read does not carry over to the next one.
std::vector<std::string> ReadWithListReader(ListDoc& d, OCGContext* ctx = nullptr) {
    DispListReader reader(&d.Lists());
    return DescribePage(reader, d.FirstPage(), ctx);
}

// One page in two forms, which must say the same thing: the content stream, and the records that
// replay it. The records come from a function and not as bytes, because they hold the addresses of
// objects in a ListDoc, and those exist only once the document has been made from the content.
struct ReplayCase {
    const char* what;
    std::string content;
    std::function<RecordWriter(ListDoc&)> records;
    // The default is the same rectangle as FormRecords writes; changing one means changing the
    // other. A case without form_records leaves the form without a list, which is enough as long
    // as its content does not draw /Fm.
    std::string form_content = "0 0 5 5 re f";
    std::function<RecordWriter(ListDoc&)> form_records = nullptr;
};

// The argument is unused; it is there so that the function fits ReplayCase::form_records, whose
// other users would need the document for their refs.
RecordWriter FormRecords(ListDoc&) {
    RecordWriter w;
    w.Op(R::kRect).Fs({0, 0, 5, 5}).Op(R::kFill);
    return w;
}

// The position of the cases matters: ReadsWhileTheListIsWritten takes the text case by its index,
// 2, so a new case belongs after that one.
std::vector<ReplayCase> ReplayCases() {
    std::vector<ReplayCase> cases;
    cases.push_back({"path construction and painting",
                     "10 20 m 30 40 l 50 60 70 80 90 100 c 1 2 3 4 v 5 6 7 8 y h S 0 0 10 10 re f 1 1 2 2 re f* "
                     "3 3 4 4 re B 5 5 1 1 re B* 0 0 m 5 0 l b 0 0 m 0 5 l b* 0 0 m 1 1 l s 2 2 m 3 3 l n "
                     "0 0 8 8 re W n 0 0 9 9 re W* n",
                     [](ListDoc&) {
                         RecordWriter w;
                         w.Op(R::kMoveTo).Fs({10, 20}).Op(R::kLineTo).Fs({30, 40});
                         // The records keep the shorthand operators apart: v and y have their own
                         // codes with four numbers, where c has six. Likewise b, b* and s below
                         // are one record each and not a kClosePath followed by a painting record.
                         w.Op(R::kCurveTo).Fs({50, 60, 70, 80, 90, 100}).Op(R::kCurveToV).Fs({1, 2, 3, 4});
                         w.Op(R::kCurveToY).Fs({5, 6, 7, 8}).Op(R::kClosePath).Op(R::kStroke);
                         w.Op(R::kRect).Fs({0, 0, 10, 10}).Op(R::kFill).Op(R::kRect).Fs({1, 1, 2, 2}).Op(R::kEOFill);
                         w.Op(R::kRect).Fs({3, 3, 4, 4}).Op(R::kFillStroke);
                         w.Op(R::kRect).Fs({5, 5, 1, 1}).Op(R::kEOFillStroke);
                         w.Op(R::kMoveTo).Fs({0, 0}).Op(R::kLineTo).Fs({5, 0}).Op(R::kCloseFillStroke);
                         w.Op(R::kMoveTo).Fs({0, 0}).Op(R::kLineTo).Fs({0, 5}).Op(R::kCloseEOFillStroke);
                         w.Op(R::kMoveTo).Fs({0, 0}).Op(R::kLineTo).Fs({1, 1}).Op(R::kCloseStroke);
                         w.Op(R::kMoveTo).Fs({2, 2}).Op(R::kLineTo).Fs({3, 3}).Op(R::kEndPath);
                         w.Op(R::kRect).Fs({0, 0, 8, 8}).Op(R::kClip).Op(R::kEndPath);
                         w.Op(R::kRect).Fs({0, 0, 9, 9}).Op(R::kEOClip).Op(R::kEndPath);
                         return w;
                     }});
    cases.push_back({"graphics state",
                     "q 2 w 1 J 2 j 5 M [3 1] 0.5 d 0.25 i 1 0 0 1 5 5 cm /Perceptual ri 0.5 g 1 0 0 RG "
                     "10 10 20 20 re B 0 0 1 1 k 0 1 0 0 K 0 0 1 1 re S Q 0 0 1 1 re f",
                     [](ListDoc&) {
                         RecordWriter w;
                         w.Op(R::kSave).Op(R::kLineWidth).F(2).Op(R::kLineCap).F(1).Op(R::kLineJoin).F(2);
                         // The dash record starts with the number of array entries, then the
                         // entries, then the phase: [3 1] 0.5 d becomes 2, 3, 1, 0.5. The count is
                         // a float like the rest, which is why the malformed cases can give it
                         // fractions and negative values.
                         w.Op(R::kMiterLimit).F(5).Op(R::kDash).Fs({2, 3, 1, 0.5f}).Op(R::kFlatness).F(0.25f);
                         // The rendering intent is stored as a number in a float, /Perceptual as
                         // 3, and not as a ref to the name. MalformedRecordsEndTheList checks that
                         // a number such as 9 is refused.
                         w.Op(R::kConcatMatrix).M(1, 0, 0, 1, 5, 5).Op(R::kRenderingIntent).F(3);
                         w.Op(R::kFillGray).F(0.5f).Op(R::kStrokeRGB).Fs({1, 0, 0});
                         w.Op(R::kRect).Fs({10, 10, 20, 20}).Op(R::kFillStroke);
                         w.Op(R::kFillCMYK).Fs({0, 0, 1, 1}).Op(R::kStrokeCMYK).Fs({0, 1, 0, 0});
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kStroke).Op(R::kRestore);
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
                         return w;
                     }});
    cases.push_back({"text",
                     "BT /F1 12 Tf 10 20 Td (Hi) Tj 14 TL T* (a) ' 1 2 (b) \" [(x) -20 (y)] TJ 0 5 TD "
                     "2 0 0 2 50 50 Tm 2 Tc 3 Tw 90 Tz 1 Ts 1 Tr (Hi) Tj ET",
                     [](ListDoc& d) {
                         RecordWriter w;
                         w.Op(R::kBeginText).Op(R::kFont).Ref(d.Obj(5)).F(12).Op(R::kTextMove).Fs({10, 20});
                         w.Op(R::kShowText).Ref(d.Operand(0)).Op(R::kLeading).F(14).Op(R::kNextLine);
                         w.Op(R::kNextLineShow).Ref(d.Operand(1));
                         // In the content the two spacings come before the string, 1 2 (b) "; in
                         // the record the string's ref comes first and the two numbers follow. The
                         // TJ array below is a single ref to the whole array, with its strings and
                         // its -20 left inside.
                         w.Op(R::kNextLineShowSpacing).Ref(d.Operand(2)).Fs({1, 2});
                         w.Op(R::kShowTextArray).Ref(d.Operand(3)).Op(R::kTextMoveLeading).Fs({0, 5});
                         w.Op(R::kTextMatrix).M(2, 0, 0, 2, 50, 50).Op(R::kCharSpacing).F(2);
                         w.Op(R::kWordSpacing).F(3).Op(R::kHorizontalScale).F(90).Op(R::kTextRise).F(1);
                         w.Op(R::kTextRenderMode).F(1).Op(R::kShowText).Ref(d.Operand(0)).Op(R::kEndText);
                         return w;
                     }});
    cases.push_back({"colour spaces and colours",
                     "/DeviceRGB cs 0.25 0.5 0.75 sc /DeviceGray CS 0.5 SC 0 0 1 1 re B "
                     "0.125 0.25 0.375 0.5 sc 0 0 1 1 re f "
                     "/CS0 cs 1 sc /CS0 CS 0 SC 0 0 1 1 re B "
                     "/DeviceRGB CS 0.125 0.25 0.375 SCN 0.5 0.625 0.75 scn 0 0 1 1 re B",
                     [](ListDoc& d) {
                         RecordWriter w;
                         // Device spaces are referred to by their name operands, while /CS0
                         // further down is a ref to the resource object, so the replay does not
                         // look the name up again. The colour records for sc and SC carry their
                         // number of values in the code: kFillColor3 has three and no count.
                         w.Op(R::kFillColorSpace).Ref(d.Operand(9)).Op(R::kFillColor3).Fs({0.25f, 0.5f, 0.75f});
                         w.Op(R::kStrokeColorSpace).Ref(d.Operand(10)).Op(R::kStrokeColor1).F(0.5f);
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFillStroke);
                         // Four values while the fill space is still DeviceRGB, which has three
                         // components. Both readers have to treat the surplus value alike, or the
                         // fill colour of the next path would differ.
                         w.Op(R::kFillColor4).Fs({0.125f, 0.25f, 0.375f, 0.5f});
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
                         w.Op(R::kFillColorSpace).Ref(d.Obj(10)).Op(R::kFillColor1).F(1);
                         w.Op(R::kStrokeColorSpace).Ref(d.Obj(10)).Op(R::kStrokeColor1).F(0);
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFillStroke);
                         w.Op(R::kStrokeColorSpace).Ref(d.Operand(9));
                         // The N form, used for SCN and scn, begins with the count: 3 and then
                         // three values. A count larger than the values left in the range fails
                         // the list, as the malformed cases show.
                         w.Op(R::kStrokeColorN).Fs({3, 0.125f, 0.25f, 0.375f});
                         w.Op(R::kFillColorN).Fs({3, 0.5f, 0.625f, 0.75f});
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFillStroke);
                         return w;
                     }});
    cases.push_back({"XObjects, shading and ExtGState", "/Im Do /Sh sh /GS gs 0 0 1 1 re f /Fm Do 1 1 1 1 re f",
                     [](ListDoc& d) {
                         RecordWriter w;
                         // Do becomes a different record for an image and for a form, so the kind
                         // is settled when the record is written. The form's own drawing is not
                         // part of this list; it is stored under object 7 by SetLists.
                         w.Op(R::kImageXObject).Ref(d.Obj(6)).Op(R::kShading).Ref(d.Obj(8));
                         w.Op(R::kExtGState).Ref(d.Obj(9)).Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
                         w.Op(R::kFormXObject).Ref(d.Obj(7)).Op(R::kRect).Fs({1, 1, 1, 1}).Op(R::kFill);
                         return w;
                     },
                     "0 0 5 5 re f", FormRecords});
    cases.push_back({"marked content",
                     "/Span BMC 0 0 1 1 re f EMC /Span << /MCID 0 >> BDC EMC /Tag MP /Tag << /MCID 0 >> DP "
                     "/OC /On BDC EMC",
                     [](ListDoc& d) {
                         RecordWriter w;
                         w.Op(R::kBeginMarkedContent).Ref(d.Operand(4)).Op(R::kRect).Fs({0, 0, 1, 1});
                         w.Op(R::kFill).Op(R::kEndMarkedContent);
                         // The record has three refs: the tag, a dictionary written directly in
                         // the content, and a property object from the resources. One of the last
                         // two is null: here the third, as << /MCID 0 >> stands in the content,
                         // and for /OC /On the second, as /On names object 12.
                         w.Op(R::kBeginMarkedContentProps).Ref(d.Operand(4)).Ref(d.Operand(6)).Ref(nullptr);
                         w.Op(R::kEndMarkedContent).Op(R::kMarkedPoint).Ref(d.Operand(5));
                         w.Op(R::kMarkedPointProps).Ref(d.Operand(5)).Ref(d.Operand(6)).Ref(nullptr);
                         w.Op(R::kBeginMarkedContentProps).Ref(d.Operand(7)).Ref(nullptr).Ref(d.Obj(12));
                         w.Op(R::kEndMarkedContent);
                         return w;
                     }});
    cases.push_back({"inline image", "BI /W 2 /H 2 /BPC 8 /CS /DeviceGray ID abcd EI 0 0 1 1 re f",
                     [](ListDoc& d) {
                         RecordWriter w;
                         // The data has to match the header exactly: 2 x 2 pixels of 8 bits and 1
                         // component are 4 bytes, here abcd. The last number before the data is
                         // the intent; 4 is accepted although the image names none, while a case
                         // below has 5 refused.
                         w.InlineImage(2, 2, 8, 1, nullptr, d.Operand(10), nullptr, 0, 0, 4, {'a', 'b', 'c', 'd'});
                         w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
                         return w;
                     }});
    cases.push_back({"empty content", "", [](ListDoc&) { return RecordWriter(); }});
    return cases;
}

// The page's list is stored under the page object and the form's under object 7, each as one
// range. DescribePage goes into forms, and a form without a list fails at its first Next, so a
// case that draws /Fm has to give form_records.
void SetLists(ListDoc& d, const ReplayCase& c) {
    d.SetPageList(c.records(d));
    if (c.form_records) d.Lists().SetList(d.Obj(7), {c.form_records(d).Bytes()});
}

TEST(DispListReaderTest, ReplayYieldsTheContentReadersElements) {
    for (const ReplayCase& c : ReplayCases()) {
        SCOPED_TRACE(c.what);
        ListDoc d(c.content, c.form_content);
        SetLists(d, c);
        const std::vector<std::string> expected = ReadWithContentReader(d);
        EXPECT_EQ(ReadWithListReader(d), expected);
        if (c.content.empty()) {
            EXPECT_TRUE(expected.empty());
        }
    }
}

TEST(DispListReaderTest, ListSplitOverRangesReadsAsOneRange) {
    for (const ReplayCase& c : ReplayCases()) {
        SCOPED_TRACE(c.what);
        ListDoc d(c.content, c.form_content);
        SetLists(d, c);
        const std::vector<std::string> whole = ReadWithListReader(d);
        const RecordWriter w = c.records(d);
        // One range per record, and empty ranges in between.
        std::vector<std::vector<UInt8>> ranges;
        // Each record ends its own range, so the reader must carry path, text and graphics state
        // from one range to the next. The empty range after each one checks that a range without
        // bytes is passed over and not taken for the end of the list.
        for (auto& range : w.Split(w.RecordStarts())) {
            ranges.push_back(std::move(range));
            ranges.emplace_back();
        }
        // This replaces the page's list only. The form's list from SetLists stays, so both reads
        // go into the same form level.
        d.Lists().SetList(d.PageObj(), ranges);
        EXPECT_EQ(ReadWithListReader(d), whole);
    }
}

TEST(DispListReaderTest, OptionalContentOnReplay) {
    const std::string content =
        "/OC /Off BDC 0 0 1 1 re f EMC 0 0 1 1 re f /ImOff Do 0 0 1 1 re f /Fm Do /OC /On BDC 2 2 1 1 re f EMC";
    ListDoc d(content);
    RecordWriter w;
    w.Op(R::kBeginMarkedContentProps).Ref(d.Operand(7)).Ref(nullptr).Ref(d.Obj(13));
    w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill).Op(R::kEndMarkedContent);
    w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill).Op(R::kImageXObject).Ref(d.Obj(14));
    w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill).Op(R::kFormXObject).Ref(d.Obj(7));
    w.Op(R::kBeginMarkedContentProps).Ref(d.Operand(7)).Ref(nullptr).Ref(d.Obj(12));
    w.Op(R::kRect).Fs({2, 2, 1, 1}).Op(R::kFill).Op(R::kEndMarkedContent);
    d.SetPageList(w);
    d.Lists().SetList(d.Obj(7), {FormRecords(d).Bytes()});

    OCGContext ctx;
    // The one context serves both reads, first the content's and then the list's. A marked-content
    // level left open by the first would change what the second sees, and the depth of 0 at the
    // end shows that neither left one behind.
    ctx.Init(*d.Doc().GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*d.Doc().GetSDFDoc())));
    const std::vector<std::string> expected = ReadWithContentReader(d, &ctx);
    const std::vector<std::string> got = ReadWithListReader(d, &ctx);
    EXPECT_EQ(got, expected);
    // The hidden section and the hidden image; the rest (the form's path too) shows.
    std::string visibility;
    for (const std::string& e : got) {
        // rfind with position 0 tests for a prefix only, and the blank after the digit keeps
        // kind=1 from matching kinds 10 and up. Paths and images are counted; form elements and
        // others are left out.
        if (e.rfind("kind=1 ", 0) == 0 || e.rfind("kind=6 ", 0) == 0) {
            visibility += e.find(" hidden ") != std::string::npos ? '0' : '1';
        }
    }
    // In order: the path under /Off (0), the path after it (1), /ImOff (0), the next path (1), the
    // path inside the form (1) and the path under /On (1).
    EXPECT_EQ(visibility, "010111");
    EXPECT_EQ(ctx.GetDepth(), 0u);
}

// Enters forms, patterns of filled paths, soft masks and the first glyph of
// Type 3 text, describing every element.
void WalkNested(IElementReader& reader, std::vector<std::string>& out, int depth) {
    // Depth first: an element is described before the levels it opens, and each level is closed
    // before the parent's next element is read. The depth test bounds the recursion for levels
    // that keep opening others; elements at depth 5 are still listed but no longer entered.
    while (Element* e = reader.Next()) {
        out.push_back(Describe(*e));
        if (depth > 4) continue;
        const int type = e->GetType();
        // Opens a level, walks it and closes it again. The marks keep the nesting in the flat
        // list, so two walks with the same elements at different levels do not compare equal. End
        // has to follow the walk at once, or the parent's loop would go on reading the inner
        // level.
        auto enter = [&](const char* mark, auto&& begin) {
            begin();
            out.push_back(std::string(mark) + "{");
            WalkNested(reader, out, depth + 1);
            out.push_back("}");
            reader.End();
        };
        if (type == Element::e_form) enter("form", [&] { reader.FormBegin(); });
        if (type == Element::e_text && e->GetGState().GetFont().GetType() == Font::e_Type3) {
            CharIterator it = e->GetCharIterator();
            if (!it.IsEnd()) {
                // The code and position are copied out of the iterator before the level opens.
                // Only the first character is taken, so a text element opens at most one glyph.
                const Type3GlyphRecord glyph{it.GetCharCode(), it.GetGlyphX(), it.GetGlyphY()};
                enter("glyph", [&] { reader.Type3FontBegin(glyph, nullptr); });
            }
        }
        // A path can open both a pattern and a soft mask, in this order, which fixes the order of
        // the marks. The element is used again after the pattern level has been walked, so a
        // reader must keep the parent's current element and its state intact while an inner level
        // is open.
        if (type == Element::e_path && e->IsFilled() && e->GetGState().GetFillPattern().GetSDFObj()) {
            GState* gs = &e->GetGState();
            enter("pattern", [&] { reader.PatternBegin(gs, true, false); });
        }
        if (type == Element::e_path && e->GetGState().GetSoftMask()) enter("smask", [&] { reader.SoftMaskBegin(false); });
    }
}

// Takes the reader through its interface, so that the content reader and the list reader go
// through exactly the same calls.
std::vector<std::string> WalkPage(IPDFElementReader& reader, const Page& page) {
    reader.Begin(page, nullptr);
    std::vector<std::string> out;
    WalkNested(reader, out, 0);
    reader.End();
    return out;
}

// Forms inside forms, a pattern found in a form's resources and in the
// page's, a soft mask and a Type 3 glyph.
class NestedDoc {
public:
    NestedDoc()
        : m_bytes(ReaderFile(kContent, kResources, Objects())), m_doc(OpenFile(m_bytes)) {
        // A list may only hold refs that were registered; an unregistered one fails it. Numbers
        // without an object are skipped first, because Obj uses the result of GetObj without a
        // null test.
        for (unsigned n = 5; n <= 25; ++n) {
            if (m_doc.GetSDFDoc()->GetObj(n)) m_lists.AddRef(Obj(n));
        }
        // The operands in object 20 are direct elements of the array, with no object numbers of
        // their own, so the loop above does not reach them and they are registered one by one.
        SDF::Obj* ops = Obj(20);
        for (UInt32 i = 0; i < ops->Size(); ++i) m_lists.AddRef(ops->GetAt(i));
    }
    // The fill pattern set by scn and the soft mask set by gs are not reset by a Q, so they hold
    // to the end of the page. The second rectangle therefore has both, and the glyph's path
    // inherits both.
    static constexpr const char* kContent =
        "/Fm Do /Pattern cs /P scn 0 0 10 10 re f /SM gs 1 1 3 3 re f BT /T3 10 Tf (a) Tj ET";
    static constexpr const char* kResources =
        "<< /XObject << /Fm 7 0 R >> /Pattern << /P 11 0 R >> /ExtGState << /SM 15 0 R >> "
        "/Font << /T3 17 0 R >> >>";
    // Object 7 lists only /Q in its resources but also paints with /P, which has to be found in
    // the page's. Object 20 is no part of the drawing: it holds the names and the string that the
    // records refer to, in the order that Op's indexes rely on.
    static std::map<unsigned, std::string> Objects() {
        return {
            // The outer form draws the inner one and a pattern of its own resources.
            {7, StreamBody("/In Do /Pattern cs /Q scn 0 0 2 2 re f /Pattern cs /P scn 3 3 2 2 re f",
                           "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10] "
                           "/Resources << /XObject << /In 8 0 R >> /Pattern << /Q 19 0 R >> >>")},
            {8, StreamBody("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5]")},
            {11, StreamBody("0 0 5 5 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                            "/XStep 10 /YStep 10 /Matrix [1 0 0 1 7 7] /Resources << >>")},
            {15, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 16 0 R >> >>"},
            {16, StreamBody("0 0 4 4 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                            "/Group << /S /Transparency /CS /DeviceGray >>")},
            {17, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /a 18 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                 "/Widths [1000] >>"},
            {18, StreamBody("1000 0 d0 0 0 500 500 re f")},
            {19, StreamBody("0 0 1 1 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                            "/XStep 10 /YStep 10 /Resources << >>")},
            {20, "[/Pattern /P /Q (a)]"},
        };
    }
    SDF::Obj* Obj(unsigned n) { return m_doc.GetSDFDoc()->GetObj(n)->Resolve(true); }
    SDF::Obj* Op(UInt32 i) { return Obj(20)->GetAt(i); }
    Page FirstPage() { return m_doc.GetPageIterator().Current(); }
    DispMemoryLists& Lists() { return m_lists; }
    PDFDoc& Doc() { return m_doc; }

    // One list for each stream, stored under the stream's object, and the page's under the page
    // object. A record that opens a level holds no drawing of it, so a list left out here would
    // make the walk fail when that level is read.
    void WriteLists() {
        RecordWriter page;
        page.Op(R::kFormXObject).Ref(Obj(7));
        // A pattern fill is two records: the space /Pattern, then the pattern object, its name and
        // the number of colour values, 0 for these coloured patterns. The object is given
        // directly, so the form's list below names /Q as object 19 and the page's /P as object 11
        // with no search through resources.
        page.Op(R::kFillColorSpace).Ref(Op(0)).Op(R::kFillPattern).Ref(Obj(11)).Ref(Op(1)).F(0);
        page.Op(R::kRect).Fs({0, 0, 10, 10}).Op(R::kFill);
        page.Op(R::kExtGState).Ref(Obj(15)).Op(R::kRect).Fs({1, 1, 3, 3}).Op(R::kFill);
        page.Op(R::kBeginText).Op(R::kFont).Ref(Obj(17)).F(10).Op(R::kShowText).Ref(Op(3)).Op(R::kEndText);
        m_lists.SetList(FirstPage().GetSDFObj(), {page.Bytes()});
        RecordWriter outer;
        outer.Op(R::kFormXObject).Ref(Obj(8));
        outer.Op(R::kFillColorSpace).Ref(Op(0)).Op(R::kFillPattern).Ref(Obj(19)).Ref(Op(2)).F(0);
        outer.Op(R::kRect).Fs({0, 0, 2, 2}).Op(R::kFill);
        outer.Op(R::kFillColorSpace).Ref(Op(0)).Op(R::kFillPattern).Ref(Obj(11)).Ref(Op(1)).F(0);
        outer.Op(R::kRect).Fs({3, 3, 2, 2}).Op(R::kFill);
        m_lists.SetList(Obj(7), {outer.Bytes()});
        RecordWriter inner;
        inner.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
        m_lists.SetList(Obj(8), {inner.Bytes()});
        RecordWriter cell;
        cell.Op(R::kRect).Fs({0, 0, 5, 5}).Op(R::kFill);
        m_lists.SetList(Obj(11), {cell.Bytes()});
        RecordWriter cell2;
        cell2.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
        m_lists.SetList(Obj(19), {cell2.Bytes()});
        RecordWriter group;
        group.Op(R::kRect).Fs({0, 0, 4, 4}).Op(R::kFill);
        m_lists.SetList(Obj(16), {group.Bytes()});
        RecordWriter glyph;
        // The d0 operator has a record of its own, with both widths, and stands first in the
        // glyph's list just as it does in the glyph's stream.
        glyph.Op(R::kGlyphWidth).Fs({1000, 0}).Op(R::kRect).Fs({0, 0, 500, 500}).Op(R::kFill);
        m_lists.SetList(Obj(18), {glyph.Bytes()});
    }

private:
    // The order of declaration matters: the constructor fills m_bytes and then opens m_doc from
    // it, and members are initialised in this order, whatever the initialiser list says.
    std::string m_bytes;
    PDFDoc m_doc;
    DispMemoryLists m_lists;
};

TEST(DispListReaderTest, NestedFormsPatternsSoftMasksAndGlyphs) {
    NestedDoc d;
    d.WriteLists();
    ElementReaderImpl content;
    const std::vector<std::string> expected = WalkPage(content, d.FirstPage());
    DispListReader lists(&d.Lists());
    const std::vector<std::string> got = WalkPage(lists, d.FirstPage());
    EXPECT_EQ(got, expected);
    // Every kind of level was entered.
    std::string marks;
    // Keeps only the opening marks. The two forms come first, then the patterns of the outer
    // form's two rectangles, the pattern of the page's first rectangle, the pattern and mask of
    // its second, and last the glyph with the pattern and mask opened by its own path.
    for (const std::string& e : got) {
        if (e.back() == '{') marks += e + " ";
    }
    // The pattern cell and the glyph paint with the pattern and soft mask they inherit.
    EXPECT_EQ(marks, "form{ form{ pattern{ pattern{ pattern{ pattern{ smask{ glyph{ pattern{ smask{ ");
    EXPECT_EQ(lists.GetDepth(), 0);
    // Seven lists were read, some more than once, yet there is one release: it belongs to the page
    // as a whole and not to the nested levels.
    EXPECT_EQ(d.Lists().GetReleaseCount(), 1);
}

TEST(DispListReaderTest, NestedListsOfTheBuilder) {
    // The same page recorded by the display-list builder on the job thread.
    NestedDoc d;
    DispCache* cache = EnsureDispCache(*d.Doc().GetSDFDoc());
    ASSERT_NE(cache, nullptr);
    // The factory decides how the cache's lists are produced, so it has to be set before a reader
    // begins the page. WriteLists is not called here; the default-constructed reader is given no
    // lists and works from the document's cache.
    cache->SetParseFactory(&MakeDispListBuilderParse);
    ElementReaderImpl content;
    const std::vector<std::string> expected = WalkPage(content, d.FirstPage());
    DispListReader lists;
    EXPECT_EQ(WalkPage(lists, d.FirstPage()), expected);
}

TEST(DispListReaderTest, PatternLevelMatrices) {
    // The page's pattern used inside the form starts at the page's base
    // transform, the form's own one at the form's.
    NestedDoc d;
    d.WriteLists();
    DispListReader reader(&d.Lists());
    ElementReaderImpl content;
    // Both readers run through the same numbers, so the content reader confirms that the expected
    // matrices are right and not merely what the list reader gives.
    for (IPDFElementReader* r : {static_cast<IPDFElementReader*>(&reader), static_cast<IPDFElementReader*>(&content)}) {
        SCOPED_TRACE(r == &reader ? "display list" : "content");
        r->Begin(d.FirstPage(), nullptr);
        ASSERT_EQ(r->Next()->GetType(), Element::e_form);
        r->FormBegin();
        ASSERT_EQ(r->Next()->GetType(), Element::e_form);
        Element* own = r->Next();
        ASSERT_EQ(own->GetType(), Element::e_path);
        // The form's /Matrix is [2 0 0 2 10 10], hence a = 2 and h = 10. The inner form was read
        // but not entered, so its shift by 5 plays no part.
        const Common::Matrix2D form_level = r->GetPatternLevelMatrix(own->GetGState(), true);
        EXPECT_EQ(form_level.h, 10);
        EXPECT_EQ(form_level.a, 2);
        Element* pages = r->Next();
        ASSERT_EQ(pages->GetType(), Element::e_path);
        // The form is still open here, but object 11 came from the page's resources, so the result
        // is the page's transform, which for this page has a = 1 and h = 0. Taking the current
        // level instead would give 2 and 10 again.
        const Common::Matrix2D page_level = r->GetPatternLevelMatrix(pages->GetGState(), true);
        EXPECT_EQ(page_level.h, 0);
        EXPECT_EQ(page_level.a, 1);
        // Two calls, for the form and then the page. Levels may be closed before their lists have
        // been read to the end.
        r->End();
        r->End();
    }
}

TEST(DispListReaderTest, SelfContainingFormOpensAPlaceholder) {
    // A hostile list whose form names itself: the inner level is refused.
    NestedDoc d;
    d.WriteLists();
    RecordWriter outer;
    outer.Op(R::kFormXObject).Ref(d.Obj(7)).Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
    d.Lists().SetList(d.Obj(7), {outer.Bytes()});
    Common::WarningCapture warnings;
    DispListReader reader(&d.Lists());
    reader.Begin(d.FirstPage(), nullptr);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    reader.FormBegin();
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    reader.FormBegin();
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_EQ(reader.Current(), nullptr);
    // End returns false while another level remains open beneath. After the refused level closes,
    // the form's list continues behind the record that named the form itself, so its rectangle is
    // still read; the page's End is the first to return true.
    EXPECT_FALSE(reader.End());
    EXPECT_EQ(reader.Next()->GetType(), Element::e_path);
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
    EXPECT_TRUE(warnings.Contains("Recursive Form XObjects are invalid."));
}

TEST(DispListReaderTest, QuoteOfAnObjectThatIsNoString) {
    // A known ref of the wrong kind: the new line comes, no text run, and
    // the document's objects stay the document's.
    ListDoc d("BT /F1 12 Tf 14 TL /F1 ' ET");
    RecordWriter w;
    w.Op(R::kBeginText).Op(R::kFont).Ref(d.Obj(5)).F(12).Op(R::kLeading).F(14);
    // Both refs are registered, so they pass the check that fails a list for unknown refs, and
    // only the kind of object is wrong. The four elements are the text begin, one new line for
    // each quote, and the text end; the font and leading records make none.
    w.Op(R::kNextLineShow).Ref(d.Obj(11)).Op(R::kNextLineShow).Ref(d.Obj(9)).Op(R::kEndText);
    d.SetPageList(w);
    const std::vector<std::string> got = ReadWithListReader(d);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].rfind("kind=4 ", 0), 0u);
    EXPECT_EQ(got[2].rfind("kind=4 ", 0), 0u);
}

TEST(DispListReaderTest, UnknownCodesAreSkipped) {
    ListDoc d("0 0 1 1 re f 2 2 3 3 re S");
    RecordWriter plain;
    plain.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill).Op(R::kRect).Fs({2, 2, 3, 3}).Op(R::kStroke);
    RecordWriter noisy;
    // Unknown codes are single bytes without operands, except that 191 takes the byte after it
    // along: 191 47 is skipped as a pair, and so is 191 0 below. Some stand between a rectangle
    // and its painting, where skipping them must not drop the path under construction.
    noisy.Byte(75).Byte(190).Op(R::kRect).Fs({0, 0, 1, 1}).Byte(191).Byte(47).Byte(255).Op(R::kFill);
    noisy.Byte(192).Byte(191).Byte(0).Op(R::kRect).Fs({2, 2, 3, 3}).Op(R::kStroke).Byte(200);
    d.SetPageList(plain);
    const std::vector<std::string> expected = ReadWithListReader(d);
    ASSERT_EQ(expected.size(), 2u);
    d.SetPageList(noisy);
    EXPECT_EQ(ReadWithListReader(d), expected);
}

// Reads the page until the list fails: the elements read before, and
// whether it failed.
std::pair<std::size_t, bool> ReadUntilFailure(ListDoc& d) {
    DispListReader reader(&d.Lists());
    reader.Begin(d.FirstPage(), nullptr);
    std::size_t count = 0;
    // Begin stays outside the try block, so an exception from it fails the test and is not counted
    // as a failure of the list.
    try {
        while (reader.Next()) ++count;
    } catch (const DispListFormatException&) {
        // The same list stays failed for this reader.
        EXPECT_THROW(reader.Next(), DispListFormatException);
        return {count, true};
    }
    return {count, false};
}

TEST(DispListReaderTest, MalformedRecordsEndTheList) {
    ListDoc d("");
    SDF::Obj* str = d.Operand(0);
    // An address 8 bytes past a registered object: not null and plausible as a pointer, but not
    // registered. The reader has to compare the ref with the known ones before using it, since
    // following it would read the middle of an object.
    const UInt64 unknown = reinterpret_cast<UInt64>(str) + 8;
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(RecordWriter&)> bad;
    } const cases[] = {
        {"rectangle cut short", [](RecordWriter& w) { w.Op(R::kRect).Fs({1, 2, 3}); }},
        {"matrix cut short", [](RecordWriter& w) { w.Op(R::kConcatMatrix).Fs({1, 0, 0, 1}); }},
        {"ref cut short", [](RecordWriter& w) { w.Op(R::kShowText).Fs({0}); }},
        {"191 as the last byte", [](RecordWriter& w) { w.Byte(191); }},
        {"dash count beyond the range", [](RecordWriter& w) { w.Op(R::kDash).Fs({1e9f, 1, 0}); }},
        {"dash count negative", [](RecordWriter& w) { w.Op(R::kDash).Fs({-1, 0}); }},
        {"dash count not whole", [](RecordWriter& w) { w.Op(R::kDash).Fs({1.5f, 1, 0}); }},
        {"colour count beyond the range", [](RecordWriter& w) { w.Op(R::kFillColorN).Fs({3, 1, 1}); }},
        {"pattern count beyond the range",
         [](RecordWriter& w) { w.Op(R::kFillPattern).Ref(nullptr).Ref(nullptr).Fs({4e9f}); }},
        {"NaN coordinate", [nan](RecordWriter& w) { w.Op(R::kMoveTo).Fs({nan, 1}); }},
        {"infinite width", [inf](RecordWriter& w) { w.Op(R::kLineWidth).F(inf); }},
        {"infinite matrix", [](RecordWriter& w) {
             w.Op(R::kConcatMatrix).M(1, 0, 0, 1, std::numeric_limits<double>::infinity(), 0);
         }},
        {"intent out of range", [](RecordWriter& w) { w.Op(R::kRenderingIntent).F(9); }},
        {"unknown string ref", [unknown](RecordWriter& w) { w.Op(R::kShowText).RawRef(unknown); }},
        {"unknown font ref", [unknown](RecordWriter& w) { w.Op(R::kFont).RawRef(unknown).F(12); }},
        {"unknown XObject ref", [unknown](RecordWriter& w) { w.Op(R::kImageXObject).RawRef(unknown); }},
        {"unknown ref in BDC", [unknown, str](RecordWriter& w) {
             w.Op(R::kBeginMarkedContentProps).Ref(str).Ref(nullptr).RawRef(unknown);
         }},
        {"tag that is no name", [str](RecordWriter& w) { w.Op(R::kBeginMarkedContent).Ref(str); }},
        {"missing tag", [](RecordWriter& w) { w.Op(R::kMarkedPoint).Ref(nullptr); }},
        {"inline image data cut short",
         [](RecordWriter& w) {
             // The header is written field by field: width, height, bits, components and a data
             // length of 4, three refs, then three single bytes. The length fits the image, but
             // only one of the four data bytes follows.
             w.Op(R::kInlineImage).I(2).I(2).I(8).I(1).I(4).Ref(nullptr).Ref(nullptr).Ref(nullptr);
             w.Byte(0).Byte(0).Byte(4).Byte('a');
         }},
        {"inline image length beyond its size",
         [](RecordWriter& w) {
             // Five bytes where 2 x 2 pixels of 8 bits and one component make 4. The data is all
             // there; it is the length that contradicts the header.
             w.InlineImage(2, 2, 8, 1, nullptr, nullptr, nullptr, 0, 0, 4, {'a', 'b', 'c', 'd', 'e'});
         }},
        {"inline image of width 0",
         [](RecordWriter& w) { w.InlineImage(0, 2, 8, 1, nullptr, nullptr, nullptr, 0, 0, 4, {}); }},
        {"inline image too large",
         [](RecordWriter& w) { w.InlineImage(1 << 30, 1 << 30, 16, 4, nullptr, nullptr, nullptr, 0, 0, 4, {}); }},
        {"inline image flag 2",
         [](RecordWriter& w) { w.InlineImage(1, 1, 8, 1, nullptr, nullptr, nullptr, 2, 0, 4, {'a'}); }},
        {"inline image intent 5",
         [](RecordWriter& w) { w.InlineImage(1, 1, 8, 1, nullptr, nullptr, nullptr, 0, 0, 5, {'a'}); }},
        {"inline image header cut short", [](RecordWriter& w) { w.Op(R::kInlineImage).I(1).I(1).I(8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad record ends its range; a good one follows in the next.
        RecordWriter w;
        w.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
        c.bad(w);
        RecordWriter next;
        next.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
        // The second range shows that a record is not completed from the range after it. The cut
        // rectangle lacks 4 of its 16 bytes, and a reader that ran on would find them in the next
        // range. It also shows that reading does not resume there: the count stays at the 1
        // element before the bad record.
        d.Lists().SetList(d.PageObj(), {w.Bytes(), next.Bytes()});
        const auto [count, failed] = ReadUntilFailure(d);
        EXPECT_TRUE(failed);
        EXPECT_EQ(count, 1u);
    }
}

TEST(DispListReaderTest, NestedListMissingFailsTheList) {
    ListDoc d("/Fm Do");
    RecordWriter w;
    w.Op(R::kFormXObject).Ref(d.Obj(7));
    d.SetPageList(w);
    DispListReader reader(&d.Lists());
    reader.Begin(d.FirstPage(), nullptr);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    // The level opens; its first Next fails, and End closes it.
    reader.FormBegin();
    // The page and the form each count as one level. Opening the form does not look for its
    // records yet, so the missing list shows only at the following Next.
    EXPECT_EQ(reader.GetDepth(), 2);
    EXPECT_THROW(reader.Next(), DispListFormatException);
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
}

TEST(DispListReaderTest, ReadsWhileTheListIsWritten) {
    const ReplayCase c = ReplayCases()[2];  // text
    ListDoc d(c.content);
    d.SetPageList(c.records(d));
    const std::vector<std::string> expected = ReadWithListReader(d);
    const RecordWriter w = c.records(d);
    std::vector<std::vector<UInt8>> ranges = w.Split(w.RecordStarts());
    // Replaces the finished list, which was needed for the expected result, with an empty one that
    // is still open. It has to happen before the reader begins, or the reader would see the old
    // list complete and never wait.
    d.Lists().StartList(d.PageObj());
    std::thread writer([&] {
        for (auto& range : ranges) {
            // The pause lets the reader use up what is there and wait between records, so that
            // most of them arrive while it is waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            d.Lists().Append(d.PageObj(), std::move(range));
        }
        // Tells the reader that no more records come. Without it the last Next would go on waiting
        // and the join below would not be reached.
        d.Lists().Finish(d.PageObj());
    });
    const std::vector<std::string> got = ReadWithListReader(d);
    writer.join();
    EXPECT_EQ(got, expected);
}

TEST(DispListReaderTest, CancelByteStopsTheWait) {
    ListDoc d("0 0 1 1 re f 2 2 1 1 re f");
    RecordWriter first;
    first.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
    d.Lists().StartList(d.PageObj());
    d.Lists().Append(d.PageObj(), first.Bytes());
    UInt8 cancel = 1;
    DispListReader reader(&d.Lists());
    // The reader keeps the address and not the value, so later changes to cancel take effect. The
    // byte is declared before the reader and thus outlives it.
    reader.SetInterruptFlag(&cancel);
    reader.Begin(d.FirstPage(), nullptr);
    // The cancel byte is already 1, but it does not hold back records that are there: the first
    // rectangle is still returned.
    ASSERT_NE(reader.Next(), nullptr);
    // Everything written is consumed: null instead of a wait.
    EXPECT_EQ(reader.Next(), nullptr);
    // A cancel byte set while the reader waits ends the wait.
    cancel = 0;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The reader looks at this byte from another thread, so the store is atomic. Relaxed order
        // is enough, as no other data is handed over with it.
        __atomic_store_n(&cancel, UInt8{1}, __ATOMIC_RELAXED);
    });
    EXPECT_EQ(reader.Next(), nullptr);
    // The join comes before cancel is set back to 0; otherwise the thread could still write its 1
    // afterwards and stop the reads that follow.
    setter.join();
    // More records and the end: the reader goes on where it stopped.
    cancel = 0;
    RecordWriter second;
    second.Op(R::kRect).Fs({2, 2, 1, 1}).Op(R::kFill);
    d.Lists().Append(d.PageObj(), second.Bytes());
    d.Lists().Finish(d.PageObj());
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    // The x of 2 belongs to the second rectangle, so the two interrupted calls neither repeated
    // the first nor lost the reader's place. The null after it means the end of the list this
    // time, as Finish has been called; the return value alone does not tell the two apart.
    EXPECT_EQ(e->GetPathPoints()[0], 2);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_TRUE(reader.End());
}

TEST(DispListReaderTest, FailedCachingReachesTheCaller) {
    ListDoc d("0 0 1 1 re f");
    RecordWriter first;
    first.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill);
    d.Lists().StartList(d.PageObj());
    d.Lists().Append(d.PageObj(), first.Bytes());
    d.Lists().Fail(d.PageObj());
    DispListReader reader(&d.Lists());
    reader.Begin(d.FirstPage(), nullptr);
    // What was written before the failure is still delivered. The failure shows up at the point
    // where more records would be needed, as an exception, so the caller cannot mistake it for the
    // end of the page.
    ASSERT_NE(reader.Next(), nullptr);
    EXPECT_THROW(reader.Next(), DispListFormatException);
}

TEST(DispListReaderTest, EndAndEmptyReader) {
    // Before any Begin, Next and Current return null and End returns true, as there is no level to
    // close. The Begin that throws below leaves the depth at 0, so the caller has nothing to undo
    // before turning to the content.
    DispListReader reader(nullptr);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_EQ(reader.Current(), nullptr);
    EXPECT_TRUE(reader.End());
    ListDoc d("");
    // A reader without lists cannot begin a page: the caller reads the content.
    EXPECT_THROW(reader.Begin(d.FirstPage(), nullptr), DispListFormatException);
    EXPECT_EQ(reader.GetDepth(), 0);
}

}  // namespace
}  // namespace kzr::PDF::testing
