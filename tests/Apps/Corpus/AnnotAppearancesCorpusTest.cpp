// annot-appearances over a few small corpus files with annotations: for each
// drawn kind, the smallest unencrypted file tagged with it (not one our
// reader must rebuild). The saved files are read back by qpdf (--check, and
// the annotations of `qpdf --json` through tests/data/PDF/qpdf-annot-data.py):
// - regenerated, every annotation of a kind whose generator is built has
//   a normal appearance, and the tool's list names the same annotations
//   (page, index, kind) as qpdf sees in the file;
// - stripped, no annotation of a drawn kind (widgets among them) has one,
//   and every other annotation (pop-ups) keeps what it had;
// - every widget of the pages is listed with its field's type as read from
//   qpdf's objects (tests/data/PDF/qpdf-widget-fields.py), and a widget
//   keeps an appearance it had.
// Skips without the corpus, qpdf or python3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "CorpusManifest.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace {

using namespace kzr;
namespace fs = std::filesystem;

// The drawn kinds, and whether each one's generator is built (its
// annotations then must have /AP /N after a regeneration).
const std::map<std::string, bool> kGeneratorBuilt = {
    {"Square", true},    {"Circle", true},         {"Polygon", true}, {"PolyLine", true},
    {"Ink", true},       {"Highlight", true},      {"Underline", true}, {"StrikeOut", true},
    {"Squiggly", true},  {"Caret", true},          {"Link", true},    {"Text", true},
    {"Sound", true},     {"FileAttachment", true}, {"Line", true},    {"Stamp", true},
    {"Redact", true},    {"FreeText", true},       {"Widget", true},
};

// Annotations whose refresh fails by design, with the reason: their
// generator refuses the entry named.
struct KnownRefusal {
    const char* file;
    int page;
    int index;
    const char* why;
};
const KnownRefusal kKnownRefusals[] = {
    {"pdfium/polygon_annot.pdf", 1, 1, "/Vertices holds an odd count of numbers (7)"},
};

bool IsKnownRefusal(const std::string& file, const std::tuple<int, int, std::string>& key) {
    for (const KnownRefusal& k : kKnownRefusals) {
        if (file == k.file && std::get<0>(key) == k.page && std::get<1>(key) == k.index) return true;
    }
    return false;
}

// Files with these tags are left to the whole-corpus comparison: what our
// reader repairs of them is not the subject here.
const char* const kDamageTags[] = {"qpdf:errors", "pdfinfo-fails", "junk-before-header"};

bool HasTag(const std::string& tags, const std::string& tag) {
    std::istringstream in(tags);
    for (std::string t; in >> t;)
        if (t == tag) return true;
    return false;
}

// One annotation: page, index in /Annots, kind.
using AnnotKey = std::tuple<int, int, std::string>;

struct AnnotRow {
    AnnotKey key;
    bool has_normal = false;
    std::string status;  // the tool's; empty for qpdf's rows
    std::string field;   // the tool's field type column
};

// The output lines of one of the qpdf reading scripts of tests/data/PDF.
std::vector<std::string> QpdfScriptLines(const char* script, const std::string& path) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    const support::CommandResult r = support::RunCommand(
        {support::Python(), (fs::path(data ? data : "") / "PDF" / script).string(), path},
        support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0) << script << " " << path << ": " << r.output;
    return support::OutputLines(r.output);
}

// The "A" lines of qpdf-annot-data.py: page, index, subtype, rect, flags,
// colour, appearance ("stream N G" for one), ...
std::vector<AnnotRow> QpdfRows(const std::string& path) {
    std::vector<AnnotRow> rows;
    for (const std::string& line : QpdfScriptLines("qpdf-annot-data.py", path)) {
        const std::vector<std::string> f = test::SplitTabs(line);
        if (f.size() < 8 || f[0] != "A") continue;
        rows.push_back({{std::stoi(f[1]), std::stoi(f[2]), f[3]}, f[7].rfind("stream ", 0) == 0, "", ""});
    }
    EXPECT_FALSE(rows.empty()) << path << ": qpdf lists no annotation";
    return rows;
}

// The tool's --list rows: page index subtype x1 y1 x2 y2 flags had has status
// field.
std::vector<AnnotRow> ToolRows(const std::string& output) {
    std::vector<AnnotRow> rows;
    const std::vector<std::string> lines = support::OutputLines(output);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = test::SplitTabs(lines[i]);
        if (f.size() != 12) {
            ADD_FAILURE() << "list row: " << lines[i];
            continue;
        }
        rows.push_back({{std::stoi(f[0]), std::stoi(f[1]), f[2]}, f[9] == "1", f[10], f[11]});
    }
    return rows;
}

bool IsDrawnKind(const std::string& kind) { return kGeneratorBuilt.count(kind) != 0; }

// The "W" lines of qpdf-widget-fields.py: (page, index) -> field type.
std::map<std::pair<int, int>, std::string> QpdfWidgetTypes(const std::string& path) {
    std::map<std::pair<int, int>, std::string> types;
    for (const std::string& line : QpdfScriptLines("qpdf-widget-fields.py", path)) {
        const std::vector<std::string> f = test::SplitTabs(line);
        if (f.size() == 4 && f[0] == "W") types[{std::stoi(f[1]), std::stoi(f[2])}] = f[3];
    }
    return types;
}

class AnnotAppearancesTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_corpus = test::CorpusDir();
        if (m_corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
        KZR_REQUIRE_TOOL("qpdf");
        KZR_REQUIRE_TOOL("python3");
        // The smallest usable file of each drawn kind.
        std::map<std::string, std::pair<std::uintmax_t, std::string>> smallest;
        for (const test::ManifestRow& row : test::ReadManifest(m_corpus)) {
            if (!row.password.empty() || row.tags.find("enc:") != std::string::npos) continue;
            bool damaged = false;
            for (const char* tag : kDamageTags) damaged |= HasTag(row.tags, tag);
            if (damaged) continue;
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(m_corpus / row.file, ec);
            if (ec || size > 200 * 1024) continue;
            if (HasTag(row.tags, "annot:Widget")) m_widget_files.push_back(row.file);
            for (const auto& [kind, built] : kGeneratorBuilt) {
                if (!HasTag(row.tags, "annot:" + kind)) continue;
                auto& best = smallest[kind];
                if (best.second.empty() || size < best.first) best = {size, row.file};
            }
        }
        std::set<std::string> files;
        for (const auto& [kind, best] : smallest) files.insert(best.second);
        m_files.assign(files.begin(), files.end());
        ASSERT_GE(m_files.size(), 3u) << "the corpus has too few files with annotations";
        ASSERT_GE(m_widget_files.size(), 3u) << "the corpus has too few files with widgets";
    }

    // Runs the tool; answers its list.
    std::vector<AnnotRow> RunTool(const std::vector<std::string>& options, const std::string& in,
                                  const std::string& out) {
        std::vector<std::string> argv = {KZR_ANNOT_APPEARANCES, "--list"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {in, out});
        const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
        EXPECT_EQ(r.status, 0) << in << ": " << r.output;
        return ToolRows(r.output);
    }

    // A save that changed nothing copies the file, with whatever qpdf
    // warns of in it (status 3); a file we wrote passes.
    void ExpectQpdfCheckPasses(const std::string& path, const std::string& source) {
        const support::CommandResult r = support::RunCommand({"qpdf", "--check", path});
        if (support::ReadFile(path) == support::ReadFile(source)) {
            EXPECT_EQ(r.status, support::RunCommand({"qpdf", "--check", source}).status) << source << ": " << r.output;
            return;
        }
        EXPECT_EQ(r.status, 0) << source << ": " << r.output;
    }

    fs::path m_corpus;
    std::vector<std::string> m_files;
    std::vector<std::string> m_widget_files;  // every usable file with widgets
};

TEST_F(AnnotAppearancesTool, RegeneratedFilesPassQpdfAndTheBuiltKindsHaveAppearances) {
    support::ScratchDir dir("annot-appearances");
    for (std::size_t n = 0; n < m_files.size(); ++n) {
        const std::string& file = m_files[n];
        SCOPED_TRACE(file);
        const std::string out = dir.File(std::to_string(n) + ".pdf");
        const std::vector<AnnotRow> listed = RunTool({}, (m_corpus / file).string(), out);
        ExpectQpdfCheckPasses(out, (m_corpus / file).string());
        std::set<AnnotKey> drawn_in_file;
        for (const AnnotRow& row : QpdfRows(out)) {
            const std::string& kind = std::get<2>(row.key);
            if (!IsDrawnKind(kind)) continue;
            drawn_in_file.insert(row.key);
            if (kGeneratorBuilt.at(kind) && !IsKnownRefusal(file, row.key)) {
                EXPECT_TRUE(row.has_normal) << kind << " on page " << std::get<0>(row.key) << " at "
                                            << std::get<1>(row.key) << " has no /AP /N";
            }
        }
        std::set<AnnotKey> listed_keys;
        for (const AnnotRow& row : listed) {
            listed_keys.insert(row.key);
            if (IsKnownRefusal(file, row.key)) {
                EXPECT_NE(row.status, "ok") << "a known refusal now succeeds: drop it from the table";
            } else if (kGeneratorBuilt.count(std::get<2>(row.key)) && kGeneratorBuilt.at(std::get<2>(row.key))) {
                EXPECT_EQ(row.status, "ok") << std::get<2>(row.key) << " at " << std::get<1>(row.key);
            }
        }
        EXPECT_EQ(listed_keys, drawn_in_file) << "the list and qpdf name different annotations";
        EXPECT_FALSE(drawn_in_file.empty());
    }
}

TEST_F(AnnotAppearancesTool, StrippedFilesKeepOnlyTheOtherKindsAppearances) {
    support::ScratchDir dir("annot-appearances");
    for (std::size_t n = 0; n < m_files.size(); ++n) {
        const std::string& file = m_files[n];
        SCOPED_TRACE(file);
        const std::string source = (m_corpus / file).string();
        const std::string out = dir.File(std::to_string(n) + ".pdf");
        const std::vector<AnnotRow> listed = RunTool({"--strip"}, source, out);
        ExpectQpdfCheckPasses(out, source);
        std::map<AnnotKey, bool> others_before;
        for (const AnnotRow& row : QpdfRows(source))
            if (!IsDrawnKind(std::get<2>(row.key))) others_before[row.key] = row.has_normal;
        std::map<AnnotKey, bool> others_after;
        for (const AnnotRow& row : QpdfRows(out)) {
            if (IsDrawnKind(std::get<2>(row.key)))
                EXPECT_FALSE(row.has_normal) << std::get<2>(row.key) << " at " << std::get<1>(row.key);
            else
                others_after[row.key] = row.has_normal;
        }
        EXPECT_EQ(others_after, others_before);
        for (const AnnotRow& row : listed) EXPECT_FALSE(row.has_normal);
    }
}

TEST_F(AnnotAppearancesTool, WidgetsAreListedWithTheirFieldTypesAndKeepTheirAppearances) {
    support::ScratchDir dir("annot-appearances");
    std::set<std::string> types_seen;
    for (std::size_t n = 0; n < m_widget_files.size(); ++n) {
        const std::string& file = m_widget_files[n];
        SCOPED_TRACE(file);
        const std::string source = (m_corpus / file).string();
        const std::string out = dir.File(std::to_string(n) + ".pdf");
        const std::vector<AnnotRow> listed = RunTool({}, source, out);
        std::map<std::pair<int, int>, std::string> tool_types;
        for (const AnnotRow& row : listed) {
            const auto [page, index, kind] = row.key;
            if (kind != "Widget") {
                EXPECT_EQ(row.field, "-") << kind << " at " << index;
                continue;
            }
            tool_types[{page, index}] = row.field;
        }
        const std::map<std::pair<int, int>, std::string> qpdf_types = QpdfWidgetTypes(source);
        EXPECT_FALSE(qpdf_types.empty()) << "qpdf finds no widget";
        for (const auto& [where, type] : qpdf_types) {
            types_seen.insert(type);
            const auto it = tool_types.find(where);
            if (it == tool_types.end()) {
                ADD_FAILURE() << "widget on page " << where.first << " at " << where.second << " is not listed";
                continue;
            }
            EXPECT_EQ(it->second, type) << "widget on page " << where.first << " at " << where.second;
        }
        std::map<AnnotKey, bool> had;
        for (const AnnotRow& row : QpdfRows(source))
            if (std::get<2>(row.key) == "Widget") had[row.key] = row.has_normal;
        for (const AnnotRow& row : QpdfRows(out)) {
            if (std::get<2>(row.key) == "Widget" && had[row.key])
                EXPECT_TRUE(row.has_normal) << "widget at " << std::get<1>(row.key) << " lost its appearance";
        }
    }
    // The corpus has every kind of field; a reading that mixes them up
    // would show here.
    for (const char* type : {"Tx", "Ch.combo", "Ch.list", "Btn.push", "Btn.check", "Btn.radio", "Sig"})
        EXPECT_TRUE(types_seen.count(type)) << type << " not among the corpus's widgets";
}

}  // namespace
