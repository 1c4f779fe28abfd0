/*
 * Reads dates from information dictionaries by looking up the entry, resolving it and parsing its
 * string bytes.
 */
#include "SDF/DocInfoDates.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

namespace {

PDFDate DateEntry(Obj* info, const char* key) {
    PDFDate date{PDFDate::NoTime{}};
    Obj* value = info ? info->FindObj(Name(key)) : nullptr;
    if (value) ParsePDFDate(date, value);
    return date;
}

}  // namespace

void ParsePDFDate(PDFDate& date, const Obj* obj) {
    if (!obj) return;
    const Obj* value = obj->Resolve(true);
    // Anything but a string is parsed as empty input, with obj still passed along; only a null obj
    // leaves date untouched.
    if (!value || !value->IsString()) {
        date.Parse(nullptr, 0, obj);
        return;
    }
    date.Parse(value->GetBuffer(), value->Size(), obj);
}

PDFDate GetCreationDate(Obj* info) { return DateEntry(info, "CreationDate"); }
PDFDate GetModDate(Obj* info) { return DateEntry(info, "ModDate"); }

}  // namespace kzr::SDF
