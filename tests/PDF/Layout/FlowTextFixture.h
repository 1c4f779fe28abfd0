#pragma once
// Installed faces (found with fc-match) and glyph runs laid out from their
// advances, for the tests that drive the flow PDF output with text, and the
// empty document and the saving that those tests share.
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "Common/Types.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Stream/StreamContent.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::flowtext {

struct InstalledFace {
    std::string family;
    std::string path;
    std::vector<unsigned char> bytes;
    std::unique_ptr<FT::FreeTypeFace> face;
    bool ok() const { return face != nullptr; }
};

// The face fontconfig gives for the family, when the family it gives is
// that one (index 0 of a collection).
inline InstalledFace LoadInstalledFace(const std::string& family) {
    InstalledFace out;
    out.family = family;
    const support::CommandResult found =
        support::RunCommand({"fc-match", "-f", "%{family[0]}\n%{file}\n%{index}", family});
    const std::vector<std::string> lines = support::OutputLines(found.output);
    if (found.status != 0 || lines.size() < 3 || lines[0] != family || lines[2] != "0") return out;
    out.path = lines[1];
    const std::string bytes = support::ReadFile(out.path);
    if (bytes.empty()) return out;
    out.bytes.assign(bytes.begin(), bytes.end());
    if (!FT::GetFreeTypeLibrary()) FT::CreateFreeTypeLibrary(UString(), nullptr);
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!library) return out;
    out.face = std::make_unique<FT::FreeTypeFace>(*library, out.bytes.data(), static_cast<UInt32>(out.bytes.size()),
                                                  FT::kMeasuringSizeKey);
    return out;
}

inline std::u32string CodePointsOf(const std::string& utf8) {
    std::u32string out;
    const UString text{StringRef(utf8)};
    for (const UInt32 cp : text.CodePoints()) out.push_back(static_cast<char32_t>(cp));
    return out;
}

inline std::string Utf8Of(const std::u32string& cps) {
    std::basic_string<UInt32> units(cps.begin(), cps.end());
    return UString(units).ConvertToUtf8();
}

// One glyph per character from the face's character map, each advancing by
// the face's advance at the size, rounded to layout units; the byte count
// is the character's UTF-8 length.
inline std::vector<Layout::PositionedGlyph> LayOutRun(const FT::FreeTypeFace& face, const std::string& utf8,
                                                    double size) {
    std::vector<Layout::PositionedGlyph> run;
    FT_Face ft = face.GetFTFace();
    const double upem = ft->units_per_EM ? ft->units_per_EM : 1000;
    Int32 x = 0;
    for (const char32_t c : CodePointsOf(utf8)) {
        Layout::PositionedGlyph g;
        g.m_x = x;
        g.m_glyph = static_cast<Int32>(face.GetGlyphIndex(static_cast<UInt32>(c)));
        FT_Fixed advance = 0;
        FT_Get_Advance(ft, static_cast<FT_UInt>(g.m_glyph), FT_LOAD_NO_SCALE, &advance);
        g.m_advance = static_cast<Int32>(std::lround(advance * size * 40.0 / upem));
        g.m_character = static_cast<Int32>(c);
        g.m_byte_count = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        x += g.m_advance;
        run.push_back(g);
    }
    return run;
}

// A document with an empty page tree.
inline PDFDoc EmptyDocument() { return testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}}); }

inline std::string SaveDocument(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    return path;
}

// Paginates `document` into pages of `doc` through the flow output in page
// mode, with the built-in fonts; the number of pages written. `finished`
// (when given) takes what PaginateAll answers; a page limit of 0 is the
// default one.
inline size_t PaginateIntoPDF(Layout::SimpleFlowDocument& document, PDFDoc& doc, bool* finished = nullptr,
                              UInt32 page_limit = 0) {
    ElementWriter writer;
    FlowToPDFStream out(doc, writer);
    out.SetPageMode(true);
    Layout::PaginationSettings settings;
    settings.SetFontData(Layout::BuiltInFontData());
    settings.m_page_limit = page_limit;
    const bool ok = Layout::PaginateAll(document, document.CurrentDescription(), out, settings);
    if (finished) *finished = ok;
    return out.GetPageCount();
}

// PaginateIntoPDF into a new document saved as `name` in `dir`: its path,
// empty when the pagination did not finish.
inline std::string PaginateAndSave(Layout::SimpleFlowDocument& document, const support::ScratchDir& dir,
                                   const std::string& name, UInt32 page_limit = 0) {
    PDFDoc doc = EmptyDocument();
    bool finished = false;
    PaginateIntoPDF(document, doc, &finished, page_limit);
    return finished ? SaveDocument(doc, dir, name) : std::string();
}

// Drives the output in page mode the way the layout does: the pen moved
// in layout units, a font element for a face, glyph runs.
class FlowTextWriter {
public:
    explicit FlowTextWriter(PDFDoc& doc) : m_stream(doc, m_writer, 1, false) { m_stream.SetPageMode(true); }

    FlowToPDFStream& Stream() { return m_stream; }

    void BeginPage(double width, double height) {
        m_stream.BeginPage(static_cast<Int32>(width * 40), static_cast<Int32>(height * 40));
        m_x = 0;
        m_y = 0;
    }
    void MovePenTo(double x, double y) {
        const Int32 tx = static_cast<Int32>(std::lround(x * 40)), ty = static_cast<Int32>(std::lround(y * 40));
        m_stream.MoveTo(tx - m_x, ty - m_y);
        m_x = tx;
        m_y = ty;
    }
    void SetFace(const InstalledFace& face, double size, UInt16 style = 0) {
        // Size through the text state as the layout sends it; the colours
        // stay what the test set.
        Layout::TextState state;
        state.m_font_size = static_cast<Int32>(std::lround(size * 40));
        state.m_fill_color = m_stream.GetTextState().m_fill_color;
        state.m_outline_color = m_stream.GetTextState().m_outline_color;
        state.m_horizontal_stretch = 1.0;
        m_stream.SetTextState(state);
        FontRequest request;
        request.SetFamilyName(face.family);
        if (style) request.AddStyle(style);
        FT_Face ft = face.face->GetFTFace();
        const Int32 metrics[3] = {static_cast<Int32>(std::lround(ft->ascender * size * 40.0 / ft->units_per_EM)),
                                  static_cast<Int32>(std::lround(ft->descender * size * 40.0 / ft->units_per_EM)), 0};
        m_stream.SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face.face.get()));
    }
    void Glyphs(const std::vector<Layout::PositionedGlyph>& glyphs) {
        m_stream.AddGlyphs(Layout::PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
    }
    // A page of width x height points holding one run at (x, y).
    void RunPage(double width, double height, double x, double y, const InstalledFace& face, double size,
                 const std::vector<Layout::PositionedGlyph>& glyphs) {
        BeginPage(width, height);
        MovePenTo(x, y);
        SetFace(face, size);
        Glyphs(glyphs);
        m_stream.EndPage();
    }

private:
    ElementWriter m_writer;
    FlowToPDFStream m_stream;
    Int32 m_x = 0;
    Int32 m_y = 0;
};

// The page's content stream as it stands (filters removed), by pikepdf.
inline std::string PageContent(const std::string& path, int page) {
    const support::CommandResult r = support::RunCommand(
        {support::Python(), "-c",
         "import pikepdf, sys\n"
         "pdf = pikepdf.open(sys.argv[1])\n"
         "sys.stdout.write(pdf.pages[int(sys.argv[2])].Contents.read_bytes().decode('latin-1'))\n",
         path, std::to_string(page)},
        support::ErrorOutput::e_discard);
    return r.status == 0 ? r.output : std::string();
}

inline bool HavePikepdf() {
    return support::RunCommand({support::Python(), "-c", "import pikepdf"}, support::ErrorOutput::e_discard).status ==
           0;
}

}  // namespace kzr::PDF::flowtext
