// Fuzz target for field texts over untrusted field contents: the kind,
// number format, argument and stored text come from the input, the
// pagination state from its first bytes.
// Contract: returns; no sanitizer report; time and memory linear in the
// input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Layout/LayoutLimits.h"
#include "Layout/Style/FieldTexts.h"

namespace {

kzr::Int32 ReadInt(const std::uint8_t*& data, std::size_t& size) {
    kzr::Int32 value = 0;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr::Layout;
    FieldTextState state;
    state.m_page_number = ReadInt(data, size);
    state.m_total_pages = ReadInt(data, size);
    state.m_section_pages = ReadInt(data, size);
    state.m_chapter_level = ReadInt(data, size) % 12;
    if (size < 2) return 0;
    const kzr::Int32 kind = data[0] % 11;
    const kzr::UInt8 format = data[1];
    state.m_page_number_format = static_cast<kzr::UInt8>(data[1] >> 3);
    data += 2;
    size -= 2;
    const std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = rest.find('\0');
    const std::string_view argument = rest.substr(0, cut);
    const std::string_view own = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    state.m_referenced_styles.insert(std::string(own.substr(0, own.find('\x0C'))));
    state.m_heading_numbers[1] = {std::string(argument), {}};
    state.m_resolved_references[1] = "resolved";
    const FieldElement field{kind, format, argument, own, nullptr};
    const std::string text = FieldText(field, state);
    // Every text is built from the input's own bytes and one bounded number:
    // at most kMaxLabelLength letters, each up to 2 bytes and a 3-byte joiner.
    if (text.size() > size + 5 * kzr::Layout::Limits::kMaxLabelLength + 16) __builtin_trap();
    return 0;
}
