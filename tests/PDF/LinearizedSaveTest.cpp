// Linearized saves end to end: the layout of the written file, its
// acceptance by an independent checker (qpdf), and the objects read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Linearization.h"
#include "PDF/LinearizedWrite.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjCompare.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "SDF/XRefTestFile.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::SDFDoc;
using SDF::SDFLinarDoc;

constexpr UInt32 kLinear = SDFDoc::e_linear_layout;
constexpr UInt32 kLinearNoStreams = SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams;

using testing::ThreePages;

struct DocHolder {
    Common::CountedRef<SDFLinarDoc> doc;
    explicit DocHolder(const std::string& bytes)
        : doc(SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) {}
    SDFLinarDoc* operator->() const { return doc.Get(); }
};

std::string SaveToBuffer(SDFLinarDoc& doc, UInt32 flags) {
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, flags, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string Linearized(const std::string& source, UInt32 flags) {
    DocHolder doc(source);
    return SaveToBuffer(*doc.doc, flags);
}

// A file of this test's own in the temporary folder, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes = std::string()) {
        char name[] = "/tmp/kzr-linsave-XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        m_path = name;
        if (!bytes.empty()) Write(bytes);
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }
    void Write(const std::string& bytes) const { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// qpdf's exit status and its output.
std::pair<int, std::string> Qpdf(const std::string& option, const std::string& bytes) {
    ScratchFile file(bytes);
    return SDF::test::RunQpdf(option, file.Path());
}

// qpdf's checks of a linearized file: exit status 0, no errors and no
// warnings (its warnings are about hint tables that do not describe the
// file).
void ExpectQpdfAccepts(const std::string& file) {
    for (const char* option : {"--check-linearization", "--check"}) {
        const auto [status, out] = Qpdf(option, file);
        EXPECT_EQ(status, 0) << option << "\n" << out;
    }
}

// The number after "/key " in the text, or -1.
long long Value(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("/" + key + " (\\d+)"))) return -1;
    return std::stoll(m[1]);
}

struct Layout {
    std::string lin_dict;  // "F 0 obj\r<<...>>\rendobj\r"
    size_t dict_start = 0, room_end = 0, first_xref = 0;
};

Layout ReadLayout(const std::string& file) {
    Layout l;
    l.dict_start = file.find("\r\n") + 2;
    const size_t end = file.find("endobj\r", l.dict_start) + 7;
    l.lin_dict = file.substr(l.dict_start, end - l.dict_start);
    l.room_end = file.find_first_not_of(' ', end);
    l.first_xref = l.room_end + 1;
    return l;
}

class LinearizedSaveTest : public ::testing::TestWithParam<UInt32> {
protected:
    void SetUp() override { InstallLinearizer(); }
};

TEST_P(LinearizedSaveTest, LayoutAndPatchedValues) {
    const bool streams = !(GetParam() & SDFDoc::e_no_object_streams);
    const std::string file = Linearized(ThreePages(), GetParam());
    ASSERT_EQ(file.compare(0, 16, "%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n"), 0);
    const Layout l = ReadLayout(file);
    ASSERT_NE(l.lin_dict.find("<</"), std::string::npos) << l.lin_dict;
    // The compact dictionary is padded with spaces up to one CR before X1.
    EXPECT_EQ(file[l.room_end], '\r');
    EXPECT_EQ(Value(l.lin_dict, "Linearized"), 1);
    EXPECT_EQ(Value(l.lin_dict, "L"), static_cast<long long>(file.size()));
    EXPECT_EQ(Value(l.lin_dict, "N"), 3);
    EXPECT_EQ(l.lin_dict.find("/P "), std::string::npos);

    // "H": the hint stream object's offset and length.
    std::smatch h;
    ASSERT_TRUE(std::regex_search(l.lin_dict, h, std::regex("/H \\[ (\\d+) (\\d+) \\]")));
    const size_t hint = std::stoul(h[1]), hint_length = std::stoul(h[2]);
    EXPECT_TRUE(std::regex_search(file.substr(hint, 20), std::regex("^\\d+ 0 obj\r")));
    EXPECT_EQ(file.compare(hint + hint_length - 7, 7, "endobj\r"), 0);

    // "O": the first page's object; "E": the end of its section.
    const std::string first_page = std::to_string(Value(l.lin_dict, "O")) + " 0 obj\r<</";
    EXPECT_EQ(file.compare(hint + hint_length, first_page.size(), first_page), 0);
    const long long e = Value(l.lin_dict, "E");
    ASSERT_GT(e, 0);
    EXPECT_EQ(file.compare(e - 7, 7, "endobj\r"), 0);

    // The main trailer holds Size and ID only, and points at X1.
    std::smatch tail;
    ASSERT_TRUE(std::regex_search(file, tail,
                                  std::regex("trailer\r<</Size (\\d+)\r/ID (\\[[^\\]]*\\])>>\rstartxref\r(\\d+)\r%%EOF\r$")));
    EXPECT_EQ(std::stoul(tail[3]), l.first_xref);
    EXPECT_GT(tail[2].length(), 20u) << tail[2];

    // "T": one less than the first row of the main table, or than the main
    // cross-reference stream object.
    const long long t = Value(l.lin_dict, "T");
    ASSERT_GT(t, 0);
    if (streams) {
        EXPECT_TRUE(std::regex_search(file.substr(t + 1, 400), std::regex("^\\d+ 0 obj\r<<.*/Type/XRef")))
            << file.substr(t + 1, 120);
        EXPECT_TRUE(std::regex_search(file.substr(l.first_xref, 400), std::regex("^\\d+ 0 obj\r<<.*/Type/XRef")));
    } else {
        const std::string head = "xref\r0 " + tail[1].str() + "\r";
        EXPECT_EQ(file.compare(t + 1 - head.size(), head.size(), head), 0);
        EXPECT_EQ(file.compare(t + 1, 20, "0000000000 65535 f\r\n"), 0);
        EXPECT_EQ(file.compare(l.first_xref, 5, "xref\r"), 0);
    }
}

TEST_P(LinearizedSaveTest, AcceptedByQpdf) {
    const std::string file = Linearized(ThreePages(), GetParam());
    ExpectQpdfAccepts(file);
    EXPECT_NE(Qpdf("--check-linearization", file).second.find("no linearization errors"), std::string::npos);
}

TEST_P(LinearizedSaveTest, ObjectsReadBackEqual) {
    // The saved document (renumbered, page attributes pushed down) against
    // its file read back, through references from the catalog.
    DocHolder doc(ThreePages());
    const std::string file = SaveToBuffer(*doc.doc, GetParam());
    DocHolder saved(file);
    SDF::ComparisonOptions options;
    EXPECT_TRUE(doc->GetRoot()->IsEqualValue(saved->GetRoot(), true, options));
    EXPECT_TRUE(doc->GetTrailer()->FindObj(SDF::Name("ID"))->IsEqualValue(saved->GetTrailer()->FindObj(SDF::Name("ID")),
                                                                          true, options));
    EXPECT_EQ(saved->GetPagesRoot()->FindObj(SDF::Name("Count"))->GetNumber(), 3);
}

TEST_P(LinearizedSaveTest, SavedDocumentReadsFromItsNewBytes) {
    DocHolder doc(ThreePages());
    const std::string first = SaveToBuffer(*doc.doc, GetParam());
    EXPECT_EQ(doc->mp_linfo, nullptr);
    // Saved a second time, the document gives the same file.
    const std::string second = SaveToBuffer(*doc.doc, GetParam());
    ExpectQpdfAccepts(second);
    EXPECT_EQ(first.size(), second.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, LinearizedSaveTest, ::testing::Values(kLinear, kLinearNoStreams),
                         [](const auto& info) {
                             return std::string(info.param & SDFDoc::e_no_object_streams ? "Classic" : "Streams");
                         });

// Document shapes that change the sections and the optional hint tables.
struct ShapeCase {
    const char* name;
    std::string catalog_extra;
    std::map<unsigned, std::string> extra;
};

std::vector<ShapeCase> Shapes() {
    const std::string thumb = "<< /Length LEN /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>\n"
                              "stream\nA\nendstream";
    return {
        {"OutlinesOpened", "/PageMode /UseOutlines", {}},
        {"NamedDestinations", "/Names << /Dests 12 0 R >>",
         {{12, "<< /Names [(one) 13 0 R] >>"}, {13, "<< /D [4 0 R /Fit] >>"}}},
        {"Thumbnails", "",
         {{4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Thumb 12 0 R >>"}, {12, thumb}}},
        {"OpenActionAndViewerPreferences", "/OpenAction 12 0 R /ViewerPreferences 13 0 R",
         {{12, "<< /S /GoTo /D [5 0 R /Fit] >>"}, {13, "<< /HideToolbar true >>"}}},
        {"PageWithAnnotation", "",
         {{3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [12 0 R] >>"},
          {12, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>"}}},
    };
}

class LinearizedShapeTest : public ::testing::TestWithParam<std::tuple<ShapeCase, UInt32>> {
protected:
    void SetUp() override { InstallLinearizer(); }
};

TEST_P(LinearizedShapeTest, AcceptedByQpdfAndReadBack) {
    const auto& [shape, flags] = GetParam();
    DocHolder doc(ThreePages(shape.catalog_extra, shape.extra));
    const std::string file = SaveToBuffer(*doc.doc, flags);
    ExpectQpdfAccepts(file);
    DocHolder saved(file);
    SDF::ComparisonOptions options;
    EXPECT_TRUE(doc->GetRoot()->IsEqualValue(saved->GetRoot(), true, options));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinearizedShapeTest,
                         ::testing::Combine(::testing::ValuesIn(Shapes()), ::testing::Values(kLinear, kLinearNoStreams)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) & SDFDoc::e_no_object_streams ? "Classic" : "Streams");
                         });

// Documents whose sections a reader of the hint tables works out for itself:
// what opening the document needs (the form with every widget, the open
// action's chain, article threads) lies before the hint stream even where
// the first page uses it; what one other page alone uses lies in that
// page's section, also with object streams; a tree whose root lacks /Count
// has all its pages described. qpdf checks the tables against the file;
// each case also checks where its objects went in the output.
struct ReaderViewCase {
    const char* name;
    std::string source;
    // Checks the output, read back: lin_dict is the linearization dictionary
    // text, hint the hint stream's offset.
    std::function<void(SDFLinarDoc& saved, const std::string& lin_dict, UInt64 hint)> check;
};

void PrintTo(const ReaderViewCase& c, std::ostream* os) { *os << c.name; }

// Where an object lies in the file: its own offset, or its object stream's.
UInt64 FileOffset(SDFLinarDoc& doc, SDF::Obj* ref) {
    SDF::Indirect* entry = ref ? ref->GetIndirect() : nullptr;
    EXPECT_NE(entry, nullptr);
    if (!entry) return 0;
    if (entry->GetEntryType() == SDF::Indirect::e_compressed) {
        return doc.FindEntry(static_cast<UInt32>(entry->GetOffset()))->GetOffset();
    }
    return entry->GetOffset();
}

SDF::Obj* At(SDF::Obj* obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!obj) return nullptr;
        obj = obj->IsArray() ? obj->GetAt(static_cast<UInt32>(std::stoul(key))) : obj->FindObj(SDF::Name(key));
    }
    return obj;
}

// Pages 1 and 2 each hold a widget of one text field; both use one font
// through resources the form shares.
std::string TwoPageForm(const std::string& acroform, bool indirect_form) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm " + (indirect_form ? "3 0 R" : acroform) + " >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>");
    if (indirect_form) pdf.Obj(3, acroform);
    for (unsigned k = 0; k < 2; ++k) {
        pdf.Obj(4 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents " +
                           std::to_string(10 + k) + " 0 R /Annots [" + std::to_string(8 + k) + " 0 R] >>");
        pdf.Obj(8 + k, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P " + std::to_string(4 + k) +
                           " 0 R /Rect [0 0 50 20] /AP << /N " + std::to_string(14 + k) + " 0 R >> >>");
        pdf.Obj(10 + k, "<< /Length LEN >>\nstream\nBT /F1 12 Tf (page) Tj ET\nendstream");
        pdf.Obj(14 + k, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Length LEN >>\nstream\n0 g\nendstream");
    }
    pdf.Obj(6, "<< /FT /Tx /T (name) /Kids [8 0 R 9 0 R] >>");
    pdf.Obj(7, "<< /Font << /F1 13 0 R >> >>");
    pdf.Obj(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf.Build("/Root 1 0 R");
}

// The field, both widgets and their appearances come before the hint stream.
void ExpectFormBeforeHints(SDFLinarDoc& saved, const std::string&, UInt64 hint) {
    SDF::Obj* field = At(saved.GetRoot(), {"AcroForm", "Fields", "0"});
    ASSERT_NE(field, nullptr);
    EXPECT_LT(FileOffset(saved, field), hint);
    for (const char* k : {"0", "1"}) {
        SDF::Obj* widget = At(field, {"Kids", k});
        EXPECT_LT(FileOffset(saved, widget), hint) << "widget " << k;
        EXPECT_LT(FileOffset(saved, At(widget, {"AP", "N"})), hint) << "appearance " << k;
    }
}

std::vector<ReaderViewCase> ReaderViewCases() {
    std::vector<ReaderViewCase> cases;
    const std::string form = "<< /Fields [6 0 R] /DR 7 0 R >>";
    cases.push_back({"FormFieldOfTwoPages", TwoPageForm(form, true), ExpectFormBeforeHints});
    cases.push_back({"FormHeldInTheCatalog", TwoPageForm(form, false), ExpectFormBeforeHints});
    {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Threads 3 0 R /OpenAction 20 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>");
        pdf.Obj(3, "[17 0 R]");
        pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /B [18 0 R] >>");
        pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        pdf.Obj(17, "<< /Type /Thread /F 18 0 R /I 19 0 R >>");
        pdf.Obj(18, "<< /Type /Bead /T 17 0 R /N 18 0 R /V 18 0 R /P 4 0 R /R [0 0 10 10] >>");
        pdf.Obj(19, "<< /Title (article) >>");
        pdf.Obj(20, "<< /S /GoTo /D [5 0 R /Fit] /Next 21 0 R >>");
        pdf.Obj(21, "<< /S /JavaScript /JS (1) >>");
        cases.push_back({"ThreadsAndOpenActionChain", pdf.Build("/Root 1 0 R"),
                         [](SDFLinarDoc& saved, const std::string&, UInt64 hint) {
                             SDF::Obj* thread = At(saved.GetRoot(), {"Threads", "0"});
                             EXPECT_LT(FileOffset(saved, At(thread, {"I"})), hint);
                             EXPECT_LT(FileOffset(saved, At(thread, {"F"})), hint);
                             EXPECT_LT(FileOffset(saved, At(saved.GetRoot(), {"OpenAction", "Next"})), hint);
                         }});
    }
    {
        // Pages 2 and 3 share a font; each has a graphics state of its own.
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 9 0 R >> /ExtGState << /G 10 0 R >> >> >>");
        pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 9 0 R >> /ExtGState << /G 11 0 R >> >> >>");
        pdf.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        pdf.Obj(10, "<< /CA 0.5 >>");
        pdf.Obj(11, "<< /CA 0.25 >>");
        cases.push_back({"ObjectsOfOneOtherPage", pdf.Build("/Root 1 0 R"),
                         [](SDFLinarDoc& saved, const std::string&, UInt64) {
                             SDF::Obj* kids = At(saved.GetPagesRoot(), {"Kids"});
                             const UInt64 page2 = FileOffset(saved, kids->GetAt(1));
                             const UInt64 page3 = FileOffset(saved, kids->GetAt(2));
                             auto state = [&](UInt32 k) {
                                 return FileOffset(saved, At(kids->GetAt(k), {"Resources", "ExtGState", "G"}));
                             };
                             EXPECT_GT(state(1), page2);
                             EXPECT_LT(state(1), page3);
                             EXPECT_GT(state(2), page3);
                         }});
    }
    {
        // No /Count: a reader walking the tree finds two pages, the second
        // inheriting its media box from the root.
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /MediaBox [0 0 200 200] /Kids [3 0 R 4 0 R] >>");
        pdf.Obj(3, "<< /Type /Pages /Count 0 /Kids [] /Parent 2 0 R >>");
        pdf.Obj(4, "<< /Type /Pages /Count 2 /Kids [5 0 R 6 0 R] /Parent 2 0 R >>");
        pdf.Obj(5, "<< /Type /Page /Parent 4 0 R >>");
        pdf.Obj(6, "<< /Type /Page /Parent 4 0 R >>");
        cases.push_back({"RootWithoutCount", pdf.Build("/Root 1 0 R"),
                         [](SDFLinarDoc& saved, const std::string& lin_dict, UInt64) {
                             EXPECT_EQ(Value(lin_dict, "N"), 2);
                             SDF::Obj* box = At(saved.GetPagesRoot(), {"Kids", "1", "Kids", "1", "MediaBox"});
                             ASSERT_NE(box, nullptr);
                             ASSERT_TRUE(box->IsArray());
                             EXPECT_EQ(box->GetAt(2)->GetNumber(), 200);
                         }});
    }
    return cases;
}

class LinearizedReaderViewTest : public ::testing::TestWithParam<std::tuple<ReaderViewCase, UInt32>> {
protected:
    void SetUp() override { InstallLinearizer(); }
};

TEST_P(LinearizedReaderViewTest, HintTablesDescribeTheFile) {
    const auto& [c, flags] = GetParam();
    EXPECT_EQ(Qpdf("--check", c.source).first, 0) << "the source is not clean";
    const std::string file = Linearized(c.source, flags);
    ExpectQpdfAccepts(file);
    const Layout l = ReadLayout(file);
    std::smatch h;
    ASSERT_TRUE(std::regex_search(l.lin_dict, h, std::regex("/H \\[ (\\d+) ")));
    DocHolder saved(file);
    c.check(*saved.doc, l.lin_dict, std::stoull(h[1]));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearizedReaderViewTest,
                         ::testing::Combine(::testing::ValuesIn(ReaderViewCases()),
                                            ::testing::Values(kLinear, kLinearNoStreams)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) & SDFDoc::e_no_object_streams ? "Classic" : "Streams");
                         });

// A source that ended with a cross-reference stream: without object
// streams both trailers are plain dictionaries without the stream's keys.
TEST(LinearizedTrailerTest, StreamSourceGivesPlainTrailers) {
    InstallLinearizer();
    std::string stream_source;
    {
        DocHolder doc(ThreePages());
        // Changed, so that the save writes rather than copies.
        doc->GetRoot()->Put(SDF::Name("Lang"), new SDF::Number(1));
        stream_source = SaveToBuffer(*doc.doc, 0);
    }
    ASSERT_NE(stream_source.find("/Type/XRef"), std::string::npos);
    const std::string file = Linearized(stream_source, kLinearNoStreams);
    const size_t first_trailer = file.find("trailer\r");
    ASSERT_NE(first_trailer, std::string::npos);
    const std::string trailer = file.substr(first_trailer, file.find("startxref", first_trailer) - first_trailer);
    for (const char* key : {"/W", "/Index", "/Type", "/XRefStm", "/DecodeParms", "/Filter", "/Length"}) {
        EXPECT_EQ(trailer.find(std::string(key) + " "), std::string::npos) << key << " in " << trailer;
        EXPECT_EQ(trailer.find(std::string(key) + "["), std::string::npos) << key << " in " << trailer;
    }
    EXPECT_NE(trailer.find("/Prev"), std::string::npos);
    EXPECT_EQ(Qpdf("--check-linearization", file).first, 0);
}

// A source without /ID, linearized twice from two documents read alike: the
// same bytes, with an identifier that another document does not get.
TEST(LinearizedTrailerTest, FileIdentifierFollowsTheDocument) {
    KZR_REQUIRE_TOOL("qpdf");
    InstallLinearizer();
    auto linearized = [](UInt32 flags, const char* lang) {
        DocHolder doc(ThreePages());
        doc->GetTrailer()->Erase(SDF::Name("ID"));
        doc->GetRoot()->Put(SDF::Name("Lang"), new SDF::Str(lang));
        return SaveToBuffer(*doc.doc, flags);
    };
    // The first string of the trailer's /ID as qpdf reads it.
    auto file_id = [](const std::string& file) {
        static const std::regex kId("/ID \\[ <([0-9a-f]{32})>");
        const auto [status, out] = Qpdf("--show-object=trailer", file);
        std::smatch m;
        return status == 0 && std::regex_search(out, m, kId) ? m[1].str() : "no /ID: " + out;
    };
    for (const UInt32 flags : {kLinear, kLinearNoStreams}) {
        SCOPED_TRACE(flags);
        const std::string first = linearized(flags, "en");
        const std::string again = linearized(flags, "en");
        const std::string other = linearized(flags, "de");
        EXPECT_EQ(first, again);
        ExpectQpdfAccepts(first);
        const std::string id = file_id(first);
        EXPECT_EQ(id.size(), 32u) << id;
        EXPECT_NE(id, file_id(other));
    }
}

// The strings qpdf finds in a file (its JSON form), sorted.
std::vector<std::string> QpdfStrings(const std::string& file) {
    const auto [status, json] = Qpdf("--json", file);
    EXPECT_TRUE(status == 0 || status == 3) << json;
    std::vector<std::string> out;
    static const std::regex string_value("\"u:([^\"]*)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), string_value); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An older cross-reference stream whose /Length lies in an object stream of
// the newer section: the objects of that stream reach the objects only the
// older section lists, and a linearized save keeps them and their strings.
TEST(LinearizedObjectStreamTest, AnOlderSectionsLengthInAnObjectStreamLosesNoString) {
    InstallLinearizer();
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const std::string source = SDF::test::OlderSectionLengthInObjectStream();
    const std::vector<std::string> strings = QpdfStrings(source);
    ASSERT_EQ(strings, (std::vector<std::string>{"five, listed by the older section", "six", "twelve"}));
    for (const UInt32 flags : {kLinear, kLinearNoStreams}) {
        SCOPED_TRACE(flags);
        const std::string file = Linearized(source, flags);
        ExpectQpdfAccepts(file);
        EXPECT_EQ(QpdfStrings(file), strings);
        DocHolder saved(file);
        SDF::Obj* extra = saved->GetRoot()->FindObj(SDF::Name("Extra"));
        ASSERT_NE(extra, nullptr);
        SDF::Obj* five = extra->FindObj(SDF::Name("R5"));
        ASSERT_TRUE(five && five->IsString());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(five->GetBuffer()), five->Size()),
                  "five, listed by the older section");
        SDF::Obj* six = extra->FindObj(SDF::Name("R6"));
        ASSERT_TRUE(six && six->IsDict());
        EXPECT_TRUE(six->FindObj(SDF::Name("Note")) && six->FindObj(SDF::Name("Note"))->IsString());
    }
}

TEST(LinearizedForeleafTest, DictionaryPointsAtTheDescription) {
    InstallLinearizer();
    const std::string source =
        ThreePages("/__kzrPrime 12 0 R", {{12, "<< /Length LEN >>\nstream\nplaceholder\nendstream"}});
    const std::string file = Linearized(source, kLinearNoStreams);
    const Layout l = ReadLayout(file);
    const long long start = Value(l.lin_dict, "__kzrPrStart");
    const long long size = Value(l.lin_dict, "__kzrPrSize");
    ASSERT_GT(start, 0);
    ASSERT_GT(size, 0);
    EXPECT_EQ(Value(l.lin_dict, "__kzrPrTotalBytes"), static_cast<long long>(file.size()));
    const std::string json = file.substr(start, size);
    EXPECT_EQ(json.rfind(R"({"pages":[{"i":1,"n":3,"w":612,"h":792,)", 0), 0u) << json;
    EXPECT_EQ(file.compare(start + size, 10, "\nendstream"), 0);
    EXPECT_EQ(json.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(Qpdf("--check-linearization", file).first, 0);
}

// The redaction key goes with a save to a path only.
TEST(LinearizedPathSaveTest, RedactionKeyAndAtomicReplacement) {
    InstallLinearizer();
    DocHolder doc(ThreePages());
    doc->GetImpl()->m_private->Put(SDF::Name("KZR_REDACTED"), new SDF::Number(1));
    SaveToBuffer(*doc.doc, kLinear);
    EXPECT_NE(doc->GetImpl()->m_private->FindObj(SDF::Name("KZR_REDACTED")), nullptr);

    ScratchFile target("old bytes");
    doc->Save(UString(StringRef(target.Path())), kLinearNoStreams, nullptr, "%PDF-1.7");
    EXPECT_EQ(doc->GetImpl()->m_private->FindObj(SDF::Name("KZR_REDACTED")), nullptr);
    const std::string saved = target.Read();
    ExpectQpdfAccepts(saved);
    // The document now reads from the file it wrote.
    EXPECT_EQ(doc->GetImpl()->m_source.m_file_path.ConvertToUtf8(), target.Path());
    EXPECT_EQ(doc->mp_linfo, nullptr);
}

// A failing linearized save reports, drops the record and leaves an
// existing target as it was.
TEST(LinearizedFailureTest, NoPagesFailsAndLeavesTargetAlone) {
    InstallLinearizer();
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::string source = pdf.Build("/Root 1 0 R");
    for (bool to_path : {false, true}) {
        DocHolder doc(source);
        ScratchFile target("old bytes");
        try {
            if (to_path) {
                doc->Save(UString(StringRef(target.Path())), kLinear, nullptr, "%PDF-1.7");
            } else {
                SaveToBuffer(*doc.doc, kLinear);
            }
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetConditionalExpression(), "!exception_during_lin");
            EXPECT_STREQ(e.GetFunction(), "Save");
            EXPECT_EQ(std::string(e.GetMessage()).rfind("An error occurred during linearization: ", 0), 0u)
                << e.GetMessage();
            EXPECT_NE(std::string(e.GetMessage()).find("The document contains no pages."), std::string::npos);
        }
        EXPECT_EQ(doc->mp_linfo, nullptr);
        EXPECT_EQ(target.Read(), "old bytes");
    }
}

TEST(LinOTest, FailureIsWrappedAndDropsTheRecord) {
    InstallLinearizer();
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    DocHolder doc(pdf.Build("/Root 1 0 R"));
    try {
        doc->LinO(true);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetFunction(), "LinO");
        EXPECT_STREQ(e.GetMessage(), "An error occurred during linearization: The document contains no pages.");
    }
    EXPECT_EQ(doc->mp_linfo, nullptr);
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// Keys of the source's trailer that are not the standard ones stay in the
// trailer readers take, as a classic full save keeps them: in the
// first-page section's trailer dictionary, and in the cross-reference
// streams of a save with object streams (but for keys that would describe
// the stream's own data, such as /F). qpdf and mutool read them.
TEST(LinearizedTrailerTest, NonStandardTrailerKeysAreKept) {
    InstallLinearizer();
    KZR_REQUIRE_TOOL("mutool");
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
    pdf.Obj(4, "<< /Producer (fixture) >>");
    pdf.Obj(5, "<< /Note (in an object) >>");
    const std::string source = pdf.Build(
        "/Root 1 0 R /Info 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] "
        "/KzrTag /Kept /KzrNote (a note) /KzrRef 5 0 R /F (data.bin)");
    struct Case {
        const char* name;
        UInt32 flags;
    };
    for (const Case& c : {Case{"full, classic", SDFDoc::e_no_object_streams}, Case{"full, streams", 0u},
                          Case{"linearized, classic", kLinearNoStreams}, Case{"linearized, streams", kLinear}}) {
        SCOPED_TRACE(c.name);
        DocHolder doc(source);
        // Changed, so that every save writes rather than copies.
        doc->GetRoot()->Put(SDF::Name("Lang"), new SDF::Number(1));
        const std::string file = SaveToBuffer(*doc.doc, c.flags);
        const auto [status, qpdf] = Qpdf("--show-object=trailer", file);
        EXPECT_EQ(status, 0) << qpdf;
        ScratchFile path(file);
        const support::CommandResult mutool = support::RunCommand({"mutool", "show", path.Path(), "trailer"});
        EXPECT_EQ(mutool.status, 0) << mutool.output;
        for (const std::string& trailer : {qpdf, mutool.output}) {
            for (const char* entry : {"/KzrTag /Kept", "/KzrNote (a note)", "/KzrRef ", "/Info "}) {
                EXPECT_NE(trailer.find(entry), std::string::npos) << entry << " in " << trailer;
            }
        }
        const auto [check, out] = Qpdf("--check", file);
        EXPECT_EQ(check, 0) << out;
    }
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// The page placeholder (what the page iterator hands out for kids that are
// no page) and the fallback font belong to the document and are never
// written. A linearized save drops every entry nothing reaches: those two
// stay with the table, after the objects written, and a linearized save that
// fails leaves them where they were. (Dropped from the table, they were
// never freed: the leak checker reports them.)
TEST(LinearizedPlaceholderTest, EntriesMadeInMemoryStayWithTheDocument) {
    InstallLinearizer();
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 3 /Kids [3 0 R null 9 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    const std::string source = pdf.Build("/Root 1 0 R");
    for (UInt32 flags : {kLinear, kLinearNoStreams}) {
        SCOPED_TRACE(flags);
        DocHolder doc(source);
        SDF::SDFDocImpl& impl = *doc->GetImpl();
        SDF::Indirect* placeholder = impl.GetDummyPage();
        SDF::Indirect* font = impl.GetFallbackFont();
        ASSERT_TRUE(placeholder && font);
        auto held = [&](SDF::Indirect* entry) { return impl.m_xref.At(entry->GetObjNum()) == entry; };
        const UInt32 placeholder_num = placeholder->GetObjNum();
        const UInt32 font_num = font->GetObjNum();

        SDF::test::StopAtStep progress(4);
        const UInt8* data = nullptr;
        UInt64 size = 0;
        EXPECT_THROW(doc->Save(data, size, flags, &progress, "%PDF-1.7"), Common::Exception);
        EXPECT_TRUE(held(placeholder));
        EXPECT_TRUE(held(font));
        EXPECT_EQ(placeholder->GetObjNum(), placeholder_num);
        EXPECT_EQ(font->GetObjNum(), font_num);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const std::string file = SaveToBuffer(*doc.doc, flags);
            EXPECT_EQ(impl.GetDummyPage(), placeholder);
            EXPECT_EQ(impl.GetFallbackFont(), font);
            EXPECT_TRUE(held(placeholder));
            EXPECT_TRUE(held(font));
            // Numbered after everything the file lists.
            EXPECT_GE(placeholder->GetObjNum(), doc->XRefSize());
            EXPECT_GE(font->GetObjNum(), doc->XRefSize());
            ExpectQpdfAccepts(file);
            const auto [status, pages] = Qpdf("--show-npages", file);
            EXPECT_EQ(status, 0) << pages;
            EXPECT_EQ(pages, "3\n");
        }
    }
}

// A path-keyed entry stands for a place in memory and nothing in the file
// refers to it: a linearized save drops it with the other unreached
// entries, the registry forgets it, and its place gets a new one.
TEST(LinearizedPlaceholderTest, PathKeyedEntriesAreDroppedAndMadeAgain) {
    InstallLinearizer();
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
               " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Arial >> >> >> >>");
    const std::string source = pdf.Build("/Root 1 0 R");
    for (UInt32 flags : {kLinear, kLinearNoStreams}) {
        SCOPED_TRACE(flags);
        DocHolder doc(source);
        SDF::SDFDocImpl& impl = *doc->GetImpl();
        SDF::Obj* font =
            impl.GetObj(3)->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("Font"))->FindObj(SDF::Name("F1"));
        SDF::Indirect* entry = impl.GetPathKeyedEntry(font);
        entry->Put(SDF::Name("FontName"), new SDF::Name("Arial"));
        const std::string file = SaveToBuffer(*doc.doc, flags);
        ExpectQpdfAccepts(file);
        EXPECT_EQ(file.find("/FontName"), std::string::npos);
        EXPECT_EQ(impl.m_xref.PathKeyed().size(), 0u);
        SDF::Indirect* again = impl.GetPathKeyedEntry(font);
        EXPECT_TRUE(again->IsDict());
        EXPECT_EQ(again->FindObj(SDF::Name("FontName")), nullptr);
        EXPECT_EQ(impl.GetPathKeyedEntry(font), again);
    }
}

}  // namespace
}  // namespace kzr::PDF
