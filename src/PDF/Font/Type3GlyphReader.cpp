#include "PDF/Font/Type3GlyphReader.h"

#include <atomic>

namespace kzr::PDF::Fnt {

namespace {
std::atomic<iType3GlyphReader*> g_reader{nullptr};
}  // namespace

iType3GlyphReader* SetType3GlyphReader(iType3GlyphReader* reader) noexcept { return g_reader.exchange(reader); }

iType3GlyphReader* GetType3GlyphReader() noexcept { return g_reader.load(); }

}  // namespace kzr::PDF::Fnt
