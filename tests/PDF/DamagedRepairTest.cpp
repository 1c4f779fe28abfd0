// Damaged variants of one small file whose catalog and page tree live in
// object streams behind a cross-reference stream. Each damage leaves all
// six pages recoverable, and all are found; and every page that poppler's
// pdfinfo, MuPDF's mutool or qpdf finds in a variant, we find too (skipped,
// saying so, when the tools are not installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

struct FileLayout {
    std::string trailer = "/Root 5 0 R /Info 2 0 R";  // in the cross-reference stream
    bool classic_first = false;
    bool first_trailer = true;
};

// A file of object streams (no filters) and plain objects, indexed by a
// cross-reference stream. With a classic first section, the plain objects
// come first under a table of their own (its trailer optional) and the
// rest is an update whose cross-reference stream points back at it. Where
// each object's text lies is noted, so that a variant damages an object by
// its number.
class ObjStmFile {
public:
    ObjStmFile& Stream(unsigned num, std::vector<std::pair<unsigned, std::string>> members) {
        m_parts.push_back({num, "", std::move(members)});
        return *this;
    }
    ObjStmFile& Plain(unsigned num, std::string body) {
        m_parts.push_back({num, std::move(body), {}});
        return *this;
    }

    std::string Build(const FileLayout& layout = FileLayout()) {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        m_entries.clear();
        m_text.clear();
        m_endobj.clear();
        unsigned size = 1;
        for (const Part& part : m_parts) size = std::max(size, part.num + 1);
        for (const Part& part : m_parts) {
            for (const auto& member : part.members) size = std::max(size, member.first + 1);
        }
        long long prev = -1;
        if (layout.classic_first) {
            for (const Part& part : m_parts) {
                if (part.members.empty()) Write(out, part);
            }
            prev = static_cast<long long>(out.size());
            out += "xref\n0 " + std::to_string(size) + "\n";
            char row[24];
            for (unsigned n = 0; n < size; ++n) {
                const auto it = m_entries.find(n);
                std::snprintf(row, sizeof row, "%010lu %05u %c\r\n", it == m_entries.end() ? 0ul : it->second.second,
                              n == 0 ? 65535u : 0u, it == m_entries.end() ? 'f' : 'n');
                out += row;
            }
            if (layout.first_trailer) out += "trailer\n<< /Size " + std::to_string(size) + " >>\n";
            out += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
        }
        for (const Part& part : m_parts) {
            if (!layout.classic_first || !part.members.empty()) Write(out, part);
        }
        const unsigned xref_num = size++;
        const unsigned long xref_at = out.size();
        m_entries[xref_num] = {1, xref_at};
        std::string rows;
        for (unsigned n = 0; n < size; ++n) {
            const auto it = m_entries.find(n);
            const int type = it == m_entries.end() ? 0 : it->second.first;
            const unsigned long field2 = type == 0 ? 0 : type == 2 ? it->second.second >> 16 : it->second.second;
            const unsigned long field3 = type == 0 ? (n == 0 ? 65535 : 0) : type == 2 ? it->second.second & 0xFFFF : 0;
            rows += static_cast<char>(type);
            for (int k = 3; k >= 0; --k) rows += static_cast<char>((field2 >> (8 * k)) & 0xFF);
            rows += static_cast<char>((field3 >> 8) & 0xFF);
            rows += static_cast<char>(field3 & 0xFF);
        }
        std::string dict = "<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] " + layout.trailer;
        if (prev >= 0) dict += " /Prev " + std::to_string(prev);
        out += std::to_string(xref_num) + " 0 obj\n" + dict + " /Length " + std::to_string(rows.size()) +
               " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
        return out;
    }

    // Where object n's text begins (inside its stream's data when packed),
    // and where its "endobj" stands (plain objects and streams).
    std::size_t TextOf(unsigned n) const { return m_text.at(n); }
    std::size_t EndObjOf(unsigned n) const { return m_endobj.at(n); }

private:
    struct Part {
        unsigned num;
        std::string body;
        std::vector<std::pair<unsigned, std::string>> members;
    };

    void Write(std::string& out, const Part& part) {
        m_entries[part.num] = {1, out.size()};
        out += std::to_string(part.num) + " 0 obj\n";
        if (part.members.empty()) {
            m_text[part.num] = out.size();
            out += part.body + "\n";
        } else {
            std::string pairs, objects;
            std::vector<std::size_t> at;
            for (std::size_t i = 0; i < part.members.size(); ++i) {
                pairs += std::to_string(part.members[i].first) + " " + std::to_string(objects.size()) + " ";
                at.push_back(objects.size());
                objects += part.members[i].second + "\n";
                m_entries[part.members[i].first] = {2, (static_cast<unsigned long>(part.num) << 16) | i};
            }
            out += "<< /Type /ObjStm /N " + std::to_string(part.members.size()) + " /First " +
                   std::to_string(pairs.size()) + " /Length " + std::to_string(pairs.size() + objects.size()) +
                   " >>\nstream\n";
            m_text[part.num] = out.size();
            for (std::size_t i = 0; i < at.size(); ++i) m_text[part.members[i].first] = out.size() + pairs.size() + at[i];
            out += pairs + objects + "\nendstream\n";
        }
        m_endobj[part.num] = out.size();
        out += "endobj\n";
    }

    std::vector<Part> m_parts;
    std::map<unsigned, std::pair<int, unsigned long>> m_entries;  // type, offset (or stream << 16 | index)
    std::map<unsigned, std::size_t> m_text;
    std::map<unsigned, std::size_t> m_endobj;
};

constexpr int kPages = 6;

// The Info dictionary 2, a plain object, first. Stream 1: the shared
// resources 3 and an object 22 nothing refers to. Stream 4: the catalog 5,
// the page-tree root 6 and its two nodes 7 and 8. Stream 9: the pages 10 to
// 15. The page contents 16 to 21 are plain objects.
ObjStmFile SixPages() {
    ObjStmFile file;
    file.Plain(2, "<< /Producer (kzr) >>");
    file.Stream(1, {{3, "<< /ProcSet [/PDF] >>"}, {22, "<< /Unused true >>"}});
    file.Stream(4, {{5, "<< /Type /Catalog /Pages 6 0 R >>"},
                    {6, "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 6 /MediaBox [0 0 200 300] >>"},
                    {7, "<< /Type /Pages /Parent 6 0 R /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
                    {8, "<< /Type /Pages /Parent 6 0 R /Kids [13 0 R 14 0 R 15 0 R] /Count 3 >>"}});
    std::vector<std::pair<unsigned, std::string>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back({10 + i, "<< /Type /Page /Parent " + std::to_string(i < 3 ? 7 : 8) + " 0 R /Contents " +
                                     std::to_string(16 + i) + " 0 R /Resources 3 0 R >>"});
    }
    file.Stream(9, pages);
    for (int i = 0; i < kPages; ++i) {
        const std::string content = "0 0 1 rg 10 10 " + std::to_string(20 + 10 * i) + " 50 re f";
        file.Plain(16 + i, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return file;
}

// The pages a walk through the page iterator meets that are page
// dictionaries of the file (a blank stand-in for a page that does not load
// is not one), and in *warnings the number of warnings given on the way.
int OurPages(const std::string& bytes, std::string* error = nullptr, std::size_t* warnings = nullptr) {
    Common::WarningCapture capture;
    int found = 0;
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        int steps = 0;
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end && steps < 1000; it.Next(), ++steps) {
            SDF::Obj* page = it.Current().GetSDFObj();
            if (page && !page->IsDummyPage() && Page::IsValid(page)) ++found;
        }
    } catch (const Common::Exception& e) {
        if (error) *error = e.GetMessage();
        found = 0;
    }
    if (warnings) *warnings = capture.Count();
    return found;
}

// One damaged variant: a name for messages and its bytes; an undamaged one
// must open without warnings.
struct Variant {
    std::string what;
    std::string bytes;
    bool damaged = true;
};

// A junk byte at the position.
std::string Junk(std::string bytes, std::size_t at) {
    bytes[at] = 'x';
    return bytes;
}

// The /First of the object stream whose data starts at `data`, changed in
// place: its number's second byte becomes 0xB6 (replacement empty), or the
// number (replacement "      ": the key too) is overwritten, padded with
// spaces to its length.
std::string DamageFirst(std::string bytes, std::size_t data, const std::string& replacement) {
    const std::size_t key = bytes.rfind("/First ", data);
    const std::size_t number = key + 7;
    const std::size_t end = bytes.find(' ', number);
    if (replacement.empty()) {
        bytes[number + 1] = '\xB6';
    } else if (replacement.find_first_not_of(' ') == std::string::npos) {
        bytes.replace(key, end - key, std::string(end - key, ' '));
    } else {
        std::string text = replacement;
        text.resize(end - number, ' ');
        bytes.replace(number, end - number, text);
    }
    return bytes;
}

// The number after the last "startxref" made unreadable: opening must
// rebuild the table from a scan.
std::string BreakStartXRef(std::string bytes) {
    bytes[bytes.rfind("startxref\n") + 10] = 'x';
    return bytes;
}

std::vector<Variant> Variants() {
    std::vector<Variant> out;
    ObjStmFile file = SixPages();
    const std::string good = file.Build();
    for (bool broken : {false, true}) {
        auto add = [&](std::string what, std::string bytes) {
            if (broken) {
                what += ", startxref broken";
                bytes = BreakStartXRef(std::move(bytes));
            }
            const bool damaged = broken || what != "undamaged";
            out.push_back({std::move(what), std::move(bytes), damaged});
        };
        add("undamaged", good);
        // One junk byte in each object in turn: in a packed dictionary where
        // a key begins ("xType") and between two entries ("<<x/Type"); in a
        // plain object or an object stream, in its "endobj".
        for (unsigned n : {2u, 3u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u, 22u}) {
            const std::size_t text = file.TextOf(n);
            EXPECT_EQ(good.compare(text, 3, "<< "), 0) << n;
            add("object " + std::to_string(n) + " /Type damaged", Junk(good, text + 3));
            add("object " + std::to_string(n) + " junk after <<", Junk(good, text + 2));
        }
        for (unsigned n : {2u, 1u, 4u, 9u, 16u, 21u}) {
            add("object " + std::to_string(n) + " endobj damaged", Junk(good, file.EndObjOf(n)));
        }
        // The first object stream's pair table (stream 1 then fails to
        // expand; the streams after it hold the catalog and the pages).
        add("a junk byte inside the first object stream", Junk(good, file.TextOf(1)));
        // The /First of the stream of the catalog and the page tree: a byte
        // of its number flipped, or the entry gone, no number, too small or
        // too large (each in the bytes the number had).
        for (const auto& [what, value] : std::vector<std::pair<std::string, std::string>>{
                 {"flipped", ""}, {"missing", "      "}, {"a name", "/A"}, {"too small", "1"}, {"too large", "99"}}) {
            add("stream 4 /First " + what, DamageFirst(good, file.TextOf(4), value));
        }
    }
    FileLayout layout;
    layout.classic_first = true;
    out.push_back({"a first section with its trailer", file.Build(layout), false});
    layout.first_trailer = false;
    out.push_back({"a first section without its trailer", file.Build(layout)});
    layout = FileLayout();
    layout.trailer = "/Root << /Type /Catalog /Pages 6 0 R >>";
    out.push_back({"/Root a direct dictionary", file.Build(layout)});
    out.push_back({"/Root a direct dictionary, startxref broken", BreakStartXRef(file.Build(layout))});
    layout.trailer = "/Root 5";
    out.push_back({"/Root a number", file.Build(layout)});
    out.push_back({"/Root a number, startxref broken", BreakStartXRef(file.Build(layout))});
    return out;
}

TEST(DamagedRepair, EveryPageIsFound) {
    for (const Variant& v : Variants()) {
        std::string error;
        std::size_t warnings = 0;
        EXPECT_EQ(OurPages(v.bytes, &error, &warnings), kPages) << v.what << (error.empty() ? "" : ": ") << error;
        if (!v.damaged) EXPECT_EQ(warnings, 0u) << v.what;
    }
}

using support::HaveTool;

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DamagedRepair, NoFewerPagesThanTheTools) {
    if (!HaveTool("pdfinfo") || !HaveTool("mutool") || !HaveTool("qpdf")) {
        KZR_SKIP_MISSING("pdfinfo (poppler-utils), mutool (mupdf-tools) or qpdf");
    }
    support::ScratchDir dir("kzr-damaged");
    const std::string path = dir.File("variant.pdf");
    for (const Variant& v : Variants()) {
        support::WriteFile(path, v.bytes);
        // pdfinfo prints the count of a document it opens; mutool lists
        // every page, and says so for one it cannot read.
        const std::string info =
            "\n" + support::RunCommand({"timeout", "60", "pdfinfo", path}, support::ErrorOutput::e_discard).output;
        const std::size_t pages_at = info.find("\nPages:");
        const int pdfinfo = pages_at == std::string::npos ? -1 : std::atoi(info.c_str() + pages_at + 7);
        const std::string mu = support::RunCommand({"timeout", "60", "mutool", "pages", path}).output;
        const int mutool = CountOf(mu, "<page pagenum=") - CountOf(mu, "Failed to gather information");
        // qpdf prints the count of a document it opens (its warnings go to
        // standard error).
        const support::CommandResult npages =
            support::RunCommand({"timeout", "60", "qpdf", "--show-npages", path}, support::ErrorOutput::e_discard);
        const int qpdf = npages.status == 0 || npages.status == 3 ? std::atoi(npages.output.c_str()) : -1;
        std::string error;
        const int ours = OurPages(v.bytes, &error);
        EXPECT_GE(ours, pdfinfo) << v.what << (error.empty() ? "" : ": ") << error;
        EXPECT_GE(ours, mutool) << v.what << (error.empty() ? "" : ": ") << error;
        EXPECT_GE(ours, qpdf) << v.what << (error.empty() ? "" : ": ") << error;
    }
}

}  // namespace
}  // namespace kzr::PDF
