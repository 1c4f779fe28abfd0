#pragma once
// kzr::XML::XMLParser: a pull reader of XML over Expat. The caller walks the
// element tree level by level: Advance stops at the next child element of the
// level being read (its name and attributes are then current) and answers
// false when that level has ended or the input is exhausted. Enter makes the
// current element the level being read; Leave goes back out of it, after
// Advance has answered false there. Children of an element that is not
// entered are passed over.
//
// Names arrive as the namespace URI, "@" and the local name; unqualified
// names stay bare. The input is untrusted: a syntax error, or an element
// nested deeper than kMaxXmlDepth, throws kzr::Common::Exception; Expat's
// own guard against entity amplification stays on.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

struct XML_ParserStruct;

namespace kzr::XML {

class XMLParser {
public:
    // Reads the bytes of `input`, which it owns.
    XMLParser(Filters::FilterPtr input, bool collect_text);
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
    virtual ~XMLParser();

    // Moves to the next child element of the level being read.
    bool Advance();
    void Enter() { ++m_read_depth; }
    void Leave() {
        if (m_read_depth > 0) --m_read_depth;
    }
    // The number of levels entered (0: the document's root is read as a child).
    int GetReadDepth() const noexcept { return m_read_depth; }

    const std::string& GetName() const noexcept { return m_name; }
    // The attribute of that full name ("uri@local" or a bare name), or null.
    const std::string* FindAttribute(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& GetAttributes() const noexcept {
        return m_attributes;
    }
    // The current element was written as an empty-element tag.
    bool IsEmptyElement() const noexcept { return m_empty; }
    // Text collected at the level being read (when asked to collect).
    const std::string& GetText() const noexcept { return m_text; }

protected:
    // Namespace declarations in scope; the prefix is empty for the default.
    virtual void OnNamespaceStart(const char* prefix, const char* uri) {}
    virtual void OnNamespaceEnd(const char* prefix) {}

private:
    static void StartHook(void* self, const char* name, const char** atts);
    static void EndHook(void* self, const char* name);
    static void TextHook(void* self, const char* text, int len);
    static void NsStartHook(void* self, const char* prefix, const char* uri);
    static void NsEndHook(void* self, const char* prefix);

    // Runs the parse until a hook suspends it or the input ends.
    void Run();
    void CheckStatus(int status);

    Filters::FilterPtr m_input;
    XML_ParserStruct* m_parser = nullptr;
    bool m_collect_text;
    bool m_suspended = false;
    bool m_input_done = false;
    bool m_stop = false;
    bool m_level_ended = false;
    int m_open = 0;        // elements open in the document
    int m_read_depth = 0;  // the level whose children Advance returns
    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    bool m_empty = false;
    std::string m_text;
    std::vector<char> m_block;
};

}  // namespace kzr::XML
