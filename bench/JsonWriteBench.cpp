// JSON text writing through the JSON serializer, in MB/s of text written for
// the plain, pretty and compatible forms, beside Python's json.dumps writing
// the same document (BM_PythonJsonDumps, its own timing of 5 rounds, as a
// counter; it is skipped without python3). The document: records of short
// keyed texts (some needing escapes), integers, doubles and a small array,
// about 15 MB in the plain form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/JsonSerializer.h"

namespace {

constexpr int kRecords = 80000;

void WriteDocument(kzr::KeyValueSerializerBase& s) {
    s.StartArray("records");
    for (int i = 0; i < kRecords; ++i) {
        s.StartObject({});
        s.PutString("name", "glyph run \"quoted\"\tand tabbed");
        s.PutString("text", "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
        s.PutInt32("index", i).PutInt64("offset", static_cast<kzr::Int64>(i) * 1000003);
        s.PutDouble("x", i * 0.125).PutDouble("y", 1.0 / (i + 1)).PutBool("visible", (i & 1) != 0);
        s.StartArray("box").PutDouble({}, 1.5).PutDouble({}, 2.25).PutDouble({}, 300.0).PutDouble({}, 400.75);
        s.EndArray();
        s.EndObject();
    }
    s.EndArray();
}

void BM_JsonWrite(benchmark::State& state) {
    const bool pretty = state.range(0) == 1;
    const bool compatible = state.range(0) == 2;
    std::size_t bytes = 0;
    for (auto _ : state) {
        kzr::JsonSerializer s(pretty, compatible, true);
        WriteDocument(s);
        const kzr::StringRef text = s.GetJsonText();
        benchmark::DoNotOptimize(text.data());
        bytes += text.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(pretty ? "pretty" : compatible ? "compatible" : "plain");
}
BENCHMARK(BM_JsonWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Python reads our plain text once, then times json.dumps of it (compact and
// indented) and answers MB/s of the text it wrote.
void BM_PythonJsonDumps(benchmark::State& state) {
    kzr::JsonSerializer s(false, false, true);
    WriteDocument(s);
    const std::string path = (std::filesystem::temp_directory_path() / "kzr-json-write-bench.json").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << s.GetJsonText().ToString();
    }
    const std::string command =
        "python3 -c \"import json,sys,time\n"
        "v=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "for kw in ({'separators':(',',':'),'ensure_ascii':False},{'indent':4,'ensure_ascii':False}):\n"
        "  t=time.perf_counter(); n=0\n"
        "  for _ in range(5): n+=len(json.dumps(v,**kw).encode('utf-8'))\n"
        "  print(n/(time.perf_counter()-t)/1e6)\" " + path + " 2>/dev/null";
    double compact = 0, indented = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lf %lf", &compact, &indented) != 2) {
            if (pipe) pclose(pipe);
            state.SkipWithError("python3 is missing");
            break;
        }
        pclose(pipe);
    }
    std::remove(path.c_str());
    state.counters["py_compact_MB/s"] = compact;
    state.counters["py_indent4_MB/s"] = indented;
}
BENCHMARK(BM_PythonJsonDumps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
