// xfdf-merge: applies an XFDF document to a PDF (PDFDoc::MergeXFDF) and
// saves the result, for comparing our XFDF import with other readers'
// (scripts/xfdf-fill-compare). A measuring tool, built with the program and
// not installed.
//   xfdf-merge [--password P] [--force] [--refresh] [--scripts] FILE XFDF OUT
// --force merges unnamed and repeated annotations; --refresh makes the
// appearances of what the merge changed anew (without it, a changed value
// leaves the form's NeedAppearances true); --scripts runs the form's
// scripts on the merged values (validation, calculations, and the format
// of refreshed appearances) in the script engine under its limits; without
// it no script of the document runs. After the save one line
// "fields changed N, places changed M, not applied K" tells what the merge
// reported (M: the annotations deleted, replaced and placed, each once; K:
// field values no field takes and annotations for a page the document
// lacks, each also named in a line on standard error).
// --help (-h) writes the usage; a failure is one line "xfdf-merge: ..." on
// standard error, naming the file. OUT is saved beside its name and put in
// its place when complete. Exit status: 0 done (also after --help), 1 bad
// arguments, 2 the document could not be read, merged or saved.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/UString.h"
#include "FDF/XFDFMerge.h"
#include "PDF/AnnotOptions.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;

constexpr const char* kName = "xfdf-merge";
constexpr const char* kUsage = "Usage: xfdf-merge [--password P] [--force] [--refresh] [--scripts] FILE XFDF OUT";

int Run(int argc, char** argv)
{
    std::string password;
    bool force = false;
    bool refresh = false;
    bool scripts = false;
    std::string paths[3];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (Apps::IsHelpOption(arg)) return Apps::ShowUsage(kUsage);
        if (arg == "--password") {
            if (++i == argc) return Apps::ArgumentError(kName, arg + " needs a value");
            password = argv[i];
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--refresh") {
            refresh = true;
        } else if (arg == "--scripts") {
            scripts = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else if (count == 3) {
            return Apps::UsageError(kUsage);
        } else {
            paths[count++] = arg;
        }
    }
    if (count != 3) return Apps::UsageError(kUsage);

    const std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, paths[0], password);
    if (!opened || !Apps::CheckInputFile(kName, paths[1])) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    JSONOptionsBase set;
    if (force) set.PutBool("Force", true);
    const PDF::MergeXFDFOptions opts(&set);
    PDF::SetFormScriptsEnabled(scripts);
    FDF::XFDFMergeReport report;
    try {
        doc.MergeXFDF(UString::FromStdStringUtf8(paths[1]), opts, refresh, &report);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, paths[1], Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (!Apps::SaveDocument(kName, doc, paths[2])) return Apps::kToolUnreadable;
    for (const std::string& field : report.m_unknown_fields) {
        Apps::WriteFileProblem(kName, paths[1], "no field \"" + field + "\" in the document; its value is not applied");
    }
    for (const FDF::XFDFDroppedAnnot& annot : report.m_dropped_annots) {
        std::ostringstream page;
        page << annot.m_page;
        Apps::WriteFileProblem(kName, paths[1],
                               "annotation \"" + annot.m_name + "\" is for page " + page.str() + ", the document has " +
                                   std::to_string(doc.GetPageCount()) + "; it is not placed");
    }
    std::cout << "fields changed " << report.m_changed_fields.size() << ", places changed "
              << report.m_changed_annots.size() + report.m_deleted_annots << ", not applied "
              << report.m_unknown_fields.size() + report.m_dropped_annots.size() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
