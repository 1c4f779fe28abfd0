#pragma once
// kzr::XmlWriter: writes XML text forward through a FilterWriter: an optional
// declaration, nested elements with attributes, optional indentation (a line
// feed and one tab per open element before each tag), and elements whose
// content is a text or the rest of a filter. A start tag stays open (without
// its ">") until the next call shows whether the element is empty.
//
// Names, attribute values and text are bytes, UTF-8 by convention. Values and
// text are escaped so that no input can break the markup: "&", "<", ">" and
// the double quote become entities, control bytes become character
// references (a tab reference where XML allows no such character), and bytes
// that are not well-formed UTF-8 become U+FFFD. Every carriage return is a
// reference (and so is every line feed and tab of a value), so a reader gets
// the text's line breaks as they were. Names are escaped the same way
// but not checked for being XML names: they come from the program.
//
// Output reaches the filter only when the FilterWriter's window fills or the
// caller flushes it; the destructor writes nothing.
#include <string>
#include <utility>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Filters {
class FilterReader;
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr {

class XmlWriter {
public:
    // Writes "<?xml version="1.0" encoding="UTF-8"?>" at once, without a
    // line break, unless no_declaration is set. The writer is not owned.
    XmlWriter(Filters::FilterWriter& writer, bool no_declaration, bool indent);
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;
    ~XmlWriter();

    // Queues an attribute for the next start tag. Attributes come out in the
    // reverse order of the calls.
    void AddAttribute(StringRef name, StringRef value);
    // The same, unless value equals default_value byte for byte.
    void AddAttributeUnlessDefault(StringRef name, StringRef value, StringRef default_value);

    // Opens an element carrying the queued attributes; its start tag stays open.
    void StartElement(StringRef name);
    // Closes the innermost element: " />" when nothing was written into it,
    // else "</name>". Fails when no element is open.
    void EndElement();
    void EndAllElements();

    // A complete element holding text: escaped when escape is set, else the
    // bytes as they are (the caller vouches for them being markup).
    void CreateChild(StringRef name, StringRef text, bool escape = true);
    // A complete element holding everything the reader still delivers: upper-case
    // hexadecimal pairs with hex, else escaped or unchanged text as above.
    void CreateChild(StringRef name, Filters::FilterReader& reader, bool hex, bool escape);
    void WriteDataElement(StringRef name, Filters::FilterReader& reader, bool hex, bool escape) {
        CreateChild(name, reader, hex, escape);
    }

    UInt32 GetOpenElementCount() const noexcept { return static_cast<UInt32>(m_elements.size()); }

private:
    void CloseOpenTag();
    void Indent();
    void WriteTagStart(StringRef name);
    void WriteName(StringRef name);
    void WriteEndTag(const std::string& name);

    Filters::FilterWriter& m_writer;
    std::vector<std::pair<std::string, std::string>> m_attributes;  // (name, value), raw
    Int32 m_depth = 0;
    std::vector<std::string> m_elements;  // names of the open elements, raw
    bool m_tag_open = false;
    bool m_indent;
};

namespace XmlText {

// The escaping rules above, as standalone writers (element text, attribute
// values). `final` false means more bytes follow: an incomplete UTF-8
// sequence is then left unwritten, and the number of bytes written is
// returned so the caller can put the rest in front of the next chunk.
UInt64 WriteEscapedText(Filters::FilterWriter& writer, const void* data, UInt64 size, bool final = true);
UInt64 WriteEscapedAttribute(Filters::FilterWriter& writer, const void* data, UInt64 size, bool final = true);

}  // namespace XmlText

}  // namespace kzr
