#pragma once
// Loading the font-substitution configuration file into the font layer's
// substitute table (PDF/Font/ConfiguredSubstitutes.h). The front end calls it
// once at start-up with its `config` option, or with "config.xml" beside the
// executable when that file exists.
#include <string>

namespace kzr::PDF {

// Reads the configuration file at path (UTF-8) and applies it: each subst
// entry registers its font file for its name, or sets the file of its
// collection. Relative file names resolve against the resource path, the
// resource search list, then the folder of the configuration file; never
// against the current folder. Files that cannot be found or read as fonts
// are passed over (a warning report each).
//
// Throws kzr::Common::Exception "Failed to find specified Norvance
// configuration file." when nothing exists at path, and a report naming the
// path when it is no regular file; a malformed document throws the XML
// parser's "XML Parsing error: ..." (what and where), and the entries before
// the fault stay applied. Later files add entries, replace style entries
// and collection files; nothing already entered is lost.
void LoadConfigFile(const std::string& path);

}  // namespace kzr::PDF
