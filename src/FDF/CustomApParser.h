#pragma once
// kzr::FDF::CustomApParser: an appearance carried inside XFDF as base64 of
// a small XML document of COS objects (DICT, STREAM, ARRAY, NAME, INT,
// FIXED, BOOL, STRING, DATA, NULL), rebuilt in the target document.
// Streams become indirect objects of that document; everything else is
// direct. The text is untrusted: depth and size are bounded by the pull
// parser and stream data is decoded within its own length.
//
// The form is the one Obj::WriteXML writes, read as follows:
// - every element makes one object when it starts; it goes into the parent
//   when it ends, under the name of its "KEY" (empty when absent) in a
//   dictionary, appended to an array;
// - "VAL" holds the value of NAME, INT (a 32-bit decimal integer, trailing
//   text ignored), FIXED (a finite decimal number) and BOOL (true exactly
//   for "true"); those four fail without it;
// - "ENCODING" (or "encoding") sets whether the next stream's data is plain
//   text (exactly "ASCII") or hexadecimal (anything else); the setting lasts
//   until an element changes it;
// - a STRING's text is its value (UTF-8); a DATA's text is the data of the
//   dictionary that holds it, which becomes an indirect stream: plain text
//   is compressed with Flate, hexadecimal data is stored as it stands (the
//   dictionary's own Filter is kept). Hexadecimal data may end at ">"; any
//   other character that is no hex digit (white space aside) fails.
// - character data: runs of white space only are dropped; line breaks
//   between runs of text come through as one line feed each.
//
// Failures are kzr::Common::Exception from "FDF/CustomApParser" (or the
// pull parser's "XML Parsing error"); the objects built so far go with the
// parser, streams already made stay in the document, unreferenced.
#include <map>
#include <string>
#include <vector>

#include "XMLParserGen/XMLParser.h"

namespace kzr::SDF {
class Obj;
class SDFDoc;
}  // namespace kzr::SDF

namespace kzr::FDF {

class CustomApParser : public XML::XMLParser {
public:
    CustomApParser(Filters::FilterReader* input, SDF::SDFDoc& doc);
    ~CustomApParser() override;

    // Parses the whole input; the root object, owned by the caller (a
    // stream root is an indirect object, which stays the document's).
    SDF::Obj* Process();

protected:
    // The start of an element: its factory's object is pushed.
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;
    void CharacterData(const char* data, Int32 length) override;

private:
    using Factory = SDF::Obj* (CustomApParser::*)(const std::string* value);

    // One open element: the key it goes under and its object (owned unless
    // the document owns it).
    struct Entry {
        std::string m_key;
        SDF::Obj* m_obj = nullptr;
    };

    SDF::Obj* MakeDict(const std::string* value);
    SDF::Obj* MakeArray(const std::string* value);
    SDF::Obj* MakeName(const std::string* value);
    SDF::Obj* MakeInt(const std::string* value);
    SDF::Obj* MakeFixed(const std::string* value);
    SDF::Obj* MakeBool(const std::string* value);
    SDF::Obj* MakeString(const std::string* value);
    SDF::Obj* MakeData(const std::string* value);
    SDF::Obj* MakeNull(const std::string* value);

    // Turns the dictionary of the top entry into an indirect stream of the
    // collected text.
    void createStream();

    SDF::SDFDoc& m_doc;
    std::vector<Entry> m_curObj;
    bool m_ascii = false;
    bool m_stream_data = false;
    std::string m_text;
    std::map<std::string, Factory> m_factories;
    // Character data since the last tag: the last run was kept, and the
    // last run ended with a line feed.
    bool m_after_text = false;
    bool m_after_line_feed = false;
};

// The "appearance" (or "AP") element of an XFDF annotation: white space
// removed, base64 decoded, parsed in doc; the result goes under the
// annotation's "AP". A failure leaves the annotation as it was.
void ImportCustomAppearance(SDF::Obj* annot, const std::string& text, SDF::SDFDoc& doc);

}  // namespace kzr::FDF
