#include "FontSupport/SymbolFontCodes.h"

namespace kzr::FT {

UInt32 GetSymbolFontPUABase(StringRef name) {
    if (name.size() >= 9 && name.SubStr(0, 9).EqualsIgnoreCase("wingdings")) {
        if (name.size() == 9) return 0xEE00;
        if (name.size() == 11) {
            if (name[10] == '2') return 0xEF00;
            if (name[10] == '3') return 0xE100;
        }
        return 0;
    }
    if (name.EqualsIgnoreCase("symbol")) return 0xED00;
    if (name.EqualsIgnoreCase("webdings")) return 0xE200;
    return 0;
}

}  // namespace kzr::FT
