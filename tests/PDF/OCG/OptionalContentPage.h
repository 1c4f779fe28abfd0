#pragma once
// A page of 120 x 120 points with a grid of 20 x 20 point cells, one case of
// optional content per cell: groups on and off under a configuration whose
// base state is OFF, memberships by policy and by expression, nested
// sections, image and form XObjects and annotations with /OC, text in a
// hidden section, an inline /OC dictionary, a membership whose OCGs is a
// number. Each cell either draws a black square or stays white; every
// reader that obeys the default configuration shows the same cells, but for
// the tools' known differences marked below.
#include <cstring>
#include <string>
#include <vector>

#include "SDF/PdfFixture.h"

namespace kzr::PDF::testing {

constexpr int kOCPageSize = 120;
constexpr int kOCCellStep = 24;  // cells at 2 + 24 k, 20 points wide

struct OCCell {
    const char* what;
    std::string content;  // draws at the cell's origin, placed by cm
    bool visible;
    bool annotation = false;  // drawn by an annotation, not the content
    // The tools that show the cell the other way ('p' pdftoppm, 'm'
    // mutool), as measured with poppler 22.12 and MuPDF 1.21: mutool
    // applies no visibility policy or expression that hides (and hides
    // AnyOff over an on and an off group), nor optional content inside a
    // text object; pdftoppm gives a membership of one group that group's
    // state whatever the policy.
    const char* differs = "";
};

// G1 (10) on and listed twice, G2 (11) off, G3 (12) on, G4 (13) off and
// listed in OFF (BaseState OFF: only ON counts); 14 is a group dictionary
// that OCGs does not list; OCGs also holds a number and a null, last.
inline std::vector<OCCell> OCCells() {
    const std::string sq = " 0 0 20 20 re f ";
    return {
        // First: content after it is drawn too.
        {"membership whose OCGs is a number", "/OC /numocgs BDC" + sq + "EMC", true},
        {"group on", "/OC /g1 BDC" + sq + "EMC", true},
        {"group off", "/OC /g2 BDC" + sq + "EMC", false},
        {"group in ON under BaseState OFF", "/OC /g3 BDC" + sq + "EMC", true},
        {"group in OFF only under BaseState OFF", "/OC /g4 BDC" + sq + "EMC", false},
        {"membership AnyOff over G1 G2", "/OC /anyoff BDC" + sq + "EMC", true, false, "m"},
        {"membership AllOn over G1 G2", "/OC /allon BDC" + sq + "EMC", false, false, "m"},
        {"expression Not G2", "/OC /notg2 BDC" + sq + "EMC", true},
        {"expression G1 And G2", "/OC /andg1g2 BDC" + sq + "EMC", false, false, "m"},
        {"membership AllOff over one group G2", "/OC /alloffg2 BDC" + sq + "EMC", true, false, "p"},
        {"on inside off", "/OC /g2 BDC /OC /g1 BDC" + sq + "EMC EMC", false},
        {"neutral section inside off", "/OC /g2 BDC /Span BMC" + sq + "EMC EMC", false},
        {"after a closed off section", "/OC /g2 BDC EMC" + sq, true},
        {"after an EMC without a section", "EMC EMC" + sq, true},
        {"on again after an off section inside it", "/OC /g1 BDC /OC /g2 BDC EMC" + sq + "EMC", true},
        {"image with /OC off", "20 0 0 20 0 0 cm /ImOff Do", false},
        {"image with /OC on", "20 0 0 20 0 0 cm /ImOn Do", true},
        {"form with /OC off", "/FmOff Do", false},
        {"form with /OC on", "/FmOn Do", true},
        {"form with a membership AllOn", "/FmAllOn Do", false, false, "m"},
        {"text in an off section", "BT /F1 18 Tf 1 1 Td /OC /g2 BDC (X) Tj EMC ET", false, false, "m"},
        {"text in an on section", "BT /F1 18 Tf 1 1 Td /OC /g1 BDC (W) Tj EMC ET", true},
        {"inline membership without groups", "/OC << /Type /OCMD >> BDC" + sq + "EMC", true},
        {"annotation with /OC off", "", false, true},
        {"annotation with /OC on", "", true, true},
    };
}

// What the tool ('p' or 'm') shows in the cell.
inline bool OCToolShows(const OCCell& cell, char tool) {
    return std::strchr(cell.differs, tool) ? !cell.visible : cell.visible;
}

// The cell's lower-left corner in page space.
inline void OCCellOrigin(size_t i, int& x, int& y) {
    x = 2 + kOCCellStep * int(i % 5);
    y = 2 + kOCCellStep * int(i / 5);
}

// The page holding every case.
inline std::string OCPagePdf() {
    const std::vector<OCCell> cells = OCCells();
    std::string content;
    std::string annots;
    unsigned annot_obj = 40;
    for (size_t i = 0; i < cells.size(); ++i) {
        int x = 0, y = 0;
        OCCellOrigin(i, x, y);
        if (cells[i].annotation) {
            annots += std::to_string(annot_obj++) + " 0 R ";
            continue;
        }
        content += "q 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " cm 0 g " + cells[i].content +
                   " Q\n";
    }
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R 10 0 R 12 0 R 13 0 R 7 null] "
               "/D << /BaseState /OFF /ON [10 0 R 12 0 R] /OFF [13 0 R] >> >> >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 120] /Contents 4 0 R /Annots [" + annots +
                   "] /Resources << /Font << /F1 5 0 R >> "
                   "/Properties << /g1 10 0 R /g2 11 0 R /g3 12 0 R /g4 13 0 R /stray 14 0 R /anyoff 20 0 R "
                   "/allon 21 0 R /notg2 22 0 R /andg1g2 23 0 R /alloffg2 24 0 R /numocgs 25 0 R >> "
                   "/XObject << /ImOff 30 0 R /ImOn 31 0 R /FmOff 32 0 R /FmOn 33 0 R /FmAllOn 34 0 R >> >> >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "endstream");
    // A Type 3 font whose W and X are filled squares, which every reader
    // draws without font files. The hidden text uses X and the shown W:
    // pdftoppm keeps a Type 3 glyph first met in hidden content as drawn
    // empty, and shows it so wherever it comes again.
    pdf.Obj(5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
               "/FirstChar 87 /LastChar 88 /Widths [1000 1000] /Encoding << /Differences [87 /W /X] >> "
               "/CharProcs << /W 6 0 R /X 6 0 R >> /Resources << >> >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\nendstream");
    for (unsigned g = 10; g <= 13; ++g) pdf.Obj(g, "<< /Type /OCG /Name (G" + std::to_string(g - 9) + ") >>");
    pdf.Obj(14, "<< /Type /OCG /Name (Stray) >>");
    pdf.Obj(20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOff >>");
    pdf.Obj(21, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>");
    pdf.Obj(22, "<< /Type /OCMD /VE [/Not 11 0 R] >>");
    pdf.Obj(23, "<< /Type /OCMD /VE [/And 10 0 R 11 0 R] >>");
    pdf.Obj(24, "<< /Type /OCMD /OCGs 11 0 R /P /AllOff >>");
    pdf.Obj(25, "<< /Type /OCMD /OCGs 5 >>");
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length LEN";
    pdf.Obj(30, "<< " + image + " /OC 11 0 R >>\nstream\n00>\nendstream");
    pdf.Obj(31, "<< " + image + " /OC 10 0 R >>\nstream\n00>\nendstream");
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length LEN";
    pdf.Obj(32, "<< " + form + " /OC 11 0 R >>\nstream\n0 0 20 20 re f\nendstream");
    pdf.Obj(33, "<< " + form + " /OC 10 0 R >>\nstream\n0 0 20 20 re f\nendstream");
    pdf.Obj(34, "<< " + form + " /OC 21 0 R >>\nstream\n0 0 20 20 re f\nendstream");
    annot_obj = 40;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i].annotation) continue;
        int x = 0, y = 0;
        OCCellOrigin(i, x, y);
        const std::string rect = "[" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 20) +
                                 " " + std::to_string(y + 20) + "]";
        pdf.Obj(annot_obj++, "<< /Type /Annot /Subtype /Square /F 4 /Rect " + rect + " /OC " +
                                 (cells[i].visible ? "10" : "11") + " 0 R /AP << /N 35 0 R >> >>");
    }
    pdf.Obj(35, "<< " + form + " >>\nstream\n0 g 0 0 20 20 re f\nendstream");
    return pdf.Build("/Root 1 0 R");
}

}  // namespace kzr::PDF::testing
