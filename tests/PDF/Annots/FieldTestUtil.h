#pragma once
// Small interactive forms for the form-field tests: a catalog whose
// /AcroForm holds the given /Fields text (and extra AcroForm entries), an
// empty page tree, and the objects given. Also the saved form as qpdf
// reads it.
#include <map>
#include <string>
#include <vector>

#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

using Objects = std::map<unsigned, std::string>;

inline PDFDoc OpenForm(const std::string& fields, Objects objects, const std::string& acro_form_extra = "") {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " " + acro_form_extra + " >> >>";
    objects[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    return OpenObjects(objects);
}

// The object numbers of a dictionary's array entry, in order ("-" for a
// direct item), or "none" without the entry.
inline std::string ItemNumbers(SDF::Obj* dict, const char* key) {
    SDF::Obj* array = dict->FindObj(SDF::Name(key));
    if (!array) return "none";
    std::string out;
    for (UInt32 i = 0; i < array->Size(); ++i) {
        SDF::Obj* item = array->GetAt(i);
        out += (i ? " " : "") + (item->IsIndirect() ? std::to_string(item->GetObjNum()) : std::string("-"));
    }
    return out;
}

// Saves the document and answers qpdf's list of the form's widgets, one
// line per field of qpdf --json's "acroform" "fields" as the Python
// expression row makes it of f, sorted; a failure text when qpdf --check
// finds an error.
inline std::vector<std::string> SavedQpdfFieldRows(PDFDoc& doc, const std::string& row) {
    support::ScratchDir dir;
    const std::string path = dir.Write("form.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    const std::string check = SDF::test::QpdfCheck(path);
    if (!check.empty()) return {"qpdf --check: " + check};
    const support::CommandResult listed = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys\n"
         "j=json.loads(subprocess.run(['qpdf','--json','--json-key=acroform',sys.argv[1]],"
         "capture_output=True,check=True).stdout)\n"
         "print('\\n'.join(sorted(" + row + " for f in j['acroform']['fields'])))\n",
         path},
        support::ErrorOutput::e_discard);
    return support::OutputLines(listed.output);
}

}  // namespace kzr::PDF::testing
