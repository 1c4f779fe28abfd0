#pragma once
// Small filters for tests: a source that hands out a byte string in windows
// of a chosen size, and a sink that collects what is written into it.
#include <string>

#include "Filters/Filter.h"

namespace kzr::Filters::testing {

// Input: delivers `data` in windows of at most `window` bytes; counts Process calls.
class ChunkSource : public BufFilter {
public:
    ChunkSource(std::string data, UInt64 window) : BufFilter(nullptr, window), m_data(std::move(data)) {}
    const char* GetName() const override { return "ChunkSource"; }
    void Flush() override {}
    UInt64 Process() override {
        ++m_process_calls;
        UInt64 n = m_data.size() - m_pos;
        if (n > m_buf_size) n = m_buf_size;
        m_data.copy(reinterpret_cast<char*>(mp_buf_begin), n, m_pos);
        m_pos += n;
        return n;
    }
    int m_process_calls = 0;

private:
    std::string m_data;
    std::size_t m_pos = 0;
};

// Output: a buffer of `window` bytes drained into `m_out`; a capacity limit
// (bytes) makes it refuse more, as a full device would.
class StringSink : public BufFilter {
public:
    explicit StringSink(UInt64 window, UInt64 limit = ~0ull) : BufFilter(nullptr, window, false), m_limit(limit) {}
    const char* GetName() const override { return "StringSink"; }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
        ++m_flushes;
    }
    UInt64 Process() override {
        ++m_process_calls;
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        if (m_out.size() >= m_limit) return 0;
        return m_buf_size;
    }
    std::string m_out;
    int m_process_calls = 0;
    int m_flushes = 0;

private:
    UInt64 m_limit;
};

}  // namespace kzr::Filters::testing
