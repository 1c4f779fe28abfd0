// The formatter against two independent spreadsheet-format implementations
// (npm packages ssf and numfmt, installed into tests/node_modules by
// scripts/setup and run with node): every case of
// tests/data/Common/data-formatter-peers.tsv must give the text of at least
// one of them, except the listed cases, where our text differs from both by
// design; those must give their recorded text and still differ from both,
// so that the list cannot go stale.
//
// KZR_PEERS_DUMP=<file> writes every case with the three texts, tab-separated,
// for looking at the table as a whole.
#include "Common/DataFormatter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/JsonTextWriter.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Common {
namespace {

struct PeerCase {
    std::string id;
    std::string category;
    std::string code;
    std::string value;
    Int32 kind = 0;
    std::string expect;  // our text for a listed case
    std::string why;     // empty for a case that must match a peer
    int line = 0;
};

// Errors are written "!" and their message, so that they never equal a text.
struct PeerTexts {
    std::string ssf;
    std::string numfmt;
};

std::vector<std::string> PeersSplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::vector<PeerCase> PeersLoadTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<PeerCase> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = PeersSplitTabs(line);
        if (f.size() != 7) throw std::runtime_error(path + ":" + std::to_string(number) + ": 7 fields expected");
        PeerCase c;
        c.id = f[0];
        c.category = f[1];
        c.code = f[2];
        c.value = f[3];
        c.kind = std::stoi(f[4]);
        c.expect = f[5];
        c.why = f[6];
        c.line = number;
        cases.push_back(c);
    }
    return cases;
}

// Kinds 1 and 2 reach the peers as a number (the serial, for dates) when the
// text, spaces around it aside, reads whole as one.
bool PeersAsNumber(const PeerCase& c) {
    if (c.kind != 1 && c.kind != 2) return false;
    const StringRef text = StringRef(c.value).Trim(' ');
    double x = 0;
    return !text.empty() && text.ToDouble(x);
}

std::string PeersInputLines(const std::vector<PeerCase>& cases) {
    std::string lines;
    for (const PeerCase& c : cases) {
        JsonTextWriter w(JsonTextWriter::Form::e_plain);
        w.StartObject();
        w.Key("code");
        w.String(StringRef(c.code));
        w.Key("value");
        w.String(StringRef(c.value));
        w.Key("number");
        w.Bool(PeersAsNumber(c));
        w.EndObject();
        const StringRef text = w.GetText();
        lines.append(text.data(), text.size());
        lines += '\n';
    }
    return lines;
}

std::string PeersField(const JsonDom& line, const char* text_key, const char* error_key) {
    StringRef s;
    if (line.GetStringMember(StringRef(text_key), s)) return std::string(s.data(), s.size());
    if (line.GetStringMember(StringRef(error_key), s)) return "!" + std::string(s.data(), s.size());
    return "!(no answer)";
}

// The peers' texts of each output line; false at the first line that is no
// JSON object.
bool PeersParseAnswers(const std::vector<std::string>& lines, std::vector<PeerTexts>& answers) {
    JsonDom line;  // one document, parsed into again for every line
    struct Freer {
        JsonDom& dom;
        ~Freer() { dom.Free(); }
    } freer{line};
    for (const std::string& text : lines) {
        line.ParseText(StringRef(text));
        if (line.HasParseError() || !line.IsObject()) return false;
        answers.push_back({PeersField(line, "ssf", "ssfError"), PeersField(line, "numfmt", "numfmtError")});
    }
    return true;
}

std::string PeersOurs(DataFormatter& formatter, const PeerCase& c) {
    try {
        return formatter.Format(c.value, c.kind, c.code, "").m_text;
    } catch (const Exception& e) {
        return std::string("!") + e.GetMessage();
    } catch (const std::out_of_range& e) {
        return std::string("!") + e.what();
    }
}

std::string PeersShow(const std::string& text) { return "\"" + text + "\""; }

TEST(DataFormatterPeers, EveryCaseMatchesAPeerOrIsListedWithItsReason) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    const std::filesystem::path common = std::filesystem::path(data) / "Common";
    const std::filesystem::path modules = std::filesystem::path(data).parent_path() / "node_modules";
    if (!support::HaveTool("node")) KZR_SKIP_MISSING("node (nodejs)");
    if (!std::filesystem::exists(modules / "ssf" / "package.json") ||
        !std::filesystem::exists(modules / "numfmt" / "package.json"))
        KZR_SKIP_MISSING("tests/node_modules with ssf and numfmt (scripts/setup runs npm ci in tests/)");

    const std::vector<PeerCase> cases = PeersLoadTable((common / "data-formatter-peers.tsv").string());
    ASSERT_GE(cases.size(), 500u);

    support::ScratchDir dir("kzr-fmt-peers");
    const std::string input = dir.Write("cases.jsonl", PeersInputLines(cases));
    const support::CommandResult run = support::RunCommand(
        {"node", (common / "data-formatter-peers.js").string(), input}, support::ErrorOutput::e_discard);
    ASSERT_TRUE(run.ran && run.status == 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    ASSERT_EQ(lines.size(), cases.size());
    std::vector<PeerTexts> answers;
    ASSERT_TRUE(PeersParseAnswers(lines, answers)) << run.output.substr(0, 2000);

    std::ofstream dump;
    if (const char* path = std::getenv("KZR_PEERS_DUMP")) dump.open(path, std::ios::binary);

    DataFormatter formatter;  // one for all cases: later codes run from its cache
    std::size_t same_ssf = 0, same_numfmt = 0, same_either = 0, listed = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PeerCase& c = cases[i];
        const PeerTexts& peers = answers[i];
        const std::string ours = PeersOurs(formatter, c);
        const bool eq_ssf = ours == peers.ssf, eq_numfmt = ours == peers.numfmt;
        same_ssf += eq_ssf;
        same_numfmt += eq_numfmt;
        same_either += eq_ssf || eq_numfmt;
        if (dump) {
            dump << c.id << '\t' << c.category << '\t' << c.code << '\t' << c.value << '\t' << c.kind << '\t'
                 << ours << '\t' << peers.ssf << '\t' << peers.numfmt << '\t' << c.why << '\n';
        }
        const std::string where = "case " + c.id + " (line " + std::to_string(c.line) + ", " + c.category +
                                  "): code " + PeersShow(c.code) + ", value " + PeersShow(c.value) + ", kind " +
                                  std::to_string(c.kind) + "\n  ours " + PeersShow(ours) + "\n  ssf " +
                                  PeersShow(peers.ssf) + "\n  numfmt " + PeersShow(peers.numfmt);
        if (c.why.empty()) {
            EXPECT_TRUE(eq_ssf || eq_numfmt) << where;
        } else {
            ++listed;
            EXPECT_EQ(ours, c.expect) << where << "\n  listed: " << c.why;
            EXPECT_FALSE(eq_ssf || eq_numfmt) << where << "\n  listed, but a peer now agrees: " << c.why;
        }
    }
    std::cout << "formatter peers: " << cases.size() << " cases, equal to ssf " << same_ssf << ", equal to numfmt "
              << same_numfmt << ", equal to either " << same_either << ", listed " << listed << std::endl;
}

}  // namespace
}  // namespace kzr::Common
