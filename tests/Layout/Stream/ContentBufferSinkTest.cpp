// The recorders: what they record must replay (through the dispatcher) as
// exactly the calls they were given, and a recorded run must not depend on
// memory the producer reuses.
#include "Layout/Stream/ContentBufferSink.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Stream/BufferCallLog.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {
namespace {

using buffertest::BufferCallLog;

// One call of every recording operation, with values that tell the fields
// apart (negative, large, odd string lengths).
void SinkScriptAllOperations(iContentHandler& h, FontRequest& font, const std::vector<PositionedGlyph>& glyphs,
                             const ImageDescription& image, ElementSpan path) {
    // One test runs this script twice, on a BufferCallLog and on a sink, and compares the lines.
    // The arguments must be identical in both runs, which is why the font, glyphs, image and path
    // are passed in.
    h.MoveTo(5, -3);
    h.LineTo(-70000, 2);
    h.CurveTo(CurveSegment{1, 2, 3, 4, 5, 6});
    h.QuadTo(QuadSegment{-1, -2, -3, -4});
    h.ArcTo(ArcSegment{10, 20, 30, -40, 0.25, 3});
    h.Rect(1, 2, 300, 400);
    h.ClosePath();
    h.SetLineWidth(14);
    GradientFill gradient;
    gradient.m_kind = GradientFill::eRadial;
    gradient.m_start_x = 1;
    gradient.m_start_y = -2;
    gradient.m_direction_x = 3;
    gradient.m_direction_y = 4;
    // Four stops, so that the variable part is longer than the smallest gradient of two. The
    // locations 0.3 and 0.7 have no exact binary form and would change if they were narrowed to
    // float.
    gradient.AddStop(0.0, 0xFF112233u);
    gradient.AddStop(0.3, 0xFF445566u);
    gradient.AddStop(0.7, 0x80778899u);
    gradient.AddStop(1.0, 0xFFAABBCCu);
    h.SetStrokeGradient(gradient);
    h.SetStrokeColor(0xFF000000u);
    h.SetFillColor(0x7F102030u);
    h.SetFillGradient(gradient);
    h.SetLineStartCap(1);
    h.SetLineEndCap(3);
    h.SetLineJoin(2);
    h.SetMiterLimit(4.5);
    // Three lengths fill one and a half records, so the recorded dash ends in padding that must
    // not come back as a fourth length.
    const Int32 dash[3] = {40, -20, 7};
    h.SetDash(dash, 3);
    h.SetFillRule(2);
    h.SetBlendMode(11);
    h.Signal(StringRef("{{ParagraphMark}}"));
    h.BeginTag(StringRef("P"));
    h.EndTag(StringRef("P"));
    TextState state;
    state.m_unused = 9;
    state.m_flags = TextState::kBold | TextState::kDirectionDown;
    state.m_font_size = 480;
    state.m_char_spacing = -4;
    state.m_horizontal_stretch = 0.9;
    state.m_fill_color = 0xFF0000FFu;
    state.m_outline_color = 0xFF00FF00u;
    state.m_outline_width = 2;
    state.m_font_name = StringRef("LiberationSans-Bold");
    h.SetTextState(state);
    const Int32 metrics[3] = {720, -210, 33};
    // The face is a made-up address. Recorders and logs may carry and compare it but must not
    // follow it; the same holds for the inserter and the node further down.
    h.SetFont(font, metrics, reinterpret_cast<FreeTypeFace*>(std::uintptr_t{0x1000}));
    h.AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
    h.OnBoundingBox(-5, -6, 700, 800, 16);
    h.OnImage(image);
    h.SetMarker(-77);
    h.BeginPage(24480, 31680);
    h.BeginDocument();
    LinkDescription link;
    link.m_x = 1;
    link.m_y = 2;
    link.m_width = 3;
    link.m_height = 4;
    link.m_target = StringRef("#heading-2");
    h.Link(link);
    // A link without a target has a shorter record form than the one before it, so both are
    // recorded.
    h.Link(LinkDescription());
    h.SetClip(path);
    h.PushClip(StringRef("outer"), path);
    h.PushRegionClip(StringRef("region"), 1, 2, 3, 4);
    h.PopClip(StringRef("region"));
    h.PushTransform(StringRef("ab"), Common::Matrix2D(1, 0.5, -0.5, 1, 100, -200));
    h.PopTransform(StringRef("ab"));
    h.NamedSpan(StringRef("name"), StringRef("a text of seventeen"));
    // Exactly eight bytes: the text fills its record with no padding left over.
    h.Comment(StringRef("12345678"));
    const Int32 rect[4] = {10, 20, 30, 40};
    h.MarkPosition(15, rect);
    InternalStreamData data;
    data.m_data_type = InternalStreamData::kReplacementMarker;
    data.m_first.m_pair = {1, 2};
    data.m_second.m_pair = {3, 4};
    h.OnInternalData(data);
    h.AddAttachedElements(reinterpret_cast<iFloatingContentInserter*>(std::uintptr_t{0x2000}), path);
    h.AddReference(reinterpret_cast<iContentNode*>(std::uintptr_t{0x3000}), 12);
    h.PushOffset(true, 2.5);
    h.PopOffset(false, -1.0);
    h.EndPage();
    h.EndDocument();
}

// Owns all that the script's arguments point to. An instance has to outlive every run of the
// script made with it, since Path() and the glyph span only borrow.
struct SinkScriptInputs {
    FontRequest m_font = FontRequest::FromName(StringRef("Liberation Serif"));
    // Fields in order are x, y, glyph, advance, character and byte count. The second character,
    // 0x1F600, does not fit in 16 bits and takes 4 bytes in UTF-8; the third entry has the
    // negative glyph index -1.
    std::vector<PositionedGlyph> m_glyphs{{0, 0, 36, 480, 'A', 1}, {480, -5, 72, 500, 0x1F600, 4}, {0, 0, -1, 0, 0, 0}};
    ImageDescription m_image;
    std::vector<uStreamContent> m_path;

    SinkScriptInputs() {
        // Static, because m_data keeps only a pointer to these bytes and is read after the
        // constructor has returned.
        static const unsigned char kBytes[4] = {1, 2, 3, 4};
        m_image.m_data = kBytes;
        m_image.m_data_size = 4;
        // The flags go with the optional fields filled in below, such as the crop fractions, the
        // opacity, the tile counts and the angles. The mirror flag has no value of its own.
        m_image.m_content_flags = eImageCrop | eImageMirrorHorizontal | eImageOpacity | eImagePath | eImageTilt |
                                  eImageRepeat | eImageAngle | eImageSourceAngle;
        m_image.m_width = 1000;
        m_image.m_height = 500;
        m_image.m_left_crop = 0.125f;
        m_image.m_bottom_crop = 0.5f;
        m_image.m_opacity = 0.5;
        m_image.m_rotation = 90.0;
        m_image.m_rotation_lat = 1.0;
        m_image.m_rotation_lon = 2.0;
        m_image.m_rotation_rev = 3.0;
        m_image.m_embedded_rotation = 45.0;
        m_image.m_path = "images/a picture.png";
        m_image.m_num_tiles_x = -2;
        m_image.m_num_tiles_y = 3;
        // A sink is used here to build the clip path, so that the path has the record form an
        // ElementSpan needs.
        ContentBufferSink path;
        path.MoveTo(1, 1);
        path.LineTo(10, 0);
        path.ClosePath();
        const ElementSpan span = std::as_const(path).SavedStream(false);
        // The span points into the local sink, which is destroyed when the constructor ends, so
        // the records are copied out first.
        m_path.assign(span.begin(), span.end());
    }
    // Valid only while m_path is alive and unchanged.
    ElementSpan Path() const { return ElementSpan{m_path.data(), static_cast<UInt32>(m_path.size())}; }
};

std::string SinkFontText(const FontRequest& font) {
    // The StackString128 is kept in a named local because the StringRef below looks into it; the
    // returned std::string is a copy of its own.
    const StackString128 hex = font.ToText();
    const StringRef text = hex.GetStringRef();
    return std::string(text.data(), text.size());
}

TEST(ContentBufferSinkRecording, EveryOperationReplaysAsTheCallItRecorded) {
    SinkScriptInputs in;
    BufferCallLog direct;
    SinkScriptAllOperations(direct, in.m_font, in.m_glyphs, in.m_image, in.Path());

    ContentBufferSink sink;
    SinkScriptAllOperations(sink, in.m_font, in.m_glyphs, in.m_image, in.Path());
    BufferCallLog replayed;
    // Replaying into a second log turns the records back into calls, so both sides are compared as
    // text in the same format.
    ReplayElements(replayed, std::as_const(sink).SavedStream(false));
    EXPECT_EQ(direct.m_lines, replayed.m_lines);

    // The font request survives the record form too.
    const uStreamContent* records = sink.RecordAt(0);
    // Walks from the head of one element to the next by ElementSize. Going record by record would
    // take payload bytes for an element type. The loop has no end check and relies on the script
    // having called SetFont.
    UInt32 at = 0;
    while (records[at].m_op_and_int.m_element_type != eFont) at += ElementSize(records[at]);
    FontRequest decoded;
    Int32 metrics[3];
    FreeTypeFace* face = nullptr;
    DecodeFont(records + at, decoded, metrics, face);
    EXPECT_EQ(SinkFontText(in.m_font), SinkFontText(decoded));

    // Recording the replay again gives the same records, byte for byte.
    ContentBufferSink again;
    ReplayElements(again, std::as_const(sink).SavedStream(false));
    ASSERT_EQ(sink.GetElementCount(), again.GetElementCount());
    // A record is 8 bytes. Comparing raw memory takes in the padding as well, so this also fails
    // if a recorder leaves stray bytes after a text or an odd number of values.
    EXPECT_EQ(0, std::memcmp(sink.RecordAt(0), again.RecordAt(0), 8u * sink.GetElementCount()));
}

TEST(ContentBufferSinkRecording, ElementsAreWholeAndZeroPadded) {
    // Each row: the records one call appends.
    struct Row {
        // The expected counts are one head record plus the payload rounded up to whole records. A
        // 9-byte signal takes 1 + 2 = 3; an empty one is the head alone.
        const char* m_what;
        void (*m_call)(ContentBufferSink&);
        UInt32 m_records;
    };
    const Row rows[] = {
        {"move", [](ContentBufferSink& s) { s.MoveTo(5, -3); }, 2},
        {"close", [](ContentBufferSink& s) { s.ClosePath(); }, 1},
        {"empty signal", [](ContentBufferSink& s) { s.Signal(StringRef()); }, 1},
        {"9-byte signal", [](ContentBufferSink& s) { s.Signal(StringRef("123456789")); }, 3},
        {"link without target", [](ContentBufferSink& s) { s.Link(LinkDescription()); }, 3},
        {"link, 4-byte target",
         [](ContentBufferSink& s) {
             LinkDescription l;
             l.m_target = StringRef("abcd");
             s.Link(l);
         },
         4},
        {"link, 5-byte target",
         [](ContentBufferSink& s) {
             LinkDescription l;
             // One byte more than the row above, and one record more. Without a target a link
             // takes 3 records; 4 bytes of target add one, and the fifth byte spills into another,
             // giving 5.
             l.m_target = StringRef("abcde");
             s.Link(l);
         },
         5},
        {"text state, no name", [](ContentBufferSink& s) { s.SetTextState(TextState()); }, 6},
        {"two-stop gradient",
         [](ContentBufferSink& s) {
             GradientFill g;
             g.AddStop(0, 1);
             g.AddStop(1, 2);
             s.SetFillGradient(g);
         },
         5},
        {"three dashes",
         [](ContentBufferSink& s) {
             // Three 4-byte lengths are 12 bytes, rounded up to two records, plus the head: 3.
             const Int32 d[3] = {1, 2, 3};
             s.SetDash(d, 3);
         },
         3},
        {"transform \"ab\"", [](ContentBufferSink& s) { s.PushTransform(StringRef("ab"), Common::Matrix2D()); }, 8},
        {"two glyphs",
         [](ContentBufferSink& s) {
             const PositionedGlyph g[2] = {};
             s.AddGlyphs(PositionedGlyphSpan{g, 2});
         },
         9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_what);
        ContentBufferSink sink;
        // An empty sink hands out a null pointer and not the address of storage without records,
        // so readers can't rely on m_data being set.
        EXPECT_EQ(nullptr, std::as_const(sink).SavedStream(false).m_data);
        row.m_call(sink);
        ASSERT_EQ(row.m_records, sink.GetElementCount());
        // The size worked out from the head has to cover all that the call appended. This is what
        // lets a reader step over an element it doesn't handle.
        EXPECT_EQ(row.m_records, ElementSize(*sink.RecordAt(0)));
    }

    // The bytes after a packed string are zero, whatever the storage held.
    ContentBufferSink sink;
    // Sixteen letters fill the two records behind the head, leaving bytes other than zero where
    // the shorter text goes next.
    sink.Signal(StringRef("zzzzzzzzzzzzzzzz"));
    sink.Resize(0);
    sink.Signal(StringRef("123456789"));
    const char* packed = sink.RecordAt(1)->m_text;
    // Nine characters and seven zeros make up the 16 bytes of two records. Record 0 is the head,
    // so the text starts at record 1.
    EXPECT_EQ(0, std::memcmp(packed, "123456789\0\0\0\0\0\0\0", 16));
}

TEST(ContentBufferSinkRecording, AddElementsCopiesTheRunVerbatim) {
    ContentBufferSink from;
    from.MoveTo(1, 2);
    from.Signal(StringRef("abc"));
    from.SetMarker(4);
    ContentBufferSink to;
    // An empty span has no data to copy and has to leave the sink as it was.
    to.AddElements(ElementSpan());
    EXPECT_EQ(0u, to.GetElementCount());
    to.AddElements(std::as_const(from).SavedStream(false));
    ASSERT_EQ(from.GetElementCount(), to.GetElementCount());
    EXPECT_EQ(0, std::memcmp(from.RecordAt(0), to.RecordAt(0), 8u * from.GetElementCount()));
}

TEST(ContentBufferSinkRecording, GlyphRunsDoNotPointBackIntoTheProducer) {
    // A line builder reuses its glyph array for the next line, and frees it
    // when the paragraph is done; the page may be replayed after both.
    auto glyphs = std::make_unique<std::vector<PositionedGlyph>>(
        std::vector<PositionedGlyph>{{0, 0, 3, 400, 'H', 1}, {400, 0, 4, 380, 'i', 1}});
    ContentBufferSink sink;
    sink.AddGlyphs(PositionedGlyphSpan{glyphs->data(), 2});
    BufferCallLog expected;
    // The expected lines are taken while the glyphs still have their first values; the loop below
    // overwrites the same memory in place.
    expected.AddGlyphs(PositionedGlyphSpan{glyphs->data(), 2});

    for (PositionedGlyph& g : *glyphs) g = PositionedGlyph{9, 9, 9, 9, 9, 9};
    BufferCallLog after_reuse;
    ReplayElements(after_reuse, std::as_const(sink).SavedStream(false));
    EXPECT_EQ(expected.m_lines, after_reuse.m_lines);

    glyphs.reset();  // a reference into it would be a use after free here
    BufferCallLog after_free;
    ReplayElements(after_free, std::as_const(sink).SavedStream(false));
    EXPECT_EQ(expected.m_lines, after_free.m_lines);
}

TEST(ContentBufferSinkSwap, NestableSinksExchangeRecordsButKeepTheirLists) {
    NestableContentBufferSink a;
    NestableContentBufferSink b;
    a.MoveTo(1, 1);
    b.ClosePath();
    b.ClosePath();
    // Handle 7 is just a number to recognise the list by; no such buffer exists.
    a.NestedBuffers().PushBack(ContentHandle(7));
    a.swap(b);
    // Both sinks hold two records, since one MoveTo is as long as two ClosePath. The counts would
    // be the same without a swap, so the element types below are what shows it.
    EXPECT_EQ(2u, a.GetElementCount());
    EXPECT_EQ(2u, b.GetElementCount());
    EXPECT_EQ(eClosePath, a.RecordAt(0)->m_op_and_int.m_element_type);
    EXPECT_EQ(eMoveRelative, b.RecordAt(0)->m_op_and_int.m_element_type);
    ASSERT_EQ(1u, a.NestedBuffers().size());
    EXPECT_EQ(7u, a.NestedBuffers()[0].m_val);
    EXPECT_TRUE(b.NestedBuffers().empty());

    ContentBufferSink plain_a;
    ContentBufferSink plain_b;
    plain_a.MoveTo(3, 3);
    plain_a.swap(plain_b);
    EXPECT_EQ(0u, plain_a.GetElementCount());
    EXPECT_EQ(2u, plain_b.GetElementCount());
}

TEST(ContentBufferSinkSwap, PlainAndNestableSinksRefuse) {
    NestableContentBufferSink nestable;
    ContentBufferSink plain;
    nestable.MoveTo(1, 1);
    for (int side = 0; side < 2; ++side) {
        try {
            // Tried from both sides, because the call runs on a different class each time and each
            // has to refuse by itself.
            if (side == 0) plain.swap(nestable);
            else nestable.swap(plain);
            FAIL() << "swapped";
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ("(allow_nested_buffers)", e.GetConditionalExpression());
        }
        // The refusal comes before any record has moved: after either attempt the MoveTo is still
        // in the nestable sink and the plain one is empty.
        EXPECT_EQ(2u, nestable.GetElementCount());
        EXPECT_EQ(0u, plain.GetElementCount());
    }
    // A reader that cannot resolve nested buffers never gets the stream.
    EXPECT_THROW(std::as_const(nestable).SavedStream(false), LayoutAssertException);
    EXPECT_EQ(2u, std::as_const(nestable).SavedStream(true).m_count);
}

}  // namespace
}  // namespace kzr::Layout
