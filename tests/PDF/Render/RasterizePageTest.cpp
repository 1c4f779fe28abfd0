// The page entry: its argument checks, when it declines, what reaches the
// message callback, what it hands to the page renderer (stride, component
// counts, render kind, clip, cancel flag) and to the reader, the overprint
// and optional-content decisions and the document change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/GraphicsStateVisitor.h"
#include "PDF/DispCache/InterruptedException.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "SDF/DocIdentity.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// A reader that records what the entry asks of it and has no content.
class RecordingReader : public IPDFElementReader {
public:
    // The content ends at once, so a renderer that pulls elements from this reader gets none.
    Element* Next() override { return nullptr; }
    Element* Current() override { return nullptr; }
    void FormBegin() override {}
    void SoftMaskBegin(bool) override {}
    void PatternBegin(GState*, bool, bool) override {}
    void Type3FontBegin(const Type3GlyphRecord&, SDF::Obj*) override {}
    void GroupBegin() override {}
    // Closes one level and returns true once none is open. From 5 levels the first four calls
    // return false and the fifth true. With nothing open it returns true and the count stays at 0,
    // so a loop that runs until true comes to an end.
    bool End() override {
        ++m_ends;
        if (m_levels > 0) --m_levels;
        return m_levels == 0;
    }
    bool IsFormEmpty() override { return true; }
    Common::Matrix2D GetPatternLevelMatrix(GState&, bool) override { return Common::Matrix2D(); }
    // There is no state to return a reference to, so a caller that asks for one gets an exception
    // instead of a made-up state.
    GState& GetGState() override { throw std::logic_error("no state"); }
    // Keeps the address without reading the byte, so that a test can check that it is the very
    // flag the caller passed.
    void SetInterruptFlag(const UInt8* flag) override { mp_interrupt = flag; }
    // Opens one level, whatever was left from an earlier page, and keeps the page object and the
    // optional-content context for comparison. The other Begin overload records nothing, so
    // m_begins counts page starts alone.
    void Begin(const Page& page, OCGContext* ctx) override {
        ++m_begins;
        m_page = page.GetSDFObj();
        mp_begin_ocg = ctx;
        m_levels = 1;
    }
    void Begin(SDF::Obj*, SDF::Obj*, OCGContext*, bool) override {}
    GStateChangeIterator ChangesBegin() override { return GStateChangeIterator(); }
    GStateChangeIterator ChangesEnd() override { return GStateChangeIterator(); }
    bool IsChanged(int) override { return false; }
    void ClearChangeList() override {}
    SDF::Obj* GetResourceDict() override { return nullptr; }

    int m_begins = 0;
    int m_ends = 0;
    int m_levels = 0;
    SDF::Obj* m_page = nullptr;
    OCGContext* mp_begin_ocg = nullptr;
    const UInt8* mp_interrupt = nullptr;
};

// A built-in rasterizer whose page renderer records its arguments.
class RecordingRasterizer : public BuiltInRasterizer {
public:
    // The arguments of one RenderPage call. Matrix and clip are copied because they arrive as
    // references that may end with the call; the pointers are kept for comparing addresses.
    struct Call {
        UInt8* buffer;
        Int32 width;
        Int32 height;
        Int64 stride;
        Int32 out_components;
        Int32 blend_components;
        Int32 render_kind;
        bool layered;
        IPDFElementReader* reader;
        Common::Matrix2D mtx;
        Rect clip;
        void* reserved;
        const CancelFlag* cancel;
        const OutputSubRect* sub_rect;
        bool final_flag;
    };

    // The callback gets the address of m_messages, so the object must stay in place while it can
    // still report.
    RecordingRasterizer() { SetErrorReportProc(&Collect, &m_messages); }

    void RenderPage(UInt8* buffer, Int32 width, Int32 height, Int64 stride, Int32 out_components,
                    Int32 blend_components, Int32 render_kind, bool layered, IPDFElementReader& reader,
                    const Common::Matrix2D& mtx, const Rect& clip, void* reserved, const CancelFlag* cancel,
                    const OutputSubRect* sub_rect, bool final_flag) override {
        // Recording comes before the two failures below, so a call that ends in an error is in the
        // list as well.
        m_calls.push_back({buffer, width, height, stride, out_components, blend_components, render_kind, layered,
                           &reader, mtx, clip, reserved, cancel, sub_rect, final_flag});
        if (!m_fail.empty()) Common::ReportText({"false", 1, "test", "RenderPage"}, m_fail.c_str());
        if (m_interrupt) throw InterruptedException();
    }
    // Notes the switch and then passes it on, so the real caching state still changes and
    // GetCaching stays meaningful.
    void SetCaching(bool on) override {
        m_caching_calls.push_back(on);
        BuiltInRasterizer::SetCaching(on);
    }

    // The callback's data pointer must be a vector of strings. Being static and public, it also
    // serves the plain BuiltInRasterizer in the last test, which passes a vector of its own.
    static void Collect(const char* message, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
    }

    std::vector<Call> m_calls;
    std::vector<bool> m_caching_calls;
    std::vector<std::string> m_messages;
    std::string m_fail;
    bool m_interrupt = false;
};

// One document of pages with MediaBox 0 0 300 300 (page objects 3, 4, ...),
// resources for the first page, and more catalog, trailer and objects.
struct DocShape {
    std::string resources = "<< >>";
    std::string catalog_extra;
    std::string trailer_extra;
    std::map<unsigned, std::string> extra;
    int pages = 1;
    std::string page_extra;
    // The resources of the pages after the first.
    std::string other_resources = "<< >>";
};

// Builds the file with the catalog as object 1, the page tree as object 2 and the pages from
// object 20 up. Numbers in shape.extra must keep clear of these; the tests use 9, 10 and 100
// upwards.
std::string DocFile(const DocShape& shape) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + shape.catalog_extra + " >>");
    std::string kids;
    // Two pages give the Kids entries 20 0 R and 21 0 R, in page order.
    for (int k = 0; k < shape.pages; ++k) kids += std::to_string(20 + k) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(shape.pages) + " >>");
    for (int k = 0; k < shape.pages; ++k) {
        pdf.Obj(20 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " + shape.page_extra +
                            " /Resources " + (k == 0 ? shape.resources : shape.other_resources) + " >>");
    }
    for (const auto& [n, body] : shape.extra) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R " + shape.trailer_extra);
}

struct Fixture {
    // The initialisers depend on the order of the members: bytes must be declared before doc,
    // because doc is opened on the memory of bytes. The page can be fetched once both exist.
    explicit Fixture(const DocShape& shape = DocShape()) : bytes(DocFile(shape)), doc(Open(bytes)) {
        page = Page(doc.GetPageIterator().Current().GetSDFObj());
    }
    static PDFDoc Open(const std::string& b) { return PDFDoc(reinterpret_cast<const UInt8*>(b.data()), b.size()); }
    std::string bytes;
    PDFDoc doc;
    Page page;
};

// Draws the page into a 300 x 300 buffer of the components (or without a
// buffer, when width is 0).
bool Draw(RecordingRasterizer& rast, IPDFElementReader& reader, const Page& page, Int32 components = 4,
          const Rect* region = nullptr, bool layered = false, Int32 width = 300, Int32 stride = 0,
          const CancelFlag* cancel = nullptr, SDF::Obj* annot = nullptr) {
    // The buffer is shared by all calls and refilled with zeros on each one, so a pointer recorded
    // from an earlier call must not be used to read that call's result.
    static std::vector<UInt8> buffer;
    // Sized for the widest pixel used here: 300 * 300 * 5 + 64 is 450,064 bytes. Some stride cases
    // describe far larger images, which works because the recording renderer writes no pixels.
    buffer.assign(size_t(300) * 300 * 5 + 64, 0);
    UInt8* data = width > 0 ? buffer.data() : nullptr;
    return rast.RasterizePage(reader, page, annot, -1, data, width, 300, stride, components, layered,
                              Common::Matrix2D(), region, nullptr, cancel, nullptr, false);
}

// Argument checks ---------------------------------------------------------------

struct CheckCase {
    // One request to RastBegin and the exception expected from it. Message, condition text and
    // line number are compared exactly, so a change to a check's wording or position has to be
    // repeated in the table.
    const char* what;
    Int32 post_process_mode;
    Int32 components;
    Int32 width;
    bool has_buffer;
    const char* message;  // null: passes
    const char* condition;
    int line;
};

// The 5-component case with inversion shows that a valid component count can still be refused
// because of the post-process mode. The last case shows that a width of 0 matters only when there
// is a buffer.
const CheckCase kCheckCases[] = {
    {"3 components without a post-process", 0, 3, 300, true, "The rasterizer supports only BGRA and CMYKA format.",
     "num_comps == 4 || num_comps == 5", 450},
    {"5 components with inversion", 1, 5, 300, true, "Rasterizer post process modes only supported for BGRA format",
     "m_post_process_mode == PDFRasterizer::e_postprocess_none || num_comps == 4", 448},
    {"4 components with inversion", 1, 4, 300, true, nullptr, nullptr, 0},
    {"4 components", 0, 4, 300, true, nullptr, nullptr, 0},
    {"5 components", 0, 5, 300, true, nullptr, nullptr, 0},
    {"a buffer of width 0", 0, 4, 0, true,
     "Both the width and the height of the rasterizer's output image have to be greater than zero.",
     "!in_out_image_buffer || width > 0 && height > 0", 452},
    {"a buffer of negative width", 0, 4, -4, true,
     "Both the width and the height of the rasterizer's output image have to be greater than zero.",
     "!in_out_image_buffer || width > 0 && height > 0", 452},
    {"no buffer with width 0", 0, 4, 0, false, nullptr, nullptr, 0},
};

TEST(RastBegin, ChecksTheRequest) {
    Fixture f;
    for (const CheckCase& c : kCheckCases) {
        RecordingRasterizer rast;
        rast.SetPostProcessMode(c.post_process_mode);
        RecordingReader reader;
        // Eight bytes are far less than a 300-row image. They suffice as long as RastBegin does
        // not write pixels.
        UInt8 pixel[8] = {};
        RastBeginResult out;
        if (!c.message) {
            EXPECT_TRUE(rast.RastBegin(reader, f.page, c.has_buffer ? pixel : nullptr, c.width, 300, c.components,
                                       false, nullptr, nullptr, out))
                << c.what;
            continue;
        }
        try {
            rast.RastBegin(reader, f.page, c.has_buffer ? pixel : nullptr, c.width, 300, c.components, false,
                           nullptr, nullptr, out);
            // Reached only when the call returns without throwing, which would otherwise let the
            // case pass unnoticed.
            ADD_FAILURE() << c.what;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message) << c.what;
            EXPECT_STREQ(e.GetConditionalExpression(), c.condition) << c.what;
            EXPECT_EQ(e.GetLineNumber(), c.line) << c.what;
            EXPECT_STREQ(e.GetFunction(), "RastBegin") << c.what;
        }
        // A refused request must leave the reader untouched. The passing cases have already left
        // through continue, so they are not held to this.
        EXPECT_EQ(reader.m_begins, 0) << c.what;
    }
}

TEST(RasterizePage, AReportedCheckReachesTheCallbackAndDrawsNothing) {
    Fixture f;
    RecordingRasterizer rast;
    RecordingReader reader;
    EXPECT_FALSE(Draw(rast, reader, f.page, 3));
    ASSERT_EQ(rast.m_messages.size(), 1u);
    EXPECT_EQ(rast.m_messages[0], "The rasterizer supports only BGRA and CMYKA format.");
    EXPECT_TRUE(rast.m_calls.empty());

    // Without a callback the failure is only the result.
    RecordingRasterizer quiet;
    // Replaces the collector set by the constructor, so the failure has nowhere to be reported and
    // must still come back as false.
    quiet.SetErrorReportProc(nullptr, nullptr);
    EXPECT_FALSE(Draw(quiet, reader, f.page, 3));
}

TEST(RasterizePage, ARegionOutsideThePageBoxDeclinesSilently) {
    DocShape shape;
    shape.page_extra = "/CropBox [0 0 100 100]";
    Fixture f(shape);
    RecordingRasterizer rast;
    RecordingReader reader;
    // The region lies inside the 300-point media box but outside the crop box, so the refusal
    // shows that the crop box is the limit. It counts as nothing to draw, not as an error, hence
    // no message.
    const Rect outside(150, 150, 250, 250);
    EXPECT_FALSE(Draw(rast, reader, f.page, 4, &outside));
    EXPECT_TRUE(rast.m_messages.empty());
    EXPECT_TRUE(rast.m_calls.empty());
    EXPECT_EQ(reader.m_begins, 0);

    // A region that meets the crop box gives the clip, normalised.
    const Rect reversed(250, 250, 50, 50);
    EXPECT_TRUE(Draw(rast, reader, f.page, 4, &reversed));
    ASSERT_EQ(rast.m_calls.size(), 1u);
    const Rect& clip = rast.m_calls[0].clip;
    EXPECT_EQ(clip.x1, 50);
    EXPECT_EQ(clip.y1, 50);
    EXPECT_EQ(clip.x2, 100);
    EXPECT_EQ(clip.y2, 100);
}

TEST(RasterizePage, HandsThePageToTheRenderer) {
    Fixture f;
    RecordingRasterizer rast;
    RecordingReader reader;
    const CancelFlag cancel = 0;
    const OutputSubRect sub{1, 2, 3, 4};
    std::vector<UInt8> buffer(300 * 300 * 4);
    // Scales by 2 and flips the page: y = 0 lands on 600 and y = 300 on 0. Being no identity, it
    // shows that the caller's matrix arrives unchanged.
    const Common::Matrix2D mtx(2, 0, 0, -2, 0, 600);
    ASSERT_TRUE(rast.RasterizePage(reader, f.page, nullptr, -1, buffer.data(), 300, 300, 0, 4, false, mtx, nullptr,
                                   nullptr, &cancel, &sub, true));
    ASSERT_EQ(rast.m_calls.size(), 1u);
    const RecordingRasterizer::Call& call = rast.m_calls[0];
    EXPECT_EQ(call.buffer, buffer.data());
    EXPECT_EQ(call.width, 300);
    EXPECT_EQ(call.height, 300);
    // A stride of 0 asks for tightly packed rows: 300 pixels of 4 bytes.
    EXPECT_EQ(call.stride, 1200);
    EXPECT_EQ(call.out_components, 4);
    EXPECT_EQ(call.blend_components, 4);
    EXPECT_EQ(call.render_kind, 0);
    EXPECT_FALSE(call.layered);
    EXPECT_EQ(call.reader, &reader);
    EXPECT_EQ(call.mtx, mtx);
    // Without a region the clip is the whole page box.
    EXPECT_EQ(call.clip.x2, 300);
    EXPECT_EQ(call.clip.y2, 300);
    EXPECT_EQ(call.reserved, nullptr);
    EXPECT_EQ(call.cancel, &cancel);
    EXPECT_EQ(call.sub_rect, &sub);
    EXPECT_TRUE(call.final_flag);
    // The reader was begun on the page with the cancel byte, and ended.
    EXPECT_EQ(reader.m_begins, 1);
    EXPECT_EQ(reader.m_page, f.page.GetSDFObj());
    EXPECT_EQ(reader.mp_interrupt, &cancel);
    EXPECT_EQ(reader.m_levels, 0);
    EXPECT_TRUE(rast.m_messages.empty());
    // The annotation pass is over.
    EXPECT_FALSE(rast.GetContext().m_annotation_pass);
}

TEST(RasterizePage, ACancelledRenderingClosesEveryReaderLevel) {
    // Leaves several levels open after the page begins, so a single End call is not enough: the
    // page entry has to repeat it until it returns true.
    struct DeepReader : RecordingReader {
        void Begin(const Page& page, OCGContext* ctx) override {
            RecordingReader::Begin(page, ctx);
            m_levels = 5;  // as if the renderer stopped inside nested forms
        }
    };
    Fixture f;
    RecordingRasterizer rast;
    DeepReader reader;
    const CancelFlag cancel = 1;
    // A set cancel flag is no failure: the result is true, and the renderer is still called and
    // given the flag.
    EXPECT_TRUE(Draw(rast, reader, f.page, 4, nullptr, false, 300, 0, &cancel));
    EXPECT_EQ(reader.m_levels, 0);
    EXPECT_EQ(rast.m_calls.size(), 1u);
    EXPECT_EQ(rast.m_calls[0].cancel, &cancel);
}

// A requested stride and the one the renderer must get. The result is 64-bit because rounding can
// leave the 32-bit range.
struct StrideCase {
    Int32 width;
    Int32 stride;
    Int64 used;
};

// Rounding goes up to the next multiple of 4, so 13 becomes 16 and 1200 stays. A stride of 0 is
// first replaced by width times 4, as in 301 * 4 = 1204. 0x7FFFFFFE rounds to 0x80000000, one more
// than a signed 32-bit value can hold, and -1201 moves towards zero to -1200.
const StrideCase kStrideCases[] = {
    {3, 0, 12},
    {3, 13, 16},
    {300, 1200, 1200},
    {301, 0, 1204},
    // The 32-bit range ends; the rounding does not.
    {300, 0x7FFFFFFE, 0x80000000LL},
    // A negative stride keeps its sign, rounded upwards.
    {300, -1201, -1200},
};

TEST(RasterizePage, StrideIsRoundedUpToFourBytes) {
    Fixture f;
    for (const StrideCase& c : kStrideCases) {
        RecordingRasterizer rast;
        RecordingReader reader;
        ASSERT_TRUE(Draw(rast, reader, f.page, 4, nullptr, false, c.width, c.stride)) << c.stride;
        ASSERT_EQ(rast.m_calls.size(), 1u);
        EXPECT_EQ(rast.m_calls[0].stride, c.used) << c.width << " " << c.stride;
    }
}

TEST(RasterizePage, ErrorsOfTheRendererGoToTheCallback) {
    Fixture f;
    RecordingRasterizer rast;
    RecordingReader reader;
    // Makes RenderPage report this text, which must reach the callback unchanged and exactly once
    // while RasterizePage returns false.
    rast.m_fail = "Bad content";
    EXPECT_FALSE(Draw(rast, reader, f.page));
    ASSERT_EQ(rast.m_messages.size(), 1u);
    EXPECT_EQ(rast.m_messages[0], "Bad content");

    // A cancelled display-list build is no reported error: it passes.
    RecordingRasterizer interrupted;
    interrupted.m_interrupt = true;
    // The caller has to be able to tell an interruption from a failed page, so the exception
    // leaves RasterizePage and no message is collected.
    EXPECT_THROW(Draw(interrupted, reader, f.page), InterruptedException);
    EXPECT_TRUE(interrupted.m_messages.empty());
}

TEST(RasterizePage, AnAnnotationAloneDrawsNoContent) {
    Fixture f;
    RecordingRasterizer rast;
    RecordingReader reader;
    // The page's own dictionary is passed as the annotation, since the test needs just an object
    // that is not null. The result is true although RenderPage is not called.
    EXPECT_TRUE(Draw(rast, reader, f.page, 4, nullptr, false, 300, 0, nullptr, f.page.GetSDFObj()));
    EXPECT_TRUE(rast.m_calls.empty());
    EXPECT_EQ(reader.m_levels, 0);
}

TEST(RasterizePage, NeedsRenderingDocuments) {
    DocShape one;
    // A true flag on a document of one page means that the page content is skipped, while the call
    // still succeeds.
    one.catalog_extra = "/NeedsRendering true";
    Fixture needs(one);
    EXPECT_TRUE(IsNeedsRenderingDocument(*needs.doc.GetSDFDoc()));
    RecordingRasterizer rast;
    RecordingReader reader;
    EXPECT_TRUE(Draw(rast, reader, needs.page));
    EXPECT_TRUE(rast.m_calls.empty());

    DocShape two = one;
    two.pages = 2;
    Fixture both(two);
    EXPECT_FALSE(IsNeedsRenderingDocument(*both.doc.GetSDFDoc()));
    EXPECT_TRUE(Draw(rast, reader, both.page));
    // The same rasterizer drew the one-page document before. A count of 1 therefore also confirms
    // that the earlier draw added no call.
    EXPECT_EQ(rast.m_calls.size(), 1u);

    // The entry must be the boolean true. The name /true, false and a missing entry all leave the
    // document an ordinary one.
    for (const char* entry : {"/NeedsRendering false", "/NeedsRendering /true", ""}) {
        DocShape other;
        other.catalog_extra = entry;
        Fixture f(other);
        EXPECT_FALSE(IsNeedsRenderingDocument(*f.doc.GetSDFDoc())) << entry;
    }
}

// Overprint -----------------------------------------------------------------------

struct OverprintCase {
    const char* what;
    Int32 mode;
    const char* info;  // the Info dictionary, or null for none
    bool active;
};

// Mode 0 is off and mode 1 on whatever the document says; mode 2 follows the document. There a
// conformance string that is not empty is enough, and so is a version string, even beside an empty
// conformance. A conformance given as a name does not count.
const OverprintCase kOverprintCases[] = {
    {"a PDF/X conformance string", 2, "<< /GTS_PDFXConformance (PDF/X-1a:2001) >>", true},
    {"an empty conformance string alone", 2, "<< /GTS_PDFXConformance () >>", false},
    {"an empty conformance string and a version", 2, "<< /GTS_PDFXConformance () /GTS_PDFXVersion (PDF/X-3) >>",
     true},
    {"a version alone", 2, "<< /GTS_PDFXVersion (PDF/X-4) >>", true},
    {"a conformance that is no string", 2, "<< /GTS_PDFXConformance /PDFX >>", false},
    {"no Info", 2, nullptr, false},
    {"mode 0 whatever the document", 0, "<< /GTS_PDFXVersion (PDF/X-4) >>", false},
    {"mode 1 without PDF/X", 1, nullptr, true},
};

TEST(RasterizePage, OverprintFollowsTheModeAndTheDocument) {
    for (const OverprintCase& c : kOverprintCases) {
        DocShape shape;
        if (c.info) {
            // The Info dictionary becomes object 9 and is reached through the trailer, as in a
            // real file. Without c.info the trailer has no Info entry at all.
            shape.extra[9] = c.info;
            shape.trailer_extra = "/Info 9 0 R";
        }
        Fixture f(shape);
        RecordingRasterizer rast;
        rast.SetOverprintMode(c.mode);
        RecordingReader reader;
        ASSERT_TRUE(Draw(rast, reader, f.page)) << c.what;
        EXPECT_EQ(rast.GetOverprintActive(), c.active) << c.what;
        // The rendering context must agree with the rasterizer's own answer, or the page would be
        // drawn with one setting and reported with the other.
        EXPECT_EQ(rast.GetContext().m_separation_planes, c.active) << c.what;
        ASSERT_EQ(rast.m_calls.size(), 1u);
        // Overprint draws through a layer; 5 components are blended as
        // 5 with it, and by the page's space (4 here) without it.
        EXPECT_EQ(rast.m_calls[0].render_kind, c.active ? 2 : 0) << c.what;
    }
}

TEST(RasterizePage, FindDictEntryReadsTheDocumentInformation) {
    DocShape shape;
    shape.extra[9] = "<< /Title (T) >>";
    shape.trailer_extra = "/Info 9 0 R";
    Fixture f(shape);
    SDF::Obj* trailer = f.doc.GetSDFDoc()->GetTrailer();
    // The trailer is passed, yet Title is found in the dictionary that its Info entry refers to. A
    // missing key, a null trailer and an Info that is a number all give null.
    SDF::Obj* title = FindDictEntry(trailer, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->IsString());
    EXPECT_EQ(FindDictEntry(trailer, "Author"), nullptr);
    EXPECT_EQ(FindDictEntry(nullptr, "Title"), nullptr);

    DocShape bad;
    bad.trailer_extra = "/Info 7";
    Fixture g(bad);
    EXPECT_EQ(FindDictEntry(g.doc.GetSDFDoc()->GetTrailer(), "Title"), nullptr);
}

// Render kind ---------------------------------------------------------------------

struct KindCase {
    const char* what;
    const char* resources;
    std::map<unsigned, std::string> extra;
    Int32 kind;
};

// BM counts when it is a name other than Normal, directly or through a reference, and also when it
// is an array, even one that holds just Normal. The search follows nested form resources, survives
// loops and passes over annotations, recognised with or without their Type entry.
const KindCase kKindCases[] = {
    {"no resources", "<< >>", {}, 0},
    {"BM Multiply", "<< /ExtGState << /G 9 0 R >> >>", {{9, "<< /Type /ExtGState /BM /Multiply >>"}}, 2},
    {"BM Normal only", "<< /ExtGState << /G 9 0 R /H << /BM /Normal /ca 0.5 >> >> >>",
     {{9, "<< /Type /ExtGState /BM /Normal >>"}}, 0},
    {"BM as an array", "<< /ExtGState << /G << /BM [/Normal] >> >> >>", {}, 2},
    {"BM a reference to a name", "<< /ExtGState << /G << /BM 9 0 R >> >> >>", {{9, "/Screen"}}, 2},
    {"a blend mode deep in a form's resources",
     "<< /XObject << /F 9 0 R >> >>",
     {{9, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F2 10 0 R >> >> "
          "/Length 0 >>\nstream\n\nendstream"},
      {10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /ExtGState << /G << /BM /Darken >> >> "
           ">> /Length 0 >>\nstream\n\nendstream"}},
     2},
    {"a reference loop ends", "<< /Loop 9 0 R >>", {{9, "<< /Next 10 0 R >>"}, {10, "<< /Back 9 0 R /Me 10 0 R >>"}},
     0},
    {"annotations are not entered", "<< /Annot 9 0 R >>",
     {{9, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /X << /BM /Multiply >> >>"}}, 0},
    {"annotations without Type are not entered", "<< /Annot 9 0 R >>",
     {{9, "<< /Subtype /Square /Rect [0 0 1 1] /X << /BM /Multiply >> >>"}}, 0},
};

TEST(RasterizePage, RenderKindFromTheResources) {
    for (const KindCase& c : kKindCases) {
        DocShape shape;
        shape.resources = c.resources;
        shape.extra = c.extra;
        Fixture f(shape);
        RecordingRasterizer rast;
        RecordingReader reader;
        ASSERT_TRUE(Draw(rast, reader, f.page)) << c.what;
        ASSERT_EQ(rast.m_calls.size(), 1u) << c.what;
        EXPECT_EQ(rast.m_calls[0].render_kind, c.kind) << c.what;
    }
}

TEST(GraphicsStateVisitor, WalksOnlyOnePageObject) {
    // The first page's resources lead back to the page tree: the walk enters
    // the first page it meets, not the second with its blend mode.
    DocShape shape;
    shape.pages = 2;
    // Object 2 is the page tree, whose Kids lead to page 20 and then to page 21. Page 20 uses up
    // the one page allowed, so the Multiply in page 21 stays unseen.
    shape.resources = "<< /Back 2 0 R >>";
    shape.other_resources = "<< /ExtGState << /G << /BM /Multiply >> >> >>";
    Fixture f(shape);
    GraphicsStateVisitor visitor;
    visitor.Walk(Page::FindInheritedResources(f.page.GetSDFObj()));
    EXPECT_FALSE(visitor.IsFound());
    EXPECT_FALSE(visitor.IsTooMany());

    // The second page alone is walked as the one page.
    DocShape other = shape;
    // The walk starts at the resources and not at the page that owns them, so page 21 is the first
    // page it meets and its blend mode is found.
    other.resources = "<< /Other 21 0 R >>";
    Fixture g(other);
    GraphicsStateVisitor second;
    second.Walk(Page::FindInheritedResources(g.page.GetSDFObj()));
    EXPECT_TRUE(second.IsFound());
}

TEST(GraphicsStateVisitor, StopsAfterItsObjectBound) {
    // 1,100 distinct objects in a chain: the walk stops and counts them as
    // too many.
    DocShape shape;
    shape.resources = "<< /Chain 100 0 R >>";
    // Each array holds a reference to the next object, so object 100 leads to 101 and so on up to
    // 1200, which ends the chain. No blend mode occurs in it, so only the bound can stop the walk
    // early.
    for (unsigned k = 0; k < 1100; ++k) shape.extra[100 + k] = "[" + std::to_string(101 + k) + " 0 R]";
    shape.extra[1200] = "[]";
    Fixture f(shape);
    GraphicsStateVisitor visitor;
    visitor.Walk(Page::FindInheritedResources(f.page.GetSDFObj()));
    EXPECT_TRUE(visitor.IsTooMany());
    EXPECT_FALSE(visitor.IsFound());
    EXPECT_EQ(visitor.GetVisitedCount(), GraphicsStateVisitor::kMaxObjects);

    RecordingRasterizer rast;
    RecordingReader reader;
    ASSERT_TRUE(Draw(rast, reader, f.page));
    // An unfinished walk cannot rule out a blend mode, so the page is given a layer as if one had
    // been found.
    EXPECT_EQ(rast.m_calls[0].render_kind, 2);

    // 1,000 are walked to the end.
    DocShape fewer;
    fewer.resources = "<< /Chain 100 0 R >>";
    // The loop writes objects 100 to 1097 and the line after it adds 1098. That makes 999 arrays,
    // and with the resource dictionary the count is 1,000.
    for (unsigned k = 0; k < 998; ++k) fewer.extra[100 + k] = "[" + std::to_string(101 + k) + " 0 R]";
    fewer.extra[1098] = "[]";
    Fixture g(fewer);
    GraphicsStateVisitor counted;
    counted.Walk(Page::FindInheritedResources(g.page.GetSDFObj()));
    EXPECT_FALSE(counted.IsTooMany());
    EXPECT_EQ(counted.GetVisitedCount(), 1000u);  // the resources and 999 arrays
}

TEST(GraphicsStateVisitor, TheCallersStopFlagEndsTheWalk) {
    DocShape shape;
    shape.resources = "<< /ExtGState << /G 9 0 R >> >>";
    shape.extra[9] = "<< /Type /ExtGState /BM /Multiply >>";
    Fixture f(shape);
    SDF::Obj* resources = Page::FindInheritedResources(f.page.GetSDFObj());
    // The visitor is given the flag's address, so the variable must outlive the walks that use it.
    bool stop = false;
    GraphicsStateVisitor running;
    running.SetStopFlag(&stop);
    running.Walk(resources);
    EXPECT_TRUE(running.IsFound());

    // The flag is set before the walk starts, so not even the first object may be counted. The
    // same resources were found to hold a blend mode just above, so a false result here comes from
    // the flag.
    stop = true;
    GraphicsStateVisitor stopped;
    stopped.SetStopFlag(&stop);
    stopped.Walk(resources);
    EXPECT_FALSE(stopped.IsFound());
    EXPECT_FALSE(stopped.IsTooMany());
    EXPECT_EQ(stopped.GetVisitedCount(), 0u);
    // Objects handed to it one by one are not examined either.
    resources->Accept(stopped);
    EXPECT_EQ(stopped.GetVisitedCount(), 0u);
}

TEST(GraphicsStateVisitor, DeepDirectNestingCostsNoStack) {
    // Nesting beyond what a recursive walk of the object layer takes.
    std::string nested = "<< /BM /Multiply >>";
    // Wraps the dictionary from the inside out in 900 direct arrays, all within object 9. Finding
    // Multiply at the bottom proves that the walk reached the full depth instead of giving up on
    // the way.
    for (int k = 0; k < 900; ++k) nested = "[" + nested + "]";
    DocShape shape;
    shape.resources = "<< /Deep 9 0 R >>";
    shape.extra[9] = nested;
    Fixture f(shape);
    GraphicsStateVisitor visitor;
    visitor.Walk(Page::FindInheritedResources(f.page.GetSDFObj()));
    EXPECT_TRUE(visitor.IsFound());
}

// A setting that needs a layer, and the component count in which the page must be blended.
struct LayerCase {
    const char* what;
    Int32 components;
    bool layered;
    bool checkerboard;
    Int32 blend_components;
};

// Each case has one reason for a layer and no blend mode in the resources. In the last it is the
// mismatch: the output has 5 components, but the page is blended in 4 and has to be converted
// afterwards.
const LayerCase kLayerCases[] = {
    {"the layered flag", 4, true, false, 4},
    {"the checkerboard", 4, false, true, 4},
    {"5 components blended as 4", 5, false, false, 4},
};

TEST(RasterizePage, LayersForLayeredCheckerboardAndMixedComponents) {
    Fixture f;
    for (const LayerCase& c : kLayerCases) {
        RecordingRasterizer rast;
        rast.SetCheckerboard(c.checkerboard);
        RecordingReader reader;
        ASSERT_TRUE(Draw(rast, reader, f.page, c.components, nullptr, c.layered)) << c.what;
        ASSERT_EQ(rast.m_calls.size(), 1u);
        EXPECT_EQ(rast.m_calls[0].render_kind, 2) << c.what;
        EXPECT_EQ(rast.m_calls[0].out_components, c.components) << c.what;
        EXPECT_EQ(rast.m_calls[0].blend_components, c.blend_components) << c.what;
        EXPECT_EQ(rast.m_calls[0].layered, c.layered) << c.what;
    }
    // With overprint, 5 requested components are blended as 5.
    RecordingRasterizer rast;
    // Output and blending now both use 5 components, so there is no mismatch left; render kind 2
    // here comes from overprint itself.
    rast.SetOverprintMode(1);
    RecordingReader reader;
    ASSERT_TRUE(Draw(rast, reader, f.page, 5));
    EXPECT_EQ(rast.m_calls[0].blend_components, 5);
    EXPECT_EQ(rast.m_calls[0].render_kind, 2);
}

// Optional content and the document ------------------------------------------------

TEST(RasterizePage, OptionalContentOfTheDocument) {
    DocShape shape;
    // Group 9 is listed as off in the default configuration, so its state must be present and
    // false. HasState is checked as well, because a false lookup alone could also mean an unknown
    // group.
    shape.catalog_extra = "/OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >>";
    shape.extra[9] = "<< /Type /OCG /Name (Layer) >>";
    Fixture f(shape);
    SDF::Obj* group = f.doc.GetSDFDoc()->GetObj(9);

    RecordingRasterizer rast;
    RecordingReader reader;
    ASSERT_TRUE(Draw(rast, reader, f.page));
    ASSERT_NE(reader.mp_begin_ocg, nullptr);
    EXPECT_EQ(reader.mp_begin_ocg, rast.GetOCGContext());
    EXPECT_TRUE(reader.mp_begin_ocg->HasState(group));
    EXPECT_FALSE(reader.mp_begin_ocg->LookupState(group));

    // A document without optional content gets none.
    Fixture plain;
    // The rasterizer still holds the context of the previous document at this point. It must be
    // dropped, or groups of one file would decide what is shown in another.
    ASSERT_TRUE(Draw(rast, reader, plain.page));
    EXPECT_EQ(reader.mp_begin_ocg, nullptr);
    EXPECT_EQ(rast.GetOCGContext(), nullptr);

    // The caller's context stays in use, whatever the document has.
    OCGContext mine;
    rast.SetOCGContext(&mine);
    // This document does have optional content, as the first draw showed, yet the reader must get
    // the caller's context and not one made from the file.
    ASSERT_TRUE(Draw(rast, reader, f.page));
    EXPECT_EQ(reader.mp_begin_ocg, &mine);
}

TEST(RasterizePage, ADocumentChangeEmptiesTheGlyphCache) {
    Fixture first;
    Fixture second;
    RecordingRasterizer rast;
    RecordingReader reader;
    ASSERT_TRUE(Draw(rast, reader, first.page));
    // Caching is switched off and on again to empty the cache. A new rasterizer has no document
    // yet, so its first page already counts as a change.
    EXPECT_EQ(rast.m_caching_calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(rast.GetDocumentIdentity(), SDF::GetDocIdentity(*first.doc.GetSDFDoc()));
    rast.m_caching_calls.clear();

    // A second draw from the same document must keep the glyphs, so no switch is recorded.
    ASSERT_TRUE(Draw(rast, reader, first.page));
    EXPECT_TRUE(rast.m_caching_calls.empty());

    ASSERT_TRUE(Draw(rast, reader, second.page));
    EXPECT_EQ(rast.m_caching_calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(rast.GetCaching());
    EXPECT_TRUE(rast.GetContext().m_caching);
    rast.m_caching_calls.clear();

    // With caching off nothing is switched.
    rast.SetCaching(false);
    // The test's own SetCaching call was recorded too and has to be cleared before the draw is
    // judged.
    rast.m_caching_calls.clear();
    ASSERT_TRUE(Draw(rast, reader, first.page));
    EXPECT_TRUE(rast.m_caching_calls.empty());
    // The new document is remembered even with caching off, so the identity does not go stale
    // while there is no cache to empty.
    EXPECT_EQ(rast.GetDocumentIdentity(), SDF::GetDocIdentity(*first.doc.GetSDFDoc()));
}

TEST(RasterizePage, TheContentStreamReaderDrawsAPage) {
    DocShape shape;
    shape.page_extra = "/Contents 9 0 R";
    shape.extra[9] = "<< /Length LEN >>\nstream\n0 0 10 10 re f\nendstream";
    Fixture f(shape);
    RecordingRasterizer rast;
    // A real reader takes the place of the recording one here, so its own Begin and End have to
    // work with the page entry. The renderer is still the recording one, so the rectangle in the
    // content is not drawn.
    ElementReader reader;
    EXPECT_TRUE(Draw(rast, reader, f.page));
    ASSERT_EQ(rast.m_calls.size(), 1u);
    EXPECT_TRUE(rast.m_messages.empty());
    // The reader was begun and ended: it can begin the next page.
    EXPECT_TRUE(reader.End());
}

TEST(RasterizePage, TheBuiltInPageRendererDrawsAnEmptyContentAsNothing) {
    Fixture f;
    BuiltInRasterizer rast;
    std::vector<std::string> messages;
    rast.SetErrorReportProc(&RecordingRasterizer::Collect, &messages);
    RecordingReader reader;
    // Filled with 7 so that any written byte shows, even a cleared one. All 360,000 bytes must
    // keep that value, which means that the renderer does not paint a background for an empty
    // page.
    std::vector<UInt8> buffer(300 * 300 * 4, 7);
    EXPECT_TRUE(rast.RasterizePage(reader, f.page, nullptr, -1, buffer.data(), 300, 300, 0, 4, false,
                                   Common::Matrix2D(), nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), UInt8{7}), 300 * 300 * 4);
}

}  // namespace
}  // namespace kzr::PDF
