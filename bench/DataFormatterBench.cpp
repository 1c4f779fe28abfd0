// Values formatted per second by the data formatter for a table of common
// codes, with one formatter whose cache already holds the code (the case of
// a kept formatter), and the same table compiled afresh on every call (the
// case of the one system user, which makes a new formatter per date).
// bench/data_formatter_peer.py runs this beside an independent JavaScript
// formatter on the same codes and values; with KZR_DF_BENCH_CASES=<file> the
// program first writes its cases there as JSON lines {code, value, kind}.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/DataFormatter.h"
#include "Common/Exception.h"
#include "Common/JsonTextWriter.h"

namespace {

struct DataFormatterBenchCode {
    const char* code;
    kzr::Int32 kind;  // 1 number, 2 date serial, 5 text
};

const DataFormatterBenchCode kDataFormatterBenchCodes[] = {
    {"General", 1},  // the shortcut: the value text comes back as it is
    {"0.00", 1},
    {"#,##0.00", 1},
    {"0%", 1},
    {"0.00E+00", 1},
    {"# ?/?", 1},
    {"yyyy-mm-dd hh:mm:ss", 2},
    {"[h]:mm", 2},
    {"@", 5},
    {"#,##0.00;[Red](#,##0.00)", 1},
    {"dddd, mmmm d, yyyy", 2},
};

// 64 values per kind, fixed: magnitudes from 1e-3 to 1e7 of both signs for
// numbers, serials from 1950 to 2050 with times of day for dates.
std::vector<std::string> DataFormatterBenchValues(kzr::Int32 kind) {
    std::vector<std::string> values;
    char text[64];
    for (int i = 0; i < 64; ++i) {
        double x = 0;
        if (kind == 1) {
            x = std::pow(10.0, (i % 11) - 3) * (1.0 + 0.123456789 * i);
            if (i % 3 == 1) x = -x;
        } else if (kind == 2) {
            x = 18264.0 + i * 571.37 + (i % 24) / 24.0;
        } else {
            std::snprintf(text, sizeof text, "text %d", i);
            values.emplace_back(text);
            continue;
        }
        std::snprintf(text, sizeof text, "%.15g", x);
        values.emplace_back(text);
    }
    return values;
}

void DataFormatterBenchCached(benchmark::State& state, const DataFormatterBenchCode& c) {
    const std::vector<std::string> values = DataFormatterBenchValues(c.kind);
    kzr::Common::DataFormatter formatter;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const auto result = formatter.Format(values[i++ & 63], c.kind, c.code, "");
        bytes += result.m_text.size();
        benchmark::DoNotOptimize(result.m_text.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chars/value"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations() ? state.iterations() : 1));
}

void DataFormatterBenchFresh(benchmark::State& state, const DataFormatterBenchCode& c) {
    const std::vector<std::string> values = DataFormatterBenchValues(c.kind);
    std::size_t i = 0;
    for (auto _ : state) {
        kzr::Common::DataFormatter formatter;
        const auto result = formatter.Format(values[i++ & 63], c.kind, c.code, "");
        benchmark::DoNotOptimize(result.m_text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void DataFormatterBenchWriteCases(const char* path) {
    std::ofstream out(path, std::ios::binary);
    for (const DataFormatterBenchCode& c : kDataFormatterBenchCodes) {
        for (const std::string& v : DataFormatterBenchValues(c.kind)) {
            kzr::JsonTextWriter w(kzr::JsonTextWriter::Form::e_plain);
            w.StartObject();
            w.Key("code");
            w.String(kzr::StringRef(c.code));
            w.Key("value");
            w.String(kzr::StringRef(v));
            w.Key("kind");
            w.Int(c.kind);
            w.EndObject();
            const kzr::StringRef text = w.GetText();
            out.write(text.data(), text.size());
            out << '\n';
        }
    }
}

const bool kDataFormatterBenchRegistered = [] {
    if (const char* path = std::getenv("KZR_DF_BENCH_CASES")) DataFormatterBenchWriteCases(path);
    for (const DataFormatterBenchCode& c : kDataFormatterBenchCodes) {
        benchmark::RegisterBenchmark((std::string("DataFormatter/cached/") + c.code).c_str(),
                                     DataFormatterBenchCached, c);
    }
    for (const DataFormatterBenchCode& c : kDataFormatterBenchCodes) {
        benchmark::RegisterBenchmark((std::string("DataFormatter/fresh/") + c.code).c_str(),
                                     DataFormatterBenchFresh, c);
    }
    return true;
}();

}  // namespace
