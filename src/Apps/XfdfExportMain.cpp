// xfdf-export: writes the field values and annotations of a PDF as an XFDF
// document, for measuring the XFDF export against our import
// (scripts/xfdf-roundtrip) and against other tools
// (scripts/xfdf-fields-compare). A measuring tool, built with the program
// and not installed.
//   xfdf-export [--password P] FILE OUT.xfdf
// The form's field tree goes into the "fields" element, before "annots"
// and only when some field is written (FDF/XFDFFieldExport.h says which).
// Every annotation of every page goes into the "annots" element with its
// page number (from 0), except popups (their parent carries them) and
// widgets (they belong to the form's fields). An annotation that cannot be
// written is left out whole and reported as "xfdf-export: page N annotation
// I: message". After the save one line "annotations N, left out M", and
// for a document with a form "fields F, values V, left out L" before it.
// OUT is written beside its name and put in its place when complete: a
// failed run leaves no OUT behind (and an older one as it was). --help (-h)
// writes the usage; a failure is one line "xfdf-export: ..." on standard
// error. Exit status: 0 done (also after --help), 1 bad arguments, 2 the
// document could not be read or the XFDF not written, 3 the XFDF was
// written but annotations or fields were left out.
#include <iostream>
#include <memory>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "FDF/XFDFExport.h"
#include "FDF/XFDFFieldExport.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"

namespace {

using namespace kzr;

constexpr const char* kName = "xfdf-export";
constexpr const char* kUsage = "Usage: xfdf-export [--password P] FILE OUT.xfdf";

// Whether the annotation is exported: not a popup nor a widget. Damaged
// dictionaries answer through an exception.
bool Exported(SDF::Obj* dict)
{
    const PDF::Annot annot(dict);
    if (!annot.IsValid()) return false;
    const int type = annot.GetType();
    return type != PDF::Annot::e_Popup && type != PDF::Annot::e_Widget;
}

// One annotation element on its own writer, so that a failure halfway
// leaves nothing of it in the document.
std::string AnnotElement(FDF::XFDFExportTables& tables, SDF::Obj* dict, Int32 page)
{
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    XmlWriter writer(out, true, false);
    tables.WriteAnnotElement(writer, dict, page);
    out.Flush();
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
}

int Run(int argc, char** argv)
{
    std::string password;
    std::string paths[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (Apps::IsHelpOption(arg)) return Apps::ShowUsage(kUsage);
        if (arg == "--password") {
            if (++i == argc) return Apps::ArgumentError(kName, arg + " needs a value");
            password = argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else if (count == 2) {
            return Apps::UsageError(kUsage);
        } else {
            paths[count++] = arg;
        }
    }
    if (count != 2) return Apps::UsageError(kUsage);

    const std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, paths[0], password);
    if (!opened) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    const PDF::XFDFExportOptions options;
    FDF::XFDFExportTables tables(&options);

    std::string annots;
    UInt64 written = 0;
    UInt64 left_out = 0;
    Int32 page_number = 0;
    const PDF::PageIterator end = doc.GetPageEnd();
    for (PDF::PageIterator it = doc.GetPageIterator(); it != end; it.Next(), ++page_number) {
        SDF::Obj* page = it.Current().GetSDFObj();
        const int n = PDF::Page::GetNumAnnots(page);
        for (int index = 0; index < n; ++index) {
            try {
                SDF::Obj* dict = PDF::Page::GetAnnot(page, unsigned(index));
                if (!Exported(dict)) continue;
                annots += AnnotElement(tables, dict, page_number);
                ++written;
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                std::cerr << "xfdf-export: page " << page_number << " annotation " << index << ": "
                          << Apps::OneLine(e.what()) << "\n";
                ++left_out;
            }
        }
    }

    FDF::XFDFFieldExportCounts field_counts;
    const bool saved = Apps::WriteOutputFile(kName, paths[1], [&](Filters::Filter& file) {
        Filters::FilterWriter out(&file);
        XmlWriter writer(out, false, false);
        writer.AddAttribute("xml:space", "preserve");
        writer.AddAttribute("xmlns", "http://ns.adobe.com/xfdf/");
        writer.StartElement("xfdf");
        FDF::WriteXFDFFields(writer, *doc.GetSDFDoc(), &field_counts);
        writer.CreateChild("annots", annots, false);
        writer.EndAllElements();
        out.Flush();
    });
    if (!saved) return Apps::kToolUnreadable;
    if (field_counts.m_fields != 0 || field_counts.m_left_out != 0) {
        std::cout << "fields " << field_counts.m_fields << ", values " << field_counts.m_values << ", left out "
                  << field_counts.m_left_out << "\n";
    }
    std::cout << "annotations " << written << ", left out " << left_out << "\n";
    return left_out == 0 && field_counts.m_left_out == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
