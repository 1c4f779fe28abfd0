// Name and number trees grown by random insertions, saved, and read back by
// an independent reader (qpdf): its object dump walked node by node (order,
// "Limits", balance, every key with its value), its page-label listing (a
// lookup per page in the number tree), its attachment listing and lookups
// by name in the name tree; then reopened by us and walked with the iterator.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WorkerVar.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeCheck.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/PdfFixture.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

using test::CheckKey;
using test::TreeShape;

constexpr UInt32 kPages = 1500;
constexpr int kLabelPuts = 1400;  // random page indexes: some repeat
constexpr int kNamePuts = 1500;
constexpr UInt32 kFirstPage = 10;
constexpr UInt32 kFirstStream = kFirstPage + kPages;

// Catalog 1 with the roots of an embedded-files name tree (3) and a
// page-label number tree (4), the page tree 2 over kPages pages, and one
// small stream per name insertion, holding "v<insertion>".
std::string TreeHostPdf() {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> /PageLabels 4 0 R >>");
    std::string kids;
    for (UInt32 i = 0; i < kPages; ++i) {
        kids += std::to_string(kFirstPage + i) + " 0 R ";
        pdf.Obj(kFirstPage + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    }
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
    pdf.Obj(3, "<< >>");
    pdf.Obj(4, "<< >>");
    for (int i = 0; i < kNamePuts; ++i) {
        const std::string data = "v" + std::to_string(i);
        pdf.Obj(kFirstStream + static_cast<UInt32>(i), "<< /Length LEN >>\nstream\n" + data + "\nendstream");
    }
    return pdf.Build("/Root 1 0 R");
}

// qpdf's object dump ("qpdf" part of its JSON) read as tree nodes. Nodes
// and arrays may be references "N G R" (split nodes get indirect arrays); a value is described by its "/St"
// number (page labels) or its "/F" text (file specifications).
class QpdfDumpReader {
public:
    struct Node {
        WorkerVar value;
        std::string ref;
    };

    QpdfDumpReader(WorkerVar objects, bool is_name_tree)
        : m_objects(std::move(objects)), m_leaf(is_name_tree ? "/Names" : "/Nums") {}

    Node Deref(const WorkerVar& v) const {
        const std::string ref = v.AsStdString();
        if (!v.IsString() || ref.size() < 5 || ref.compare(ref.size() - 2, 2, " R") != 0) return {v, ""};
        return {m_objects.GetByKey("obj:" + ref).GetByKey(std::string("value")), ref};
    }
    UInt64 Id(const Node& node) const { return std::hash<std::string>()(node.ref); }
    bool Kids(const Node& node, std::vector<Node>& out) const {
        const WorkerVar kids = Deref(node.value.GetByKey(std::string("/Kids"))).value;
        if (!kids.IsArray()) return false;
        for (UInt32 i = 0; i < kids.Size(); ++i) out.push_back(Deref(kids.At(i)));
        return true;
    }
    bool Leaf(const Node& node, std::vector<CheckKey>& keys, std::vector<std::string>& values) const {
        const WorkerVar arr = Deref(node.value.GetByKey(std::string(m_leaf))).value;
        if (!arr.IsArray()) return false;
        for (UInt32 i = 0; i < arr.Size(); ++i) {
            if (i % 2 == 0) {
                keys.push_back(KeyOf(arr.At(i)));
            } else {
                values.push_back(Describe(Deref(arr.At(i)).value));
            }
        }
        return true;
    }
    bool Limits(const Node& node, CheckKey& lo, CheckKey& hi) const {
        const WorkerVar limits = Deref(node.value.GetByKey(std::string("/Limits"))).value;
        if (!limits.IsArray() || limits.Size() != 2) return false;
        lo = KeyOf(limits.At(0));
        hi = KeyOf(limits.At(1));
        return true;
    }

    // Strings of the dump are "u:" and the text, or "b:" and hexadecimal.
    static std::string Text(const WorkerVar& v) {
        const std::string s = v.AsStdString();
        if (s.rfind("u:", 0) == 0) return s.substr(2);
        std::string bytes;
        for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }
    static CheckKey KeyOf(const WorkerVar& v) {
        CheckKey k;
        if (v.IsNumber()) {
            k.is_number = true;
            k.number = v.AsDouble();
        } else {
            k.bytes = Text(v);
        }
        return k;
    }
    static std::string Describe(const WorkerVar& v) {
        const WorkerVar st = v.GetByKey(std::string("/St"));
        if (st.IsNumber()) return std::to_string(st.AsInt());
        return Text(v.GetByKey(std::string("/F")));
    }

private:
    WorkerVar m_objects;
    const char* m_leaf;
};

std::string AlnumKey(std::mt19937& rng) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string key(1 + rng() % 8, 'a');
    for (char& c : key) c = kChars[rng() % (sizeof kChars - 1)];
    return key;
}

WorkerVar QpdfJson(const std::string& key, const std::string& path) {
    const auto [code, out] = test::RunQpdf("--json=2 --json-key=" + key, path);
    EXPECT_EQ(code, 0) << out.substr(0, 2000);
    Int32 error_at = -1;
    WorkerVar json = WorkerVar::FromJson(StringRef(out.c_str()), &error_at);
    EXPECT_TRUE(json.IsDict()) << "qpdf's JSON does not parse at " << error_at;
    return json.GetByKey(key);
}

TEST(NNTreeSave, RandomTreesReadBackInOrderByAnotherReader) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    test::ScratchDir dir;
    std::unique_ptr<SDFDoc> doc = test::OpenBytes(TreeHostPdf());
    Obj* names_root = doc->GetObj(3);
    Obj* labels_root = doc->GetObj(4);

    std::mt19937 rng(31337);
    std::map<std::string, int> names;  // key to the insertion whose stream it names
    std::map<double, int> labels;      // page index to its /St
    for (int i = 0; i < std::max(kNamePuts, kLabelPuts); ++i) {
        if (i < kNamePuts) {
            const std::string key = i % 10 == 9 ? std::next(names.begin(), rng() % names.size())->first : AlnumKey(rng);
            auto* filespec = new Dict();
            filespec->Put(Name("Type"), new Name("Filespec"));
            filespec->Put(Name("F"), new Str(key.c_str()));
            Obj* ef = filespec->Put(Name("EF"), new Dict())->second;
            ef->Put(Name("F"), doc->GetObj(kFirstStream + static_cast<UInt32>(i)));
            NNTreeIterator::PutNode(names_root, StringRef(key.c_str()), filespec);
            names[key] = i;
        }
        if (i < kLabelPuts) {
            const double page = i == kLabelPuts / 2 ? 0 : static_cast<double>(rng() % kPages);
            auto* label = new Dict();
            label->Put(Name("S"), new Name("D"));
            label->Put(Name("St"), new Number(i + 1));
            NNTreeIterator::PutNode(labels_root, Number(page), label);
            labels[page] = i + 1;
        }
    }
    const std::string path = dir.File("trees.pdf");
    doc->Save(test::U(path), 0, nullptr, "%PDF-1.7");
    ASSERT_EQ(test::QpdfCheck(path), "");

    // The object dump, walked as trees.
    const WorkerVar dump = QpdfJson("qpdf", path);
    ASSERT_TRUE(dump.IsArray());
    const WorkerVar objects = dump.At(1);
    for (const bool is_names : {true, false}) {
        QpdfDumpReader reader(objects, is_names);
        const WorkerVar catalog = reader.Deref(objects.GetByKey(std::string("trailer")).GetByKey(std::string("value")).GetByKey(std::string("/Root"))).value;
        const QpdfDumpReader::Node root =
            reader.Deref(is_names ? catalog.GetByKey(std::string("/Names")).GetByKey(std::string("/EmbeddedFiles")) : catalog.GetByKey(std::string("/PageLabels")));
        const TreeShape shape = test::ShapeWalk<QpdfDumpReader>(reader).Run(root);
        EXPECT_TRUE(test::BalancedAfterInsertion(shape)) << (is_names ? "names" : "numbers");
        std::vector<CheckKey> want_keys;
        std::vector<std::string> want_values;
        if (is_names) {
            for (const auto& [key, i] : names) {
                want_keys.push_back(CheckKey{false, 0, key});
                want_values.push_back(key);
            }
        } else {
            for (const auto& [page, st] : labels) {
                want_keys.push_back(CheckKey{true, page, ""});
                want_values.push_back(std::to_string(st));
            }
        }
        EXPECT_TRUE(shape.keys == want_keys) << (is_names ? "names" : "numbers");
        EXPECT_TRUE(shape.values == want_values) << (is_names ? "names" : "numbers");
    }

    // Page labels as qpdf finds them, page by page, in page order.
    const WorkerVar listed = QpdfJson("pagelabels", path);
    ASSERT_EQ(listed.Size(), labels.size());
    UInt32 at = 0;
    for (const auto& [page, st] : labels) {
        const WorkerVar entry = listed.At(at++);
        EXPECT_EQ(entry.GetByKey(std::string("index")).AsDouble(), page);
        EXPECT_EQ(entry.GetByKey(std::string("label")).GetByKey(std::string("/St")).AsInt(), st) << page;
    }

    // Attachments: every name with its own stream; lookups by name.
    const WorkerVar attachments = QpdfJson("attachments", path);
    EXPECT_EQ(attachments.DictSize(), names.size());
    for (const auto& [key, i] : names) {
        EXPECT_EQ(attachments.GetByKey(key).GetByKey(std::string("preferredname")).AsStdString(), key);
    }
    std::vector<std::string> probes = {names.begin()->first, names.rbegin()->first};
    for (int k = 0; k < 24; ++k) probes.push_back(std::next(names.begin(), rng() % names.size())->first);
    for (const std::string& key : probes) {
        const auto [code, out] = test::RunQpdf("--show-attachment=" + key, path);
        EXPECT_EQ(code, 0) << key;
        EXPECT_EQ(out, "v" + std::to_string(names[key])) << key;
    }

    // Reopened by us: both trees walk in order with the right values.
    std::unique_ptr<SDFDoc> again = test::OpenPath(path);
    Obj* catalog = again->GetRoot();
    NNTreeIterator it = NNTreeIterator::Begin(catalog->FindObj(Name("PageLabels")), false);
    for (const auto& [page, st] : labels) {
        ASSERT_FALSE(it.IsEnd());
        EXPECT_EQ(it.Key()->GetNumber(), page);
        EXPECT_EQ(it.Value()->FindObj(Name("St"))->GetNumber(), st);
        it.Next();
    }
    EXPECT_TRUE(it.IsEnd());
    Obj* files = catalog->FindObj(Name("Names"))->FindObj(Name("EmbeddedFiles"));
    for (const auto& [key, i] : names) {
        NNTreeIterator hit = NNTreeIterator::FindImplNames(files, StringRef(key.c_str()));
        ASSERT_FALSE(hit.IsEnd()) << key;
        EXPECT_EQ(hit.Value()->FindObj(Name("EF"))->FindObj(Name("F"))->GetObjNum(), kFirstStream + i) << key;
    }
}

}  // namespace
}  // namespace kzr::SDF
