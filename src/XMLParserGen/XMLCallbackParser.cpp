/*
 * Pulls bytes from an input filter in blocks, hands them to Expat and turns Expat's C callbacks
 * into StartElement, EndElement, CharacterData and DeclareNamespace calls on the parser object. A
 * callback that hits a limit, a document type or an exception only records it in the object and
 * stops Expat; ParseImpl looks at that state after each feed and raises the error from there.
 * Reset puts parser, handlers and counters back for another document, and a finished parse gives
 * up both the Expat parser and the input.
 */
#include "XMLParserGen/XMLCallbackParser.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/ExpatShared.h"

namespace kzr::XML {

namespace {

constexpr const char* kCallbackParserFile = "XMLParserGen/XMLCallbackParser";
// A feed that gives Expat no event (one token longer than the feed) doubles
// the next one up to this: Expat scans an unfinished token again with every
// feed, so a long token read in fixed blocks would take quadratic time.
constexpr UInt32 kMaxCallbackFeedBytes = UInt32(1) << 24;

// The line comes from the caller's __LINE__, so a report points at the check that failed and not
// at this helper.
Common::ReportSite CallbackParserSite(const char* condition, int line, const char* function) {
    return Common::ReportSite{condition, line, kCallbackParserFile, function};
}

// URI before the last separator, local name after it.
std::pair<StringRef, StringRef> SplitExpatName(const char* name) {
    const StringRef whole(name);
    const UInt32 at = whole.RFind(kNamespaceSeparator);
    // A name in no namespace has no separator and gets an empty URI. Searching from the end keeps
    // a URI that holds the separator whole: with | as separator, a|b|c gives a|b and c.
    if (at == StringRef::npos) return {StringRef(), whole};
    return {whole.SubStr(0, at), whole.SubStr(at + 1)};
}

}  // namespace

struct XMLCallbackParser::Handlers {
    static bool Stopped(const XMLCallbackParser& self) noexcept {
        return self.m_handler_error.Holding() || self.m_too_deep || self.m_too_many_attributes || self.m_doctype;
    }

    // Exceptions must not unwind through Expat's C frames, so they are held here and rethrown by
    // ParseImpl. Expat may still deliver some callbacks after XML_StopParser, such as the end of
    // an empty element; the Stopped test drops them.
    template <class Body>
    static void Guard(void* self_ptr, Body&& body) {
        auto& self = *static_cast<XMLCallbackParser*>(self_ptr);
        if (Stopped(self)) return;
        self.m_event_seen = true;
        try {
            body(self);
        } catch (...) {
            ExpatShared::HoldAndStop(self.m_handler_error, self.m_parser, std::current_exception());
        }
    }

    static void OnStart(void* self_ptr, const char* name, const char** attributes) {
        Guard(self_ptr, [&](XMLCallbackParser& self) {
            // The depth is tested before this element is counted: with max_depth 2, the third
            // nested start tag is refused.
            if (self.m_depth >= self.m_limits.max_depth) {
                self.m_too_deep = true;
                XML_StopParser(self.m_parser, XML_FALSE);
                return;
            }
            // Expat passes name and value pointers in turn, ended by a null name. Counting first
            // refuses an oversized tag before any record is built.
            UInt32 count = 0;
            while (attributes[2 * UInt64{count}]) {
                if (++count > self.m_limits.max_attributes) {
                    self.m_too_many_attributes = true;
                    XML_StopParser(self.m_parser, XML_FALSE);
                    return;
                }
            }
            FlexVector<AttributeRecord, 16> records;
            records.Reserve(count);
            for (UInt32 i = 0; i < count; ++i) {
                const auto split = SplitExpatName(attributes[2 * i]);
                records.PushBack(AttributeRecord{split.first, split.second, StringRef(attributes[2 * i + 1])});
            }
            ++self.m_depth;
            const auto split = SplitExpatName(name);
            // The list points into the local records, and their text belongs to Expat, so it is
            // valid only during this call.
            self.StartElement(split.first, split.second, AttributeList{records.data(), records.size()});
        });
    }

    static void OnEnd(void* self_ptr, const char* name) {
        Guard(self_ptr, [&](XMLCallbackParser& self) {
            // The depth drops before EndElement runs, so the element being closed is no longer
            // counted, while StartElement already sees it counted.
            --self.m_depth;
            // The name goes on as Expat gives it, URI and separator included; only start tags are
            // split.
            self.EndElement(StringRef(name));
        });
    }

    // The data has no terminating null, and Expat may deliver one run of text in several calls, so
    // a single call need not be the whole text.
    static void OnText(void* self_ptr, const char* data, int length) {
        Guard(self_ptr, [&](XMLCallbackParser& self) {
            self.CharacterData(StringRef(data, static_cast<UInt32>(length)));
        });
    }

    // Expat passes a null prefix for a default namespace and a null URI when xmlns="" removes it.
    static void OnNamespace(void* self_ptr, const char* prefix, const char* uri) {
        Guard(self_ptr, [&](XMLCallbackParser& self) { self.DeclareNamespace(StringRef(uri), StringRef(prefix)); });
    }

    // Nothing of a document type is processed: with no DTD there are no
    // entity declarations to expand or external entities to fetch.
    static void OnDoctype(void* self_ptr, const char*, const char*, const char*, int) {
        auto& self = *static_cast<XMLCallbackParser*>(self_ptr);
        self.m_doctype = true;
        XML_StopParser(self.m_parser, XML_FALSE);
    }
};

XMLCallbackParser::XMLCallbackParser(std::unique_ptr<Filters::Filter> input, const ParseLimits& limits)
    : m_input(std::move(input)), m_limits(limits) {
    m_parser = ExpatShared::CreateParser(kNamespaceSeparator, kCallbackParserFile, "XMLCallbackParser");
    InstallHandlers();
}

XMLCallbackParser::~XMLCallbackParser() {
    if (m_parser) XML_ParserFree(m_parser);
}

void XMLCallbackParser::InstallHandlers() {
    // Expat keeps this address for the callbacks, so the object must stay where it is while the
    // parser lives.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &Handlers::OnStart, &Handlers::OnEnd);
    XML_SetCharacterDataHandler(m_parser, &Handlers::OnText);
    XML_SetStartNamespaceDeclHandler(m_parser, &Handlers::OnNamespace);
    XML_SetStartDoctypeDeclHandler(m_parser, &Handlers::OnDoctype);
    m_doctype = false;
    m_bytes_fed = 0;
    m_depth = 0;
    m_feed_bytes = kCallbackFeedBytes;
    m_event_seen = false;
    m_too_deep = false;
    m_too_many_attributes = false;
    // An error or flag left from an earlier document would make Guard drop every event of the next
    // one.
    m_handler_error.Clear();
}

void XMLCallbackParser::Release() noexcept {
    if (m_parser) XML_ParserFree(m_parser);
    m_parser = nullptr;
    m_input.reset();
}

void XMLCallbackParser::Reset(std::unique_ptr<Filters::Filter> input) {
    if (!m_parser) {
        m_parser = ExpatShared::CreateParser(kNamespaceSeparator, kCallbackParserFile, "Reset");
    } else {
        // XML_ParserReset clears the handlers and the user data, which is why InstallHandlers has
        // to follow.
        XML_ParserReset(m_parser, nullptr);
        ExpatShared::Harden(m_parser);
    }
    InstallHandlers();
    if (input.get() == m_input.get()) {
        input.release();  // the same object: it stays owned once
    } else {
        m_input = std::move(input);
    }
}

bool XMLCallbackParser::Parse(std::unique_ptr<Filters::Filter> input) {
    Reset(std::move(input));
    // A negative budget means no pause, so this returns true or throws.
    return ParseImpl(-1);
}

// Returns false when the byte budget is used up with the document unfinished, true when parsing
// has ended or there is no input.
bool XMLCallbackParser::ParseImpl(Int32 maxBytes) {
    if (!m_input) return true;
    if (!m_parser) Reset(std::move(m_input));
    Filters::FilterReader reader(m_input.get());
    // The bytes read go back to the input on every way out, so that a later
    // call goes on where this one stopped.
    struct CommitOnExit {
        Filters::FilterReader* reader;
        ~CommitOnExit() {
            if (reader) reader->Commit();
        }
    } commit{&reader};

    for (;;) {
        // The budget is compared with all bytes fed since the last Reset, not with those of this
        // call, and only between feeds, so the last feed may pass it.
        if (maxBytes >= 0 && m_bytes_fed >= static_cast<UInt64>(maxBytes)) return false;
        const UInt32 want = m_feed_bytes;
        void* buffer = XML_GetBuffer(m_parser, static_cast<int>(want));
        if (!buffer)
            Common::ReportText(CallbackParserSite("buffer", __LINE__, "ParseImpl"),
                               "could not allocate buffer to hold XML data");
        const UInt64 got = reader.Read(static_cast<unsigned char*>(buffer), want);
        // Tested before the block reaches Expat; a document of exactly max_bytes still passes.
        if (m_bytes_fed + got > m_limits.max_bytes)
            Common::Report(CallbackParserSite("bytes <= max_bytes", __LINE__, "ParseImpl"),
                           "XML parse error: the document is larger than %llu bytes",
                           static_cast<unsigned long long>(m_limits.max_bytes));
        m_bytes_fed += got;
        m_event_seen = false;
        // An empty read marks the end of input, and the final flag makes Expat reject a document
        // that is still incomplete.
        const XML_Status status = XML_ParseBuffer(m_parser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE);

        // A stop requested by a callback also comes back as XML_STATUS_ERROR, so the recorded
        // causes are tested first; otherwise Expat's general abort text would hide them.
        m_handler_error.RethrowIfHeld();
        if (m_too_deep)
            Common::Report(CallbackParserSite("depth < max_depth", __LINE__, "ParseImpl"),
                           "XML parse error: elements nested deeper than %d", m_limits.max_depth);
        if (m_too_many_attributes)
            Common::Report(CallbackParserSite("attributes <= max_attributes", __LINE__, "ParseImpl"),
                           "XML parse error: more than %u attributes on one start tag", m_limits.max_attributes);
        if (status == XML_STATUS_ERROR) {
            if (m_doctype)
                Common::ReportText(CallbackParserSite("false", __LINE__, "ParseImpl"), "DOCTYPE is not allowed");
            FlexStringStream<128> message;
            message.Write("XML parse error: ");
            message.Write(ExpatShared::ErrorText(m_parser));
            Common::ReportText(CallbackParserSite("status != XML_STATUS_ERROR", __LINE__, "ParseImpl"),
                               message.c_str());
        }
        if (status == XML_STATUS_SUSPENDED || got == 0) {
            reader.Commit();
            // Release destroys the filter the reader works on, so the bytes are committed before
            // it and the exit guard is disarmed.
            commit.reader = nullptr;
            Release();
            return true;
        }
        // Three feeds without an event make the next one eight times the base size, within the
        // cap; the first event brings it back to the base.
        m_feed_bytes = m_event_seen ? kCallbackFeedBytes : std::min(m_feed_bytes * 2, kMaxCallbackFeedBytes);
    }
}

}  // namespace kzr::XML
