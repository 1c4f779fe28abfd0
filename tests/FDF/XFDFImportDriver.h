#pragma once
// The XFDF reader driven over a whole document as the merge drives it, and
// qpdf's reading of what was saved, for the tests of the reader.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF::xfdftest {

// Flattens what qpdf reads from the catalog's KzrTest entry (given its JSON
// of the file as it is and with the streams decoded) into lines
// "path=value": names as /Name, text strings in double quotes, numbers
// rounded to four places (strings qpdf gives as bytes decoded as UTF-16BE
// after a byte-order mark, else as Latin-1), array sizes as path#, stream data (decoded by
// qpdf) as path/#data in hexadecimal.
constexpr const char kFlattenScript[] = R"PY(
import base64, json, sys
def load(name):
    return json.loads(open(name, 'rb').read().decode('utf-8', 'surrogateescape'))['qpdf'][1]
objs = load(sys.argv[1])
decoded = load(sys.argv[2])
out = []
def text(v):
    if isinstance(v, bool): return 'true' if v else 'false'
    if isinstance(v, (int, float)):
        r = round(float(v), 4)
        return '%d' % r if r == int(r) else repr(r)
    if v is None: return 'null'
    if v.startswith('u:'): return '"' + v[2:] + '"'
    if v.startswith('b:'):
        raw = bytes.fromhex(v[2:])
        return '"' + (raw[2:].decode('utf-16-be') if raw[:2] == b'\xfe\xff' else raw.decode('latin-1')) + '"'
    return v
def walk(path, v, seen):
    if isinstance(v, str) and v.endswith(' R'):
        if v in seen:
            out.append(path + '=loop'); return
        o = objs.get('obj:' + v)
        if o is None:
            out.append(path + '=null'); return
        if 'stream' in o:
            walk(path, o['stream']['dict'], seen | {v})
            data = decoded['obj:' + v]['stream'].get('data', '')
            out.append(path + '/#data=' + base64.b64decode(data).hex())
            return
        walk(path, o['value'], seen | {v}); return
    if isinstance(v, dict):
        if not v: out.append(path + '=<<>>')
        for k in sorted(v): walk(path + k, v[k], seen)
        return
    if isinstance(v, list):
        out.append(path + '#=' + str(len(v)))
        for i, x in enumerate(v): walk(path + '[' + str(i) + ']', x, seen)
        return
    out.append(path + '=' + text(v))
walk('', objs['trailer']['value']['/Root'], set())
lines = [line[len('/KzrTest'):] for line in out if line.startswith('/KzrTest')]
sys.stdout.buffer.write('\n'.join(lines).encode('utf-8', 'surrogateescape') + b'\n')
)PY";

using Lines = std::map<std::string, std::string>;

// qpdf's check and reading of the catalog's KzrTest entry of a saved file,
// flattened (a failed check fails the calling test).
inline Lines QpdfLines(const std::string& pdf, const support::ScratchDir& dir) {
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(0, check.status) << pdf << ": " << check.output;
    // Stream dictionaries as they are (their filters with them), and the
    // data decoded.
    const std::string json = pdf + ".json";
    const std::string decoded = pdf + ".decoded.json";
    for (const auto& [out, level] : {std::pair{json, "--decode-level=none"}, std::pair{decoded, "--decode-level=all"}}) {
        const support::CommandResult dump = support::RunCommand(
            {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", level, pdf, out});
        EXPECT_EQ(0, dump.status) << dump.output;
    }
    const std::string script = dir.Write("flatten.py", kFlattenScript);
    const support::CommandResult flat = support::RunCommand({support::Python(), script, json, decoded});
    EXPECT_EQ(0, flat.status) << flat.output;
    Lines lines;
    for (const std::string& line : support::OutputLines(flat.output)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

// One XFDF document read into a scratch document, step by step as the merge
// does: the level follows the innermost open element, and after each step
// what the reader reports ready is taken and reset.
class XfdfImport {
public:
    explicit XfdfImport(std::string xfdf)
        : m_bytes(std::move(xfdf)),
          m_filter(reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size()),
          m_reader(&m_filter),
          m_parser(&m_reader, m_doc) {}

    void Run() {
        m_parser.SetLevel(0);
        for (;;) {
            const bool started = m_parser.Advance();
            Collect();
            if (started) {
                if (m_parser.IsElementOpen()) m_parser.SetLevel(m_parser.GetLevel() + 1);
            } else {
                m_parser.SetLevel(m_parser.GetLevel() - 1);
                if (m_parser.GetLevel() < 0) break;
            }
        }
    }

    // Runs and answers the report of the failure ("" when none).
    std::string RunForMessage() {
        return support::MessageOf([this] { Run(); });
    }

    // Saves the finished annotations: the catalog's KzrTest array, also
    // the Annots of the one page. Answers the file's path.
    std::string Save(const support::ScratchDir& dir) {
        SDF::Indirect* catalog = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*catalog, "Type", "Catalog");
        SDF::Indirect* pages = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*pages, "Type", "Pages");
        SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*page, "Type", "Page");
        SDF::Obj* box = SDF::PutArray(*page, "MediaBox");
        for (double n : {0.0, 0.0, 612.0, 792.0}) SDF::PushBackNumber(*box, n);
        page->Put(SDF::Name("Parent"), pages);
        SDF::Indirect* list = SDF::SDFDoc::CreateIndirectArray(m_doc);
        for (SDF::Obj* annot : annots) list->PushBack(annot);
        page->Put(SDF::Name("Annots"), list);
        SDF::PutArray(*pages, "Kids")->PushBack(page);
        SDF::PutNumberByName(*pages, "Count", 1);
        catalog->Put(SDF::Name("Pages"), pages);
        catalog->Put(SDF::Name("KzrTest"), list);
        m_doc.GetTrailer()->Put(SDF::Name("Root"), catalog);
        const std::string pdf = dir.File("imported.pdf");
        m_doc.Save(UString(pdf.c_str()), SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        return pdf;
    }

    // Saves and answers qpdf's reading (the caller has required qpdf).
    Lines Dump() {
        support::ScratchDir dir("kzr-xfdf");
        return QpdfLines(Save(dir), dir);
    }

    SDF::SDFDoc m_doc;
    std::vector<SDF::Obj*> annots;
    std::vector<UInt32> widget_indexes;
    std::vector<std::pair<std::string, std::vector<std::string>>> values;
    std::vector<std::string> deleted;

private:
    void Collect() {
        if (m_parser.m_field_value_ready) {
            values.emplace_back(m_parser.m_ready_field_name, m_parser.m_field_values);
            m_parser.m_field_value_ready = false;
        }
        if (m_parser.m_annot_done) {
            annots.push_back(m_parser.m_annot);
            widget_indexes.push_back(m_parser.m_widget_index);
            m_parser.m_annot_done = false;
            m_parser.m_annot = SDF::SDFDoc::CreateIndirectDict(m_doc);
        }
        if (m_parser.m_in_delete && m_parser.m_id_ready) {
            deleted.push_back(m_parser.m_id);
            m_parser.m_id_ready = false;
        }
    }

    std::string m_bytes;
    Filters::ExtBufInputFilter m_filter;
    Filters::FilterReader m_reader;

public:
    XFDFParser m_parser;
};

inline std::string Xfdf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">" +
           body + "</xfdf>";
}

inline std::string Annots(const std::string& body) { return Xfdf("<annots>" + body + "</annots>"); }

// Checks every expected line and names the missing or different ones.
inline void ExpectLines(const Lines& got, const Lines& expected) {
    for (const auto& [path, value] : expected) {
        const auto it = got.find(path);
        if (it == got.end()) ADD_FAILURE() << path << " missing (expected " << value << ")";
        else EXPECT_EQ(value, it->second) << path;
    }
}

inline void ExpectAbsent(const Lines& got, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) EXPECT_EQ(0u, got.count(path)) << path << " = " << got.at(path);
}

}  // namespace kzr::FDF::xfdftest
