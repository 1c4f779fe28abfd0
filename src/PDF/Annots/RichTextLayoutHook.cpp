/*
 * Keeps the one installed layout hook for the whole process and derives font family and alignment
 * from the text defaults. The pointer is exchanged and loaded atomically, but the hook object is
 * not owned here.
 */
#include "PDF/Annots/RichTextLayoutHook.h"

#include <atomic>

#include "Common/StyleDeclarations.h"

namespace kzr::PDF::Annots {

namespace {

std::atomic<const RichTextLayoutHook*> g_rich_text_layout_hook{nullptr};

}  // namespace

const RichTextLayoutHook* SetRichTextLayoutHook(const RichTextLayoutHook* hook) noexcept {
    return g_rich_text_layout_hook.exchange(hook);
}

const RichTextLayoutHook* GetRichTextLayoutHook() noexcept { return g_rich_text_layout_hook.load(); }

std::string BoxLayoutFamily(const Common::RichTextDefaults& defaults) {
    if (!defaults.m_font_given && !defaults.m_default_style.empty()) {
        const Common::StyleDeclarations style = Common::ParseStyleDeclarations(defaults.m_default_style);
        const auto it = style.map.find("font-family");
        // An empty font-family counts as none, and the search goes on below.
        if (it != style.map.end() && !it->second.empty()) return it->second;
    }
    if (defaults.m_descriptor_info) {
        if (!defaults.m_family.empty()) return defaults.m_family;
        if (!defaults.m_second_family.empty()) return defaults.m_second_family;
    }
    return defaults.m_font_name.empty() ? std::string("Helvetica") : defaults.m_font_name;
}

int BoxLayoutAlignment(const Common::RichTextDefaults& defaults) {
    if (defaults.m_quadding == 1) return 3;
    if (defaults.m_quadding == 2) return 2;
    // Only -1 lets the style decide; 0 and other values mean left.
    if (defaults.m_quadding != -1) return 1;
    if (defaults.m_default_style.empty()) return 1;
    const Common::StyleDeclarations style = Common::ParseStyleDeclarations(defaults.m_default_style);
    const auto it = style.map.find("text-align");
    if (it == style.map.end()) return 1;
    // Searching backwards from position 0 tests for a prefix, so "center" followed by more text
    // still matches, while "center" further along does not.
    if (it->second.rfind("center", 0) == 0) return 3;
    if (it->second.rfind("right", 0) == 0) return 2;
    return 1;
}

}  // namespace kzr::PDF::Annots
