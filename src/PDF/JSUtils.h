#pragma once
// The document-level JavaScript of a PDF document: the scripts of the
// catalog's "JavaScript" name tree, which a viewer runs when the document
// opens, before any form script.
//
// Everything here comes from the file: the tree walk stops at a "Kids"
// loop (the name-tree iterator fails on it), passes over a leaf it has
// walked before (a node listed twice, level after level, unfolds into
// exponentially many entries) and gives up after kMaxRepeatedScriptEntries
// such entries; each script is read up to kMaxScriptBytes and all scripts
// together up to kMaxDocumentScriptBytes. No action's "Next" chain is
// followed: a document script is the "JS" of the tree's value alone.
#include <vector>

#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The scripts of the "JavaScript" name tree in tree order: for every value
// that is a dictionary with "S" /JavaScript and a "JS" entry, GetScriptText
// of that entry. A document without the tree gives none. A toolkit failure
// on the way (a damaged tree, a stream that does not decode) ends the walk
// with a warning report, and the scripts read so far are the answer; only
// resource failures (memory, storage) pass.
std::vector<UString> ExtractJavaScriptNameTreeActions(SDF::SDFDoc& doc);

// The text of a script object: a string read as PDF text, or a stream's
// decoded data read as PDF text (a UTF-16 or UTF-8 byte-order mark decides,
// else PDFDocEncoding), cut with a warning after kMaxScriptBytes. Null and
// objects of other kinds give the empty string.
UString GetScriptText(SDF::Obj* script);

}  // namespace kzr::PDF
