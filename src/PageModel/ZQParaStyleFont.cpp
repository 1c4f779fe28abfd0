#include "PageModel/ZQParaStyle.h"

#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQObj.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace kzr::PageModel {

namespace {

constexpr int kFontNameMax = 100;
constexpr float kSizeTolerance = 5e-4f;
// Made-up names tried before giving up.
constexpr std::uint32_t kMaxNameTries = 1u << 20;

// A style keeps its font as the document's handle of it (ZQBridge's record
// references): a style may be written into the file, and an address there
// would tell where the font lay and make each save differ. Only a handle of
// this document that names a font still on its chain gives a font: the
// table also holds other records, and a stored value may be forged.
PDF::VqnFont* LiveFont(ZQDoc* doc, const ZQObj* value) {
    if (!doc || !value || value->kind != kZQString || !value->val.string) return nullptr;
    const ZQString* s = value->val.string;
    const void* record = zqDocPtrRefLookup(doc, zqStringBytes(s), zqStringLength(s));
    if (!record) return nullptr;
    std::int64_t guard = 0;
    for (PDF::VqnFont* f = zqDocFontChain(doc); f && guard < (std::int64_t{1} << 24); f = PDF::zqFontNext(f), ++guard)
        if (f == record) return f;
    return nullptr;
}

// The font's own name, else its base name, cut to kFontNameMax.
void FontName(PDF::VqnFont* font, char* out) {
    char base[512] = {};
    const char* own = PDF::zqFontGetName(font);
    if (!own || !*own) {
        zqFontGetBaseName(font, base, sizeof base);
        own = base;
    }
    const std::size_t n = strnlen(own, kFontNameMax);
    std::memcpy(out, own, n);
    out[n] = 0;
}

ZQObj* GetName(ZQDict* d, const char* key) { return d ? zqDictGetObj(d, key, kZQName) : nullptr; }

// The names of the "Para" list, collected once: trying made-up names one
// by one against the whole list would be quadratic in its length.
std::unordered_set<std::string> ParaNames(ZQDoc* doc) {
    std::unordered_set<std::string> names;
    ZQArray* para = zqDocStyleList(doc, "Para");
    for (std::int32_t k = 0; k < zqArrayCount(para); ++k) {
        ZQObj* item = zqArrayGet(para, k);
        const ZQObj* name = item && item->kind == kZQDict ? GetName(item->val.dict, "Name") : nullptr;
        if (name && name->val.name) names.insert(name->val.name);
    }
    return names;
}

}  // namespace

int zqStyleSetFont(ZQParaStyle* style, PDF::VqnFont* font) {
    ZQDoc* doc = style ? style->doc : nullptr;
    if (!doc || !font || !doc->identity) return VQN_SET_ERROR(kVqnBadContext, "No font for style"), kVqnBadContext;
    char handle[kZQPtrRefMax + 1];
    vqnClearError();
    const int length = zqDocPtrRefText(doc, font, handle, sizeof handle);
    if (length <= 0) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnBadContext, "No handle for style font");
        return vqnGetError();
    }
    ZQString* bytes = zqStringCreate(doc->pool, handle, static_cast<std::uint64_t>(length));
    if (!bytes) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    char name[kFontNameMax + 1];
    FontName(font, name);
    ZQObj value{};
    if (*name) {
        const int status = zqStylePutName(style, "FontName", name);
        if (status) return status;
    }
    return zqStylePutObj(style, "Font", zqObjMakeString(&value, bytes));
}

PDF::VqnFont* zqStyleGetFont(ZQParaStyle* style, int resolveByName) {
    if (!style) return nullptr;
    ZQDoc* doc = style->doc;
    if (PDF::VqnFont* font = LiveFont(doc, zqStyleGetInherited(style, "Font", nullptr))) return font;
    if (!resolveByName) return nullptr;
    const ZQObj* name = zqStyleGetInherited(style, "FontName", nullptr);
    if (!name || name->kind != kZQName || !name->val.name) return nullptr;
    PDF::VqnFont* font = zqDocFindFont(doc, name->val.name, 0);
    // Written back so that the next lookup needs no search; a failed write
    // only costs that.
    if (font) zqStyleSetFont(style, font);
    return font;
}

PDF::VqnFont* zqStyleGetFontByName(ZQParaStyle* style) { return zqStyleGetFont(style, 1); }

ZQParaStyle* zqParaStyleFindOrMake(ZQDoc* doc, const char* name, PDF::VqnFont* font, float size) {
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists) return nullptr;
    char made[32];
    if (!name) {
        const std::uint8_t wasSearching = lists->searching;
        lists->searching = 1;
        ZQDict* match = nullptr;
        ZQArray* para = zqDocStyleList(doc, "Para");
        for (std::int32_t k = zqArrayCount(para) - 1; k >= 0 && !match; --k) {
            ZQObj* item = zqArrayGet(para, k);
            ZQDict* d = item && item->kind == kZQDict ? item->val.dict : nullptr;
            if (!d || zqStyleHasParent(d) || zqStyleGetFont(d, 0) != font) continue;
            if (std::fabs(zqStyleGetInheritedReal(d, "FontSize") - size) <= kSizeTolerance) match = d;
        }
        lists->searching = wasSearching;
        if (match) return match;
        const std::unordered_set<std::string> taken = ParaNames(doc);
        std::uint32_t tries = 0;
        do {
            if (++tries > kMaxNameTries) return nullptr;
            std::snprintf(made, sizeof made, "PStyle%u", ++lists->styleCounter);
        } while (taken.count(made));
        name = made;
    }
    ZQDict* style = zqDictCreate(doc, doc->pool);
    if (!style || zqStylePutName(style, "Name", name) || zqStylePutName(style, "Type", "Para") ||
        zqStylePutReal(style, "FontSizeRatio", size))
        return nullptr;
    if (font && zqStyleSetFont(style, font)) return nullptr;
    if (zqStylePutName(style, "LeadingMode", "Auto") || zqStylePutReal(style, "Leading", 1.2f)) return nullptr;
    if (zqStyleRegister(nullptr, doc, style)) return nullptr;
    return style;
}

}  // namespace kzr::PageModel
