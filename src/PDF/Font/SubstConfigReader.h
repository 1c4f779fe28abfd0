#pragma once
// The reader of the font-substitution configuration file: XML whose
// elements config, fonts and subst and attributes name, collection and file
// count in any case.
//
//   <config><fonts>
//     <subst name="Arial" file="fonts/arial.ttf"/>
//     <subst collection="Japan1" file="/usr/share/fonts/ipa.ttf"/>
//   </fonts></config>
//
// An element named config, anywhere, enables the reading; after it the
// children of every fonts element are read, of which only subst elements
// count (their children are not read). A subst element's attributes are read
// in document order: the first name or collection decides what it gives;
// each file after a name registers that file for the name, each file after a
// collection sets that collection's file; anything else is ignored.
//
// The document is untrusted: it is read with the XML pull parser within
// kMaxSubstConfigBytes and the parser's depth limit, and a malformed one
// throws kzr::Common::Exception "XML Parsing error: ..." (what and where)
// after the entries before the fault have been handed on.
#include <string>

namespace kzr::Filters {
class FilterReader;
}

namespace kzr::PDF {

// What the reader finds, in document order; values are the attribute texts
// (UTF-8) as they stand.
class iSubstConfigHandler {
public:
    virtual ~iSubstConfigHandler() = default;
    virtual void OnSubstitute(const std::string& name, const std::string& file) = 0;
    virtual void OnCollection(const std::string& collection, const std::string& file) = 0;
};

void ReadSubstConfig(Filters::FilterReader& input, iSubstConfigHandler& handler);

}  // namespace kzr::PDF
