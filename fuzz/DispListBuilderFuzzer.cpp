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
#include "FuzzDocs.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispRecordVectorSink.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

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
    const std::string file = fuzz::NestedContentPage(content);
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        Host host;
        host.Parse(doc.GetPageIterator().Current().GetSDFObj(), PDF::ContentResources(), PDF::DispRecursionSet());
    } catch (const Common::Exception&) {
    }
    return 0;
}
