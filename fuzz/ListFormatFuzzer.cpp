// Fuzz target for list label templates and label building.
// Input: one control byte (bits 0-3: the level the label is built for, bit 4:
// legal numbering on that level, bits 5-7: number formats given to the
// levels), then nine bytes of level numbers (each a signed byte times 1000),
// then the template text, set on every level; a style of its first one to
// three levels is then grown to the label's level.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report.
// Rendering a parsed template and parsing it again gives the same text, every
// reference in a template names an existing level, and a label never exceeds
// Limits::kMaxLabelLength bytes; anything else traps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/SimpleListStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    using namespace kzr::Layout;
    constexpr std::size_t kHeader = 1 + Limits::kMaxListLevels;
    if (size < kHeader || size > (1u << 16)) return 0;
    const std::uint8_t control = data[0];
    Int32 numbers[Limits::kMaxListLevels];
    for (UInt32 i = 0; i < Limits::kMaxListLevels; ++i)
        numbers[i] = static_cast<Int32>(static_cast<std::int8_t>(data[1 + i])) * 1000;
    const StringRef format(reinterpret_cast<const char*>(data + kHeader), static_cast<UInt32>(size - kHeader));

    try {
        SimpleListStyle style;
        for (UInt32 i = 0; i < Limits::kMaxListLevels; ++i) {
            iListStyle::iLevel& level = style.GetOrCreateLevel(i);
            level.SetFormat(format);
            level.SetNumberFormat(static_cast<UInt8>(((control >> 5) + i) % 17));
            UInt32 count = 0;
            const ListFormatPart* parts = level.GetFormatParts(count);
            for (UInt32 p = 0; p < count; ++p)
                if (parts[p].m_level_reference >= static_cast<Int32>(Limits::kMaxListLevels)) __builtin_trap();
            const std::string once = level.GetFormat();
            SimpleListStyleLevel again(static_cast<Int32>(i));
            again.SetFormat(StringRef(once));
            if (again.GetFormat() != once) __builtin_trap();
        }
        const UInt32 label_level = (control & 0x0F) % (Limits::kMaxListLevels + 1);
        if (label_level < Limits::kMaxListLevels)
            style.GetOrCreateLevel(label_level).SetLegalNumFormat((control & 0x10) != 0);
        const std::string label =
            BuildListLabel(style, label_level, numbers, Limits::kMaxListLevels, RenderListNumberDecimal);
        if (label.size() > Limits::kMaxLabelLength) __builtin_trap();

        // Growing a short style from its first levels to the label's level.
        SimpleListStyle grown;
        const UInt32 first = 1 + control % 3;
        for (UInt32 i = 0; i < first; ++i) {
            grown.GetOrCreateLevel(i).SetFormat(format);
            grown.GetLevel(i).SetOrdered(((control >> i) & 1) != 0);
        }
        ExtendListStyle(grown, label_level);
        if (grown.GetLevelCount() < label_level + 1) __builtin_trap();
    } catch (const Common::Exception&) {
    }
    return 0;
}
