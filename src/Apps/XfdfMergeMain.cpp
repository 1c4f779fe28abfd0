// xfdf-merge: applies an XFDF document to a PDF (PDFDoc::MergeXFDF) and
// saves the result, for comparing our XFDF import with other readers'
// (scripts/xfdf-fill-compare). A measuring tool, built with the program and
// not installed.
//   xfdf-merge [--password P] [--force] [--refresh] FILE XFDF OUT
// --force merges unnamed and repeated annotations; --refresh makes the
// appearances of what the merge changed anew. After the save one line
// "fields changed N, places changed M" tells what the merge reported (M:
// the annotations deleted, replaced and placed).
// Exit status: 0 done, 1 bad arguments, 2 the document could not be read,
// merged or saved (the failure is written as "xfdf-merge: message").
#include <iostream>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/UString.h"
#include "FDF/XFDFMerge.h"
#include "PDF/AnnotOptions.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

int Usage()
{
    std::cerr << "Usage: xfdf-merge [--password P] [--force] [--refresh] FILE XFDF OUT\n";
    return 1;
}

int Run(int argc, char** argv)
{
    std::string password;
    bool force = false;
    bool refresh = false;
    std::string paths[3];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--refresh") {
            refresh = true;
        } else if (arg.rfind("--", 0) == 0 || count == 3) {
            return Usage();
        } else {
            paths[count++] = arg;
        }
    }
    if (count != 3) return Usage();

    PDF::PDFDoc doc(UString::FromStdStringUtf8(paths[0]));
    if (!Apps::UnlockDocument(doc, "xfdf-merge", paths[0], password)) return 2;
    JSONOptionsBase set;
    if (force) set.PutBool("Force", true);
    const PDF::MergeXFDFOptions opts(&set);
    FDF::XFDFMergeReport report;
    doc.MergeXFDF(UString::FromStdStringUtf8(paths[1]), opts, refresh, &report);
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(paths[2]), 0, nullptr, "%PDF-1.7");
    std::cout << "fields changed " << report.m_changed_fields.size() << ", places changed "
              << report.m_removed_annots.size() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool("xfdf-merge", &Run, argc, argv);
}
