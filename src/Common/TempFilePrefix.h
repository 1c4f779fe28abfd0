#pragma once
// The process-wide name of the toolkit's own folder inside the temporary
// folder, "vantrel" until set. The temporary files of documents live in that
// folder and the start-up probe may pick another name (SDF/TempFile.h). The
// name is read and replaced under one process-wide mutex; reading it never
// fails.
//
// The name is the program's own setting, never text from a document: it is
// used as one path segment as it stands.
#include <string>

namespace kzr {

class UString;

// A copy of the name (UTF-8).
std::string GetTempSubfolderName();
void SetTempSubfolderName(const std::string& name_utf8);

// The same setting under its public name: the prefix of the toolkit's
// temporary files and folders.
std::string GetTempFilePrefix();
void SetTempFilePrefix(const UString& prefix);

}  // namespace kzr
