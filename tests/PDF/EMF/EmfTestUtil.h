/*
 * Builds small EMF pictures in memory and runs the converter over them, so that a test can check
 * both the converter's state and the content it wrote. EmfBytes appends little-endian records
 * after a header and fills in the picture's size and record count when Bytes() is called.
 * ConverterRun takes such bytes, keeps the document, writer and converter alive after the run, and
 * holds either the result or the exception's message. The free functions examine the content text
 * by tokens or substrings.
 */
#pragma once
// Minimal EMF pictures written byte by byte for the converter's tests, and
// a run of the converter over one of them with its content read back.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/RefCounted.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfRecordTypes.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "../Content/WriterTestUtil.h"

namespace kzr::PDF::EMF::testing {

class EmfBytes {
public:
    // The defaults describe a picture of 100 by 50 pixels: the frame of 10000 by 5000 hundredths
    // of a millimetre is 100 by 50 mm, at one pixel per millimetre.
    struct HeaderFields {
        Int32 bounds[4] = {0, 0, 99, 49};
        // 0.01 mm.
        Int32 frame[4] = {0, 0, 10000, 5000};
        UInt32 signature = 0x464D4520;
        UInt32 version = 0x00010000;
        Int32 records = 0;  // 0: counted at Bytes()
        UInt32 handles = 1;
        UInt32 palette_entries = 0;
        // One pixel per millimetre unless a case says otherwise.
        Int32 device[2] = {1000, 1000};
        Int32 millimeters[2] = {1000, 1000};
        // Header() writes 88 bytes of fields and then pads with zeros or cuts to this size, so 108
        // leaves 20 zero bytes at the end.
        UInt32 size = 108;
    };

    EmfBytes& Header() { return Header(HeaderFields()); }
    EmfBytes& Header(const HeaderFields& h) {
        const std::size_t start = m_bytes.size();
        U32(EMR_HEADER);
        U32(h.size);
        for (Int32 v : h.bounds) I32(v);
        for (Int32 v : h.frame) I32(v);
        U32(h.signature);
        U32(h.version);
        // The total size is not known yet; its place is remembered and Bytes() fills it in.
        m_size_at = m_bytes.size();
        U32(0);
        // Offset 0 means "leave the count alone". It can't be a real place for the count, since
        // the header's own fields come before it. A count given by the test is thus written as it
        // stands, even if it is wrong.
        m_count_at = h.records == 0 ? m_bytes.size() : 0;
        I32(h.records);
        // The handle count is a 16-bit field followed by 16 reserved bits; one 32-bit write covers
        // both as long as the count is below 65536.
        U32(h.handles);
        U32(0);
        U32(0);
        U32(h.palette_entries);
        I32(h.device[0]);
        I32(h.device[1]);
        I32(h.millimeters[0]);
        I32(h.millimeters[1]);
        while (m_bytes.size() - start < h.size) U32(0);
        // The padding loop adds four bytes at a time and can overshoot a size that is no multiple
        // of 4; the resize trims it to the exact size.
        m_bytes.resize(start + h.size);
        ++m_records;
        return *this;
    }
    // A record of 32-bit fields.
    EmfBytes& Rec(UInt32 type, std::initializer_list<UInt32> fields) {
        U32(type);
        U32(static_cast<UInt32>(8 + 4 * fields.size()));
        for (UInt32 f : fields) U32(f);
        ++m_records;
        return *this;
    }
    // Floats come first, then the integer fields of the tail. The float's bits are copied
    // unchanged, so 1.0f is stored as 0x3F800000.
    EmfBytes& RecF(UInt32 type, std::initializer_list<float> fields, std::initializer_list<UInt32> tail = {}) {
        U32(type);
        U32(static_cast<UInt32>(8 + 4 * (fields.size() + tail.size())));
        for (float f : fields) {
            UInt32 u = 0;
            std::memcpy(&u, &f, 4);
            U32(u);
        }
        for (UInt32 f : tail) U32(f);
        ++m_records;
        return *this;
    }
    // A record with a payload of bytes, padded to a multiple of 4.
    EmfBytes& RecBytes(UInt32 type, const std::string& payload) {
        // A payload of 5 bytes is padded to 8, and the record's size field becomes 16.
        const UInt32 padded = static_cast<UInt32>((payload.size() + 3) / 4 * 4);
        U32(type);
        U32(8 + padded);
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        m_bytes.resize(m_bytes.size() + (padded - payload.size()), 0);
        ++m_records;
        return *this;
    }
    // No palette entries, and a closing field that repeats the record's own size: 8 bytes of type
    // and size and 12 of fields make 20.
    EmfBytes& Eof() { return Rec(EMR_EOF, {0, 16, 20}); }
    // Raw words and bytes don't raise the record count, unlike the Rec functions.
    EmfBytes& Raw(std::initializer_list<UInt32> words) {
        for (UInt32 w : words) U32(w);
        return *this;
    }
    EmfBytes& RawBytes(const std::string& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The size and count are filled in on a copy, so records can still be appended afterwards and
    // Bytes() called again.
    std::vector<UInt8> Bytes() const {
        std::vector<UInt8> out = m_bytes;
        if (m_size_at) Put(out, m_size_at, static_cast<UInt32>(out.size()));
        if (m_count_at) Put(out, m_count_at, m_records);
        return out;
    }
    void U32(UInt32 v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<UInt8>(v >> (8 * i)));
    }
    void I32(Int32 v) { U32(static_cast<UInt32>(v)); }

private:
    static void Put(std::vector<UInt8>& out, std::size_t at, UInt32 v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<UInt8>(v >> (8 * i));
    }
    std::vector<UInt8> m_bytes;
    std::size_t m_size_at = 0;
    std::size_t m_count_at = 0;
    UInt32 m_records = 0;
};

using PDF::testing::StreamText;

// The operators q and Q of a content, as whole tokens.
inline std::pair<int, int> CountSaves(const std::string& content) {
    int q = 0, Q = 0;
    std::size_t i = 0;
    while (i < content.size()) {
        while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
        std::size_t j = i;
        while (j < content.size() && !std::isspace(static_cast<unsigned char>(content[j]))) ++j;
        // After trailing white space the token is empty; it counts as neither operator and the
        // loop ends.
        const std::string token = content.substr(i, j - i);
        if (token == "q") ++q;
        if (token == "Q") ++Q;
        i = j;
    }
    return {q, Q};
}

// Searches for substrings, not tokens, so a match inside a longer word counts too.
inline bool HasNonFiniteNumber(const std::string& content) {
    for (const char* bad : {"nan", "NaN", "inf", "Inf"}) {
        if (content.find(bad) != std::string::npos) return true;
    }
    return false;
}

// One converter run over a picture: the converter stays for inspection.
struct ConverterRun {
    // Members are destroyed in reverse order: the converter goes first, then the writer, and the
    // document last.
    Common::CountedRef<SDF::SDFLinarDoc> doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    EMF_ConvertOptions options;
    std::shared_ptr<ElementWriter> writer = std::make_shared<ElementWriter>();
    std::unique_ptr<EMF_ConvertBase> converter;
    std::vector<UInt8> bytes;
    // Stays -1 when EnumEMF throws before returning a value.
    int result = -1;
    bool threw = false;
    std::string message;
    std::string content;

    // The converter is built here from the options, so a test sets them before calling Run().
    void Run(const std::vector<UInt8>& picture) {
        // Kept as a member, so the buffer handed to EnumEMF lives as long as the converter.
        bytes = picture;
        converter = std::make_unique<EMF_ConvertBase>(nullptr, writer, *doc, options);
        writer->Begin(*doc, false);
        try {
            // An empty picture still comes as a buffer.
            static const UInt8 kNone = 0;
            result = converter->EnumEMF(bytes.empty() ? &kNone : bytes.data(), bytes.size());
        } catch (const Common::Exception& e) {
            threw = true;
            message = e.GetMessage();
        }
        // Reached after a caught exception too; the content then holds what was written up to that
        // point.
        content = StreamText(writer->End());
    }
    // Compares only the totals of q and Q, not their order.
    void ExpectSoundContent() const {
        const auto [q, Q] = CountSaves(content);
        EXPECT_EQ(q, Q) << content;
        EXPECT_FALSE(HasNonFiniteNumber(content)) << content;
    }
};

}  // namespace kzr::PDF::EMF::testing

namespace kzr::PDF::EMF::testing {

// The content's tokens joined by single spaces, with a space at each end,
// so that a search for " 0 0 1 rg " finds whole operands and operators.
inline std::string SpacedTokens(const std::string& content) {
    std::string out = " ";
    // Starts as if after a space, so leading white space adds nothing to the one already in out.
    // "0 0\n1  rg" becomes " 0 0 1 rg ", and empty content gives a single space.
    bool space = true;
    for (char ch : content) {
        const bool is_space = std::isspace(static_cast<unsigned char>(ch)) != 0;
        if (is_space && !space) out += ' ';
        if (!is_space) out += ch;
        space = is_space;
    }
    if (!space) out += ' ';
    return out;
}

}  // namespace kzr::PDF::EMF::testing
