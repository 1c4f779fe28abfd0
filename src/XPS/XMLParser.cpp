/*
 * Turns Expat's callbacks into a parser that the caller advances one child element at a time.
 * Advance calls Run, which starts or resumes Expat; StartHook suspends it at a child of the level
 * being read, and EndHook when that level closes. The hooks and Advance share m_open, the number
 * of open elements, and m_read_depth, the depth of the level. Errors are reported by CheckStatus
 * after Expat has returned.
 */
#include "XPS/XMLParser.h"

#include <expat.h>

#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "XPS/XPSReadLimits.h"

namespace kzr::XML {

namespace {
constexpr int kBlockSize = 1 << 16;
constexpr const char* kFile = "XML/XMLParser";
}  // namespace

XMLParser::XMLParser(Filters::FilterPtr input, bool collect_text)
    : m_input(std::move(input)), m_collect_text(collect_text) {
    // Expat joins namespace and local name with "@", so element names and prefixed attributes
    // arrive as "uri@Key". FindAttribute compares with that form; attributes without a prefix have
    // just their plain name.
    m_parser = XML_ParserCreateNS(nullptr, '@');
    if (!m_parser) Common::ReportText(Common::ReportSite{"m_parser", __LINE__, kFile, "XMLParser"}, "XML parser could not be created");
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &StartHook, &EndHook);
    XML_SetCharacterDataHandler(m_parser, &TextHook);
    XML_SetNamespaceDeclHandler(m_parser, &NsStartHook, &NsEndHook);
}

XMLParser::~XMLParser() {
    if (m_parser) XML_ParserFree(m_parser);
}

const std::string* XMLParser::FindAttribute(const std::string& name) const {
    for (const auto& a : m_attributes)
        if (a.first == name) return &a.second;
    return nullptr;
}

void XMLParser::StartHook(void* self_ptr, const char* name, const char** atts) {
    auto* self = static_cast<XMLParser*>(self_ptr);
    ++self->m_open;
    // Tested before the level is compared, so elements that are skipped unread count towards the
    // limit too.
    if (self->m_open > xps::kMaxXmlDepth) {
        // Stopped here and reported by Run: no exception crosses Expat's frames.
        self->m_stop = true;
        XML_StopParser(self->m_parser, XML_FALSE);
        return;
    }
    // Deeper elements belong to a child the caller did not enter and are passed over.
    if (self->m_open != self->m_read_depth + 1) return;
    self->m_name = name;
    self->m_attributes.clear();
    // Expat's strings last only for the callback, so they are copied. The array alternates names
    // and values and ends with a null.
    for (const char** a = atts; a[0] && a[1]; a += 2) self->m_attributes.emplace_back(a[0], a[1]);
    self->m_empty = false;
    // Expat does not tell an empty-element tag from a start tag, so the last two bytes of the
    // tag's source are examined: for "<a/>" count is 4 and bytes 2 and 3 are compared.
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(self->m_parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(self->m_parser);
    if (context && count >= 2 && offset >= 0 && offset + count <= size)
        self->m_empty = std::memcmp(context + offset + count - 2, "/>", 2) == 0;
    self->m_text.clear();
    // XML_TRUE makes the stop resumable. For an empty-element tag Expat still calls EndHook before
    // it returns, so m_open may already have dropped again.
    XML_StopParser(self->m_parser, XML_TRUE);
}

void XMLParser::EndHook(void* self_ptr, const char*) {
    auto* self = static_cast<XMLParser*>(self_ptr);
    // Compared before the decrement: with m_read_depth 2, an end tag at m_open 2 closes the level,
    // and one at 3 only closes a child.
    const bool closes_level = self->m_open == self->m_read_depth;
    --self->m_open;
    if (closes_level) {
        self->m_level_ended = true;
        XML_StopParser(self->m_parser, XML_TRUE);
    }
}

void XMLParser::TextHook(void* self_ptr, const char* text, int len) {
    auto* self = static_cast<XMLParser*>(self_ptr);
    // Expat may deliver one text in several pieces, hence the append. Only text directly inside
    // the level is kept, and the next child start clears it.
    if (self->m_collect_text && self->m_open == self->m_read_depth) self->m_text.append(text, len);
}

void XMLParser::NsStartHook(void* self_ptr, const char* prefix, const char* uri) {
    static_cast<XMLParser*>(self_ptr)->OnNamespaceStart(prefix ? prefix : "", uri ? uri : "");
}

void XMLParser::NsEndHook(void* self_ptr, const char* prefix) {
    static_cast<XMLParser*>(self_ptr)->OnNamespaceEnd(prefix ? prefix : "");
}

void XMLParser::CheckStatus(int status) {
    // Must come first: a stop for depth also returns XML_STATUS_ERROR and would get the general
    // message.
    if (m_stop)
        Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "Advance"}, "XML Parsing error: elements nested too deeply");
    if (status == XML_STATUS_ERROR)
        Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "Advance"}, "XML Parsing error");
    m_suspended = status == XML_STATUS_SUSPENDED;
}

void XMLParser::Run() {
    if (m_suspended) {
        CheckStatus(XML_ResumeParser(m_parser));
        return;
    }
    if (m_input_done) return;
    // The whole part goes to Expat in one call: fed in blocks, Expat scans a
    // token that spans blocks again with every block, and a long attribute
    // would take quadratic time.
    std::vector<char> data;
    // Without an input the data stays empty, which Expat rejects as a document with no element.
    if (m_input) {
        Filters::FilterReader reader(m_input.get());
        for (;;) {
            const std::size_t at = data.size();
            data.resize(at + kBlockSize);
            const UInt64 got = reader.Read(reinterpret_cast<unsigned char*>(data.data() + at), kBlockSize);
            data.resize(at + got);
            // A short read marks the end of the input. The size test below runs after each full
            // block, so an endless input is stopped.
            if (got < static_cast<UInt64>(kBlockSize)) break;
            if (data.size() > xps::kMaxPartBytes)
                Common::ReportText(Common::ReportSite{"false", __LINE__, kFile, "Advance"}, "XML Parsing error: the part is too large");
        }
        reader.Commit();
    }
    // Held in a member, so the bytes outlive this call while the parse is suspended.
    m_block.swap(data);
    m_input_done = true;
    CheckStatus(XML_Parse(m_parser, m_block.data(), static_cast<int>(m_block.size()), XML_TRUE));
}

bool XMLParser::Advance() {
    m_level_ended = false;
    // The level may already have ended (an empty-element tag that was entered).
    if (m_open < m_read_depth) return false;
    for (;;) {
        if (!m_suspended && m_input_done) return false;
        Run();
        // Tested before m_suspended, because EndHook suspends the parser as well and the end of
        // the level would pass for a child.
        if (m_level_ended) return false;
        if (m_suspended) return true;  // stopped at a child of the level
        if (m_input_done) return false;
    }
}

}  // namespace kzr::XML
