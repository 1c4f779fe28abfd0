// Binding XFA form data to the fields of a form.
// - BM_XFASiblings: a data packet of 10^6 elements of one name below one
//   parent, bound against a form of 10 fields of that name; the walk looks
//   each element up once, and the counters keep one key.
// - BM_XFAMatchBudget: the same packet against 1000 fields of that name,
//   where every element past the thousandth is compared with every field:
//   the time until the load's matching budget stops it.
// - BM_XFALongNameParent: 10^5 children below an element with a 1 MB name;
//   no path of them is joined, since none can be as long as a field name.
#include <string>

#include <benchmark/benchmark.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/XFAParser.h"
#include "SDF/Obj.h"
#include "XMLParserGen/XMLParser.h"

namespace {

using namespace kzr;

std::string XFABenchPacket(const std::string& data) {
    return "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + data +
           "</xfa:data></xfa:datasets>";
}

std::size_t XFABenchBind(const PDF::XFAFieldList& fields, const std::string& packet) {
    Filters::ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
    Filters::FilterReader reader(&filter);
    XML::XMLParser parser(&reader, true);
    SDF::DeferredFieldValues table;
    UInt64 budget = PDF::kMaxXFAMatchSteps;
    PDF::ParseXFAData(fields, parser, table, budget);
    return table.size();
}

std::string XFABenchSiblings() {
    std::string data = "<form1>";
    for (int i = 0; i < 1000000; ++i) data += "<Name>v</Name>";
    return XFABenchPacket(data + "</form1>");
}

PDF::XFAFieldList XFABenchNameFields(int count) {
    PDF::XFAFieldList fields;
    for (int i = 0; i < count; ++i) fields.Add(UString(("form1[0].Name[" + std::to_string(i) + "]").c_str()));
    return fields;
}

void BM_XFASiblings(benchmark::State& state) {
    const PDF::XFAFieldList fields = XFABenchNameFields(10);
    const std::string packet = XFABenchSiblings();
    for (auto _ : state) benchmark::DoNotOptimize(XFABenchBind(fields, packet));
    state.SetBytesProcessed(Int64(state.iterations()) * Int64(packet.size()));
}
BENCHMARK(BM_XFASiblings)->Unit(benchmark::kMillisecond);

void BM_XFAMatchBudget(benchmark::State& state) {
    const PDF::XFAFieldList fields = XFABenchNameFields(1000);
    const std::string packet = XFABenchSiblings();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(XFABenchBind(fields, packet));
            state.SkipWithError("the budget did not stop the load");
        } catch (const Common::Exception&) {
        }
    }
}
BENCHMARK(BM_XFAMatchBudget)->Unit(benchmark::kMillisecond);

void BM_XFALongNameParent(benchmark::State& state) {
    PDF::XFAFieldList fields;
    fields.Add(UString("form1[0].Name[0]"));
    const std::string name(1 << 20, 'n');
    std::string data = "<" + name + ">";
    for (int i = 0; i < 100000; ++i) data += "<c" + std::to_string(i) + ">v</c" + std::to_string(i) + ">";
    const std::string packet = XFABenchPacket(data + "</" + name + ">");
    for (auto _ : state) benchmark::DoNotOptimize(XFABenchBind(fields, packet));
    state.SetBytesProcessed(Int64(state.iterations()) * Int64(packet.size()));
}
BENCHMARK(BM_XFALongNameParent)->Unit(benchmark::kMillisecond);

}  // namespace
