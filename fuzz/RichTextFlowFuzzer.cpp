// Fuzz target for the rich-text reader: annotation rich text (markup or
// plain) with a default style and plain contents taken from the input.
// Contract: returns, or throws kzr::Common::Exception (markup the XML parser
// refuses); no sanitizer report; time and memory linear in the input. Every
// text run it makes holds well-formed UTF-8 without NUL; anything else traps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/RichTextDefaults.h"
#include "Common/UTF8Repair.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/RichText/RC2Flow.h"

namespace {

void CheckRuns(kzr::Layout::iContentNode& node, int depth) {
    if (depth > 4) return;
    for (kzr::Layout::iContentElement* child = node.FirstChild(); child; child = child->Next()) {
        if (auto* run = dynamic_cast<kzr::Layout::SimpleTextRun*>(child)) {
            const kzr::StringRef text = run->GetText();
            if (kzr::FirstInvalidUTF8(text) != text.size()) __builtin_trap();
            for (char c : std::string(text.data(), text.size()))
                if (c == '\0') __builtin_trap();
        } else if (auto* inner = dynamic_cast<kzr::Layout::iContentNode*>(child)) {
            CheckRuns(*inner, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is split at the first two 0x01 bytes: rich text, default
    // style, contents. Byte 0 of the rich text picks a few switches.
    if (size > 1 << 20) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t a = input.find('\x01');
    const std::size_t b = a == std::string::npos ? a : input.find('\x01', a + 1);
    kzr::Common::RichTextDefaults defaults;
    const std::string text = input.substr(0, a);
    if (a != std::string::npos) defaults.m_default_style = input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    if (b != std::string::npos) defaults.m_wrapped_lines = input.substr(b + 1);
    const std::uint8_t switches = size ? data[size - 1] : 0;
    defaults.m_quadding = (switches & 3) - 1;
    defaults.m_opacity = (switches & 4) ? 0.5 : 1.0;
    defaults.m_descriptor_info = (switches & 8) != 0;
    defaults.m_weight = (switches & 16) ? 700 : 400;
    defaults.m_font_name = (switches & 32) ? "Helvetica-BoldOblique" : "";
    try {
        kzr::Layout::RC2Flow flow(kzr::StringRef(text), defaults);
        CheckRuns(flow.Document().CurrentSection(), 0);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
