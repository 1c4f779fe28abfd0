// Fuzz target for a replacement resource document: the input is the file
// handed to SetResourceDoc, as an embedder would hand one read from disk.
// Then the CMap look-ups and the standard-font look-ups run over it: the
// trailer's /C and /F may be missing, of the wrong kind, or point at
// anything.
// Contract: SetResourceDoc returns or throws kzr::Common::Exception, and so
// does each look-up; nothing else escapes, no sanitizer report, time and
// memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"

namespace {

using namespace kzr;

const char* const kCMapNames[] = {"Identity-H", "H", "UniJIS-UCS2-H", ""};
const char* const kFontNames[] = {"Helvetica", "Symbol", "Times-Roman"};

void ProbeResourceCMap(const char* name) {
    try {
        std::unique_ptr<PDF::Fnt::CMapStm> cmap = PDF::FindBuiltInResource(name);
        if (!cmap) return;
        const UInt8 bytes[4] = {0x81, 0x40, 0x00, 0x41};
        UInt32 code = 0;
        Int32 cid = 0;
        (void)cmap->ReadCode(bytes, 4, code, cid);
        (void)cmap->CodeToCID(0x8140);
    } catch (const Common::Exception&) {
    }
}

void ProbeResourceFont(const char* name) {
    try {
        std::unique_ptr<PDF::Fnt::Type1Font> font = PDF::GetBase14Font(name);
        for (UInt32 code : {0u, 65u, 255u, 256u}) (void)font->GetWidth(code);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512 * 1024) return 0;
    auto input = std::make_unique<Filters::MemoryFilter>(size, true);
    if (size) std::memcpy(input->GetBuffer(), data, size);
    bool opened = false;
    try {
        opened = PDF::SetResourceDoc(std::move(input));
    } catch (const Common::Exception&) {
    }
    // Without a document the standard fonts would open the built-in one:
    // not this input's concern.
    if (opened && PDF::GetBuiltInResourceDoc()) {
        for (const char* name : kCMapNames) ProbeResourceCMap(name);
        for (const char* name : kFontNames) ProbeResourceFont(name);
    }
    PDF::FreeResourceDoc();
    return 0;
}
