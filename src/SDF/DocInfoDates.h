#pragma once
// PDF dates of COS objects: a string object parsed into a kzr::PDFDate, and
// the dates of a document information dictionary.
#include "Common/PDFDate.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Parses the object's bytes (a null object changes nothing).
void ParsePDFDate(PDFDate& date, const Obj* obj);
// "CreationDate" / "ModDate" of the dictionary; the defaults (year 0, no
// source) when the entry is absent.
PDFDate GetCreationDate(Obj* info);
PDFDate GetModDate(Obj* info);

}  // namespace kzr::SDF
