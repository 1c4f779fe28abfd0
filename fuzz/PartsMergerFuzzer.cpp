// Fuzz target for reading package parts: the input is opened as a ZIP
// package (ZipPackage); every entry is read, and every part stored as pieces
// (an entry named "<part>/[0].piece" or "<part>/[0].last.piece") is read
// whole through PartsMergerFilter.
// Contract: returns for every input, or the package or the merger throws
// kzr::Common::Exception (caught here); no sanitizer report. Inputs are capped
// at 1 MiB and at most 16 MiB are read per input, so time and memory stay
// bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "ZIP/PartsMergerFilter.h"
#include "ZIP/ZipPackage.h"

namespace {

constexpr std::uint64_t kReadCap = 16u << 20;

void Drain(kzr::Filters::Filter& f, std::uint64_t& budget) {
    volatile unsigned sum = 0;
    while (budget > 0) {
        kzr::UInt64 n = f.Size();
        if (n == 0) break;
        if (n > budget) n = budget;
        const unsigned char* p = f.Begin();
        for (kzr::UInt64 i = 0; i < n; ++i) sum += p[i];
        f.Consume(n);
        budget -= n;
    }
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::uint64_t budget = kReadCap;
    try {
        kzr::opc::ZipPackage pkg(data, size);
        for (kzr::UInt32 i = 0; i < pkg.GetEntryCount() && budget > 0; ++i) {
            const std::string& name = pkg.GetEntry(i).name;
            try {
                kzr::Filters::FilterPtr part = pkg.OpenPart(pkg.GetEntry(i));
                Drain(*part, budget);
                for (const char* first : {"/[0].piece", "/[0].last.piece"}) {
                    if (!EndsWith(name, first)) continue;
                    const std::string base = name.substr(0, name.size() - std::string(first).size());
                    kzr::Filters::FilterPtr merged = kzr::opc::OpenPartOrPieces(pkg, kzr::StringRef(base));
                    if (merged) Drain(*merged, budget);
                }
            } catch (const kzr::Common::Exception&) {
                // A refused part leaves the others readable.
            }
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
