/*
 * Rebuilds a PDF appearance from base64-encoded XML with a stack of the elements still open.
 * StartElement finds a factory by element name and pushes its object, CharacterData gathers text
 * in m_text, and EndElement pops the object, gives it the text if it is a string and hands it to
 * the new top. The end of a DATA element instead makes createStream replace the dictionary below
 * it with an indirect stream. The one object left is what Process returns and
 * ImportCustomAppearance puts into the annotation. Holders own objects between these steps, so an
 * exception does not leak them.
 */
#include "FDF/CustomApParser.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/NumberFromText.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::FDF {

namespace {

constexpr const char* kCustomApFile = "FDF/CustomApParser";
// At most this much of a bad value is quoted in a message.
constexpr int kQuotedValueBytes = 64;

// The line comes in as an argument because __LINE__ written here would name this function for each
// report. The condition is only text for the report; nothing is evaluated.
Common::ReportSite CustomApSite(const char* condition, int line, const char* function) {
    return Common::ReportSite{condition, line, kCustomApFile, function};
}

// Takes an unsigned char because std::isspace is undefined for negative values other than EOF,
// which a plain char above 0x7F may become.
bool IsCustomApSpace(unsigned char c) noexcept { return std::isspace(c) != 0; }

std::string WithoutCustomApSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!IsCustomApSpace(static_cast<unsigned char>(c))) out.push_back(c);
    }
    return out;
}

// Drops an object of the parser's: a stream is an indirect object of the
// document, which keeps it; anything else is the parser's own.
void ReleaseCustomApObj(SDF::Obj* obj) noexcept {
    if (obj && !obj->IsIndirect()) SDF::ReleaseObj(obj);
}

// Releases an object on every path out of a scope unless taken.
class CustomApObjHolder {
public:
    explicit CustomApObjHolder(SDF::Obj* obj) noexcept : m_obj(obj) {}
    ~CustomApObjHolder() { ReleaseCustomApObj(m_obj); }
    // A copy would release the same object a second time.
    CustomApObjHolder(const CustomApObjHolder&) = delete;
    CustomApObjHolder& operator=(const CustomApObjHolder&) = delete;
    SDF::Obj* Get() const noexcept { return m_obj; }
    // Call this only after the new owner has accepted the object: until then the destructor still
    // has to release it if something throws.
    SDF::Obj* Take() noexcept {
        SDF::Obj* obj = m_obj;
        m_obj = nullptr;
        return obj;
    }

private:
    SDF::Obj* m_obj;
};

// Being noreturn, it lets the factories dereference value right after their null check.
[[noreturn]] void ReportMissingValue(const char* element) {
    Common::Report(CustomApSite("value", __LINE__, "SetNewElement"),
                   "Invalid custom AP: %s element without VAL", element);
}

}  // namespace

CustomApParser::CustomApParser(Filters::FilterReader* input, SDF::SDFDoc& doc)
    : XMLParser(input, true), m_doc(doc) {
    // Names match exactly, case included. STREAM starts as a plain dictionary like DICT; only a
    // DATA child turns it into a stream, so a STREAM without one stays a dictionary.
    m_factories = {
        {"DICT", &CustomApParser::MakeDict},     {"STREAM", &CustomApParser::MakeDict},
        {"ARRAY", &CustomApParser::MakeArray},   {"NAME", &CustomApParser::MakeName},
        {"INT", &CustomApParser::MakeInt},       {"FIXED", &CustomApParser::MakeFixed},
        {"BOOL", &CustomApParser::MakeBool},     {"STRING", &CustomApParser::MakeString},
        {"DATA", &CustomApParser::MakeData},     {"NULL", &CustomApParser::MakeNull},
    };
}

// Only elements still open are on the stack: finished children already belong to their parents,
// and after a successful Process the stack is empty.
CustomApParser::~CustomApParser() {
    for (Entry& entry : m_curObj) ReleaseCustomApObj(entry.m_obj);
}

// Factories ---------------------------------------------------------------------

SDF::Obj* CustomApParser::MakeDict(const std::string*) { return new SDF::Dict(); }

SDF::Obj* CustomApParser::MakeArray(const std::string*) { return new SDF::Array(); }

SDF::Obj* CustomApParser::MakeName(const std::string* value) {
    if (!value) ReportMissingValue("NAME");
    return new SDF::Name(*value);
}

SDF::Obj* CustomApParser::MakeInt(const std::string* value) {
    if (!value) ReportMissingValue("INT");
    // The number maker reads as std::stoi does; its std:: errors become ours.
    try {
        // "12abc" gives 12, while "abc" and "3000000000" throw std::invalid_argument and
        // std::out_of_range, both of them std::logic_error.
        return SDF::MakeNumberFromText(*value);
    } catch (const std::logic_error&) {
        Common::Report(CustomApSite("false", __LINE__, "SetNewElement"),
                       "Invalid custom AP: INT value \"%.*s\" is not a 32-bit integer", kQuotedValueBytes,
                       value->c_str());
    }
}

SDF::Obj* CustomApParser::MakeFixed(const std::string* value) {
    if (!value) ReportMissingValue("FIXED");
    double number = 0.0;
    bool ok = true;
    try {
        // "0.5pt" gives 0.5; "abc" and "1e999" throw and are caught below, while "nan" returns
        // normally and is stopped by the isfinite test.
        number = std::stod(*value);
    } catch (const std::logic_error&) {
        ok = false;
    }
    // "inf" and "nan" read as numbers but have no place in a PDF.
    if (!ok || !std::isfinite(number)) {
        Common::Report(CustomApSite("false", __LINE__, "SetNewElement"),
                       "Invalid custom AP: FIXED value \"%.*s\" is not a finite number", kQuotedValueBytes,
                       value->c_str());
    }
    return new SDF::Number(number);
}

SDF::Obj* CustomApParser::MakeBool(const std::string* value) {
    if (!value) ReportMissingValue("BOOL");
    return new SDF::Bool(*value == "true");
}

// The text is not known yet at the start tag; EndElement sets it. An element without text keeps
// the string as constructed here.
SDF::Obj* CustomApParser::MakeString(const std::string*) { return new SDF::Str(); }

SDF::Obj* CustomApParser::MakeData(const std::string*) {
    // Tells EndElement that the next closing tag completes stream data. The Null only keeps the
    // stack at one entry for each open element and is released there.
    m_stream_data = true;
    return new SDF::Null();
}

SDF::Obj* CustomApParser::MakeNull(const std::string*) { return new SDF::Null(); }

// Events --------------------------------------------------------------------------

void CustomApParser::StartElement(const char* name, const char** attributes) {
    m_after_text = false;
    m_after_line_feed = false;
    const auto i = m_factories.find(name);
    if (i == m_factories.end()) {
        Common::ReportText(CustomApSite("i != m_factories.end()", __LINE__, "SetNewElement"),
                           "Unknown SDF element or corrupt custom AP object");
    }
    // Stays null when there is no VAL, so the factories can tell a missing value from an empty
    // one: a NAME with VAL="" is accepted, one without VAL is reported.
    const std::string* value = nullptr;
    std::string value_text;
    std::string key;
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], "VAL") == 0) {
            value_text = a[1];
            value = &value_text;
        } else if (std::strcmp(a[0], "KEY") == 0) {
            key = a[1];
        } else if (std::strcmp(a[0], "ENCODING") == 0 || std::strcmp(a[0], "encoding") == 0) {
            m_ascii = std::strcmp(a[1], "ASCII") == 0;
        }
    }
    CustomApObjHolder obj((this->*(i->second))(value));
    // The holder lets go only after push_back has returned; if the vector cannot grow, the object
    // is still released.
    m_curObj.push_back(Entry{std::move(key), obj.Get()});
    obj.Take();
}

// Expat hands over each line break as a run of its own (a carriage return
// already turned into a line feed), so runs of text are told from the runs
// around them: a line break before a run and after it comes through as one
// line feed; blank lines and indentation go.
void CustomApParser::CharacterData(const char* data, Int32 length) {
    // An empty run would make data[length - 1] read before the buffer. For the runs "a", line
    // feed, line feed, "b", the first line feed is added because it follows kept text, the second
    // is not, and "b" finds a line feed already at the end: the result is "a", one line feed, "b".
    if (length <= 0) return;
    const bool after_text = m_after_text;
    const bool after_line_feed = m_after_line_feed;
    m_after_text = false;
    m_after_line_feed = data[length - 1] == '\n' || data[length - 1] == '\r';
    // The run before this one ended the line.
    if (after_text && (data[0] == '\n' || data[0] == '\r')) m_text.push_back('\n');
    bool blank = true;
    for (Int32 i = 0; i < length && blank; ++i) blank = IsCustomApSpace(static_cast<unsigned char>(data[i]));
    if (blank) return;
    // Needed when a blank run stood between the text and its line break: after "a", "  ", line
    // feed, the break has not been added yet, so it is added before the next text.
    if (after_line_feed && !m_text.empty() && m_text.back() != '\n') m_text.push_back('\n');
    m_text.append(data, static_cast<std::size_t>(length));
    m_after_text = true;
}

void CustomApParser::EndElement(const char*) {
    m_after_text = false;
    m_after_line_feed = false;
    // The document element stays for Process.
    if (m_curObj.size() <= 1) return;
    // Object and key are both taken out of the entry before pop_back destroys it; from here the
    // holder is the owner.
    CustomApObjHolder obj(m_curObj.back().m_obj);
    const std::string key = std::move(m_curObj.back().m_key);
    m_curObj.pop_back();

    // The DATA entry is already popped, so the top that createStream works on is the dictionary
    // that held it. Returning without Take lets the holder release the Null.
    if (m_stream_data) {
        createStream();
        m_stream_data = false;
        return;
    }
    if (!m_text.empty() && obj.Get()->IsString()) {
        obj.Get()->SetString(UString::FromStdStringUtf8(m_text));
        m_text.clear();
    }
    SDF::Obj* parent = m_curObj.back().m_obj;
    if (parent->IsDict()) {
        // Put or PushBack comes before Take, so that the object is still released if the container
        // throws.
        parent->Put(SDF::Name(key), obj.Get());
    } else {
        parent->PushBack(obj.Get());
    }
    obj.Take();
}

void CustomApParser::createStream() {
    Entry& entry = m_curObj.back();
    auto* placeholder = dynamic_cast<SDF::Dict*>(entry.m_obj);
    if (!placeholder) {
        Common::ReportText(CustomApSite("streamPlaceholder->IsDict()", __LINE__, "createStream"),
                           "Invalid custom AP: no dict inside the stream");
    }
    // Ownership moves from the stack entry to the unique_ptr. The entry is cleared at once, or an
    // exception further down would have the destructor release the dictionary a second time.
    std::unique_ptr<SDF::Dict> dict(placeholder);
    entry.m_obj = nullptr;

    if (!m_ascii) {
        m_text = WithoutCustomApSpace(m_text);
        // The decoder would end the data quietly at the first stray
        // character and lose the rest; only its end marker may stop it.
        const std::size_t bad = m_text.find_first_not_of("0123456789ABCDEFabcdef");
        // The offset reported counts bytes after white space was removed: "48 6G" becomes "486G"
        // and is reported at byte 3. "4865>" stops at byte 4, which is the end marker, and passes.
        if (bad != std::string::npos && m_text[bad] != '>') {
            Common::Report(CustomApSite("IsHexDigit(data[i])", __LINE__, "createStream"),
                           "Invalid custom AP: stream data is not hexadecimal (byte %zu)", bad);
        }
    }
    static const unsigned char kNoCustomApBytes[1] = {0};
    const auto* bytes =
        m_text.empty() ? kNoCustomApBytes : reinterpret_cast<const unsigned char*>(m_text.data());
    auto input = std::make_unique<Filters::ExtBufInputFilter>(bytes, m_text.size());

    Filters::FilterPtr source;
    Filters::FilterPtr encoder;
    // Plain text is read as it stands and compressed by the encoder; hexadecimal text is decoded
    // while it is read and gets no encoder.
    if (m_ascii) {
        source = std::move(input);
        encoder = std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096);
    } else {
        source = std::make_unique<Filters::ASCIIHexDecode>(std::move(input), 256);
    }

    // The dictionary is moved into the helper below, so its Filter is cloned first and put on the
    // finished stream afterwards.
    SDF::Obj* kept_filter = nullptr;
    if (SDF::Obj* filter = dict->FindObj(SDF::Name("Filter"))) kept_filter = filter->Clone();
    CustomApObjHolder filter_copy(kept_filter);

    Filters::FilterReader reader(source.get());
    SDF::Indirect* stream = SDF::FileStream::CreateIndirectHelper(*m_doc.GetImpl(), &reader, nullptr, 0,
                                                                 std::move(encoder), std::move(dict), nullptr);
    // The entry now points at an object the document owns, which ReleaseCustomApObj leaves alone.
    // When its own element ends, it goes into the parent like other objects.
    entry.m_obj = stream;
    if (filter_copy.Get()) {
        stream->Put(SDF::Name("Filter"), filter_copy.Get());
        filter_copy.Take();
    }
    // Cleared only now because the input filter was given a pointer into m_text; the next element
    // must start with no text.
    m_text.clear();
}

SDF::Obj* CustomApParser::Process() {
    ReadToEnd();
    if (m_curObj.size() != 1) {
        Common::Report(CustomApSite("m_curObj.size() == 1", __LINE__, "Process"),
                       "Custom appearance parser logic error: %d objects left on the stack",
                       static_cast<int>(m_curObj.size()));
    }
    SDF::Obj* root = m_curObj.front().m_obj;
    // Clearing the entries does not release their objects, so this is what passes the root to the
    // caller and keeps the destructor away from it.
    m_curObj.clear();
    return root;
}

void ImportCustomAppearance(SDF::Obj* annot, const std::string& text, SDF::SDFDoc& doc) {
    if (!annot) {
        Common::ReportText(CustomApSite("annot", __LINE__, "ImportCustomAppearance"), "No annotation to import into");
    }
    const std::string bytes = DecodeBase64(StringRef(WithoutCustomApSpace(text)));
    static const unsigned char kNoCustomApText[1] = {0};
    const auto* data = bytes.empty() ? kNoCustomApText : reinterpret_cast<const unsigned char*>(bytes.data());
    Filters::ExtBufInputFilter input(data, bytes.size());
    Filters::FilterReader reader(&input);
    CustomApParser parser(&reader, doc);
    // The whole text is parsed before the annotation is touched. The holder releases a direct root
    // if Put throws, while a stream root stays with the document.
    CustomApObjHolder root(parser.Process());
    annot->Put(SDF::Name("AP"), root.Get());
    root.Take();
}

}  // namespace kzr::FDF
