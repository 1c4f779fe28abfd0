// The text of a "data" element as the embedded stream of a file attachment
// or the sound stream of a sound annotation.
//
// The text and its attributes come from the XFDF: hexadecimal text is
// checked digit by digit as its bytes are made, a failure leaves the
// annotation as it was, and the file name is only ever written into the
// file specification, never opened.
#include <cstring>
#include <map>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FDF/XFDFParser.h"
#include "Filters/Flate.h"
#include "SDF/FileStream.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::FDF {

namespace {

// A file name that any reader can use as it is: letters, digits, "_" and
// "." kept, every other unit as "_". True when one was replaced.
bool XFDFEmbeddedSafeName(const std::string& utf8, std::string& safe) {
    const UString name(utf8, UString::e_utf8);
    bool replaced = false;
    safe.clear();
    for (int i = 0; i < name.GetLength(); ++i) {
        const Unicode unit = name.GetAt(i);
        const bool keep = unit <= 254 && ((unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') ||
                                          (unit >= '0' && unit <= '9') || unit == '_' || unit == '.');
        safe += keep ? static_cast<char>(unit) : '_';
        replaced |= !keep;
    }
    return replaced;
}

int XFDFEmbeddedHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool XFDFEmbeddedIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of hexadecimal text: white space between digits is skipped and
// digits of either case count. False for any other character, and for an
// odd count of digits unless pad_odd (then the last digit is the high half
// of a byte, as the hexadecimal filter reads it). Nothing is read past the
// text, and the output never exceeds half of it.
bool XFDFEmbeddedHexBytes(const std::string& text, bool pad_odd, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 2 + 1);
    int high = -1;
    for (char c : text) {
        if (XFDFEmbeddedIsSpace(c)) continue;
        const int digit = XFDFEmbeddedHexValue(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high < 0) return true;
    if (!pad_odd) return false;
    bytes += static_cast<char>(high * 16);
    return true;
}

// A new indirect stream of the data's text. With no filter named, plain
// text is Flate-compressed. Otherwise the bytes (the text itself, or those
// of its hexadecimal digits) are stored as they came, under the filter the
// data names: they are the stream's data as the writer of the XFDF found
// it, and a filter over bytes it did not make would leave a stream no
// reader can decode. Digits that fail are refused with message, reported
// from function.
SDF::Obj* XFDFEmbeddedStream(SDF::SDFDoc& doc, const std::string& text, bool plain, bool pad_odd,
                             const std::string& filter, const char* function, const char* message) {
    if (plain && filter.empty()) {
        return SDF::CreateIndirectStream(doc, StringRef(text),
                                         std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    }
    std::string bytes;
    if (!plain && !XFDFEmbeddedHexBytes(text, pad_odd, bytes))
        Common::ReportText(KZR_SITE("hexadecimal digits", function), message);
    SDF::Obj* stream = SDF::CreateIndirectStream(doc, StringRef(plain ? text : bytes));
    if (!filter.empty()) SDF::PutName(*stream, "Filter", filter);
    return stream;
}

std::string XFDFEmbeddedValue(const std::map<std::string, std::string>& attrs, const char* key) {
    const auto it = attrs.find(key);
    return it == attrs.end() ? std::string() : it->second;
}

// Moves key of the annotation into the sound stream's dictionary.
void XFDFEmbeddedMove(SDF::Obj& annot, SDF::Obj& stream, const char* from, const char* to) {
    SDF::Obj* value = annot.FindObj(SDF::Name(from));
    if (!value) return;
    SDF::PutClone(stream, to, *value);
    annot.Erase(SDF::Name(from));
}

const char* XFDFEmbeddedSoundEncoding(const char* name) {
    if (std::strcmp(name, "raw") == 0) return "Raw";
    if (std::strcmp(name, "signed") == 0) return "Signed";
    if (std::strcmp(name, "mulaw") == 0) return "muLaw";
    if (std::strcmp(name, "alaw") == 0) return "ALaw";
    return name;
}

}  // namespace

void XFDFParser::InsertFileAttachmentData() {
    SDF::Obj* spec = m_annot->FindObj(SDF::Name("FS"));
    // "data" outside a file attachment has no file specification to fill.
    if (!spec || !spec->IsDict()) return;

    // Data that says it is hexadecimal is, whatever the file's type.
    const bool plain = XFDFEmbeddedValue(m_data_attrs, "Subtype") == "text/plain" &&
                       XFDFEmbeddedValue(m_data_attrs, "encoding") != "hex";
    // Line breaks of wrapped data and lower-case digits are read as such;
    // a stray character or a lost digit would give wrong bytes, so such data
    // is refused instead.
    SDF::Obj* stream = XFDFEmbeddedStream(m_doc, m_text, plain, false, XFDFEmbeddedValue(m_data_attrs, "Filter"),
                                          "InsertFileAttachmentData",
                                          "Invalid Hexadecimal string in file attachment.");
    SDF::PutDict(*spec, "EF")->Put(SDF::Name("F"), stream);
    SDF::PutName(*stream, "Type", "EmbeddedFile");
    SDF::PutDict(*stream, "Params");

    for (const auto& [key, value] : m_data_attrs) {
        if (m_file_spec_keys.count(key)) {
            std::string safe;
            if (!XFDFEmbeddedSafeName(value, safe)) {
                PutKey(spec, key, value, m_file_attrs);
            } else {
                SDF::PutText(*spec, "F", UString(safe, UString::e_utf8));
                SDF::PutText(*spec, "UF", UString(value, UString::e_utf8));
            }
        } else if (m_embedded_stream_keys.count(key) && key != "Filter") {
            PutKey(stream, key, value, m_file_attrs);
        } else if (m_embedded_param_keys.count(key)) {
            PutKey(stream->FindObj(SDF::Name("Params")), key, value, m_file_attrs);
        }
    }
}

void XFDFParser::InsertSoundStreamData() {
    if (!m_data_attrs.count("Filter"))
        Common::ReportText(KZR_SITE("m_fs_attribs_map.count(\"Filter\") > 0", "InsertSoundStreamData"),
                           "Corrupt sound stream : no encoding");
    if (!m_data_attrs.count("encoding"))
        Common::ReportText(KZR_SITE("m_fs_attribs_map.count(\"encoding\") > 0", "InsertSoundStreamData"),
                           "Corrupt sound stream: no encoding");

    const bool plain = m_data_attrs["encoding"] == "ASCII";
    // The hexadecimal filter would end the data silently at the first
    // character that is no digit; such data is refused instead.
    SDF::Obj* stream = XFDFEmbeddedStream(m_doc, m_text, plain, true, m_data_attrs["Filter"],
                                          "InsertSoundStreamData",
                                          "Invalid Hexadecimal string in sound.");

    // The entries move once the stream exists, so that a failing check
    // above leaves the annotation whole.
    SDF::Obj& annot = *m_annot;
    XFDFEmbeddedMove(annot, *stream, "B", "B");
    XFDFEmbeddedMove(annot, *stream, "R", "R");
    if (SDF::Obj* encoding = annot.FindObj(SDF::Name("E"))) {
        if (encoding->IsName()) SDF::PutName(*stream, "E", XFDFEmbeddedSoundEncoding(encoding->GetName()));
        else SDF::PutClone(*stream, "E", *encoding);
        annot.Erase(SDF::Name("E"));
    }
    XFDFEmbeddedMove(annot, *stream, "channels", "C");
    annot.Put(SDF::Name("Sound"), stream);
    SDF::PutName(*stream, "Type", "Sound");
}

}  // namespace kzr::FDF
