// Fuzz target for the display-list reader: the input is the record bytes of
// seven lists (the page, two forms, a soft mask's group, a tiling pattern, a
// Type 3 glyph procedure and an uncoloured pattern), each cut into ranges. A list is bytes another
// process may have written, so anything goes; a ref field names object i of
// a fixed table when its 8 bytes hold the number i (1 to kObjects, 0 is
// none) and nothing otherwise, the way the cache's reader accepts only refs
// its Disp registered. Every element is read with optional content on;
// forms, patterns, soft masks and glyphs are entered as a renderer would,
// and image elements ask the list's image cache for their decoded image.
//
// Input layout: lists separated by "#LST", ranges of a list by "#RNG".
// Contract: Begin and Next return, or throw DispListFormatException or
// kzr::Common::Exception (caught here); no sanitizer report; time and memory
// in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/DispCache/DispMemoryLists.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string Obj(int n, const std::string& body) { return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; }
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 10 to 25 of the file, then the elements of the operand array 30.
std::string FuzzFile() {
    std::string file = "%PDF-1.7\n";
    file += Obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [20 0 R 21 0 R] /D << /OFF [21 0 R] >> "
                   ">> >>");
    file += Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                   "/Pattern << /P 18 0 R /U 25 0 R >> /ColorSpace << /CS0 22 0 R >> /Properties << /On 20 0 R >> "
                   ">> >>");
    file += Obj(4, Stream("", ""));
    file += Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file += Obj(11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs << /a 23 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                    "/Widths [1000] >>");
    file += Obj(12, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray /SMask 24 0 R /OC 21 0 R",
                           "abcd"));
    file += Obj(13, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 1 1] "
                           "/Resources << /Pattern << /Q 25 0 R >> >> /OC 20 0 R",
                           ""));
    file += Obj(14, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", ""));
    file += Obj(15, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
                    "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>");
    file += Obj(16, "<< /Type /ExtGState /LW 2 /ca 0.5 /CA 0.5 >>");
    file += Obj(17, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 19 0 R >> >>");
    file += Obj(18, Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                           "/Matrix [1 0 0 1 3 3] /Resources << >>",
                           ""));
    file += Obj(19, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency "
                           "/CS /DeviceGray >>",
                           ""));
    file += Obj(20, "<< /Type /OCG /Name (On) >>");
    file += Obj(21, "<< /Type /OCG /Name (Off) >>");
    file += Obj(22, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]");
    file += Obj(23, Stream("", ""));
    file += Obj(24, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray",
                           "a"));
    file += Obj(25, Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                           "/Resources << >>",
                           ""));
    file += Obj(30, "[(Hi) [(x) -20 (y)] /Span /OC /P /DeviceRGB /DeviceGray /DeviceCMYK /Pattern "
                    "<< /MCID 0 >> [1 0] /U /Q (a) /CS0]");
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

// The lists of the input: key i gets list i.
std::vector<std::vector<std::vector<UInt8>>> SplitInput(const UInt8* data, std::size_t size) {
    std::vector<std::vector<std::vector<UInt8>>> lists(1);
    lists.back().emplace_back();
    for (std::size_t i = 0; i < size;) {
        if (i + 4 <= size && std::memcmp(data + i, "#LST", 4) == 0) {
            lists.emplace_back();
            lists.back().emplace_back();
            i += 4;
        } else if (i + 4 <= size && std::memcmp(data + i, "#RNG", 4) == 0) {
            lists.back().emplace_back();
            i += 4;
        } else {
            lists.back().back().push_back(data[i++]);
        }
    }
    return lists;
}

struct Walker {
    PDF::DispListReader& reader;
    int elements = 0;

    void Level(int depth) {
        while (PDF::Element* e = reader.Next()) {
            if (++elements > 20000) return;
            const int type = e->GetType();
            if (type == PDF::Element::e_image) {
                PDF::DispImageTarget target;
                try {
                    PDF::DispCachedImage image = reader.GetCachedImage(Common::Matrix2D(), *e, target);
                    (void)image;
                } catch (const Common::Exception&) {
                }
            }
            if (depth > 6) continue;
            if (type == PDF::Element::e_form) {
                Enter(depth, [&] { reader.FormBegin(); });
            } else if (type == PDF::Element::e_text && e->GetGState().GetFont().GetType() == PDF::Font::e_Type3) {
                PDF::CharIterator it = e->GetCharIterator();
                if (!it.IsEnd()) {
                    const PDF::Type3GlyphRecord glyph{it.GetCharCode(), it.GetGlyphX(), it.GetGlyphY()};
                    Enter(depth, [&] { reader.Type3FontBegin(glyph, nullptr); });
                }
            } else if (type == PDF::Element::e_path && e->GetGState().GetFillPattern().GetSDFObj()) {
                PDF::GState* gs = &e->GetGState();
                Enter(depth, [&] { reader.PatternBegin(gs, true, false); });
            }
            if (type == PDF::Element::e_path && reader.Current() && reader.Current()->GetGState().GetSoftMask()) {
                Enter(depth, [&] { reader.SoftMaskBegin(false); });
            }
        }
    }

    template <class Begin>
    void Enter(int depth, Begin begin) {
        const Int32 before = reader.GetDepth();
        try {
            begin();
        } catch (const Common::Exception&) {
            // A begin that throws before its level opened leaves nothing to end.
            if (reader.GetDepth() == before) return;
        } catch (const PDF::DispListFormatException&) {
            if (reader.GetDepth() == before) return;
            reader.End();
            throw;
        }
        try {
            Level(depth + 1);
        } catch (...) {
            reader.End();
            throw;
        }
        reader.End();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    static const std::string file = FuzzFile();
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    const PDF::Page page = doc.GetPageIterator().Current();

    PDF::DispMemoryLists lists;
    lists.EnableImageCache();
    UInt64 raw = 1;
    for (unsigned n = 10; n <= 25; ++n) lists.MapRef(raw++, sdf.GetObj(n)->Resolve(true));
    SDF::Obj* operands = sdf.GetObj(30)->Resolve(true);
    for (UInt32 i = 0; i < operands->Size(); ++i) lists.MapRef(raw++, operands->GetAt(i));

    SDF::Obj* keys[] = {page.GetSDFObj(),
                        sdf.GetObj(13)->Resolve(true),
                        sdf.GetObj(14)->Resolve(true),
                        sdf.GetObj(19)->Resolve(true),
                        sdf.GetObj(18)->Resolve(true),
                        sdf.GetObj(23)->Resolve(true),
                        sdf.GetObj(25)->Resolve(true)};
    std::vector<std::vector<std::vector<UInt8>>> input = SplitInput(data, size);
    for (std::size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); ++i) {
        lists.SetList(keys[i], i < input.size() ? std::move(input[i]) : std::vector<std::vector<UInt8>>{});
    }

    PDF::OCGContext ctx;
    ctx.Init(sdf, PDF::OCGConfig(PDF::PDFDoc::GetRootEntryChain(sdf)));
    PDF::DispListReader reader(&lists);
    try {
        reader.Begin(page, &ctx);
        Walker walker{reader};
        walker.Level(0);
    } catch (const PDF::DispListFormatException&) {
    } catch (const Common::Exception&) {
    }
    reader.EndPage();
    return 0;
}
