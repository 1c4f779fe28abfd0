// Fuzz target for the font-substitution configuration reader. The input is
// the configuration document; each entry found is normalised and entered
// into a table of its own (no file is opened), and the name must then be
// found in it (the target aborts otherwise). Keys are at most 31 bytes.
// Contract: returns for every input, or the reader throws
// kzr::Common::Exception (caught here); no sanitizer report. Inputs are capped
// at 1 MiB; the reader's limits (document size, nesting) and the table's
// bound keep time and memory in check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/SubstConfigReader.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;

class Entering : public kzr::PDF::iSubstConfigHandler {
public:
    void OnSubstitute(const std::string& name, const std::string& file) override {
        std::string key = name, style;
        bool bold = false, italic = false;
        kzr::PDF::NormalizeFontName(key, style, bold, italic);
        if (key.size() > 31) std::abort();
        const kzr::PDF::ConfiguredFace face{kzr::UString::FromStdStringUtf8(file.empty() ? "-" : file), 0};
        if (m_table.AddFace(key, style.empty() ? "Regular" : style, face) && !m_table.Lookup(name)) std::abort();
    }
    void OnCollection(const std::string& collection, const std::string&) override {
        const int slot = kzr::PDF::CollectionSlotOf(collection);
        if (slot < -1 || slot >= kzr::PDF::kCollectionSlotCount) std::abort();
    }

private:
    kzr::PDF::SubstituteRegistry m_table;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kInputCap) return 0;
    kzr::Filters::ExtBufInputFilter filter(data, size);
    kzr::Filters::FilterReader reader(&filter);
    Entering handler;
    try {
        kzr::PDF::ReadSubstConfig(reader, handler);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
