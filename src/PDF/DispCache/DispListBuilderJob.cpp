// The builder working for a Disp: the job as its host (cancel flag, refs,
// adopted operands, nested views parsed on the job thread), the Disp's
// record writer as its sink, and the parse that DoParse drives.
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispListOutput.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// Connects DispListBuilder to a Disp through thin adapters. The host passes references, kept
// objects and nested views on to the job, the sink turns finished records into writes on the
// Disp's output, and the parse object lets DoParse drive the builder step by step. A nested object
// goes from the host back into DoParse, so lists are parsed recursively on the same Disp. The host
// keeps only a reference to the Disp, which therefore has to outlive it.
class DispJobHost final : public iDispBuildHost {
public:
    explicit DispJobHost(Disp& disp) : m_disp(disp) {}
    bool IsCancelled() const override { return m_disp.IsCancelled(); }
    void RegisterRef(const SDF::Obj* obj) override { m_disp.RegisterRef(obj); }
    void KeepObject(SDF::Obj* obj) override { m_disp.AdoptObject(obj); }
    void PrepareSubList(SDF::Obj* object) override { m_disp.GetCache()->GetOrStartView(object, m_disp); }
    void ParseSubList(SDF::Obj* object, const ContentResources& resources,
                      const DispRecursionSet& recursion) override {
        DispView* view = m_disp.GetCache()->GetOrStartView(object, m_disp);
        // An ended view (recorded, stopped or failed) is not parsed again.
        if (view) m_disp.DoParse(view, resources, recursion);
    }

private:
    Disp& m_disp;
};

// The Disp's record writer behind the sink: a record is put whole, its
// first field asking for the room of all of it.
class DispOutputSink final : public DispRecordSink {
public:
    explicit DispOutputSink(Disp& disp) : m_out(&disp) {}

    // Writes size bytes and then zero_fill zero bytes. The first byte goes out alone, the rest in
    // 8-byte words and then single bytes: 23 bytes with zero_fill 11 give 1 byte, two words, 6
    // bytes, one zero word and 3 zero bytes.
    void PutRecord(const UInt8* bytes, std::size_t size, UInt64 zero_fill) override {
        if (size == 0) return;
        m_out.Put(bytes[0], UInt64{size} + zero_fill);
        std::size_t at = 1;
        if (size - at > 64) {
            // Inline-image samples: one copy.
            Filters::ExtBufInputFilter data(bytes + at, size - at);
            Filters::FilterReader reader(&data);
            m_out.PutFromReader(reader, size - at);
            at = size;
        }
        for (; at + 8 <= size; at += 8) {
            UInt64 word = 0;
            // Copied because bytes + at need not be aligned for a UInt64.
            std::memcpy(&word, bytes + at, sizeof(word));
            m_out.Put(word);
        }
        for (; at < size; ++at) m_out.Put(bytes[at]);
        UInt64 zeros = zero_fill;
        for (; zeros >= 8; zeros -= 8) m_out.Put(UInt64{0});
        for (; zeros > 0; --zeros) m_out.Put(UInt8{0});
    }

    // Commits what the operator wrote, then counts the operator. Counting from 0, the 252nd call
    // finds 251, sets the count back to 0 and publishes, so committed records go out in batches.
    void EndOperator() override {
        m_out.Commit();
        const UInt64 before = m_out.GetCount();
        m_out.SetCount(before + 1);
        if (before > 250) {
            m_out.SetCount(0);
            if (m_out.IsCommitted()) m_out.PublishCommitted();
        }
        // Comes after the commit, so a new chunk is asked for between operators and not inside a
        // record.
        if (IsChunkFull()) FreshChunk();
    }

    void ResumeAfterSubList() override { m_out.Restart(); }
    void Flush() override { m_out.Flush(); }
    void PublishCommitted() override { m_out.PublishCommitted(); }
    bool IsCommitted() const override { return m_out.IsCommitted(); }

protected:
    void Commit() override { m_out.Commit(); }
    // HasChunk comes first: without a chunk there is no room to run out of, and GetRoom is not
    // asked.
    bool IsChunkFull() const override { return m_out.HasChunk() && m_out.GetRoom() == 0; }
    void FreshChunk() override { m_out.Reserve(0); }

private:
    DispListOutput m_out;
};

// The parse DoParse runs: the builder and its writer.
class DispListBuilderParse final : public iDispParse {
public:
    DispListBuilderParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                         const DispRecursionSet& recursion)
        : m_builder(key, disp, resources, recursion) {}
    void BeginContent() override { m_builder.BeginContent(); }
    const char* ReadOperator() override { return m_builder.ReadOperator(); }
    bool OprDispatch(const char* keyword) override { return m_builder.OprDispatch(keyword); }
    bool IsContentEnd() const override { return m_builder.IsContentEnd(); }
    bool EndOfData() override { return m_builder.EndOfData(); }
    // Output calls go past the builder to its output, while the parsing calls above stay with the
    // builder.
    void Flush() override { m_builder.GetOutput().Flush(); }
    bool IsCommitted() const override { return m_builder.GetOutput().IsCommitted(); }
    void PublishCommitted() override { m_builder.GetOutput().PublishCommitted(); }

private:
    DispListBuilder m_builder;
};

}  // namespace

// The content may be null or belong to no document; the base parser then gets a null document.
DispListBuilder::DispListBuilder(SDF::Obj* content, Disp& disp, const ContentResources& resources,
                                 const DispRecursionSet& recursion)
    : SDF::Parser(content && content->GetDoc() ? content->GetDoc()->GetImpl() : nullptr),
      m_own_host(std::make_unique<DispJobHost>(disp)),
      mp_sink(std::make_unique<DispOutputSink>(disp)),
      mp_content(content),
      m_resources(resources),
      m_recursion(recursion) {
    // m_own_host owns the object; mp_host is the plain pointer that the operator code calls
    // through.
    mp_host = m_own_host.get();
    // Resources that already have a document keep it; others take the content's.
    if (!m_resources.GetDoc() && content) m_resources.SetDoc(content->GetDoc());
    m_record.reserve(64);
}

std::unique_ptr<iDispParse> MakeDispListBuilderParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                                     const DispRecursionSet& recursion) {
    return std::make_unique<DispListBuilderParse>(key, disp, resources, recursion);
}

}  // namespace kzr::PDF
