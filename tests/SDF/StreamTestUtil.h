#pragma once
// Helpers for stream tests: a document read from bytes in memory, streams of
// that "file", readers of filters, encoders and a private temporary folder.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Common/PathRegistry.h"
#include "Common/TempFilePrefix.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/StreamDocServices.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF::test {

using support::MessageOf;

// Everything the filter delivers, at most `limit` bytes.
inline std::string ReadAll(Filters::Filter& filter, std::size_t limit = std::size_t{1} << 24) {
    Filters::FilterReader reader(&filter);
    std::string out;
    unsigned char buf[512];
    while (out.size() < limit) {
        const UInt64 n = reader.Read(buf, sizeof buf);
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

inline std::string ReadAll(const FilterPtr& filter) { return ReadAll(*filter); }

// Collects what is written into it.
class StringSink : public Filters::BufFilter {
public:
    StringSink() : BufFilter(nullptr, 64, false) {}
    const char* GetName() const override { return "StringSink"; }
    void Flush() override { m_size = Process(); }
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

// zlib data of the text.
inline std::string Deflated(const std::string& text) {
    auto sink_owner = std::make_unique<StringSink>();
    StringSink* sink = sink_owner.get();
    Filters::FlateEncode encoder(std::move(sink_owner));
    Filters::FilterWriter writer(&encoder);
    writer.WriteBuffer(text.data(), text.size());
    writer.Flush();
    return sink->m_out;
}

// Two upper-case hexadecimal digits per byte, then ">".
inline std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out + ">";
}

// An encoder writing two hexadecimal digits per byte; the decoder that undoes
// it is "ASCIIHexDecode".
class HexEncode : public Filters::BufFilter {
public:
    explicit HexEncode(FilterPtr sink) : BufFilter(std::move(sink), 16, false) {}
    const char* GetName() const override { return "HexEncode"; }
    const char* GetDecodeName() const override { return "ASCIIHexDecode"; }
    void Flush() override {
        m_size = Process();
        if (m_ended) return;
        m_ended = true;
        Filters::FilterWriter writer(m_attached_filter.get());
        writer.WriteUChar('>');
        writer.Flush();
    }
    UInt64 Process() override {
        Filters::FilterWriter writer(m_attached_filter.get());
        const std::string hex = HexOf(std::string(reinterpret_cast<char*>(mp_buf_begin), mp_begin - mp_buf_begin));
        writer.WriteBuffer(hex.data(), hex.size() - 1);
        writer.Commit();
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }

private:
    bool m_ended = false;
};

// The text an object of a file has around its stream data.
inline constexpr const char kObjectHead[] = "4 0 obj\n<<>>\nstream\n";

// A document whose input file holds `bytes`.
class FileDoc {
public:
    explicit FileDoc(std::string bytes) : m_bytes(std::move(bytes)) {
        m_doc.GetImpl()->m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size());
    }
    SDFDoc& Doc() { return m_doc; }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }

    // A stream of the file with its data at `offset`, made indirect in the
    // document; `entries` go into its dictionary (values owned by the call).
    Indirect* AddStream(UInt64 offset, std::vector<std::pair<const char*, Obj*>> entries = {},
                        UInt32 obj_num = 4) {
        auto stream = std::make_unique<FileStream>(offset, obj_num, 0);
        for (auto& [key, value] : entries) stream->Put(Name(key), value);
        Indirect* entry = Impl().AddObj(stream.get());
        stream.release();
        return entry;
    }
    // The data starts right after kObjectHead.
    Indirect* AddHeadStream(std::vector<std::pair<const char*, Obj*>> entries = {}) {
        return AddStream(sizeof kObjectHead - 1, std::move(entries));
    }

private:
    std::string m_bytes;
    SDFDoc m_doc;
};

inline FileStream& StreamOf(Indirect* entry) { return dynamic_cast<FileStream&>(*entry->GetRefObj()); }

// Stream data made by the program goes to disk or memory for the test's run;
// disk data lands in a private temporary folder, removed afterwards.
class CreatedStreamTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kzr-stream-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        EnsureDefaultPaths();
        ::setenv("TMPDIR", m_root.c_str(), 1);
        m_saved_registry = GetTempPath();
        SetTempPath(UString(StringRef(m_root)));
        m_saved_default = IsDiskCachingEnabledByDefault();
        SetDiskCachingEnabledByDefault(GetParam());
    }
    void TearDown() override {
        SetDiskCachingEnabledByDefault(m_saved_default);
        SetTempPath(m_saved_registry);
        PathOps::Remove(m_root);
        if (m_saved_tmpdir.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", m_saved_tmpdir.c_str(), 1);
        }
    }
    bool OnDisk() const { return GetParam(); }

    std::string m_root;
    std::string m_saved_tmpdir;
    UString m_saved_registry;
    bool m_saved_default = true;
};

}  // namespace kzr::SDF::test
