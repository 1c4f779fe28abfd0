// Fuzz target for the structure side of the flow PDF output: signals, tags
// and comment records replayed into a page-mode handler, one operation a
// line: "S" a signal, "B" and "E" a begin and end tag, "C" a comment record
// (JSON), "A" the area of a comment (its id, then a box of kind 16), "b" a
// box of kind 2, "R" a filled rectangle (marked as the innermost element),
// "P" the next page; the rest of the line is the text. The document is
// saved at the end and read back.
// Contract: every call returns or throws kzr::Common::Exception (caught
// here, resource failures too, as this input is small); no sanitizer
// report; the structure tree stays a tree and the saved document opens;
// time and memory in proportion to the input (capped at 16 KiB, 32 pages).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzStructTree.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

const char kSignalFuzzPdf[] =
    "%PDF-1.7\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n"
    "3 0 obj\n<< /Producer (fuzz) >>\nendobj\n"
    "xref\n0 4\n0000000000 65535 f\r\n0000000009 00000 n\r\n0000000058 00000 n\r\n0000000110 00000 n\r\n"
    "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n148\n%%EOF\n";

void SignalFuzzRun(StringRef input) {
    PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(kSignalFuzzPdf), sizeof kSignalFuzzPdf - 1);
    {
        PDF::ElementWriter writer;
        PDF::FlowToPDFStream out(pdf, writer);
        out.SetPageMode(true);
        out.SetLockWaitLimit(1000);
        out.BeginPage(12000, 16000);
        UInt32 pages = 1;
        Int32 y = 0;
        StringRef rest = input;
        while (!rest.empty()) {
            auto [line, next] = rest.SplitAt('\n');
            rest = next;
            if (line.empty()) continue;
            const char op = static_cast<char>(line[0]);
            const StringRef text = line.SubStr(1);
            switch (op) {
            case 'S': out.Signal(text); break;
            case 'B': out.BeginTag(text); break;
            case 'E': out.EndTag(text); break;
            case 'C': out.Signal("{{comment}}" + text.ToString()); break;
            case 'A':
                out.Signal("{{comment_bb}}" + text.ToString());
                out.OnBoundingBox(400, y, 2000, 400, 16);
                break;
            case 'b': out.OnBoundingBox(800, y, 1200, 400, 2); break;
            case 'R':
                out.SetFillColor(0xFF000000u | static_cast<UInt32>(text.size()));
                out.Rect(400, y, 4000, 400);
                y = (y + 500) % 15000;
                break;
            case 'P':
                if (pages >= 32) break;
                out.EndPage();
                fuzz::CheckedStructTreeSize(out.GetStructTree().Root());
                out.BeginPage(12000, 16000);
                ++pages;
                break;
            default: break;
            }
        }
        out.EndPage();
        out.EndDocument();
        fuzz::CheckedStructTreeSize(out.GetStructTree().Root());
    }
    const UInt8* data = nullptr;
    UInt64 size = 0;
    pdf.GetSDFDoc()->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    PDF::PDFDoc back(data, size);
    if (back.GetPageCount() < 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    try {
        SignalFuzzRun(StringRef(reinterpret_cast<const char*>(data), static_cast<UInt32>(size)));
    } catch (const Common::Exception&) {
    }
    return 0;
}
