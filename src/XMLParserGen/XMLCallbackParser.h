#pragma once
// kzr::XML::XMLCallbackParser: drives Expat over an input filter and turns
// its callbacks into virtual calls with namespace-split names, ready-made
// attribute records and string views. The XML binding root receives the
// events of a document through it.
//
// Names come split at the byte 0xFE, which cannot occur in UTF-8 text: the
// namespace URI before it, the local name after it (a name without it has an
// empty URI). EndElement gets the unsplit raw name.
//
// The input is untrusted. A document with a DOCTYPE declaration is refused
// ("DOCTYPE is not allowed"), so no entity is ever declared or read; a
// malformed one throws kzr::Common::Exception "XML parse error: " and
// Expat's text. A document larger than the byte limit, nested deeper than the
// depth limit or with more attributes on one start tag than the attribute
// limit (XMLParserLimits.h) is refused the same way. An exception thrown by a
// handler is held while Expat unwinds and rethrown by ParseImpl. Events
// delivered before a failure stay delivered.
//
// Used by one thread at a time.
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "XMLParserGen/HandlerError.h"
#include "XMLParserGen/XMLParserLimits.h"

struct XML_ParserStruct;

namespace kzr::Filters {
class Filter;
}

namespace kzr::XML {

// The byte that separates a namespace URI from a local name in Expat's names.
constexpr char kNamespaceSeparator = '\xFE';
// Bytes read from the input and given to Expat at a time.
constexpr UInt32 kCallbackFeedBytes = 8192;

// One attribute of a start tag; the views point into Expat's buffers and are
// valid during the StartElement call only.
struct AttributeRecord {
    StringRef uri;
    StringRef local_name;
    StringRef value;
};

// The attributes of one start tag, in document order.
struct AttributeList {
    const AttributeRecord* items = nullptr;
    UInt32 count = 0;

    const AttributeRecord* begin() const noexcept { return items; }
    const AttributeRecord* end() const noexcept { return items + count; }
    UInt32 size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
};

// The receiver of a document's events.
class XMLCallbackParserBase {
public:
    virtual ~XMLCallbackParserBase() = default;
    virtual void StartElement(StringRef uri, StringRef localName, AttributeList attributes) = 0;
    // The raw name: URI, 0xFE and local name, or the bare local name.
    virtual void EndElement(StringRef rawName) = 0;
    // One run of character data; one text may come in several runs.
    virtual void CharacterData(StringRef text) = 0;
    // A namespace declaration, before the start tag that carries it; the
    // prefix is empty for the default namespace, the URI for an undeclaration.
    virtual void DeclareNamespace(StringRef uri, StringRef prefix) {}
};

class XMLCallbackParser : public XMLCallbackParserBase {
public:
    // Takes over the input (null: nothing to read). Throws "XML parser
    // create" when Expat cannot make a parser.
    explicit XMLCallbackParser(std::unique_ptr<Filters::Filter> input, const ParseLimits& limits = ParseLimits());
    XMLCallbackParser(const XMLCallbackParser&) = delete;
    XMLCallbackParser& operator=(const XMLCallbackParser&) = delete;
    ~XMLCallbackParser() override;

    // Makes ready for a new document read from `input`; the previous input
    // is destroyed unless it is the same object.
    void Reset(std::unique_ptr<Filters::Filter> input);
    // Parses from the input. With maxBytes >= 0, returns false once that many
    // bytes have been fed (call again to go on); -1 means no limit. True when
    // the document is complete (or there is no input); the Expat parser and
    // the input are then released until the next Reset.
    bool ParseImpl(Int32 maxBytes);
    // Reset(input), then ParseImpl(-1).
    bool Parse(std::unique_ptr<Filters::Filter> input);

    // Bytes given to Expat since the last Reset.
    UInt64 GetBytesFed() const noexcept { return m_bytes_fed; }
    bool HasDoctype() const noexcept { return m_doctype; }
    const ParseLimits& GetLimits() const noexcept { return m_limits; }

private:
    struct Handlers;
    friend struct Handlers;
    void InstallHandlers();
    void Release() noexcept;

    XML_ParserStruct* m_parser = nullptr;
    std::unique_ptr<Filters::Filter> m_input;
    bool m_doctype = false;

    ParseLimits m_limits;
    UInt64 m_bytes_fed = 0;
    Int32 m_depth = 0;
    UInt32 m_feed_bytes = kCallbackFeedBytes;
    bool m_event_seen = false;
    bool m_too_deep = false;
    bool m_too_many_attributes = false;
    HandlerError m_handler_error;
};

}  // namespace kzr::XML
