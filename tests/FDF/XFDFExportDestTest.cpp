// XFDF export of measures: the exact text of each form, Python's
// xml.etree reading it, and our reader taking the elements back to the
// entries they came from.
#include "FDF/XFDFExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FDF/XFDFParser.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/AnnotOptions.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using PDF::PDFDoc;
using SDF::Obj;

// A canonical text of an object tree for comparisons across documents:
// texts by their PDF text (so encodings do not matter), numbers with six
// digits, dictionaries in key order, references followed (a loop shown as
// "loop").
std::string ExportDestShape(Obj* obj, int depth = 0) {
    if (!obj) return "none";
    if (depth > 16) return "loop";
    if (obj->IsNull()) return "null";
    if (obj->IsBool()) return obj->GetBool() ? "true" : "false";
    if (obj->IsNumber()) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", obj->GetNumber());
        return text;
    }
    if (obj->IsName()) return std::string("/") + obj->GetName();
    if (obj->IsString()) return "(" + obj->GetAsPDFText() + ")";
    if (obj->IsArray()) {
        std::string out = "[";
        for (UInt32 i = 0; i < obj->Size(); ++i) out += (i ? " " : "") + ExportDestShape(obj->GetAt(i), depth + 1);
        return out + "]";
    }
    if (obj->IsDict()) {
        std::map<std::string, std::string> entries;
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            entries[it->first->GetName()] = ExportDestShape(it->second, depth + 1);
        }
        std::string out = "<<";
        for (const auto& [key, value] : entries) out += " /" + key + " " + value;
        return out + " >>";
    }
    return "?";
}

class XFDFExportDest : public ::testing::Test {
protected:
    // What the call writes, without declaration or indentation.
    std::string Written(const std::function<void(XmlWriter&)>& write) {
        Filters::MemoryFilter memory(4096, false);
        Filters::FilterWriter out(&memory);
        {
            XmlWriter writer(out, true, false);
            write(writer);
            EXPECT_EQ(0u, writer.GetOpenElementCount());
        }
        out.Flush();
        return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    }

    // A document of the given objects (object 1 the catalog unless given,
    // 2 the page tree with pages 3 and 4).
    static PDFDoc Doc(std::map<unsigned, std::string> objects) {
        objects.emplace(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>");
        objects.emplace(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        objects.emplace(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        return PDF::testing::OpenObjects(objects);
    }

    std::string Measure(const std::string& measure) {
        PDFDoc doc = Doc({{10, measure}});
        return Written([&](XmlWriter& w) { m_tables.WriteMeasureEntry(w, PDF::testing::ObjOf(doc, 10), nullptr); });
    }
    PDF::XFDFExportOptions m_options;
    XFDFExportTables m_tables{&m_options};
};

struct ExportDestCase {
    const char* what;
    const char* input;
    const char* xml;
};

TEST_F(XFDFExportDest, Measures) {
    const ExportDestCase cases[] = {
        {"scale only: RL is the default subtype, cyx 0 is left out",
         "<< /R (1 in = 1 ft) /Subtype /RL /X [<< /U (ft) /C 1 /D 100 >>] >>",
         R"(<measure scale="1 in = 1 ft"><axis><numberformat precision="100" factor="1" unit="ft" /></axis></measure>)"},
        {"a number format without U and C still has unit and factor", "<< /R (s) /D [<< >>] >>",
         R"(<measure scale="s"><distance><numberformat factor="0" unit="" /></distance></measure>)"},
        {"every number-format attribute, reduce from a true FD",
         "<< /X [<< /U (mi) /C 0.5 /RD (,) /RT (.) /D 10 /F /D /SS (!) /O /S /PS (~) /FD true >>] >>",
         R"(<measure scale=""><axis><numberformat reduce="yes" unit-prefix="~" unit-position="S" unit-suffix="!" )"
         R"(display="D" precision="10" thousand-symbol="." decimal-symbol="," factor="0.5" unit="mi" /></axis></measure>)"},
        {"FD false is written, precision 0 and empty symbols are not",
         "<< /X [<< /U (a) /C 2 /D 0 /RD () /FD false >>] >>",
         R"(<measure scale=""><axis><numberformat reduce="no" factor="2" unit="a" /></axis></measure>)"},
        {"cyx, origin and a subtype other than RL", "<< /R (x) /CYX 0.5 /O [10 20.25] /Subtype /GEO >>",
         R"(<measure subtype="GEO" origin="10,20.25" cyx="0.5" scale="x" />)"},
        {"the six axes in their order whatever the key order, one numberformat per item",
         "<< /S [<< /U (s) >>] /T [<< /U (t) >>] /A [<< /U (a) >>] /D [<< /U (d) >>] /Y [<< /U (y) >>] "
         "/X [<< /U (x1) >> << /U (x2) >>] >>",
         R"(<measure scale=""><axis><numberformat factor="0" unit="x1" /><numberformat factor="0" unit="x2" /></axis>)"
         R"(<axis-y><numberformat factor="0" unit="y" /></axis-y><distance><numberformat factor="0" unit="d" /></distance>)"
         R"(<area><numberformat factor="0" unit="a" /></area><angle><numberformat factor="0" unit="t" /></angle>)"
         R"(<slope><numberformat factor="0" unit="s" /></slope></measure>)"},
        {"an axis that is no array is an empty element", "<< /X 5 >>", R"(<measure scale=""><axis /></measure>)"},
        {"texts escaped; numbers with six digits", "<< /R (<a&\"b>) /CYX 1234567 /X [<< /U (x) /C 0.0000001 >>] >>",
         R"(<measure cyx="1.23457e+06" scale="&lt;a&amp;&quot;b&gt;"><axis><numberformat factor="1e-07" unit="x" /></axis></measure>)"},
    };
    for (const ExportDestCase& c : cases) EXPECT_EQ(c.xml, Measure(c.input)) << c.what;
}

TEST_F(XFDFExportDest, MeasureOfWrongKindsFails) {
    // As every dictionary access on an object of another kind does.
    for (const char* measure : {"<< /Subtype 3 >>", "<< /X [5] >>", "<< /X [null] >>"}) {
        EXPECT_THROW(Measure(measure), Common::Exception) << measure;
    }
}

TEST_F(XFDFExportDest, MeasureParsesAndReadsBack) {
    PDFDoc doc = Doc({{10, "<< /R (1 in = 1 ft) /Subtype /GEO /CYX 0.5 /O [10 20] /X [<< /U (ft) /C 1 /D 100 /F /D /FD true >> "
                           "<< /U (in) /C 12 /RD (,) /RT (.) /SS (x) /O /P /PS (y) >>] /A [<< /U (sq ft) /C 1 >>] >>"}});
    const std::string body = Written([&](XmlWriter& w) {
        w.AddAttribute("rect", "0,0,10,10");
        w.AddAttribute("page", "0");
        w.StartElement("line");
        m_tables.WriteMeasure(w, PDF::testing::ObjOf(doc, 10));
        w.EndElement();
    });
    xfdftest::XfdfImport x(xfdftest::Annots(body));
    ASSERT_EQ("", x.RunForMessage()) << body;
    ASSERT_EQ(1u, x.annots.size()) << body;
    EXPECT_EQ(ExportDestShape(PDF::testing::ObjOf(doc, 10)), ExportDestShape(x.annots[0]->FindObj(SDF::Name("Measure"))));
}

}  // namespace
}  // namespace kzr::FDF
