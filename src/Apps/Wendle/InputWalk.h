#pragma once
// The walk over the inputs of one run: files and folders, the extension
// filter, output folders and names, and the conversion of each document
// (password, page list, one converter, its pages). A failed input never
// stops the run: it is reported on the output stream and raises
// ConversionSettings::status.
//
// Output names are never reused within a run (a second document that maps
// to a taken name gets "name (2).xps", ...), and names made from the prefix
// or a file's stem hold no path separators, so every package lands inside
// the output folder.
#include <iosfwd>
#include <string>

namespace kzr::tesselink {

struct ConversionSettings;

// Converts settings.inputs in command-line order. File-system failures
// outside one folder entry (the working folder cannot be read, a
// command-line folder cannot be listed) throw std::filesystem::filesystem_error.
void WalkInputs(ConversionSettings& settings, std::ostream& out);

// Raises settings.status to status unless it is already higher.
void NoteFailure(ConversionSettings& settings, int status) noexcept;

// The name made harmless for one file inside the output folder: path
// separators become "_", and a name of dots only (or nothing) gets a
// leading "_".
std::wstring MakeHarmlessName(const std::wstring& name);

}  // namespace kzr::tesselink
