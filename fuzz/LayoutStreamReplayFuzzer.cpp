// Fuzz target for recorded layout element streams replayed into content
// handlers.
// Input: the bytes are the records, eight to a record (a short tail is
// dropped). Pointers cannot come from the input: before replay, every
// pointer field of a whole element is replaced by one the target owns (a
// glyph array, a small image buffer) or by null, and glyph counts are held
// to that array.
// The records go, at every replay level, into a handler that checks what
// it is given, through a pass-through handler, into the recorder (whose
// recording is replayed again), into a basic content buffer that is then
// transformed in every way and measured, into the bounding-box finder and
// into the
// page-mode PDF output on a small document, which is then saved to memory.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report.
// Every string, span and glyph run a handler is given lies inside the
// records (or the target's own arrays); anything else traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/BasicContentBufferImpl.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

constexpr UInt32 kReplayGlyphs = 64;
constexpr int kReplayDepth = 8;

PositionedGlyph g_replay_glyphs[kReplayGlyphs];
const unsigned char g_replay_image[16] = {0x89, 'P', 'N', 'G'};

// Replaces the pointers of every whole element of the span; stops at the
// first element that is not whole.
void ReplayFuzzPatch(uStreamContent* records, UInt32 count, int depth) {
    UInt32 at = 0;
    while (at < count) {
        uStreamContent* el = records + at;
        const UInt32 type = el->m_op_and_int.m_element_type;
        const UInt32 n = ElementSize(*el);
        if (n == 0 || n > count - at) return;
        const Int32 m = el->m_op_and_int.m_int;
        switch (type) {
            case eGlyphs:
                if (m == 3) {
                    el[1].m_pointer = g_replay_glyphs;
                    if (el[2].m_upair.lo > kReplayGlyphs) el[2].m_upair.lo = kReplayGlyphs;
                } else if (n >= 2) {
                    el[1].m_pointer = nullptr;
                }
                break;
            case eImage:
                if (n >= 3) {
                    el[1].m_pointer = (el[2].m_upair.hi & eImageInline) ? nullptr : g_replay_image;
                    if (!(el[2].m_upair.hi & eImageInline) && el[2].m_upair.lo > sizeof g_replay_image)
                        el[2].m_upair.lo = sizeof g_replay_image;
                    // The provider comes right after the crop when both are set.
                    if ((el[2].m_upair.hi & eImageProvider) && n >= 4) {
                        const UInt32 slot = 4 + ((el[2].m_upair.hi & eImageCrop) ? 2 : 0);
                        if (slot < n) el[slot].m_pointer = nullptr;
                    }
                }
                break;
            case eFont:
                el[3].m_pointer = nullptr;
                break;
            case eAttachedElements:
                if (n >= 2) el[1].m_pointer = nullptr;
                if (depth < kReplayDepth && n > 2) ReplayFuzzPatch(el + 2, n - 2, depth + 1);
                break;
            case eReference:
                el[1].m_pointer = nullptr;
                break;
            case eSetClip:
                if (depth < kReplayDepth) ReplayFuzzPatch(el + 1, n - 1, depth + 1);
                break;
            case ePushClip: {
                const UInt64 k = n >= 2 ? el[1].m_upair.hi : 0;
                if (depth < kReplayDepth && k <= n - 2) ReplayFuzzPatch(el + (n - k), UInt32(k), depth + 1);
                break;
            }
            default:
                break;
        }
        at += n;
    }
}

// Checks that what it is given lies inside the records or the target's own
// arrays, and replays the spans it is given (bounded in depth). A recording
// of the records may point back into them (images are recorded by
// reference), so a second block may be named.
class ReplayFuzzChecker final : public NullContentStream {
public:
    ReplayFuzzChecker(const uStreamContent* begin, UInt32 count, const uStreamContent* source = nullptr,
                      UInt32 source_count = 0)
        : m_begin(reinterpret_cast<const char*>(begin)),
          m_end(reinterpret_cast<const char*>(begin + count)),
          m_source(reinterpret_cast<const char*>(source)),
          m_source_end(reinterpret_cast<const char*>(source + source_count)) {}

    void SetDash(const Int32* lengths, UInt32 count) override { Inside(lengths, UInt64{count} * 4); }
    void Signal(const StringRef& t) override { Inside(t); }
    void BeginTag(const StringRef& t) override { Inside(t); }
    void EndTag(const StringRef& t) override { Inside(t); }
    void Comment(const StringRef& t) override { Inside(t); }
    void PopClip(const StringRef& t) override { Inside(t); }
    void PopTransform(const StringRef& t) override { Inside(t); }
    void SetTextState(const TextState& s) override { Inside(s.m_font_name); }
    void AddGlyphs(const PositionedGlyphSpan& g) override {
        if (g.m_count == 0) return;
        const char* p = reinterpret_cast<const char*>(g.m_data);
        const char* own = reinterpret_cast<const char*>(g_replay_glyphs);
        if (p >= own && p + UInt64{g.m_count} * sizeof(PositionedGlyph) <= own + sizeof g_replay_glyphs) return;
        Inside(g.m_data, UInt64{g.m_count} * sizeof(PositionedGlyph));
    }
    void OnImage(const ImageDescription& image) override {
        if (!image.m_data || image.m_data == g_replay_image) return;
        Inside(image.m_data, image.m_data_size);
    }
    void Link(const LinkDescription& l) override { Inside(l.m_target); }
    void SetClip(ElementSpan path) override { Nested(path, true); }
    void PushClip(const StringRef& name, ElementSpan path) override {
        Inside(name);
        Nested(path, true);
    }
    void PushRegionClip(const StringRef& name, Int32, Int32, Int32, Int32) override { Inside(name); }
    void PushTransform(const StringRef& name, const Common::Matrix2D&) override { Inside(name); }
    void NamedSpan(const StringRef& name, const StringRef& text) override {
        Inside(name);
        Inside(text);
    }
    void AddAttachedElements(iFloatingContentInserter*, ElementSpan els) override { Nested(els, false); }

private:
    void Inside(const void* data, UInt64 bytes) const {
        if (bytes == 0) return;
        const char* p = static_cast<const char*>(data);
        if (p >= m_begin && p <= m_end && bytes <= UInt64(m_end - p)) return;
        if (m_source && p >= m_source && p <= m_source_end && bytes <= UInt64(m_source_end - p)) return;
        __builtin_trap();
    }
    void Inside(const StringRef& s) const { Inside(s.data(), s.size()); }
    void Nested(ElementSpan els, bool path) {
        Inside(els.m_data, UInt64{els.m_count} * sizeof(uStreamContent));
        if (m_depth >= kReplayDepth) return;
        ++m_depth;
        try {
            if (path) {
                AddPathElements(els);
            } else {
                AddElements(els);
            }
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
    }

    const char* m_begin;
    const char* m_end;
    const char* m_source;
    const char* m_source_end;
    int m_depth = 0;
};

template <class Replay>
void ReplayFuzzRun(Replay&& replay) {
    try {
        replay();
    } catch (const Common::Exception&) {
    }
}

const char kReplayFuzzPdf[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 3 >>\n%%EOF\n";

// The records into the page-mode PDF output; the document is saved to
// memory whatever happened.
void ReplayFuzzIntoPdf(ElementSpan span) {
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(kReplayFuzzPdf), sizeof kReplayFuzzPdf - 1);
    PDF::ElementWriter writer;
    {
        PDF::FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        ReplayFuzzRun([&] { out.AddElements(span); });
        ReplayFuzzRun([&] {
            if (out.GetCurrentPage() != 0) out.EndPage();
        });
    }
    ReplayFuzzRun([&] {
        const UInt8* bytes = nullptr;
        UInt64 length = 0;
        doc.GetSDFDoc()->Save(bytes, length, 0, nullptr, "%PDF-1.7");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    const UInt32 count = static_cast<UInt32>(size / sizeof(uStreamContent));
    // An exact heap block, so that a read past the records is a sanitizer
    // error.
    std::vector<uStreamContent> records(count);
    if (count) std::memcpy(records.data(), data, count * sizeof(uStreamContent));
    ReplayFuzzPatch(records.data(), count, 0);
    const ElementSpan span{records.data(), count};

    ReplayFuzzChecker checker(records.data(), count);
    ReplayFuzzRun([&] { checker.AddElements(span); });
    ReplayFuzzRun([&] { checker.AddBasicElements(span); });
    ReplayFuzzRun([&] { checker.AddPathElements(span); });
    ReplayFuzzRun([&] { FindNextReplacement(span); });

    PassThroughContentHandler pass(&checker);
    ReplayFuzzRun([&] { pass.AddElements(span); });

    // Recorded element by element; the recording is whole elements, so its
    // replay never fails on its form.
    ContentBufferSink recorder;
    ReplayFuzzRun([&] { ReplayElements(recorder, span); });
    const ElementSpan recorded = static_cast<const ContentBufferSink&>(recorder).SavedStream(false);
    ReplayFuzzChecker recorded_checker(recorded.m_data, recorded.m_count, records.data(), count);
    ReplayFuzzRun([&] { recorded_checker.AddElements(recorded); });

    BBoxFindingStream finder;
    ReplayFuzzRun([&] { finder.AddElements(span); });

    // The transforms take their numbers from the first records.
    BasicContentBufferImpl buffer;
    ReplayFuzzRun([&] { buffer.AddBasicElements(span); });
    const Int32 a = count > 0 ? records[0].m_pair.lo : 0;
    const Int32 b = count > 0 ? records[0].m_pair.hi : 0;
    const double f = count > 1 ? records[1].m_double : 0.5;
    ReplayFuzzRun([&] {
        buffer.Translate(a, b);
        buffer.FlipVertical(a);
        buffer.FlipHorizontal(b);
        buffer.ScaleVertical(a, f);
        buffer.ScaleHorizontal(b, f);
        buffer.ScaleUniform(a, b, f);
        buffer.Scale(b, a, f, -f);
        buffer.Rotate(a, b, f);
        buffer.Transform(Common::Matrix2D(f, 0.5, -0.5, f, a, b));
        buffer.GetBoundingBox();
        const ElementSpan kept = buffer.Elements();
        ReplayFuzzChecker buffer_checker(kept.m_data, kept.m_count, records.data(), count);
        buffer.SendTo(buffer_checker);
    });

    ReplayFuzzIntoPdf(span);
    return 0;
}
