#include "PageModel/ZQCopyFit.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnRect.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

constexpr float kSizeTolerance = 5e-4f;
constexpr float kAutoLeading = 1.2f;
// Lines closer than this are taken as one line height apart.
constexpr float kMinLeadingDistance = 2.0f;
// Characters whose baselines differ by less than this share a baseline.
constexpr float kBaselineTolerance = 1.0f;
// Lines walked back for a size, so that a damaged chain that loops ends.
constexpr int kMaxLinesBack = 1 << 20;

struct IntKey {
    const char* key;
    std::int32_t ZQFitSettings::*field;
};

struct FloatKey {
    const char* key;
    float ZQFitSettings::*field;
    float unfitted;
};

struct LimitKey {
    const char* key;
    std::int32_t ZQFitSettings::*field;
    std::int32_t unfitted;
};

// In the order the keys are read.
const IntKey kIntKeys[] = {
    {"DoStretch", &ZQFitSettings::stretch},
    {"StretchFonts", &ZQFitSettings::stretchFonts},
    {"StretchLeading", &ZQFitSettings::stretchLeading},
    {"DoShrink", &ZQFitSettings::shrink},
    {"ShrinkFonts", &ZQFitSettings::shrinkFonts},
    {"ShrinkLeading", &ZQFitSettings::shrinkLeading},
    {"OnlyFitIfOverSet", &ZQFitSettings::onlyFitIfOverSet},
    {"Alignment", &ZQFitSettings::alignment},
    {"DoFontSize", &ZQFitSettings::fontSize},
    {"DoParaSpace", &ZQFitSettings::paraSpace},
};
const FloatKey kParaSpaceKeys[] = {
    {"MinParaSpace", &ZQFitSettings::minParaSpace, 0.0f},
    {"MaxParaSpace", &ZQFitSettings::maxParaSpace, 10.0f},
};
const IntKey kMoreIntKeys[] = {
    {"DoLeading", &ZQFitSettings::leading},
    {"DoCharSpace", &ZQFitSettings::charSpace},
    {"DoWordSpace", &ZQFitSettings::wordSpace},
};
const LimitKey kIntLimits[] = {
    {"MinCharSpace", &ZQFitSettings::minCharSpace, -35},
    {"MaxCharSpace", &ZQFitSettings::maxCharSpace, 85},
    {"MinWordSpace", &ZQFitSettings::minWordSpace, -50},
    {"MaxWordSpace", &ZQFitSettings::maxWordSpace, 200},
};
const FloatKey kFloatLimits[] = {
    {"MinLeading", &ZQFitSettings::minLeading, 0.75f},
    {"MaxLeading", &ZQFitSettings::maxLeading, 2.0f},
    {"MinFontSize", &ZQFitSettings::minFontSize, -3.0f},
    {"MaxFontSize", &ZQFitSettings::maxFontSize, 3.0f},
};

void SetDefaults(ZQFitSettings* s) {
    std::memset(s, 0, sizeof *s);
    s->onlyFitIfOverSet = 1;
    s->alignment = 'T';
    s->leading = 1;
    s->wordSpace = 1;
    s->charSpace = 1;
    s->maxParaSpace = 10.0f;
    s->minFontSize = 0.7f;
    s->maxFontSize = 5.0f;
    s->minLeading = 0.8f;
    s->maxLeading = 1.5f;
    s->maxWordSpace = 200;
    s->minCharSpace = -35;
    s->maxCharSpace = 50;
}

const ZQObj* Present(ZQDict* dict, const char* key) { return zqStyleGetInherited(dict, key, nullptr); }

bool IsNumber(const ZQObj* v) { return v && (v->kind == kZQInt || v->kind == kZQReal); }

void ReadInt(ZQFitSettings* s, ZQDict* dict, const IntKey& k) {
    if (IsNumber(Present(dict, k.key))) s->*k.field = zqStyleGetInheritedInt(dict, k.key);
}

void ReadFloat(ZQFitSettings* s, ZQDict* dict, const FloatKey& k) {
    if (Present(dict, k.key)) s->*k.field = zqStyleGetInheritedReal(dict, k.key);
}

}  // namespace

void zqFitSettingsRead(ZQFitSettings* settings, ZQDict* galleyDict) {
    if (!settings) return;
    SetDefaults(settings);
    if (!galleyDict) return;
    for (const IntKey& k : kIntKeys) ReadInt(settings, galleyDict, k);
    for (const FloatKey& k : kParaSpaceKeys) ReadFloat(settings, galleyDict, k);
    for (const IntKey& k : kMoreIntKeys) ReadInt(settings, galleyDict, k);
    if (Present(galleyDict, "fitting")) settings->fitting = zqStyleGetInheritedInt(galleyDict, "fitting");
    // A galley that neither shrinks nor stretches keeps the wider limits.
    const bool fitted = settings->shrink || settings->stretch;
    for (const LimitKey& k : kIntLimits) {
        if (IsNumber(Present(galleyDict, k.key)))
            settings->*k.field = zqStyleGetInheritedInt(galleyDict, k.key);
        else if (!fitted)
            settings->*k.field = k.unfitted;
    }
    for (const FloatKey& k : kFloatLimits) {
        if (Present(galleyDict, k.key))
            settings->*k.field = zqStyleGetInheritedReal(galleyDict, k.key);
        else if (!fitted)
            settings->*k.field = k.unfitted;
    }
}

namespace {

// The position of the character's first entry.
VqnPoint CharPoint(const ZQText* t) {
    VqnPoint p{0.0f, 0.0f};
    if (t && t->chars && t->chars->count) {
        const ZQCharEntry& e = zqCharEntries(t->chars)[0];
        p.x = e.startX;
        p.y = e.startY;
    }
    return p;
}

bool Synthetic(const ZQText* t) { return t && t->font && t->font->synthetic; }

// The point a line's leading is measured from: its most common baseline's
// representative, or where an empty line would start.
bool LinePoint(ZQTLine* line, float angle, VqnPoint* point) {
    if (line->count <= 0 || !line->chars) {
        *point = VqnPoint{line->startX, line->baseline};
        return true;
    }
    const std::int32_t k = zqTLMostCommonBaseline(line->chars, line->count, angle);
    if (k < 0) return false;
    *point = CharPoint(line->chars[k]);
    return true;
}

bool MixesSizes(const ZQTLine* line) {
    if (line->count <= 0 || !line->chars || !line->chars[0]) return false;
    const float first = line->chars[0]->size;
    for (std::int32_t k = 0; k < line->count; ++k) {
        const ZQText* t = line->chars[k];
        if (t && !Synthetic(t) && !(std::fabs(t->size - first) < kSizeTolerance)) return true;
    }
    return false;
}

void SetMode(char* mode, const char* name) {
    if (mode) std::snprintf(mode, kZQLeadingModeSize, "%s", name);
}

}  // namespace

int zqGalleyCopyFitMode(ZQGalley* galley) {
    if (!galley) return 0;
    ZQGalley* head = galley;
    if (ZQTLine* first = zqTLChainFirst(galley->firstLine); first && first->galley) head = first->galley;
    if (head->galleyNumber == 0) return 0;
    ZQDict* dict = zqGalleyDict(head);
    ZQFitSettings local;
    ZQFitSettings* settings = zqGetGlobal() ? zqGetCopyFit() : &local;
    zqFitSettingsRead(settings, dict);
    return settings->shrink || settings->stretch ? 3 : 0;
}

std::int32_t zqTLMostCommonBaseline(ZQText* const* chars, std::int32_t count, float angle) {
    if (!chars || count <= 1) return 0;
    struct Group {
        std::int32_t representative;
        std::int32_t count;
    };
    auto* groups = static_cast<Group*>(vqnMalloc(sizeof(Group) * static_cast<std::size_t>(count), "zqTLBaseline"));
    if (!groups) return -1;
    std::int32_t used = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const VqnPoint p = CharPoint(chars[i]);
        bool joined = false;
        for (std::int32_t g = 0; g < used && !joined; ++g) {
            VqnPoint r = CharPoint(chars[groups[g].representative]);
            zqPointRotate(&r, -angle, &p);
            if (std::fabs(r.y - p.y) < kBaselineTolerance) {
                ++groups[g].count;
                joined = true;
            }
        }
        if (!joined) groups[used++] = Group{i, 1};
    }
    std::int32_t best = 0;
    for (std::int32_t g = 1; g < used; ++g)
        if (groups[g].count > groups[best].count) best = g;
    const std::int32_t result = used > 1 ? groups[best].representative : 0;
    std::free(groups);
    return result;
}

float zqTLLargestSize(ZQTLine* line) {
    ZQTLine* tried = nullptr;
    int steps = 0;
    for (ZQTLine* l = line; l && steps < kMaxLinesBack; l = l->prev, ++steps) {
        tried = l;
        float largest = 0.0f;
        for (std::int32_t k = 0; k < l->count && l->chars; ++k) {
            const ZQText* t = l->chars[k];
            if (!t || Synthetic(t)) continue;
            const std::uint16_t u = zqTLUnicodeAt(l, k);
            if (u == 32 || u == 0 || u == kZQNoGlyph) continue;
            if (t->size > largest) largest = t->size;
        }
        if (largest != 0.0f) return largest;
    }
    return tried && tried->count > 0 && tried->chars && tried->chars[0] ? tried->chars[0]->size : 0.0f;
}

float zqTLComputeLeading(ZQTLine* a, ZQTLine* b, char* mode) {
    if (!a || !b || zqTLEndsParagraph(a)) return 0.0f;
    if (zqGalleyCopyFitMode(a->galley) != 0) {
        SetMode(mode, "Auto");
        return kAutoLeading;
    }
    const float angle = vqnQuadAngle(&a->quad);
    VqnPoint pa, pb;
    if (!LinePoint(a, angle, &pa) || !LinePoint(b, angle, &pb)) return 0.0f;
    zqPointRotate(&pb, -angle, &pa);
    a->size = zqTLLargestSize(a);
    b->size = zqTLLargestSize(b);
    const float h = b->size;
    const float d = pa.y - pb.y;
    // Without a size (a line of blanks only) the distance cannot be a ratio
    // of it: such lines are taken as single-spaced.
    const float ratio = d >= kMinLeadingDistance && h > 0.0f && std::isfinite(d / h) ? d / h / kAutoLeading : 1.0f;
    if (MixesSizes(a) || MixesSizes(b)) {
        SetMode(mode, "Exactly");
        return d;
    }
    SetMode(mode, "Auto");
    return kAutoLeading * ratio;
}

}  // namespace kzr::PageModel
