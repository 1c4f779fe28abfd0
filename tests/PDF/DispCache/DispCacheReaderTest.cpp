// The display-list reader on the document's display cache: a parse double
// writes hand-made records through the record writer on the job thread
// (forms as sub-lists, as the builder records them), and the reader must
// read them as the content-stream reader reads the content, refuse refs the
// list's Disp did not register, and read while the job is still writing.
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "DispListTestDoc.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispListOutput.h"

namespace kzr::PDF::testing {
namespace {

using R = DispRecord;

// What the parse double writes: the records of each content object, the
// objects it registers with the Disp, and a pause after each record.
struct ParsePlan {
    std::map<const SDF::Obj*, RecordWriter> lists;
    std::vector<const SDF::Obj*> refs;
    int pause_ms = 0;
};
ParsePlan* g_plan = nullptr;

class RecordParse final : public iDispParse {
public:
    RecordParse(SDF::Obj* key, Disp& disp, const ContentResources& resources, const DispRecursionSet& recursion)
        : m_disp(disp), m_out(&disp), m_resources(resources), m_recursion(recursion) {
        auto it = g_plan->lists.find(key);
        if (it != g_plan->lists.end()) {
            const std::vector<UInt8>& bytes = it->second.Bytes();
            std::vector<std::size_t> starts = it->second.RecordStarts();
            starts.push_back(bytes.size());
            std::size_t at = 0;
            for (std::size_t cut : starts) {
                if (cut > at) m_records.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(cut));
                at = cut;
            }
        }
    }
    void BeginContent() override {
        for (const SDF::Obj* ref : g_plan->refs) m_disp.RegisterRef(ref);
    }
    const char* ReadOperator() override { return m_next < m_records.size() ? "r" : ""; }
    bool OprDispatch(const char*) override {
        const std::vector<UInt8>& record = m_records[m_next++];
        m_out.Put(record[0], record.size());
        if (record.size() > 1) {
            Filters::ExtBufInputFilter rest(record.data() + 1, record.size() - 1);
            Filters::FilterReader reader(&rest);
            m_out.PutFromReader(reader, record.size() - 1);
        }
        m_out.Commit();
        if (record[0] == static_cast<UInt8>(R::kFormXObject) && record.size() == 9) {
            UInt64 raw;
            std::memcpy(&raw, record.data() + 1, sizeof(raw));
            SDF::Obj* form = reinterpret_cast<SDF::Obj*>(raw);
            if (g_plan->lists.count(form)) {
                DispView* view = m_disp.GetCache()->GetOrStartView(form, m_disp);
                if (m_out.IsCommitted()) m_out.PublishCommitted();
                m_disp.DoParse(view, m_resources, m_recursion);
                m_out.Restart();
            }
        }
        if (m_out.IsCommitted()) m_out.PublishCommitted();
        if (g_plan->pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(g_plan->pause_ms));
        return true;
    }
    bool IsContentEnd() const override { return false; }
    bool EndOfData() override { return false; }
    void Flush() override { m_out.Flush(); }
    bool IsCommitted() const override { return m_out.IsCommitted(); }
    void PublishCommitted() override { m_out.PublishCommitted(); }

private:
    Disp& m_disp;
    DispListOutput m_out;
    const ContentResources& m_resources;
    const DispRecursionSet& m_recursion;
    std::vector<std::vector<UInt8>> m_records;
    std::size_t m_next = 0;
};

std::unique_ptr<iDispParse> MakeRecordParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                            const DispRecursionSet& recursion) {
    return std::make_unique<RecordParse>(key, disp, resources, recursion);
}

// The XObjects case of the replay table, with the form as a sub-list.
class CacheDoc : public ::testing::Test {
protected:
    CacheDoc() : mp_doc(std::make_unique<ListDoc>("/Im Do /GS gs 0 0 1 1 re f /Fm Do 1 1 1 1 re f")), m_doc(*mp_doc) {
        RecordWriter page;
        page.Op(R::kImageXObject).Ref(m_doc.Obj(6)).Op(R::kExtGState).Ref(m_doc.Obj(9));
        page.Op(R::kRect).Fs({0, 0, 1, 1}).Op(R::kFill).Op(R::kFormXObject).Ref(m_doc.Obj(7));
        page.Op(R::kRect).Fs({1, 1, 1, 1}).Op(R::kFill);
        RecordWriter form;
        form.Op(R::kRect).Fs({0, 0, 5, 5}).Op(R::kFill);
        m_plan.lists[m_doc.PageObj()] = page;
        m_plan.lists[m_doc.Obj(7)] = form;
        m_plan.refs = {m_doc.Obj(6), m_doc.Obj(7), m_doc.Obj(9)};
        g_plan = &m_plan;
        DispCache* cache = EnsureDispCache(*m_doc.Doc().GetSDFDoc());
        EXPECT_NE(cache, nullptr);
        if (cache) cache->SetParseFactory(&MakeRecordParse);
    }
    // The document (and with it the cache and its job threads) goes first.
    ~CacheDoc() override {
        mp_doc.reset();
        g_plan = nullptr;
    }

    ParsePlan m_plan;
    std::unique_ptr<ListDoc> mp_doc;
    ListDoc& m_doc;
};

TEST_F(CacheDoc, ReadsThePageListOfTheDocumentsCache) {
    ElementReaderImpl content;
    const std::vector<std::string> expected = DescribePage(content, m_doc.FirstPage());
    ASSERT_EQ(expected.size(), 7u);
    DispListReader reader;
    EXPECT_EQ(DescribePage(reader, m_doc.FirstPage()), expected);
    // A second reader reads the same finished list.
    DispListReader again;
    EXPECT_EQ(DescribePage(again, m_doc.FirstPage()), expected);
}

TEST_F(CacheDoc, ReadsWhileTheJobWrites) {
    m_plan.pause_ms = 5;
    ElementReaderImpl content;
    const std::vector<std::string> expected = DescribePage(content, m_doc.FirstPage());
    DispListReader reader;
    EXPECT_EQ(DescribePage(reader, m_doc.FirstPage()), expected);
}

TEST_F(CacheDoc, RefsTheDispDidNotRegisterAreRefused) {
    // The ExtGState is named but never registered: the list fails there.
    m_plan.refs = {m_doc.Obj(6), m_doc.Obj(7)};
    DispListReader reader;
    reader.Begin(m_doc.FirstPage(), nullptr);
    ASSERT_NE(reader.Next(), nullptr);  // the image
    EXPECT_THROW(reader.Next(), DispListFormatException);
    reader.EndPage();
}

}  // namespace
}  // namespace kzr::PDF::testing
