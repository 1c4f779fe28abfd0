// The JSON field export of every form of the development corpus
// (KZR_CORPUS_DIR, its MANIFEST.tsv) against qpdf's "acroform" section and
// pdftk's field dump: for every field that we write, its name, type, value,
// options and flags must equal what tests/data/PDF/field-export-compare.py
// reads from both tools. The totals are printed; every difference must be
// listed in the table of known differences with its reason, and a listed
// difference that has gone away fails too. Skips without the corpus, qpdf,
// pdftk or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/UString.h"
#include "PDF/Annots/FieldExport.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// (file, field name, attribute, tool) -> why we differ on purpose.
using FieldExportDifferenceKey = std::tuple<std::string, std::string, std::string, std::string>;
// Why we differ, one reason for each kind of difference.

// The only widget of checkbox1 (object 198) has no /Parent: attributes are
// inherited along /Parent alone, so the leaf has no /FT and is no valid
// field; both tools reach it from the field's /Kids.
const char kSelfOrphanWidget[] = "widget without /Parent is no valid field";
// A signature's /V is its signature dictionary, whose value text is empty;
// qpdf shows the reference, pdftk leaves the value out.
const char kSignatureValue[] = "signature value is a dictionary: empty text";
// The table of this damaged file is rebuilt; qpdf's rebuilt table puts no
// widget of the field on a page, so qpdf does not list it.
const char kRebuiltTable[] = "rebuilt table: qpdf finds no widget on a page";
// Node 7 has no /T; its kids carry their own /T and /FT but no /Parent, so
// they are fields of their own names (pdftk agrees); qpdf names them after
// node 7, with the empty name.
const char kNamedKidsWithoutParent[] = "named kids without /Parent are fields of their own";
// A multi-select value is an array, which has no value text.
const char kArrayValue[] = "array value has no value text";
// qpdf's choices hold only the plain strings of /Opt and leave out the
// [export display] pairs, whose export values we write.
const char kQpdfPairs[] = "qpdf leaves out /Opt pairs";
// /V /Off sits on the widgets, not on the field c1_04: the field's value
// is read from the field, as every reader of it does here.
const char kValueOnWidgets[] = "/V on the widgets, none on the field";
// The radio states /1 and /2 stand for the /Opt entries; pdftk shows the
// option of state /1 ("2"), we write /V as stored (as qpdf does).
const char kPdftkOptState[] = "pdftk maps the state through /Opt";
// pdftk prints an empty FieldValue line before the value of these choice
// fields; qpdf agrees with us.
const char kPdftkEmptyFirstValue[] = "pdftk prints an empty value first";
// pdftk lists the group node R, which has no /FT; only valid fields are
// exported.
const char kPdftkGroupNode[] = "pdftk lists a group without /FT";

const std::map<FieldExportDifferenceKey, std::string> kKnownFieldExportDifferences = {
    {{"qpdf/button-set.pdf", "checkbox1", "present", "qpdf"}, kSelfOrphanWidget},
    {{"qpdf/button-set.pdf", "checkbox1", "present", "pdftk"}, kSelfOrphanWidget},
    {{"qpdf/digitally-signed.pdf", "Signature2", "value", "qpdf"}, kSignatureValue},
    {{"qpdf/digitally-signed.pdf", "Signature2", "value", "pdftk"}, kSignatureValue},
    {{"pdfium/links_highlights_annots.pdf", "", "present", "qpdf"}, kNamedKidsWithoutParent},
    {{"pdfium/links_highlights_annots.pdf", "Sub_LeftBottom", "present", "qpdf"}, kNamedKidsWithoutParent},
    {{"pdfium/links_highlights_annots.pdf", "Sub_LeftTop", "present", "qpdf"}, kNamedKidsWithoutParent},
    {{"pdfium/links_highlights_annots.pdf", "Sub_RightBottom", "present", "qpdf"}, kNamedKidsWithoutParent},
    {{"pdfium/links_highlights_annots.pdf", "Sub_RightTop", "present", "qpdf"}, kNamedKidsWithoutParent},
    {{"pdfium/combobox_form.pdf", "Combo_Editable", "options", "qpdf"}, kQpdfPairs},
    {{"pdfium/listbox_form.pdf", "Listbox_MultiSelectMultipleMismatch", "value", "qpdf"}, kArrayValue},
    {{"pdfium/listbox_form.pdf", "Listbox_MultiSelectMultipleValues", "value", "qpdf"}, kArrayValue},
    {{"pdfium/listbox_form.pdf", "Listbox_SingleSelect", "options", "qpdf"}, kQpdfPairs},
    {{"pdfium/listbox_form.pdf", "Listbox_MultiSelectMultipleMismatch", "value", "pdftk"}, kArrayValue},
    {{"pdfium/listbox_form.pdf", "Listbox_MultiSelectMultipleValues", "value", "pdftk"}, kArrayValue},
    {{"pdfium/two_signatures.pdf", "Signature1", "value", "qpdf"}, kSignatureValue},
    {{"pdfium/two_signatures.pdf", "Signature2", "value", "qpdf"}, kSignatureValue},
    {{"pdfium/two_signatures.pdf", "Signature1", "value", "pdftk"}, kSignatureValue},
    {{"pdfium/two_signatures.pdf", "Signature2", "value", "pdftk"}, kSignatureValue},
    {{"pdfjs/160F-2019.pdf", "R", "present", "pdftk"}, kPdftkGroupNode},
    {{"pdfjs/prefilled_f1040.pdf", "topmostSubform[0].Page1[0].c1_04", "value", "qpdf"}, kValueOnWidgets},
    {{"pdfjs/prefilled_f1040.pdf", "topmostSubform[0].Page1[0].c1_04", "value", "pdftk"}, kValueOnWidgets},
    {{"pdfjs/annotation-button-widget.pdf", "formulier1[0].#subform[0].LijstKeuzerondje[0]", "value", "pdftk"}, kPdftkOptState},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst1[0]", "options", "qpdf"}, kQpdfPairs},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst2[0]", "value", "qpdf"}, kArrayValue},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst2[0]", "options", "qpdf"}, kQpdfPairs},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst3[0]", "options", "qpdf"}, kQpdfPairs},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Vervolgkeuzelijst1[0]", "options", "qpdf"}, kQpdfPairs},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Vervolgkeuzelijst2[0]", "options", "qpdf"}, kQpdfPairs},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst1[0]", "value", "pdftk"}, kPdftkEmptyFirstValue},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Keuzelijst2[0]", "value", "pdftk"}, kArrayValue},
    {{"pdfjs/annotation-choice-widget.pdf", "formulier1[0].#subform[0].Vervolgkeuzelijst1[0]", "value", "pdftk"}, kPdftkEmptyFirstValue},
    {{"pdfjs/poppler-395-0-fuzzed.pdf", "undef86349", "present", "qpdf"}, kRebuiltTable},
    {{"pdfjs/poppler-395-0-fuzzed.pdf", "undef86349", "value", "pdftk"}, kSignatureValue},
};

struct FieldExportRow {
    std::string tool, name, attr;
    bool equal = false;
    std::string ours, theirs;
};

class CorpusFieldExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kzr::test::CorpusDir();
        if (m_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
        if (!support::HaveTool("qpdf") || !support::HaveTool("pdftk") || !support::HaveTool("python3")) {
            KZR_SKIP_MISSING("qpdf (qpdf), pdftk (pdftk-java) or python3");
        }
    }

    // Our export of every valid field of the form, as {"fields": [...]}; a
    // field whose export fails is counted and left out.
    std::string ExportFields(PDFDoc& doc, const std::string& file) {
        JsonSerializer json(false, false, true);
        KeyValueSerializerBase* s = &json.StartArray("fields");
        for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
            const Field field = it.GetField();
            if (!field.IsValid()) continue;
            // Into a scratch serializer first, so that a failure leaves no
            // half-written object in the document.
            JsonSerializer one(false, false, false);
            try {
                WriteField(one, field);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                m_failures.push_back(file + ": " + GetFullFieldName(field.GetSDFObj()).ConvertToUtf8() + ": " +
                                     e.GetMessage());
                continue;
            }
            WriteField(*s, field);
            ++m_fields;
        }
        s->EndArray();
        const StringRef text = json.GetJsonText();
        return std::string(text.data(), text.size());
    }

    void CompareFile(const kzr::test::ManifestRow& row) {
        std::unique_ptr<PDFDoc> doc;
        std::string json;
        try {
            doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8((m_dir / row.file).string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            if (!GetAcroFormDict(*doc->GetSDFDoc())) return;
            json = ExportFields(*doc, row.file);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // Opening and walking are the business of other suites.
            return;
        }
        ++m_forms;
        const std::string ours = m_scratch.Write("ours.json", json);
        const char* data = std::getenv("KZR_TEST_DATA_DIR");
        ASSERT_NE(data, nullptr);
        const support::CommandResult r =
            support::RunCommand({support::Python(), (fs::path(data) / "PDF" / "field-export-compare.py").string(),
                                 (m_dir / row.file).string(), row.password, ours});
        ASSERT_EQ(r.status, 0) << row.file << ": " << r.output;
        std::istringstream in(r.output);
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = kzr::test::SplitTabs(line);
            if (f.size() >= 3 && f[0] == "X") {
                m_tool_failures.push_back(row.file + " " + f[1] + ": " + f[2]);
            } else if (f.size() == 7 && f[0] == "R") {
                FieldExportRow r{f[1], f[2], f[3], f[4] == "1", f[5], f[6]};
                ++m_compared[r.tool];
                if (r.attr == "present") ++m_names[r.tool];
                if (r.equal) {
                    ++m_equal[r.tool];
                } else {
                    m_differences.push_back({row.file, r});
                }
            }
        }
    }

    fs::path m_dir;
    support::ScratchDir m_scratch{"kzr-corpus-fields"};
    int m_forms = 0;
    int m_fields = 0;
    std::map<std::string, int> m_names;  // fields matched by name, per tool
    std::map<std::string, int> m_compared;
    std::map<std::string, int> m_equal;
    std::vector<std::pair<std::string, FieldExportRow>> m_differences;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_tool_failures;
};

TEST_F(CorpusFieldExportTest, FieldsMatchQpdfAndPdftk) {
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(m_dir)) {
        // Raw-byte passwords cannot be passed to the tools as text.
        if (row.password.rfind("hex:", 0) == 0) continue;
        CompareFile(row);
    }

    std::printf("%d forms, %d fields and widgets exported (%zu exports failed)\n", m_forms, m_fields, m_failures.size());
    for (const std::string& failure : m_failures) std::printf("  export fails: %s\n", failure.c_str());
    for (const std::string& failure : m_tool_failures) std::printf("  tool fails: %s\n", failure.c_str());
    for (const auto& [tool, count] : m_compared) {
        std::printf("  %-6s %d field names, %d attributes compared, %d equal, %d different\n", tool.c_str(),
                    m_names[tool], count, m_equal[tool], count - m_equal[tool]);
    }
    std::set<FieldExportDifferenceKey> used;
    int known = 0;
    for (const auto& [file, d] : m_differences) {
        const FieldExportDifferenceKey key{file, d.name, d.attr, d.tool};
        const auto it = kKnownFieldExportDifferences.find(key);
        const std::string reason = it == kKnownFieldExportDifferences.end() ? "NOT LISTED" : it->second;
        std::printf("%s\t%s\t%s\t%s\tours=%s\t%s=%s\t%s\n", file.c_str(), d.name.c_str(), d.attr.c_str(),
                    d.tool.c_str(), d.ours.c_str(), d.tool.c_str(), d.theirs.c_str(), reason.c_str());
        if (it == kKnownFieldExportDifferences.end()) {
            ADD_FAILURE() << file << " " << d.name << " " << d.attr << ": ours " << d.ours << ", " << d.tool << " "
                          << d.theirs;
        } else {
            used.insert(key);
            ++known;
        }
    }
    std::printf("%zu differences, %d of them known\n", m_differences.size(), known);
    for (const auto& [key, reason] : kKnownFieldExportDifferences) {
        EXPECT_TRUE(used.count(key)) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key) << " "
                                     << std::get<3>(key) << " agrees now; drop it from the table";
    }
    EXPECT_TRUE(m_failures.empty());
    EXPECT_GT(m_forms, 0);
    EXPECT_GT(m_fields, 0);
}

}  // namespace
}  // namespace kzr::PDF
