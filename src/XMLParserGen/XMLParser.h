#pragma once
// kzr::XML::XMLParser: a pull parser over Expat. Each Advance runs the
// document on to the next event at the level being read and returns, so a
// reader walks a document element by element in a loop; subclasses may also
// override the event hooks, which see every event at every depth.
//
// Walking: the level starts at 0, so the first Advance stops at the document
// element. After a start event the reader may descend into that element by
// raising the level by one (IsElementOpen tells whether it still has content
// to read); Advance then stops at its children's start tags (and at its text,
// when text is reported) and answers false when it closes, after which the
// reader lowers the level again. Events deeper than the level are passed over
// (the hooks still see them). At level 0 false means the end of the document,
// and every later Advance answers false again.
//
// Names are the namespace URI, "@" and the local name, or the bare local
// name outside any namespace; attribute names likewise.
//
// The input is untrusted. A malformed document, one nested deeper than the
// depth limit, larger than the byte limit or with more attributes on one
// start tag than the attribute limit (XMLParserLimits.h), and one whose
// document type has an internal subset (entity or attribute declarations)
// throws kzr::Common::Exception "XML Parsing error: ..." naming what was
// found and where; the parser is then spent and every later Advance throws
// again. An exception thrown by a hook is held while Expat unwinds and
// rethrown by the Advance that ran it. A document type that only names an
// external subset is let through, and the subset is never read; Expat's
// guard against entity amplification stays on as well.
//
// One parser per document, used by one thread at a time; it cannot be reset.
#include <exception>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "XMLParserGen/HandlerError.h"
#include "XMLParserGen/XMLParserLimits.h"

struct XML_ParserStruct;

namespace kzr::Filters {
class FilterReader;
}

namespace kzr::XML {

class XMLParser {
public:
    using Limits = ParseLimits;

    // What the last Advance stopped at.
    enum class Event : UInt8 { e_none, e_start, e_text, e_end, e_document_end };

    // Reads the document from `input` (not owned: it must outlive the
    // parser; null reads an empty document, which is malformed). With
    // `reportText`, character data at the level is reported as text events.
    XMLParser(Filters::FilterReader* input, bool reportText, const Limits& limits = Limits());
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
    virtual ~XMLParser();

    // True after a start or text event at the level; false when the element
    // enclosing the level closed, or at the end of the document.
    bool Advance();
    // Consumes every remaining event, lowering the level after each false
    // until it is below 0; answers the level when it already was negative,
    // else 0.
    Int32 ReadToEnd();

    Event GetEvent() const noexcept { return m_event; }
    // The name of the last reported element.
    const std::string& GetName() const noexcept { return m_name; }
    // Its attributes, alternating names and values and ending with a null
    // entry; valid until the next Advance.
    const char* const* GetAttributes() const noexcept { return m_attributes.data(); }
    // The value of its attribute of that full name, or null.
    const std::string* FindAttribute(const char* name) const noexcept;
    // Elements open now.
    Int32 GetDepth() const noexcept { return m_depth; }
    // The depth at which the last reported element starts.
    Int32 GetElementDepth() const noexcept { return m_element_depth; }
    // The last reported element has not closed yet (an empty-element tag is
    // closed as soon as it is reported).
    bool IsElementOpen() const noexcept { return m_depth > m_element_depth; }
    // The last reported text (one run of character data as Expat gives it).
    const std::string& GetText() const noexcept { return m_text; }

    Int32 GetLevel() const noexcept { return m_level; }
    void SetLevel(Int32 level) noexcept { m_level = level; }

protected:
    // Called for every event at every depth, after the level bookkeeping.
    // The pointers are valid during the call only.
    virtual void StartElement(const char* name, const char** attributes) {}
    virtual void EndElement(const char* name) {}
    virtual void CharacterData(const char* data, Int32 length) {}
    // Namespace declarations coming into and going out of scope; the prefix
    // is empty for the default namespace.
    virtual void StartNamespace(const char* prefix, const char* uri) {}
    virtual void EndNamespace(const char* prefix) {}

private:
    static void OnStart(void* self, const char* name, const char** attributes);
    static void OnEnd(void* self, const char* name);
    static void OnText(void* self, const char* data, int length);
    static void OnNamespaceStart(void* self, const char* prefix, const char* uri);
    static void OnNamespaceEnd(void* self, const char* prefix);
    static void OnDoctype(void* self, const char* name, const char* systemId, const char* publicId,
                          int hasInternalSubset);

    // Runs a handler's body unless the parse is stopping; an exception is
    // held (Abort) instead of crossing Expat's frames.
    template <class Body>
    static void Guard(void* self, Body&& body);
    bool Stopped() const noexcept { return m_hook_error.Holding() || m_refusal != Refusal::e_none; }
    void Suspend();
    void Abort(std::exception_ptr error) noexcept;
    void Capture(const char* name, const char** attributes);
    // Gives Expat the whole document; the parse status.
    int Feed();
    // Turns a parse status into Advance's answer, or throws.
    bool Settle(int status);

    Filters::FilterReader* m_input;
    bool m_at_end = false;
    Int32 m_depth = 0;
    Int32 m_element_depth = 0;
    Int32 m_level = 0;
    std::string m_name;
    std::vector<std::string> m_attribute_text;
    std::vector<const char*> m_attributes{nullptr};
    bool m_report_text;
    std::string m_text;
    XML_ParserStruct* m_parser = nullptr;

    Limits m_limits;
    Event m_event = Event::e_none;
    bool m_fed = false;
    bool m_suspended = false;
    bool m_finished = false;
    bool m_failed = false;
    // Why the parser stopped a document it refuses.
    enum class Refusal : UInt8 { e_none, e_too_deep, e_too_many_attributes, e_internal_subset };
    Refusal m_refusal = Refusal::e_none;
    HandlerError m_hook_error;
};

}  // namespace kzr::XML
