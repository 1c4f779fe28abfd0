#pragma once
// Small interactive forms for the form-field tests: a catalog whose
// /AcroForm holds the given /Fields text (and extra AcroForm entries), an
// empty page tree, and the objects given.
#include <map>
#include <string>

#include "PDF/PDFTestUtil.h"

namespace kzr::PDF::testing {

using Objects = std::map<unsigned, std::string>;

inline PDFDoc OpenForm(const std::string& fields, Objects objects, const std::string& acro_form_extra = "") {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " " + acro_form_extra + " >> >>";
    objects[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    return OpenObjects(objects);
}

}  // namespace kzr::PDF::testing
