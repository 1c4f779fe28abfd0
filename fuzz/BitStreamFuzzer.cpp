// Fuzz target for the bit-stream reader over untrusted sample data, checked
// against the bit-stream writer: every sample read is written back with the
// same width, and reading the written bytes must give the same samples.
// Contract: returns, or the reader throws kzr::Common::Exception when the data
// ends inside a sample (caught here); no read outside the input; no sanitizer
// report; time linear in the input size. A round-trip mismatch aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/BitStreamWriter.h"

namespace {

using kzr::UInt64;
using namespace kzr::Filters;

// Hands out caller memory as one window, then the end.
class BytesSource : public BufFilter {
public:
    BytesSource(const std::uint8_t* data, std::size_t size)
        : BufFilter(nullptr, size, true, const_cast<unsigned char*>(data)), m_left(size) {}
    const char* GetName() const override { return "BytesSource"; }
    void Flush() override {}
    UInt64 Process() override {
        const UInt64 n = m_left;
        m_left = 0;
        return n;
    }

private:
    UInt64 m_left;
};

class StringOut : public BufFilter {
public:
    StringOut() : BufFilter(nullptr, 7, false) {}
    const char* GetName() const override { return "StringOut"; }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

// Reads samples with the widths in turn until the data ends (one width at
// least is positive).
std::vector<std::pair<std::uint32_t, int>> ReadAll(const std::uint8_t* data, std::size_t size,
                                                   const int (&widths)[4]) {
    std::vector<std::pair<std::uint32_t, int>> samples;
    BytesSource source(data, size);
    BitStreamReader reader(&source, widths[0]);
    try {
        for (std::size_t i = 0;; ++i) {
            const int width = widths[i % 4];
            const std::uint32_t value =
                width == reader.GetBitsPerSample() ? reader.GetSample() : reader.GetSample(width);
            samples.emplace_back(value, width);
        }
    } catch (const kzr::Common::Exception&) {
    }
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 65536) return 0;
    int widths[4];
    bool reads = false;
    for (int i = 0; i < 4; ++i) {
        widths[i] = data[i] % 42 - 2;  // -2 to 39
        reads = reads || widths[i] > 0;
    }
    if (!reads) return 0;
    const std::uint8_t* payload = data + 4;
    const std::size_t payload_size = size - 4;

    const auto samples = ReadAll(payload, payload_size, widths);

    StringOut out;
    BitStreamFltWriter writer(&out);
    for (const auto& [value, width] : samples) writer.Write(value, width);
    writer.Flush();

    const auto again = ReadAll(reinterpret_cast<const std::uint8_t*>(out.m_out.data()), out.m_out.size(), widths);
    // The written stream holds the same samples, plus at most the padding.
    if (again.size() < samples.size()) std::abort();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (again[i] != samples[i]) std::abort();
    }
    return 0;
}
