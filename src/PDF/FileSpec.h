#pragma once
// kzr::PDF::FileSpec: a thin handle over a file specification, a string or
// a dictionary naming a file outside the document (the target of a remote
// go-to, a launch, a form submission).
//
// The path is returned as the document stores it: no separator is
// converted and nothing is opened. It is text from an untrusted file, so a
// caller that turns it into a path must confine it to its own folder.
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The file path of a specification: a string's text; for a dictionary the
// text of the first of "UF", "Unix" and "F" that is present; empty for any
// other object. Fails for null (condition "fs") and when the chosen entry
// is no string (the object layer's report).
UString IMPL_KZR_FileSpecGetFilePath(SDF::Obj* fs);

class FileSpec {
public:
    FileSpec() noexcept = default;
    explicit FileSpec(SDF::Obj* obj) noexcept : mp_obj(obj) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    UString GetFilePath() const { return IMPL_KZR_FileSpecGetFilePath(mp_obj); }

    SDF::Obj* mp_obj = nullptr;
};

}  // namespace kzr::PDF
