// Reading pages from their display lists against their content streams, and
// the converter over the corpus with and without the display cache.
// - BM_SecondReadFromDisplayList: every page of the development corpus
//   (KZR_CORPUS_DIR, files from its MANIFEST.tsv) read a second time through
//   the hybrid reader, its list built by a first read before the timing;
//   forms, tiling patterns and soft masks entered. One iteration is the whole
//   corpus; items are elements (fallback_pages: pages the list could not give).
// - BM_ReadFromContent: the same pages through the content-stream reader.
// - BM_ConvertCorpus/1 and /0: every corpus file converted into a package in
//   a scratch folder, reading pages through the hybrid reader (1) or from
//   content streams only (0, and again as 2). /1 and /2 run after /0 and
//   compare their packages with its part by part, font parts renamed after
//   their bytes (their GUID names are random) and relationships compared as
//   sets (their order and Ids follow those names): files_identical and
//   files_differing count them; /2 shows what differs from one conversion to
//   the next without the cache.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/PatternColor.h"
#include "PDF/Startup/Norvance.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/XPSFont.h"
#include "ZIP/ZipPackage.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;
using bench::CorpusFile;
using bench::CorpusFiles;

constexpr int kMaxDepth = 24;

void Initialise() {
    static const bool done = [] {
        Norvance::Initialize();
        InstallType3GlyphReader();
        return true;
    }();
    (void)done;
}

UInt64 Walk(IElementReader& reader, int depth) {
    UInt64 n = 0;
    while (Element* e = reader.Next()) {
        ++n;
        benchmark::DoNotOptimize(e->GetCTM());
        if (depth >= kMaxDepth) continue;
        try {
            const int type = e->GetType();
            const SoftMask* mask = e->GetGState().GetSoftMask();
            if (mask && !mask->IsEmpty() && (type == Element::e_path || type == Element::e_image)) {
                reader.SoftMaskBegin(false);
                n += Walk(reader, depth + 1);
                reader.End();
            }
            if (type == Element::e_form) {
                reader.FormBegin();
                n += Walk(reader, depth + 1);
                reader.End();
            } else if (type == Element::e_path && e->IsFilled()) {
                GState& gs = e->GetGState();
                const ColorSpace cs = gs.GetFillColorSpace();
                const int kind = gs.GetFillPattern().GetType();
                if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_pattern &&
                    (kind == IPatternColor::e_colored_tiling_pattern ||
                     kind == IPatternColor::e_uncolored_tiling_pattern)) {
                    reader.PatternBegin(&gs, true, false);
                    n += Walk(reader, depth + 1);
                    reader.End();
                }
            }
        } catch (const Common::Exception& ex) {
            if (Common::IsResourceFailure(ex)) throw;
        }
    }
    return n;
}

struct OpenFile {
    std::unique_ptr<PDFDoc> doc;
    std::vector<Page> pages;
};

// The corpus, opened once for the reading benchmarks.
std::vector<OpenFile>& OpenCorpus() {
    static std::vector<OpenFile> files = [] {
        std::vector<OpenFile> out;
        for (const CorpusFile& file : CorpusFiles()) {
            try {
                OpenFile f;
                f.doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(file.path.string()));
                if (!file.password.empty()) f.doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
                const PageIterator end = f.doc->GetPageEnd();
                for (PageIterator it = f.doc->GetPageIterator(); it != end; it.Next()) f.pages.push_back(it.Current());
                out.push_back(std::move(f));
            } catch (const Common::Exception& ex) {
                if (Common::IsResourceFailure(ex)) throw;
            }
        }
        return out;
    }();
    return files;
}

UInt64 ReadPage(IPDFElementReader& reader, const Page& page) {
    try {
        reader.Begin(page, nullptr);
        const UInt64 n = Walk(reader, 0);
        reader.End();
        return n;
    } catch (const Common::Exception& ex) {
        if (Common::IsResourceFailure(ex)) throw;
    }
    return 0;
}

void BM_SecondReadFromDisplayList(benchmark::State& state) {
    Initialise();
    std::vector<OpenFile>& files = OpenCorpus();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // The first read starts each page's list and reads it to its end.
    for (OpenFile& f : files) {
        HybridReader reader;
        for (const Page& page : f.pages) ReadPage(reader, page);
    }
    UInt64 elements = 0, fallbacks = 0, pages = 0;
    for (auto _ : state) {
        elements = fallbacks = pages = 0;
        for (OpenFile& f : files) {
            HybridReader reader;
            for (const Page& page : f.pages) {
                elements += ReadPage(reader, page);
                ++pages;
            }
            fallbacks += reader.GetFallbackCount();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(elements * state.iterations()));
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["fallback_pages"] = static_cast<double>(fallbacks);
}
BENCHMARK(BM_SecondReadFromDisplayList)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadFromContent(benchmark::State& state) {
    Initialise();
    std::vector<OpenFile>& files = OpenCorpus();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    UInt64 elements = 0, pages = 0;
    for (auto _ : state) {
        elements = pages = 0;
        for (OpenFile& f : files) {
            ElementReaderImpl reader;
            for (const Page& page : f.pages) {
                elements += ReadPage(reader, page);
                ++pages;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(elements * state.iterations()));
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_ReadFromContent)->Unit(benchmark::kMillisecond)->MinTime(3);

std::map<std::string, std::string> Parts(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    try {
        opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        for (UInt32 i = 0; i < zip.GetEntryCount(); ++i) {
            const auto& entry = zip.GetEntry(i);
            Filters::FilterPtr filter = zip.OpenPart(entry);
            Filters::FilterReader reader(filter.get());
            std::string data;
            unsigned char buf[65536];
            for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) data.append(reinterpret_cast<char*>(buf), n);
            parts[entry.name] = std::move(data);
        }
    } catch (const Common::Exception&) {
        parts["(not a package)"] = bytes;
    }
    return parts;
}

// A relationships part as the set of its relationships: their order and
// their Ids follow the font names.
std::string SortedRelationships(const std::string& xml) {
    std::vector<std::string> items;
    for (std::size_t at = xml.find("<Relationship "); at != std::string::npos;) {
        const std::size_t next = xml.find("<Relationship ", at + 1);
        std::string item = xml.substr(at, (next == std::string::npos ? xml.find("</Relationships>", at) : next) - at);
        const std::size_t id = item.find(" Id=\"");
        if (id != std::string::npos) item.erase(id, item.find('"', id + 5) + 1 - id);
        items.push_back(item);
        at = next;
    }
    std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string& item : items) out += item + "\n";
    return out;
}

// A package's parts with their font names made stable: font parts are named
// by a GUID chosen at random for each conversion (their obfuscation key), so
// each font is renamed after its de-obfuscated bytes, in every part name and
// every reference.
std::map<std::string, std::string> StableParts(const std::string& bytes) {
    std::map<std::string, std::string> parts = Parts(bytes);
    std::map<std::string, std::string> rename;
    for (auto& [name, data] : parts) {
        const std::size_t dot = name.rfind(".odttf");
        if (dot == std::string::npos) continue;
        const std::size_t slash = name.rfind('/');
        const std::string guid = name.substr(slash == std::string::npos ? 0 : slash + 1,
                                             dot - (slash == std::string::npos ? 0 : slash + 1));
        try {
            UInt8 key[16];
            xps::XPSFont::ObfuscationKey(name, key);
            std::vector<unsigned char> font(data.begin(), data.end());
            xps::XPSFont::Deobfuscate(font, key);
            data.assign(font.begin(), font.end());
        } catch (const Common::Exception&) {
        }
        rename[guid] = "font-" + std::to_string(std::hash<std::string>()(data));
    }
    std::map<std::string, std::string> stable;
    for (const auto& part : parts) {
        std::string name = part.first, data = part.second;
        for (const auto& [guid, label] : rename) {
            for (std::size_t at; (at = name.find(guid)) != std::string::npos;) name.replace(at, guid.size(), label);
            for (std::size_t at; (at = data.find(guid)) != std::string::npos;) data.replace(at, guid.size(), label);
        }
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) data = SortedRelationships(data);
        stable[name] = std::move(data);
    }
    return stable;
}

void Ignore(const char*, void*) {}

// The package of each file (its bytes, empty when the conversion failed).
std::map<std::string, std::string> ConvertAll(const std::filesystem::path& dir, bool display_lists) {
    std::map<std::string, std::string> packages;
    int index = 0;
    for (const CorpusFile& file : CorpusFiles()) {
        const std::filesystem::path out = dir / (std::to_string(index++) + ".xps");
        std::string bytes;
        try {
            PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
            if (!file.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
            {
                tesselink::TesselinkImpl converter;
                converter.SetErrorCallback(&Ignore, nullptr);
                converter.SetDisplayListReading(display_lists);
                converter.BeginPackage(*doc.GetSDFDoc(), UString::FromStdStringUtf8(out.string()), nullptr);
                const PageIterator end = doc.GetPageEnd();
                for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) converter.ConvertPage(it.Current());
                converter.Finish();
            }
            std::ifstream in(out, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const Common::Exception& ex) {
            if (Common::IsResourceFailure(ex)) throw;
        }
        std::error_code ec;
        std::filesystem::remove(out, ec);
        packages[file.path.string()] = std::move(bytes);
    }
    return packages;
}

std::map<std::string, std::string>& ContentPackages() {
    static std::map<std::string, std::string> packages;
    return packages;
}

void BM_ConvertCorpus(benchmark::State& state) {
    Initialise();
    if (CorpusFiles().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const bool display_lists = state.range(0) == 1;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hybrid-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::map<std::string, std::string> packages;
    for (auto _ : state) packages = ConvertAll(dir, display_lists);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["files"] = static_cast<double>(packages.size());
    if (state.range(0) == 0) {
        ContentPackages() = std::move(packages);
        return;
    }
    if (ContentPackages().empty()) return;
    long identical = 0, differing = 0;
    for (const auto& [name, bytes] : packages) {
        const auto other = ContentPackages().find(name);
        if (other != ContentPackages().end() && (other->second == bytes || StableParts(other->second) == StableParts(bytes))) {
            ++identical;
        } else {
            ++differing;
            std::fprintf(stderr, "%s: package differs: %s\n", display_lists ? "display lists" : "content again",
                         name.c_str());
            if (other == ContentPackages().end()) continue;
            const auto a = StableParts(other->second), b = StableParts(bytes);
            for (const auto& [part, data] : b) {
                const auto found = a.find(part);
                if (found != a.end() && found->second == data) continue;
                std::fprintf(stderr, "    part %s\n", part.c_str());
                if (found == a.end()) continue;
                // Where the part first differs, with a little context.
                std::size_t at = 0;
                while (at < data.size() && at < found->second.size() && data[at] == found->second[at]) ++at;
                const std::size_t from = at > 40 ? at - 40 : 0;
                std::fprintf(stderr, "      content: %s\n      this:    %s\n", found->second.substr(from, 80).c_str(),
                             data.substr(from, 80).c_str());
            }
        }
    }
    state.counters["files_identical"] = static_cast<double>(identical);
    state.counters["files_differing"] = static_cast<double>(differing);
}
BENCHMARK(BM_ConvertCorpus)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
