// Fuzz target for the display-list builder: the input is the content of a
// page whose resources hold a font, a Type 3 font that uses itself, an image,
// a form that draws itself, a tiling pattern that paints with itself and an
// ExtGState whose soft mask sets itself. The page and every nested content it
// reaches are recorded into memory, each once, as a job would.
// Contract: BeginContent and ParseAll return or throw kzr::Common::Exception
// (caught here); recursion is refused and nesting bounded by the builder; no
// sanitizer report; time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispRecordVectorSink.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

std::string Obj(int n, const std::string& body) { return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; }
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Lists in memory, each content object parsed at most once.
class Host : public PDF::iDispBuildHost {
public:
    ~Host() override {
        for (SDF::Obj* obj : m_kept) SDF::ReleaseObj(obj);
    }
    bool IsCancelled() const override { return false; }
    void RegisterRef(const SDF::Obj*) override {}
    void KeepObject(SDF::Obj* obj) override {
        if (obj) m_kept.push_back(obj);
    }
    void ParseSubList(SDF::Obj* object, const PDF::ContentResources& resources,
                      const PDF::DispRecursionSet& recursion) override {
        if (!m_parsed.insert(object).second) return;
        Parse(object, resources, recursion);
    }
    void Parse(SDF::Obj* object, const PDF::ContentResources& resources, const PDF::DispRecursionSet& recursion) {
        PDF::DispListBuilder builder(object, *this, std::make_unique<PDF::DispRecordVectorSink>(4096), resources,
                                     recursion);
        try {
            builder.BeginContent();
            builder.ParseAll();
        } catch (const Common::Exception&) {
            // The list ends with its error; the enclosing one goes on.
        }
    }

private:
    std::vector<SDF::Obj*> m_kept;
    std::set<SDF::Obj*> m_parsed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    const std::string content(reinterpret_cast<const char*>(data), size);
    std::string file = "%PDF-1.7\n";
    file += Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                   "/Font << /F1 5 0 R /T3 6 0 R >> /XObject << /Im 7 0 R /Fm 8 0 R >> /Pattern << /P 9 0 R >> "
                   "/ExtGState << /G 10 0 R >> >> >>");
    file += Obj(4, Stream("", content));
    file += Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file += Obj(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources << /Font << /T3 6 0 R >> >> >>");
    file += Obj(7, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                          "abcd"));
    file += Obj(8, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm 8 0 R >> >>",
                          "0 0 5 5 re f /Fm Do"));
    file += Obj(9, Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                          "/Resources << /Pattern << /P 9 0 R >> >>",
                          "/Pattern cs /P scn 0 0 2 2 re f"));
    file += Obj(10, "<< /Type /ExtGState /CA 0.5 /SMask << /Type /Mask /S /Luminosity /G 12 0 R >> >>");
    file += Obj(11, Stream("", "1000 0 d0 0 0 100 100 re f BT /T3 1 Tf (a) Tj ET"));
    file += Obj(12, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
                           "/Resources << /ExtGState << /G 10 0 R >> >>",
                           "/G gs 0 0 1 1 re f"));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        Host host;
        host.Parse(doc.GetPageIterator().Current().GetSDFObj(), PDF::ContentResources(), PDF::DispRecursionSet());
    } catch (const Common::Exception&) {
    }
    return 0;
}
