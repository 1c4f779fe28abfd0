#pragma once
// Helpers of the display-list builder tests: a job stand-in that records
// every list in memory (sub-lists once per object, as a job does), the
// expected record bytes written field by field from the record format, and
// one-page files around a content stream.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/DispRecordVectorSink.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::PDF::builder_testing {

using testing::ObjectsFile;
using testing::ObjOf;
using testing::OpenObjects;

// Expected bytes, one field at a time, in the machine's order.
class Bytes {
public:
    Bytes& Code(int code) {
        m_bytes.push_back(static_cast<UInt8>(code));
        return *this;
    }
    Bytes& F(float value) { return Put(&value, sizeof(value)); }
    Bytes& I(Int32 value) { return Put(&value, sizeof(value)); }
    Bytes& D(double value) { return Put(&value, sizeof(value)); }
    Bytes& R(const void* ref) {
        const UInt64 address = reinterpret_cast<UInt64>(ref);
        return Put(&address, sizeof(address));
    }
    Bytes& Raw(const std::string& text) { return Put(text.data(), text.size()); }
    const std::vector<UInt8>& Get() const { return m_bytes; }

private:
    Bytes& Put(const void* data, std::size_t size) {
        const UInt8* p = static_cast<const UInt8*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
        return *this;
    }
    std::vector<UInt8> m_bytes;
};

// Reads fields back out of a list, for the checks of single fields.
inline float FloatAt(const std::vector<UInt8>& bytes, std::size_t at) {
    float value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
inline Int32 IntAt(const std::vector<UInt8>& bytes, std::size_t at) {
    Int32 value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
inline SDF::Obj* RefAt(const std::vector<UInt8>& bytes, std::size_t at) {
    UInt64 value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return reinterpret_cast<SDF::Obj*>(value);
}

// The job stand-in: lists by content object, each parsed at most once.
class TestHost : public iDispBuildHost {
public:
    ~TestHost() override {
        for (SDF::Obj* obj : m_kept) SDF::ReleaseObj(obj);
    }
    bool IsCancelled() const override { return m_cancel; }
    void RegisterRef(const SDF::Obj* obj) override { m_refs.insert(obj); }
    void KeepObject(SDF::Obj* obj) override {
        if (!obj) return;
        m_kept.push_back(obj);
        m_refs.insert(obj);
    }
    void PrepareSubList(SDF::Obj* object) override {
        m_prepared.push_back({object, m_top_sink ? m_top_sink->GetPublished().size() : 0});
    }
    void ParseSubList(SDF::Obj* object, const ContentResources& resources,
                      const DispRecursionSet& recursion) override {
        m_subs.push_back(object);
        if (m_on_sub) m_on_sub(object);
        if (m_lists.count(object)) return;
        m_lists[object];
        ++m_parses[object];
        auto sink = std::make_unique<DispRecordVectorSink>(m_chunk);
        DispRecordVectorSink* raw = sink.get();
        try {
            DispListBuilder builder(object, *this, std::move(sink), resources, recursion);
            builder.BeginContent();
            builder.ParseAll();
            m_lists[object] = raw->GetBytes();
        } catch (const Common::Exception& e) {
            // A job keeps the list up to the error and stores the error.
            m_errors[object] = e.GetMessage();
        }
    }

    // The top list of content (a page or a stream).
    std::vector<UInt8> Build(SDF::Obj* content, DispRecordVectorSink** out_sink = nullptr) {
        auto sink = std::make_unique<DispRecordVectorSink>(m_chunk);
        DispRecordVectorSink* raw = sink.get();
        m_top_sink = raw;
        m_top = std::make_unique<DispListBuilder>(content, *this, std::move(sink), ContentResources(),
                                                  DispRecursionSet());
        m_top->BeginContent();
        m_top->ParseAll();
        if (out_sink) *out_sink = raw;
        return raw->GetBytes();
    }

    bool m_cancel = false;
    std::size_t m_chunk = 0;
    std::set<const SDF::Obj*> m_refs;
    std::vector<SDF::Obj*> m_kept;
    std::map<SDF::Obj*, std::vector<UInt8>> m_lists;
    std::map<SDF::Obj*, int> m_parses;
    std::map<SDF::Obj*, std::string> m_errors;
    std::vector<SDF::Obj*> m_subs;
    // Each prepared sub-list with the number of publications of the top
    // list made before it.
    std::vector<std::pair<SDF::Obj*, std::size_t>> m_prepared;
    std::unique_ptr<DispListBuilder> m_top;
    DispRecordVectorSink* m_top_sink = nullptr;
    std::function<void(SDF::Obj*)> m_on_sub;
};

// A page (object 3) of content (object 4) with the resources and more
// objects as given.
inline std::string PageFile(const std::string& content, const std::string& resources = "<< >>",
                            const std::map<unsigned, std::string>& extra = {}) {
    std::map<unsigned, std::string> objects = extra;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources " + resources +
                 " /Contents 4 0 R >>";
    objects[4] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
    return ObjectsFile(objects);
}

inline PDFDoc OpenBytes(const std::string& bytes) {
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

inline SDF::Obj* PageObj(PDFDoc& doc) { return doc.GetPageIterator().Current().GetSDFObj(); }

// A form XObject stream of the content.
inline std::string Form(const std::string& content, const std::string& resources = "") {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " +
           (resources.empty() ? std::string() : "/Resources " + resources + " ") + "/Length LEN >>\nstream\n" +
           content + "\nendstream";
}

}  // namespace kzr::PDF::builder_testing
