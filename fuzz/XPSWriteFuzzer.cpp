// Fuzz target for the XPS markup writers: element trees built from the input
// (canvases with clips, transforms, masks and resources; paths with fill,
// stroke and hand-filled geometries whose numbers may be NaN, infinite or
// missing; glyph runs of every kind; abbreviated path text; part names;
// page frames) are written into memory.
// Contract: returns normally or throws kzr::Common::Exception (a private
// glyph element with a property element, an empty verbose geometry, a
// context out of part names); no sanitizer report; no number written in
// markup is NaN or infinite. The markup, framed as a page, is read back;
// what the reader accepts reads back from our writer's markup unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzXPS.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Brush.h"
#include "XPS/FixedPage.h"
#include "XPS/TextHelpers.h"
#include "XPS/XPSContext.h"

namespace {

using namespace kzr;
using namespace kzr::xps;

// Cursor over the fuzz input, which it borrows and does not own. Each read moves it forward, so
// the same bytes mean different things depending on the reads before them: adding or reordering a
// read changes how an existing corpus decodes.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
    bool Empty() const { return m_p >= m_end; }
    // Past the end this yields 0 rather than failing, so a step begun on the last bytes still
    // completes. Zero bytes then decide the rest: flags are clear and texts are empty.
    unsigned Byte() { return m_p < m_end ? *m_p++ : 0; }
    double Number() {
        // Small integers mostly, any bit pattern sometimes.
        const unsigned kind = Byte();
        // Kinds 0 to 199 use one more byte and give whole numbers from -64 to 191, or eighths when
        // the kind is a multiple of 4. Kind 1 and byte 70 give 6.0; kind 4 and byte 72 give 8 *
        // 0.125 = 1.0. An exhausted input reads as kind 0 and byte 0, so it gives -8.0, not 0.
        if (kind < 200) return static_cast<double>(static_cast<int>(Byte()) - 64) * (kind % 4 ? 1.0 : 0.125);
        double v = 0;
        // Kinds from 200 up take the next eight bytes as the raw double, which is how NaN and the
        // infinities get in. With fewer bytes left, the remainder of v keeps its zero bits.
        const std::size_t n = std::min<std::size_t>(sizeof v, static_cast<std::size_t>(m_end - m_p));
        std::memcpy(&v, m_p, n);
        m_p += n;
        return v;
    }
    std::string Text() {
        const std::size_t n = std::min<std::size_t>(Byte() % 24, static_cast<std::size_t>(m_end - m_p));
        std::string s(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return s;
    }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

// Stand-alone brush whose reported brush type varies while its resource type and markup stay those
// of a solid colour. This drives the callers' choices by type without needing valid data for the
// other kinds.
class FuzzBrush : public Brush {
public:
    FuzzBrush(int type, bool referenceable) : m_type(type), m_referenceable(referenceable) {}
    int GetResourceType() const override { return e_SolidColorBrush; }
    int GetBrushType() const override { return m_type; }
    std::unique_ptr<ResourceElement> Clone() const override { return std::make_unique<FuzzBrush>(*this); }
    void Write(XPSContext&, Filters::FilterWriter& out) const override {
        out.WriteStringRef("<SolidColorBrush Color=\"#FF000000\"/>\n");
    }
    void WriteReference(XPSContext& context, Filters::FilterWriter& out) const override {
        // A keyed brush leaves the reference to the base class. Without a key there is nothing to
        // refer to, so the colour is written in place, with its own quotes because it stands as an
        // attribute value.
        if (HasKey())
            Brush::WriteReference(context, out);
        else
            out.WriteStringRef("\"#FF000000\"");
    }
    bool IsReferenceable(const XPSContext&) const override { return m_referenceable || HasKey(); }

private:
    int m_type;
    bool m_referenceable;
};

std::unique_ptr<Brush> MakeBrush(Bytes& in) {
    const unsigned b = in.Byte();
    // One byte decides three things. For 27 (16 + 8 + 2 + 1) the type is 27 % 5 = 2, bit 8 makes
    // the brush referenceable and bit 16 gives it a key, which may be empty.
    auto brush = std::make_unique<FuzzBrush>(static_cast<int>(b % 5), (b & 8) != 0);
    brush->SetOpacity(in.Number());
    if (b & 16) brush->SetKey(in.Text());
    return brush;
}

// Writes straight into the geometry's members instead of going through a builder, so operations
// and points need not agree in number. The writers have to cope with that or throw.
void FillGeometry(Bytes& in, PathGeometry& g) {
    static const char kLetters[] = "MmLlHhVvCcSsQqAaZzFxy";
    const unsigned count = in.Byte() % 40;
    for (unsigned i = 0; i < count && !in.Empty(); ++i) {
        const char op = kLetters[in.Byte() % (sizeof kLetters - 1)];
        g.m_operations.push_back(op);
        // Sometimes a number short, as a damaged builder could leave it.
        const unsigned n = static_cast<unsigned>(OperationArity(op)) - (in.Byte() == 7 ? 1u : 0u);
        // The bound n < 8 also covers an arity of 0 made one short: the unsigned subtraction wraps
        // to a huge value, and the loop then adds no points.
        for (unsigned k = 0; k < n && n < 8; ++k) g.m_points.push_back(in.Number());
    }
    const unsigned flags = in.Byte();
    // These two bits are inverted, so a zero byte, as at the end of input, leaves the geometry
    // filled and stroked.
    g.m_all_filled = (flags & 1) == 0;
    g.m_all_stroked = (flags & 2) == 0;
    if (flags & 4) g.m_transform.Set(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Number());
    if (flags & 8) g.SetKey(in.Text());
}

// The caller supplies clip and transform because the element is given their addresses; both must
// stay alive until the element has been written.
void SetCommon(Bytes& in, Element& e, PathGeometry& clip, Matrix2D& transform) {
    const unsigned flags = in.Byte() | (in.Byte() << 8);
    if (flags & 1) e.SetOpacity(in.Number());
    if (flags & 2) e.SetName(in.Text());
    if (flags & 4) e.SetKey(in.Text());
    if (flags & 8) e.SetLanguage(in.Text());
    if (flags & 16) {
        e.SetNavigateUri(in.Text());
        e.SetNavigateFragment(in.Text());
    }
    if (flags & 32) {
        transform.Set(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Number());
        // The key is looked at only inside the transform branch, so bit 64 without bit 32 has no
        // effect.
        if (flags & 64) transform.SetKey(in.Text());
        e.SetRenderTransform(&transform);
    }
    if (flags & 128) {
        FillGeometry(in, clip);
        e.SetClip(&clip);
    }
    if (flags & 256) e.SetOpacityMask(MakeBrush(in));
}

void SetStroke(Bytes& in, Element& e) {
    const unsigned flags = in.Byte();
    if (flags & 1) e.SetFill(MakeBrush(in));
    if (flags & 2) e.SetStroke(MakeBrush(in));
    if (flags & 4) {
        // The length runs from 0 to 7, so an empty dash array and odd counts both occur.
        std::vector<double> dashes(in.Byte() % 8);
        for (double& d : dashes) d = in.Number();
        e.SetStrokeDashArray(dashes);
    }
    if (flags & 8) {
        e.SetStrokeThickness(in.Number());
        e.SetStrokeMiterLimit(in.Number());
        e.SetStrokeDashOffset(in.Number());
        // The subtraction lets -1 through: dash and start caps run from -1 to 4 and the join from
        // -1 to 3, while the end cap below runs from 0 to 5.
        e.SetStrokeDashCap(static_cast<int>(in.Byte() % 6) - 1);
        e.SetStrokeLineJoin(static_cast<int>(in.Byte() % 5) - 1);
        e.SetStrokeStartLineCap(static_cast<int>(in.Byte() % 6) - 1);
        e.SetStrokeEndLineCap(static_cast<int>(in.Byte() % 6));
    }
}

// Every number the formats give back reads as a finite value.
void CheckNumber(double v) {
    // strtod also parses the spellings of NaN and infinity, so either one in the formatted text
    // fails the check below. Only finiteness is tested, not closeness to v.
    const double back = std::strtod(FormatNumber(v).c_str(), nullptr);
    const double plain = std::strtod(FormatPlainNumber(v).c_str(), nullptr);
    if (!std::isfinite(back) || !std::isfinite(plain)) __builtin_trap();
}

// Runs one action chosen by the next byte. The three locals are declared ahead of the switch so
// that they outlive every write that uses their addresses; open counts the canvases started and
// not yet ended.
void Step(Bytes& in, XPSContext& context, ElementFactory& factory, Filters::FilterWriter& out, int& open) {
    PathGeometry clip;
    PathGeometry data;
    Matrix2D transform;
    switch (in.Byte() % 9) {
    case 0: {
        Path& path = factory.GetPath();
        SetCommon(in, path, clip, transform);
        SetStroke(in, path);
        FillGeometry(in, data);
        path.SetPathData(&data);
        // The copy is written instead of the original, so Clone is exercised along with the
        // writer.
        std::unique_ptr<Element> copy = path.Clone();
        copy->Write(context, out);
        break;
    }
    case 1: {
        // Caps the nesting at 32 canvases; at the cap the step ends having used only its selector
        // byte.
        if (open >= 32) break;
        Canvas& canvas = factory.GetCanvas();
        SetCommon(in, canvas, clip, transform);
        if (in.Byte() & 1) canvas.GetResourceDictionary().Add(MakeBrush(in));
        canvas.Write(context, out);
        // Counted only after Write returns, so a canvas whose start threw gets no end element
        // later.
        ++open;
        break;
    }
    case 2:
        if (open > 0) {
            factory.GetCanvasEnd().Write(context, out);
            --open;
        }
        break;
    case 3: {
        Glyphs& glyphs = factory.GetGlyphs(static_cast<int>(in.Byte() % 3));
        SetCommon(in, glyphs, clip, transform);
        SetStroke(in, glyphs);
        glyphs.SetFontUri(in.Text());
        glyphs.SetFontRenderingEmSize(in.Number());
        glyphs.SetFontOrigin({in.Number(), in.Number()});
        glyphs.SetBidiLevel(static_cast<int>(in.Byte()));
        glyphs.SetSideways(in.Byte() & 1);
        glyphs.SetStyleSimulations(static_cast<int>(in.Byte() % 6) - 1);
        glyphs.SetText(UString(StringRef(in.Text())));
        glyphs.SetDeviceFontName(UString(StringRef(in.Text())));
        std::vector<GlyphIndexEntry> indices(in.Byte() % 8);
        // Index and advance values are filled in even when their flags are off, and the code unit
        // and glyph counts (0 to 255) are not matched to the text set above.
        for (GlyphIndexEntry& e : indices) {
            const unsigned f = in.Byte();
            e.hasIndex = f & 1;
            e.hasAdvance = (f >> 1) & 1;
            e.codeUnits = static_cast<UInt16>(in.Byte());
            e.glyphCount = static_cast<UInt16>(in.Byte());
            e.glyphIndex = static_cast<UInt16>(in.Byte() | (in.Byte() << 8));
            e.advance = in.Number();
            e.uOffset = f & 4 ? in.Number() : 0.0;
            e.vOffset = f & 8 ? in.Number() : 0.0;
        }
        glyphs.SetIndices(indices);
        glyphs.Write(context, out);
        break;
    }
    case 4: {
        const std::string text = in.Text();
        data.ParseAbbreviatedGeometry(text);
        data.WriteReference(context, out);
        data.Write(context, out);
        break;
    }
    case 5: {
        const std::string name = in.Text();
        const int kind = static_cast<int>(in.Byte() % 8);
        context.SetKeepSourceNames(in.Byte() & 1);
        out.WriteStringRef(context.GetPartName(name, kind));
        // A zero byte resets the context, which also happens when the input has run out.
        if (in.Byte() == 0) context.Reset();
        break;
    }
    case 6: {
        FixedPageHeader header(in.Text(), in.Number(), in.Number());
        header.m_content_box = {in.Number(), in.Number(), in.Number(), in.Number()};
        header.m_name = in.Text();
        header.WriteStart(context, out);
        header.WriteEnd(context, out);
        break;
    }
    case 7: {
        // The factory outlives the step, so a path grows over several such steps: a move, a line
        // and a close can come from three of them, with other elements written in between. The
        // reference is written after each change, so unfinished paths are covered too.
        switch (in.Byte() % 6) {
        case 0: factory.Clear(); break;
        case 1: factory.MoveTo(in.Byte() & 1, in.Number(), in.Number()); break;
        case 2: factory.LineTo(in.Byte() & 1, in.Number(), in.Number()); break;
        case 3: factory.AddRect(in.Number(), in.Number(), in.Number(), in.Number()); break;
        case 4: factory.SetFillRule(in.Byte() & 1); break;
        default: factory.ClosePath(); break;
        }
        factory.GetPathDataBuilder().WriteReference(context, out);
        break;
    }
    default:
        CheckNumber(in.Number());
        break;
    }
}

// The written elements, framed as a page, are read back; what the reader
// accepts must then read back from our writer's markup unchanged.
void ReadBack(Filters::MemoryFilter& memory, bool openxps) {
    // Turns the sink into a source. Everything must have been flushed into it before this point.
    memory.SetAsInputFilter();
    std::string written;
    Filters::FilterReader reader(&memory);
    unsigned char buf[4096];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) written.append(reinterpret_cast<char*>(buf), n);
    // The XML declaration was written first, so the first "?>" ends it. It is cut off because a
    // declaration may not appear inside the root element that is put around the rest.
    const auto body = written.find("?>");
    if (body == std::string::npos) return;
    const std::string page = std::string("<FixedPage xmlns=\"") + PageNamespace(openxps) + "\" xmlns:x=\"" +
                             ResourceKeyNamespace(openxps) + "\" xmlns:kzr=\"" + kKzrNamespace + "\">" +
                             written.substr(body + 2) + "</FixedPage>";
    std::string first;
    try {
        first = fuzz::ReadAndWrite(page, std::string());
    } catch (const Common::Exception&) {
        // A refusal here is no failure: the steps can produce markup that the reader rightly
        // rejects.
        return;
    }
    // Kept outside the try, so an exception from this second reading is not swallowed here. The
    // text now comes from a page the reader accepted.
    fuzz::CheckReadBack(first, std::string());
}

}  // namespace

// Context, factory and sink are shared by all steps, so keys, part names and open canvases carry
// over from one to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    XPSContext context;
    context.SetOpenXPS(in.Byte() & 1);
    ElementFactory factory;
    Filters::MemoryFilter memory(0, false);
    Filters::FilterWriter out(&memory);
    int open = 0;
    WriteXMLDeclaration(out);
    // The step limit bounds the work, since the input size is not capped here. Each step has its
    // own try, so one refused element does not end the run and what was written before it is kept.
    for (int steps = 0; steps < 256 && !in.Empty(); ++steps) {
        try {
            Step(in, context, factory, out, open);
        } catch (const kzr::Common::Exception&) {
        }
    }
    while (open-- > 0) factory.GetCanvasEnd().Write(context, out);
    // Needed before reading back, or text still held by the writer would be missing from the
    // memory filter.
    out.Flush();
    ReadBack(memory, context.IsOpenXPS());
    return 0;
}
