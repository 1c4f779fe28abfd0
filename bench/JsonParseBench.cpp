// JSON text reading, in MB/s of text read: JsonDom::Parse, WorkerVar::FromJson
// (its own reader) and JsonDom::Parse followed by WorkerVar::FromJsonObject,
// on three generated documents, beside Python's json.loads reading the same
// files (BM_PythonJsonLoads, its own timing of 5 rounds per file, as
// counters; it is skipped without python3; py_c_scanner is 1 when Python used
// its C accelerator). The documents, 11 to 20 MB each (counter MB):
//   records  - an object holding an array of records of short keyed texts
//              (some escaped, some UTF-8), integers, doubles and a small array;
//   numbers  - an array of integers and doubles of every size;
//   strings  - an array of long texts with escapes, \u escapes and UTF-8.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/JsonDom.h"
#include "Common/WorkerVar.h"

namespace {

// Three generators build the texts in memory, and a shared static list keeps them in a fixed
// order, so a benchmark argument of 0, 1 or 2 picks the same text for each reader. The texts
// depend on nothing but constants, which keeps runs comparable. The C++ benchmarks parse from
// memory and report through one helper, while the Python one writes the texts to temporary files,
// runs a single process over them and reads its rates back from a pipe.
std::string RecordsDocument() {
    std::string text = "{\"records\":[";
    char number[64];
    for (int i = 0; i < 80000; ++i) {
        if (i) text += ',';
        text += "{\"name\":\"glyph run \\\"quoted\\\"\\tand tabbed\",";
        // Raw UTF-8 sequences of two, three and four bytes, so a reader passes through each
        // multi-byte length in every record.
        text += "\"text\":\"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\",";
        // The LL suffix makes the product 64-bit: from i = 2148 on, the offset is 2148006444 or
        // more and no longer fits a 32-bit int.
        std::snprintf(number, sizeof number, "\"index\":%d,\"offset\":%lld,", i, i * 1000003LL);
        text += number;
        // Seventeen significant digits are enough to give back the exact double. Multiples of
        // 0.125 print short, while most reciprocals need the full length, such as
        // 0.33333333333333331 for i = 2.
        std::snprintf(number, sizeof number, "\"x\":%.17g,\"y\":%.17g,", i * 0.125, 1.0 / (i + 1));
        text += number;
        text += i & 1 ? "\"visible\":true," : "\"visible\":false,";
        text += "\"box\":[1.5,2.25,300.0,400.75]}";
    }
    return text + "]}";
}

// A xorshift generator with a fixed non-zero start supplies the digits, so each run gets the same
// text. The state can never become zero, since each step is reversible and zero only comes from
// zero.
std::string NumbersDocument() {
    std::string text = "[";
    char number[64];
    unsigned long long state = 88172645463325252ULL;
    for (int i = 0; i < 800000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        if (i) text += ',';
        // The four forms take turns: integers below 100000, integers of up to 19 digits, fractions
        // up to about 1003, and numbers with exponents near -281. The shift by one in the second
        // keeps the value within a signed 64-bit integer.
        switch (i % 4) {
        case 0: std::snprintf(number, sizeof number, "%d", static_cast<int>(state % 100000)); break;
        case 1: std::snprintf(number, sizeof number, "%lld", static_cast<long long>(state >> 1)); break;
        case 2: std::snprintf(number, sizeof number, "%.17g", static_cast<double>(state % 1000000) / 997.0); break;
        default: std::snprintf(number, sizeof number, "%.6e", static_cast<double>(state) * 1e-300); break;
        }
        text += number;
    }
    return text + "]";
}

std::string StringsDocument() {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) text += ',';
        text += '"';
        for (int k = 0; k < 8; ++k) {
            text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit ";
            // The doubled backslashes put JSON escapes into the text, not the characters they
            // stand for, so the reader has to undo each one.
            text += "\\\"quoted\\\" \\\\ back\\/slash\\n\\t";
            // The last two escapes are a surrogate pair, which a reader must join into one
            // character. The next line holds the same three characters as raw UTF-8.
            text += "\\u00e9\\u4e2d\\ud83d\\ude00 ";
            text += "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 ";
        }
        text += '"';
    }
    return text + "]";
}

struct ParseDocument {
    const char* name;
    std::string text;
};

const std::vector<ParseDocument>& Documents() {
    static const std::vector<ParseDocument> documents = {
        {"records", RecordsDocument()},
        {"numbers", NumbersDocument()},
        {"strings", StringsDocument()},
    };
    return documents;
}

// Called after the timing loop, when the iteration count is final; bytes processed is the text's
// size times that count.
void Report(benchmark::State& state, const ParseDocument& doc) {
    state.SetBytesProcessed(static_cast<std::int64_t>(doc.text.size() * state.iterations()));
    state.counters["MB"] = static_cast<double>(doc.text.size()) / 1e6;
    state.SetLabel(doc.name);
}

void BM_JsonDomParse(benchmark::State& state) {
    const ParseDocument& doc = Documents()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        kzr::JsonDom dom = kzr::JsonDom::Parse(kzr::StringRef(doc.text));
        if (dom.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(dom.Size());
        // Freed inside the loop, so the time covers building the tree and giving it back, and one
        // iteration's tree is gone before the next is built.
        dom.Free();
    }
    Report(state, doc);
}
BENCHMARK(BM_JsonDomParse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_WorkerVarFromJson(benchmark::State& state) {
    const ParseDocument& doc = Documents()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        // Reset for each round; a message that is still null after the call is taken as success,
        // and otherwise its text becomes the benchmark's error.
        const char* message = nullptr;
        const kzr::WorkerVar v = kzr::WorkerVar::FromJson(kzr::StringRef(doc.text), nullptr, &message);
        if (message) state.SkipWithError(message);
        benchmark::DoNotOptimize(v.GetId());
    }
    Report(state, doc);
}
BENCHMARK(BM_WorkerVarFromJson)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_JsonDomToWorkerVar(benchmark::State& state) {
    const ParseDocument& doc = Documents()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        kzr::JsonDom dom = kzr::JsonDom::Parse(kzr::StringRef(doc.text));
        // The records text has an object at its root and the other two an array, so the root's
        // type selects the conversion.
        const kzr::WorkerVar v = dom.IsObject() ? kzr::WorkerVar::FromJsonObject(dom.GetValue())
                                                : kzr::WorkerVar::FromJsonArray(dom.GetValue());
        benchmark::DoNotOptimize(v.GetId());
        dom.Free();
    }
    Report(state, doc);
}
BENCHMARK(BM_JsonDomToWorkerVar)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Python times json.loads of each file's text (decoded once beforehand) and
// answers MB/s of UTF-8 text read.
void BM_PythonJsonLoads(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::string paths;
    std::vector<std::string> files;
    for (const ParseDocument& doc : Documents()) {
        files.push_back((dir / (std::string("kzr-json-parse-bench-") + doc.name + ".json")).string());
        // The stream closes at the end of each pass of this loop, so the files are complete before
        // Python opens them.
        std::ofstream out(files.back(), std::ios::binary);
        out << doc.text;
        paths += " " + files.back();
    }
    // Prints four numbers: the scanner flag, then a rate for each path in argument order. One
    // untimed load comes before the five timed ones, and five rounds over 20 MB in one second
    // would print 100.
    const std::string command =
        "python3 -c \"import json,json.scanner,sys,time\n"
        "print(1 if json.scanner.c_make_scanner else 0)\n"
        "for p in sys.argv[1:]:\n"
        "  b=open(p,'rb').read(); s=b.decode('utf-8'); json.loads(s)\n"
        "  t=time.perf_counter()\n"
        "  for _ in range(5): json.loads(s)\n"
        "  print(5*len(b)/(time.perf_counter()-t)/1e6)\"" + paths + " 2>/dev/null";
    double c_scanner = 0, rates[3] = {0, 0, 0};
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        // Without python3 the pipe yields no numbers, so fewer than four are read and the
        // benchmark is skipped. Leaving by break, not return, still lets the files be removed
        // below.
        if (!pipe || std::fscanf(pipe, "%lf %lf %lf %lf", &c_scanner, &rates[0], &rates[1], &rates[2]) != 4) {
            if (pipe) pclose(pipe);
            state.SkipWithError("python3 is missing");
            break;
        }
        pclose(pipe);
    }
    for (const std::string& file : files) std::remove(file.c_str());
    state.counters["py_c_scanner"] = c_scanner;
    for (std::size_t i = 0; i < 3; ++i) {
        state.counters[std::string("py_") + Documents()[i].name + "_MB/s"] = rates[i];
    }
}
// One iteration is enough, since Python repeats the work itself. The benchmark's own time also
// includes starting the interpreter and reading files; the counters do not.
BENCHMARK(BM_PythonJsonLoads)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
