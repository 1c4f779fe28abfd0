#include "XMLParserGen/XMLParser.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/ExpatShared.h"

namespace kzr::XML {

namespace {

constexpr const char* kFile = "Expat/XMLParser";
// Bytes asked of the input per read while the document is gathered.
constexpr UInt64 kReadBytes = 1 << 16;

Common::ReportSite Site(const char* condition, int line, const char* function) {
    return Common::ReportSite{condition, line, kFile, function};
}

}  // namespace

XMLParser::XMLParser(Filters::FilterReader* input, bool reportText, const Limits& limits)
    : m_input(input), m_report_text(reportText), m_limits(limits) {
    // Expat takes the size of its buffer as an int.
    m_limits.max_bytes = std::min<UInt64>(m_limits.max_bytes, INT_MAX / 2);
    m_parser = ExpatShared::CreateParser('@', kFile, "XMLParser");
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(m_parser, &OnText);
    XML_SetNamespaceDeclHandler(m_parser, &OnNamespaceStart, &OnNamespaceEnd);
    XML_SetStartDoctypeDeclHandler(m_parser, &OnDoctype);
}

XMLParser::~XMLParser() { XML_ParserFree(m_parser); }

const std::string* XMLParser::FindAttribute(const char* name) const noexcept {
    for (std::size_t i = 0; i + 1 < m_attribute_text.size(); i += 2)
        if (m_attribute_text[i] == name) return &m_attribute_text[i + 1];
    return nullptr;
}

// Handlers -------------------------------------------------------------------
// No exception may cross Expat's frames: a hook's is held (Abort) and Expat
// stopped for good; Settle rethrows it once Expat has returned.

void XMLParser::Suspend() { XML_StopParser(m_parser, XML_TRUE); }

void XMLParser::Abort(std::exception_ptr error) noexcept { ExpatShared::HoldAndStop(m_hook_error, m_parser, std::move(error)); }

void XMLParser::Capture(const char* name, const char** attributes) {
    m_name = name;
    std::size_t n = 0;
    while (attributes[n]) ++n;
    m_attribute_text.resize(n);
    for (std::size_t i = 0; i < n; ++i) m_attribute_text[i] = attributes[i];
    // Expat's own array is valid during the handler only: the reader gets
    // one over copies, which live until the next capture.
    m_attributes.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) m_attributes[i] = m_attribute_text[i].c_str();
    m_attributes[n] = nullptr;
    m_element_depth = m_depth;
    m_event = Event::e_start;
}

template <class Body>
void XMLParser::Guard(void* self_ptr, Body&& body) {
    auto* self = static_cast<XMLParser*>(self_ptr);
    if (self->Stopped()) return;
    try {
        body(*self);
    } catch (...) {
        self->Abort(std::current_exception());
    }
}

void XMLParser::OnStart(void* self_ptr, const char* name, const char** attributes) {
    Guard(self_ptr, [&](XMLParser& self) {
        if (self.m_depth >= self.m_limits.max_depth) {
            self.m_refusal = Refusal::e_too_deep;
            XML_StopParser(self.m_parser, XML_FALSE);
            return;
        }
        UInt64 count = 0;
        while (attributes[2 * count]) {
            if (++count > self.m_limits.max_attributes) {
                self.m_refusal = Refusal::e_too_many_attributes;
                XML_StopParser(self.m_parser, XML_FALSE);
                return;
            }
        }
        if (self.m_depth == self.m_level) {
            self.Capture(name, attributes);
            self.Suspend();
        }
        ++self.m_depth;
        self.StartElement(name, attributes);
    });
}

void XMLParser::OnEnd(void* self_ptr, const char* name) {
    Guard(self_ptr, [&](XMLParser& self) {
        --self.m_depth;
        if (self.m_depth < self.m_level) {
            if (self.m_report_text) self.m_text.clear();
            self.m_at_end = true;
            self.m_event = Event::e_end;
            self.Suspend();
        }
        self.EndElement(name);
    });
}

void XMLParser::OnText(void* self_ptr, const char* data, int length) {
    Guard(self_ptr, [&](XMLParser& self) {
        if (self.m_report_text && self.m_depth == self.m_level) {
            self.m_text.assign(data, static_cast<std::size_t>(length));
            self.m_event = Event::e_text;
            self.Suspend();
        }
        self.CharacterData(data, length);
    });
}

void XMLParser::OnNamespaceStart(void* self_ptr, const char* prefix, const char* uri) {
    Guard(self_ptr, [&](XMLParser& self) { self.StartNamespace(prefix ? prefix : "", uri ? uri : ""); });
}

void XMLParser::OnNamespaceEnd(void* self_ptr, const char* prefix) {
    Guard(self_ptr, [&](XMLParser& self) { self.EndNamespace(prefix ? prefix : ""); });
}

// A document type may name itself and an external subset, which is never
// read; one with an internal subset (entity, attribute-default and other
// declarations) is refused, so that nothing of a DTD is processed.
void XMLParser::OnDoctype(void* self_ptr, const char*, const char*, const char*, int hasInternalSubset) {
    auto* self = static_cast<XMLParser*>(self_ptr);
    if (!hasInternalSubset || self->Stopped()) return;
    self->m_refusal = Refusal::e_internal_subset;
    XML_StopParser(self->m_parser, XML_FALSE);
}

// Driving Expat ----------------------------------------------------------------

int XMLParser::Feed() {
    m_fed = true;
    // The document goes to Expat whole: fed in blocks, Expat scans a token
    // that spans blocks again with every block, and a long attribute would
    // take quadratic time. So it is gathered first, within the byte limit.
    std::vector<char> data;
    if (m_input) {
        for (;;) {
            const std::size_t at = data.size();
            data.resize(at + kReadBytes);
            const UInt64 got = m_input->Read(reinterpret_cast<unsigned char*>(data.data() + at), kReadBytes);
            data.resize(at + got);
            if (data.size() > m_limits.max_bytes) {
                m_failed = true;
                Common::Report(Site("size <= max_bytes", __LINE__, "Advance"),
                               "XML Parsing error: the document is larger than %llu bytes",
                               static_cast<unsigned long long>(m_limits.max_bytes));
            }
            if (got < kReadBytes) break;
        }
    }
    if (data.empty()) return XML_Parse(m_parser, nullptr, 0, XML_TRUE);
    const int size = static_cast<int>(data.size());
    void* buffer = XML_GetBuffer(m_parser, size);
    if (!buffer) {
        m_failed = true;
        Common::ReportText(Site("buffer", __LINE__, "Advance"), "could not allocate buffer to hold XML data");
    }
    std::memcpy(buffer, data.data(), data.size());
    std::vector<char>().swap(data);
    return XML_ParseBuffer(m_parser, size, XML_TRUE);
}

bool XMLParser::Settle(int status) {
    m_suspended = false;
    if (m_hook_error.Holding()) {
        m_failed = true;
        m_hook_error.RethrowIfHeld();
    }
    if (m_refusal != Refusal::e_none) {
        m_failed = true;
        const unsigned long line = static_cast<unsigned long>(XML_GetCurrentLineNumber(m_parser));
        switch (m_refusal) {
            case Refusal::e_too_deep:
                Common::Report(Site("depth < max_depth", __LINE__, "Advance"),
                               "XML Parsing error: elements nested deeper than %d (line %lu)", m_limits.max_depth, line);
                break;
            case Refusal::e_too_many_attributes:
                Common::Report(Site("attributes <= max_attributes", __LINE__, "Advance"),
                               "XML Parsing error: more than %u attributes on one start tag (line %lu)",
                               m_limits.max_attributes, line);
                break;
            default:
                Common::Report(Site("!has_internal_subset", __LINE__, "Advance"),
                               "XML Parsing error: a document type with declarations is not allowed (line %lu)", line);
        }
    }
    if (status == XML_STATUS_ERROR) {
        m_failed = true;
        Common::Report(Site("false", __LINE__, "Advance"), "XML Parsing error: %s (line %lu, column %lu)",
                       ExpatShared::ErrorText(m_parser), static_cast<unsigned long>(XML_GetCurrentLineNumber(m_parser)),
                       static_cast<unsigned long>(XML_GetCurrentColumnNumber(m_parser)) + 1);
    }
    if (status == XML_STATUS_SUSPENDED) {
        m_suspended = true;
        return !m_at_end;
    }
    // The whole document was parsed: what is left of the walk is its end.
    m_finished = true;
    m_at_end = true;
    m_event = Event::e_document_end;
    return false;
}

bool XMLParser::Advance() {
    m_at_end = false;
    if (m_failed) Common::ReportText(Site("false", __LINE__, "Advance"), "XML Parsing error: the parser has failed before");
    if (m_finished) {
        m_at_end = true;
        m_event = Event::e_document_end;
        return false;
    }
    // The level was raised into an element that has closed already (an
    // empty-element tag, whose end Expat reports with its start).
    if (m_depth < m_level) {
        m_at_end = true;
        m_event = Event::e_end;
        return false;
    }
    if (m_suspended) return Settle(XML_ResumeParser(m_parser));
    if (!m_fed) return Settle(Feed());
    // Fed and neither suspended nor finished: Expat ended the document.
    return Settle(XML_STATUS_OK);
}

Int32 XMLParser::ReadToEnd() {
    if (m_level < 0) return m_level;
    for (;;) {
        if (Advance()) continue;
        if (--m_level < 0) return 0;
    }
}

}  // namespace kzr::XML
