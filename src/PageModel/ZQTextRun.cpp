/*
 * Turns neighbouring text visuals that look alike into one run of characters and writes the run as
 * TJ arrays of strings and spacing numbers. zqCombineRun walks the chain from the first visual and
 * gathers the characters, Plan picks a font and a code for them, and BuildArray measures the gaps
 * and splits the strings. zqTextRunToTJ makes one array in the visual's own font, while
 * zqTextRunToPieces may bring in substitute fonts and cuts the run where the font changes. Gaps
 * are measured through the inverse of the first visual's matrix, so a matrix without an inverse
 * gives no array. Substitutes are remembered in a list shared by all documents.
 */
#include "PageModel/ZQTextRun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Array.h"
#include "SDF/Obj.h"

namespace kzr::PageModel {

namespace {

// Largest difference, itself excluded, at which two rises or matrix entries still count as equal.
constexpr float kAlike = 0.0005f;
// TJ numbers are thousandths of text space whatever the font's matrix.
constexpr float kAdjustUnit = 0.001f;
// A gap this close to the character spacing needs no number.
constexpr float kGapTolerance = 0.01f;
constexpr float kMaxAngleDelta = 0.025f;
// Measured on the quads after both are turned level, so it is a distance across the line of text,
// in the quads' own units.
constexpr float kMaxBaselineDelta = 0.41f;
constexpr std::size_t kRunPoolBlock = 2048;
// Fonts found through the providers, remembered so that later runs of the
// same document reuse them instead of embedding another copy.
constexpr std::size_t kMaxRememberedSubstitutes = 32;

// The four coordinates are judged together: an entry is a marker by its position, not by its
// character code.
bool IsMarker(const ZQCharEntry& e) {
    const float box[4] = {e.startX, e.startY, e.endX, e.endY};
    return zqBoxIsUnset(box) != 0;
}

bool Written(const ZQCharEntry& e) { return !IsMarker(e) && e.displayCode != kZQNoGlyph; }

// A NaN on either side makes the comparison false, so such values end a run instead of joining it.
bool NearlyEqual(float a, float b) { return std::fabs(a - b) < kAlike; }

// Engine dictionaries alike: the same record, or the same keys with equal values.
struct DictWalk {
    ZQDict* other;
    int differ;
};

// Asks the other dictionary for the same key with the same kind of value. A missing key, another
// kind, a null value or an unequal value all set differ, which is the only result DictsAlike
// reads.
int CompareEntry(const char* name, ZQObj* value, void* context) {
    auto* walk = static_cast<DictWalk*>(context);
    ZQObj* other = value ? zqDictGetObj(walk->other, name, value->kind) : nullptr;
    if (!other || !zqStyleValuesEqual(value, other)) {
        walk->differ = 1;
        return 1;
    }
    return 0;
}

// The walk only visits the keys of a, so the equal counts are what rules out an extra key in b.
// Two null dictionaries are alike; a null and an empty one are not.
bool DictsAlike(ZQDict* a, ZQDict* b) {
    if (a == b) return true;
    if (!a || !b || a->count != b->count) return false;
    // An error pending before the comparison must survive it, so the state is cleared afterwards
    // only if there was none.
    const int saved = vqnGetError();
    DictWalk walk{b, 0};
    zqDictEnumContents(a, CompareEntry, &walk);
    // Missing keys are an answer here, not a failure.
    if (!saved) vqnClearError();
    return walk.differ == 0;
}

// The factor from glyph widths to text space: the first entry of the font's matrix, or 0.001 where
// the matrix is missing or that entry is zero or not finite.
float FontA(const PDF::VqnFont* font) {
    const float* m = PDF::zqFontGetMatrix(font);
    return m && std::isfinite(m[0]) && m[0] != 0.0f ? m[0] : kAdjustUnit;
}

// The character spacing in the text space of the text's matrix.
float CharSpacing(const ZQText* v) {
    if (!v) return 0.0f;
    const float s = v->spacing[0];
    // Dividing by the size undoes the scaling the matrix applies: a spacing of 2 at size 10 gives
    // 0.2. A size too near zero leaves the spacing undivided, and a result that is not finite
    // becomes 0.
    const float n = v->nominalSize;
    const float r = std::fabs(n) >= 1e-6f ? s / n : s;
    return std::isfinite(r) ? r : 0.0f;
}

// Turns each quad level by its own angle about the same origin and then compares the heights of
// their first corners. This way slanted lines are judged by their baselines and not by their page
// y, which changes along the line.
bool QuadsOnOneLine(const ZQText* a, const ZQText* b) {
    const float angleA = vqnQuadAngle(&a->quad);
    const float angleB = vqnQuadAngle(&b->quad);
    // Written as a negated <= so that a NaN angle also fails the test.
    if (!(std::fabs(angleA - angleB) <= kMaxAngleDelta)) return false;
    VqnQuad qa = a->quad, qb = b->quad;
    const VqnPoint origin{0, 0};
    zqQuadRotate(&qa, -angleA, &origin);
    zqQuadRotate(&qb, -angleB, &origin);
    return std::fabs(qa.y0 - qb.y0) <= kMaxBaselineDelta;
}

// Modes 2 and 6 are in both lists, so Joins compares both colours for them. Mode 3 is in neither,
// so a colour difference never splits a run of that mode.
bool Fills(std::uint8_t mode) { return mode == 0 || mode == 2 || mode == 6; }
bool Strokes(std::uint8_t mode) { return mode == 1 || mode == 2 || mode == 6; }

int ColoursDiffer(const ZQTextColour& a, const ZQTextColour& b) {
    return zqColorCompare(zqTextColourGet(&a), zqTextColourGet(&b));
}

// The tests that end a run before n.
bool Joins(ZQDoc* doc, const ZQText* v, ZQText* n) {
    // A visual without characters has nothing to compare and ends the run.
    const ZQCharEntry* first = n->chars && n->chars->count ? zqCharEntries(n->chars) : nullptr;
    if (!first) return false;
    // With the glyph check off, a lone no-break space that the font cannot show is kept out of the
    // run, so it starts one of its own.
    if (!zqDocGetGlyphCheck(doc) && zqFontCanShow(n->font, first->code) != 1 && n->chars->count == 1) {
        const std::uint16_t u = zqTextUnicodeAt(n, 0);
        if (u == 0x00A0 || (u == 0x20 && first->code == 0x00A0)) return false;
    }
    if (n->clipMode != v->clipMode || !DictsAlike(v->attribs, n->attribs)) return false;
    if (zqExtGStateListsDiffer(v->extGStates, v->extGStateIndex, n->extGStates, n->extGStateIndex)) return false;
    if (zqTextOpacitiesDiffer(v, n) || first->code == kZQNoGlyph || n->runBreak) return false;
    // A visual that opens with a split marker joins here, before font, matrix, colour and baseline
    // are looked at. The tests above this line still apply to it, so moving a test across this
    // line changes which marker visuals are combined.
    if (IsMarker(*first)) return true;
    if (zqTextIsUnicode(v) || zqTextIsUnicode(n) || v->runAttr != n->runAttr) return false;
    if (!DictsAlike(v->style, n->style)) return false;
    if (zqVisNoSelect(v->group) != zqVisNoSelect(n->group)) return false;
    if (!NearlyEqual(v->rise, n->rise)) return false;
    if (!NearlyEqual(v->spacing[2], n->spacing[2])) {
        zqDebugLog(__FILE__, __LINE__, "Finished combining on cluser rise, char: %s\n", zqTextGlyphDump(n));
        return false;
    }
    if (v->font != n->font) return false;
    // Only the four scaling and rotation entries are compared. The translation differs from visual
    // to visual, and the resulting distance is written as a gap number instead.
    if (!NearlyEqual(v->matrix.a, n->matrix.a) || !NearlyEqual(v->matrix.d, n->matrix.d) ||
        !NearlyEqual(v->matrix.b, n->matrix.b) || !NearlyEqual(v->matrix.c, n->matrix.c))
        return false;
    if (v->decoration != n->decoration) return false;
    if (!QuadsOnOneLine(v, n)) return false;
    const std::uint8_t mode = v->render & kZQTextRenderMask;
    // Unlike the rise, this spacing must match exactly; the render modes are compared without the
    // bits outside the mask.
    if (v->spacing[1] != n->spacing[1] || mode != (n->render & kZQTextRenderMask)) return false;
    if (Fills(mode) && ColoursDiffer(v->fill, n->fill)) return false;
    if (Strokes(mode) && ColoursDiffer(v->stroke, n->stroke)) return false;
    return zqFontGetTypeOr0(v->font) != kZQFontType3 && zqFontGetTypeOr0(n->font) != kZQFontType3;
}

// The run's characters, grown by doubling so that a long run is not copied
// once per visual.
struct RunChars {
    // A null pool is what both run writers pass; they release the resulting array themselves with
    // zqCharArrayFree.
    VqnChainBlock* pool;
    ZQCharArray* array = nullptr;

    // Appends the characters and returns false, with the array as it was, when the cap or the
    // memory runs out. Growth example: 10 characters in an array with room for 10, plus 3 more,
    // need 13 and get room for 20.
    bool Add(const ZQCharArray* more) {
        const std::uint64_t have = array ? array->count : 0;
        const std::uint64_t extra = more ? more->count : 0;
        if (extra == 0) return true;
        // The first visual's characters are taken whatever their count; the
        // cap is on what combining adds to them.
        const std::uint64_t need = have + extra;
        if (array && need > kZQRunMaxChars) return false;
        if (!array || need > array->capacity) {
            std::uint64_t room = array ? array->capacity * 2 : extra;
            // The clamp to the cap comes before the raise to need, so a first visual longer than
            // the cap still gets room for all its characters.
            if (room > kZQRunMaxChars) room = kZQRunMaxChars;
            if (room < need) room = need;
            ZQCharArray* grown = zqCharArrayAlloc(pool, room, "zqtexttofile", __LINE__);
            if (!grown) return false;
            if (have) vqnCharEntriesCopy(zqCharEntries(grown), zqCharEntries(array), have);
            grown->count = have;
            // The old array may go only now, after its entries have been copied into the grown
            // one.
            zqCharArrayFree(array);
            array = grown;
        }
        if (extra) vqnCharEntriesCopy(zqCharEntries(array) + have, zqCharEntries(more), extra);
        array->count = need;
        return true;
    }
};

// One character to write: its code in the font and where it starts and ends.
struct Glyph {
    PDF::VqnFont* font;
    std::uint32_t code;
    // Bytes the code takes in the string, 1 or 2; 0 while no font has encoded the character.
    std::uint8_t bytes;
    std::uint8_t twoByte;
    std::uint16_t gapCode;
    // Position in the combined character array, where skipped characters count too, so that a
    // piece can be traced back to its characters.
    std::uint64_t index;
    float sx, sy, ex, ey;
};

// An empty engine array carved from the pool, with room for 15 values.
ZQArray* NewArray(ZQDoc* doc, VqnChainBlock* pool) {
    if (doc && doc->parse) {
        // The parse state's pool is exchanged just for the creation, so that the array is carved
        // from the given pool, and is put back straight after.
        VqnChainBlock* saved = zqParseSwapPool(doc->parse, pool);
        ZQArray* array = zqArrayCreate(doc, 15);
        zqParseSwapPool(doc->parse, saved);
        zqArraySetCount(array, 0);
        return array;
    }
    auto* array = static_cast<ZQArray*>(vqnChainAlloc(pool, sizeof(ZQArray)));
    if (array) *array = ZQArray{doc, pool, 0, 0, 0, nullptr};
    return array;
}

int AppendString(ZQArray* array, VqnChainBlock* pool, const Glyph* glyphs, std::size_t begin, std::size_t end,
                 std::uint8_t* anyTwoByte) {
    const std::size_t n = end - begin;
    // Room for two bytes per glyph, the most one can take.
    auto* bytes = static_cast<std::uint8_t*>(vqnMalloc(2 * n + 2, "zqCharStringTIPPrivateString"));
    std::size_t length = 0;
    std::uint8_t twoByte = 0;
    if (bytes) {
        for (std::size_t k = begin; k < end; ++k) {
            const Glyph& g = glyphs[k];
            // Two-byte codes go high byte first: 0x0123 becomes 01 23. A one-byte glyph adds its
            // low byte only, so the byte count must agree with how the font reads its strings.
            if (g.bytes == 2) bytes[length++] = static_cast<std::uint8_t>(g.code >> 8);
            bytes[length++] = static_cast<std::uint8_t>(g.code & 0xFF);
            twoByte |= g.twoByte;
        }
    }
    ZQString* s = zqStringCreate(pool, bytes, length);
    std::free(bytes);
    if (!s) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    zqStringSetWord(s, 1u | (twoByte ? kZQStringTwoByte : 0u));
    // Added to the caller's flag and never reset here, so one two-byte string marks the whole
    // piece. The caller has to start it at 0.
    if (anyTwoByte) *anyTwoByte |= twoByte;
    ZQObj value;
    return zqArrayAppend(array, zqObjMakeString(&value, s));
}

int AppendAdjustment(ZQArray* array, float value) {
    ZQObj item;
    // With the export flag on, a number beyond the limit is split into several with the same sum:
    // 2.5 times the limit becomes limit, limit and half the limit. A value exactly at the limit
    // stays whole.
    if (zqGetTextExportFlag()) {
        while (value < -kZQTJMaxAdjust) {
            if (const int status = zqArrayAppend(array, zqObjMakeReal(&item, -kZQTJMaxAdjust))) return status;
            value += kZQTJMaxAdjust;
        }
        while (value > kZQTJMaxAdjust) {
            if (const int status = zqArrayAppend(array, zqObjMakeReal(&item, kZQTJMaxAdjust))) return status;
            value -= kZQTJMaxAdjust;
        }
    }
    return zqArrayAppend(array, zqObjMakeReal(&item, value));
}

// The TJ array of glyphs that share one font: groups of characters whose
// gaps equal the spacing become strings, other gaps numbers.
ZQArray* BuildArray(ZQDoc* doc, const ZQText* v, VqnChainBlock* pool, const Glyph* glyphs, std::size_t count,
                    const ZQMatrix* inverse, std::uint8_t* twoByte) {
    ZQArray* array = NewArray(doc, pool);
    if (!array || count == 0) return array;
    float spacing = 0.0f;
    // The points are dummies: this call is made for the spacing alone, in thousandths of text
    // space, so that it is known before the first gap.
    zqGapH(v, 0, &spacing, inverse, 0, 0, 0, 0);
    std::size_t begin = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const Glyph& prev = glyphs[i - 1];
        const Glyph& cur = glyphs[i];
        const float g = zqGapH(v, prev.gapCode, &spacing, inverse, cur.sx, prev.ex, cur.sy, prev.ey);
        // A gap equal to the spacing is already produced by the character spacing itself, so both
        // glyphs stay in one string.
        if (std::fabs(g - spacing) < kGapTolerance) continue;
        if (AppendString(array, pool, glyphs, begin, i, twoByte)) return array;
        // TJ numbers are subtracted from the position, and the spacing is applied anyway. With
        // spacing 20 and a measured gap of 320 the number is -300, which moves on by 300 and
        // leaves the spacing to add the other 20.
        if (AppendAdjustment(array, spacing - g)) return array;
        begin = i;
    }
    AppendString(array, pool, glyphs, begin, count, twoByte);
    return array;
}

const char* EncodingName(PDF::VqnFont* font) {
    return zqCosNameText(zqCosGet(PDF::zqFontDict(font), "Encoding", kZQName));
}

// One list for the whole process, so an entry may belong to another document, even one since
// closed. Check each entry with InDocument before reading anything from it.
std::vector<PDF::VqnFont*>& RememberedSubstitutes() {
    static std::vector<PDF::VqnFont*> fonts;
    return fonts;
}

// Compares addresses only and never reads the font passed in, which may no longer exist.
bool InDocument(ZQDoc* doc, const PDF::VqnFont* font) {
    for (PDF::VqnFont* f = zqDocFontChain(doc); f; f = f->next)
        if (f == font) return true;
    return false;
}

bool Encodes(PDF::VqnFont* font, std::uint16_t unit) {
    std::uint32_t code = 0;
    std::uint8_t twoByte = 0;
    return zqTextEncodeIn(font, 1, unit, &code, &twoByte) != 0;
}

// The fonts one run has found for units its own font lacks, the units no
// font was found for, and how many lookups the providers have had.
struct Substitutes {
    std::vector<PDF::VqnFont*> found;
    // One bit per UTF-16 unit, 8192 bytes for all 65536, allocated at the first refusal. Unit
    // 0x0416 is bit 6 of byte 0x82.
    std::vector<std::uint8_t> refused;
    int lookups = 0;

    bool Refused(std::uint16_t unit) const { return !refused.empty() && (refused[unit >> 3] >> (unit & 7)) & 1; }
    void Refuse(std::uint16_t unit) {
        if (refused.empty()) refused.assign(8192, 0);
        refused[unit >> 3] |= static_cast<std::uint8_t>(1u << (unit & 7));
    }
};

// A lookup through the providers may embed a font: a run asks them this
// often at most.
constexpr int kMaxProviderLookups = 32;

// An embedded font that encodes the unit: one this run or an earlier one of
// the document found, else one the providers give for the unit.
PDF::VqnFont* Substitute(ZQDoc* doc, PDF::VqnFont* base, std::uint16_t unit, Substitutes& subs) {
    // The order goes from cheap to costly: fonts this run has used, units already refused, fonts
    // remembered for the document, and only then the providers. Trying the run's own fonts first
    // also tends to keep neighbouring substitutes in one font and so in one piece. The vectors may
    // throw when they grow; Plan catches that.
    for (PDF::VqnFont* f : subs.found)
        if (Encodes(f, unit)) return f;
    if (subs.Refused(unit)) return nullptr;
    std::vector<PDF::VqnFont*>& remembered = RememberedSubstitutes();
    for (PDF::VqnFont* f : remembered)
        if (f != base && InDocument(doc, f) && Encodes(f, unit)) {
            subs.found.push_back(f);
            return f;
        }
    // Unit 0, surrogate halves and units beyond the lookup limit are refused without asking the
    // providers. The refusal is remembered, so a repeated unit costs one bit test.
    if (!doc || unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF) || subs.lookups >= kMaxProviderLookups) {
        subs.Refuse(unit);
        return nullptr;
    }
    ++subs.lookups;
    const int saved = vqnGetError();
    PDF::VqnFont* f = zqDocFontForChar(doc, base, unit);
    if (!saved) vqnClearError();
    // A font from the providers counts only if it is embedded, is not the engine's synthetic one
    // and really encodes the unit. A rejected answer has still used up one lookup.
    if (!f || f == base || f->synthetic || !PDF::zqFontIsEmbedded(f) || !Encodes(f, unit)) {
        subs.Refuse(unit);
        return nullptr;
    }
    subs.found.push_back(f);
    // The oldest entry makes room for the new one. Forgetting it here does not take it out of the
    // found list of the current run.
    if (remembered.size() >= kMaxRememberedSubstitutes) remembered.erase(remembered.begin());
    remembered.push_back(f);
    return f;
}

// The page-space end of a glyph: its start advanced by its font's width.
void PlaceInFont(Glyph& g, const ZQMatrix& matrix, const ZQMatrix& inverse) {
    // The start goes to text space through the inverse, moves along x by the advance and comes
    // back through the matrix. A width of 500 with a factor of 0.001 is 0.5 in text space, or 6
    // page units under an unrotated matrix with scale 12. A width that is not finite counts as 0,
    // so the glyph ends where it starts.
    int missing = 0;
    float w = zqFontGetAdvance(g.font, static_cast<std::int32_t>(g.code), &missing);
    if (!std::isfinite(w)) w = 0.0f;
    float tx = 0.0f, ty = 0.0f;
    zqMatrixApply(&tx, &ty, &inverse, g.sx, g.sy);
    zqMatrixApply(&g.ex, &g.ey, &matrix, tx + FontA(g.font) * w, ty);
}

// Visuals from v up to next (or the end of the chain), v included.
std::int32_t RunLength(const ZQText* v, const ZQVis* next) {
    // Starts at 1 for v itself. Visuals that held only markers are counted too, since they lie
    // between v and next.
    std::int32_t steps = 1;
    for (const ZQVis* s = zqVisNext(v); s && s != next && steps < std::numeric_limits<std::int32_t>::max();
         s = zqVisNext(s))
        ++steps;
    return steps;
}

int InverseOf(const ZQText* v, ZQMatrix* inverse) { return calcInverseMatrix(inverse, &v->matrix); }

// The caller owns the returned object; zqTJRunFree releases the ones kept in pieces.
SDF::Obj* NewCosArray(ZQArray* array) {
    SDF::Obj* cos = nullptr;
    try {
        cos = new SDF::Array();
    } catch (const std::bad_alloc&) {
        VQN_SET_ERROR(kVqnNoMemory, "TJ Array");
        return nullptr;
    }
    zqArrayToCos(cos, array);
    return cos;
}

// The characters to write, each with its font and code. Without found, a
// character v's font cannot encode is left out; with it, a substitute is
// looked for first. Left out or not, it is counted in *dropped.
int Plan(ZQDoc* doc, const ZQText* v, const ZQCharArray* chars, const ZQMatrix& matrix, const ZQMatrix& inverse,
         Substitutes* found, std::vector<Glyph>& glyphs, std::uint64_t* dropped) {
    const int unicode = zqTextIsUnicode(v);
    const bool simple = PDF::zqFontIsSimple(v->font);
    const std::uint64_t n = chars ? chars->count : 0;
    const ZQCharEntry* e = chars ? zqCharEntries(chars) : nullptr;
    try {
        for (std::uint64_t k = 0; k < n; ++k) {
            // Markers and entries without a glyph are skipped and do not count as dropped.
            if (!Written(e[k])) continue;
            Glyph g{v->font, 0, 0, 0, e[k].code, k, e[k].startX, e[k].startY, e[k].endX, e[k].endY};
            g.bytes = static_cast<std::uint8_t>(zqTextEncodeIn(v->font, unicode, e[k].code, &g.code, &g.twoByte));
            if (!g.bytes) {
                // Only a UTF-16 unit can fail to encode: a font code of v's font
                // is its own. The engine's control font marks breaks, tabs and
                // characters nothing can show: they get no substitute.
                const bool control = v->font && v->font->synthetic;
                // The code is a UTF-16 unit if the run is Unicode, if there is no font, or if a
                // simple font has a code above 0xFF, such as 0x2019. Other codes mean something
                // only in v's own font, so a substitute could show the wrong character.
                const bool isUnit = !control && (unicode || !v->font || (simple && e[k].code > 0xFF));
                PDF::VqnFont* other = isUnit && found ? Substitute(doc, v->font, e[k].code, *found) : nullptr;
                if (other) {
                    g.font = other;
                    // Encoded again with the Unicode flag set, because the code number found for
                    // one font has no meaning in another.
                    g.bytes = static_cast<std::uint8_t>(zqTextEncodeIn(other, 1, e[k].code, &g.code, &g.twoByte));
                }
                if (!g.bytes) {
                    ++*dropped;
                    continue;
                }
            }
            // A unit's glyph ends where its font's advance takes it, whatever
            // width its position was laid out with.
            if (unicode || g.font != v->font) PlaceInFont(g, matrix, inverse);
            glyphs.push_back(g);
        }
    } catch (const std::bad_alloc&) {
        VQN_SET_ERROR(kVqnNoMemory, "zqTextRunToPieces");
        return kVqnNoMemory;
    }
    return 0;
}

}  // namespace

// --- Combining ------------------------------------------------------------------

int zqExtGStateListsDiffer(ZQDict* const* a, std::int32_t indexA, ZQDict* const* b, std::int32_t indexB) {
    // The index is that of the last entry in use, so entries 0 to index are compared, and a
    // negative index compares none. Entries must be the same record; equal contents are not
    // enough.
    if (indexA != indexB) return 1;
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    for (std::int32_t k = 0; k <= indexA; ++k)
        if (a[k] != b[k]) return 1;
    return 0;
}

// Returns the first visual that is not part of the run, or null at the end of the chain. With a
// null pool the caller frees the array in *out, which stays null if there are no characters or the
// first copy fails.
ZQVis* zqCombineRun(ZQPage* page, ZQText* v, ZQCharArray** out, VqnChainBlock* pool) {
    if (out) *out = nullptr;
    if (!v) return nullptr;
    ZQDoc* doc = page ? page->doc : nullptr;
    RunChars run{pool};
    if (out && !run.Add(v->chars)) return zqVisNext(v);
    ZQVis* n = zqVisNext(v);
    // When invisibles are shown, nothing is combined and the run is v alone. The kind test must
    // come before the cast below.
    for (; n && zqGetShowInvisibles() == 0 && n->kind == kZQVisText; n = zqVisNext(n)) {
        ZQText* t = static_cast<ZQText*>(n);
        // Each visual is compared with the run's first one, not with its neighbour, so small
        // differences cannot add up along a long run.
        if (!Joins(doc, v, t)) break;
        // A visual of split markers only adds nothing; one with characters
        // after its marker keeps them (the markers are never written).
        bool markersOnly = true;
        // Joins has already refused visuals without characters, so chars can be read here.
        for (std::uint64_t k = 0; k < t->chars->count && markersOnly; ++k)
            markersOnly = IsMarker(zqCharEntries(t->chars)[k]);
        if (markersOnly) continue;
        const std::uint64_t have = run.array ? run.array->count : zqTextCount(v);
        if (have + zqTextCount(t) > kZQRunMaxChars) break;
        if (out && !run.Add(t->chars)) break;
    }
    if (out && run.array) {
        ZQCharEntry* e = zqCharEntries(run.array);
        std::uint64_t kept = 0;
        // Closes up the array in place, leaving out entries without a glyph. kept never passes k,
        // so no entry is overwritten before it is read.
        for (std::uint64_t k = 0; k < run.array->count; ++k)
            if (e[k].displayCode != kZQNoGlyph) e[kept++] = e[k];
        run.array->count = kept;
        *out = run.array;
    }
    return n;
}

// --- Gaps ---------------------------------------------------------------------------

namespace {

// The distance between the two mapped points on x (vertical: on y).
float Gap(const ZQText* v, float* spacing, const ZQMatrix* m, float x1, float x2, float y1, float y2, bool vertical) {
    // The spacing is set even when there is no matrix, in which case the gap is 0.
    if (spacing) *spacing = CharSpacing(v) / kAdjustUnit;
    if (!m) return 0.0f;
    float ax = 0, ay = 0, bx = 0, by = 0;
    zqMatrixApply(&ax, &ay, m, x1, y1);
    zqMatrixApply(&bx, &by, m, x2, y2);
    // The translation cancels in the subtraction. Points at 106 and 100 under an inverse scale of
    // 1/12 give 0.5, so a gap of 500 thousandths. Results that are not finite become 0.
    const float g = (vertical ? ay - by : ax - bx) / kAdjustUnit;
    return std::isfinite(g) ? g : 0.0f;
}

}  // namespace

// The first point is the start of the later glyph and the second the end of the earlier one, so a
// positive gap leads forward. The character code is accepted but not used.
float zqGapH(const ZQText* v, std::uint16_t, float* spacing, const ZQMatrix* m, float x1, float x2, float y1,
             float y2) {
    return Gap(v, spacing, m, x1, x2, y1, y2, false);
}

float zqGapV(const ZQText* v, std::uint16_t, float* spacing, const ZQMatrix* m, float x1, float x2, float y1,
             float y2) {
    return Gap(v, spacing, m, x1, x2, y1, y2, true);
}

// --- Encoding ---------------------------------------------------------------------

int zqTextEncodeIn(PDF::VqnFont* font, int codeIsUnicode, std::uint16_t code, std::uint32_t* out,
                   std::uint8_t* twoByte) {
    // Both outputs are zeroed first, so after a return of 0 they hold no leftover code. The return
    // value is the number of bytes the code takes in a string.
    if (out) *out = 0;
    if (twoByte) *twoByte = 0;
    if (!font || font->synthetic || code == kZQNoGlyph) return 0;
    const bool simple = PDF::zqFontIsSimple(font);
    std::uint32_t c = code;
    if (codeIsUnicode || (simple && code > 0xFF)) {
        std::int32_t mapped = -1;
        // The unit must map to a code and back again in this font; a code of 0 or below counts as
        // not encoded.
        if (!PDF::zqFontUnicodeRoundTrips(font, code, &mapped) || mapped <= 0) return 0;
        c = static_cast<std::uint32_t>(mapped);
    }
    // A simple font reads one byte per character, whatever its encoding says.
    if (simple) {
        if (c > 0xFF) return 0;
        if (out) *out = c;
        return 1;
    }
    if (c > 0xFFFF) return 0;
    if (out) *out = c;
    const char* encoding = EncodingName(font);
    bool two = true;
    bool marks = c > 0xFF;
    // Codes up to 0xFF depend on the encoding's name. Under Identity-H, 0x41 is written as 00 41
    // and marked two-byte, unless the font is TrueType; under another named encoding it is the
    // single byte 41. Without a name it takes two bytes but no mark. Codes above 0xFF always take
    // two bytes and the mark.
    if (c <= 0xFF && encoding) {
        marks = std::strstr(encoding, "Identity") && zqFontGetTypeOr2(font) != kZQFontTrueType;
        two = marks;
    }
    if (twoByte) *twoByte = marks ? 1 : 0;
    return two ? 2 : 1;
}

// --- Arrays -------------------------------------------------------------------------

ZQArray* zqBuildTJ(ZQPage* page, ZQText* v, VqnChainBlock* pool, const ZQCharArray* chars, const ZQMatrix* inverse) {
    if (!v || !pool) return nullptr;
    ZQDoc* doc = page ? page->doc : nullptr;
    std::vector<Glyph> glyphs;
    std::uint64_t dropped = 0;
    const ZQMatrix none{};
    // No substitutes are offered here, because the one array is shown in a single font; what v's
    // font cannot encode is left out.
    if (Plan(doc, v, chars, v->matrix, inverse ? *inverse : none, nullptr, glyphs, &dropped)) return nullptr;
    return BuildArray(doc, v, pool, glyphs.data(), glyphs.size(), inverse, nullptr);
}

SDF::Obj* zqTextRunToTJ(ZQPage* page, ZQText* v, std::int32_t* count) {
    if (count) *count = 0;
    if (!v) return nullptr;
    ZQCharArray* chars = nullptr;
    ZQVis* next = zqCombineRun(page, v, &chars, nullptr);
    // Set before anything can fail below, so the caller can step past the run even when no array
    // comes back.
    if (count) *count = RunLength(v, next);
    SDF::Obj* stored = nullptr;
    VqnChainBlock* pool = vqnChainCreate(kRunPoolBlock);
    ZQMatrix inverse{};
    if (pool && InverseOf(v, &inverse) == 0) {
        ZQArray* array = zqBuildTJ(page, v, pool, chars, &inverse);
        ZQObj value;
        // The array lives in the local pool, so it has to be stored before the pool is freed
        // below.
        if (array) stored = zqScratchPut(page ? page->doc : nullptr, "TJ Array", zqObjMakeArray(&value, array));
    }
    zqCharArrayFree(chars);
    vqnChainFree(pool, "zqpage-vantrel", 1257);
    return stored;
}

// --- Pieces -------------------------------------------------------------------------

void zqTJRunFree(ZQTJRun* run) {
    if (!run) return;
    for (std::uint32_t k = 0; k < run->pieceCount && run->pieces; ++k) SDF::ReleaseObj(run->pieces[k].tj);
    std::free(run->pieces);
    zqCharArrayFree(run->chars);
    // Zeroing the run makes a second call harmless, as no pointers or counts are left.
    std::memset(run, 0, sizeof *run);
}

int zqTextRunToPieces(ZQPage* page, ZQText* v, ZQTJRun* run) {
    if (!run) return VQN_SET_ERROR(kVqnOutOfRange, "No run"), kVqnOutOfRange;
    // Overwrites whatever the run held, so a run that was filled before must go through
    // zqTJRunFree first.
    std::memset(run, 0, sizeof *run);
    if (!v) return VQN_SET_ERROR(kVqnOutOfRange, "No text"), kVqnOutOfRange;
    ZQDoc* doc = page ? page->doc : nullptr;
    run->next = zqCombineRun(page, v, &run->chars, nullptr);
    run->visCount = RunLength(v, run->next);
    ZQMatrix inverse{};
    if (InverseOf(v, &inverse)) {
        const int status = vqnGetError();
        zqCharArrayFree(run->chars);
        // Only the characters are released here: next and visCount stay valid, so the caller can
        // still skip the run. The later failures zero the whole run.
        run->chars = nullptr;
        return status ? status : kVqnOutOfRange;
    }

    std::vector<Glyph> glyphs;
    Substitutes found;
    if (const int status = Plan(doc, v, run->chars, v->matrix, inverse, &found, glyphs, &run->dropped)) {
        zqTJRunFree(run);
        return status;
    }
    if (run->dropped)
        zqDebugLog(__FILE__, __LINE__, "%llu characters no font encodes\n",
                   static_cast<unsigned long long>(run->dropped));

    std::size_t pieces = 0;
    // Uses the same font test as the loop that fills the pieces, so the allocation fits exactly.
    // Fonts A A B A make three pieces; a font that returns later starts a new one.
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        if (k == 0 || glyphs[k].font != glyphs[k - 1].font) ++pieces;
    // A run with nothing to write is a success without pieces; next, visCount and dropped are
    // still filled in.
    if (pieces == 0) return vqnClearError();
    run->pieces = static_cast<ZQTJPiece*>(vqnMalloc(pieces * sizeof(ZQTJPiece), "zqTextRunToPieces"));
    if (!run->pieces) {
        zqTJRunFree(run);
        return kVqnNoMemory;
    }
    // The zeros matter: AppendString only adds to a piece's twoByte flag.
    std::memset(run->pieces, 0, pieces * sizeof(ZQTJPiece));
    VqnChainBlock* pool = vqnChainCreate(kRunPoolBlock);
    if (!pool) {
        zqTJRunFree(run);
        return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    }
    int status = 0;
    for (std::size_t begin = 0; begin < glyphs.size() && status == 0;) {
        std::size_t end = begin + 1;
        while (end < glyphs.size() && glyphs[end].font == glyphs[begin].font) ++end;
        // Counted before it is filled, so that zqTJRunFree also reaches the piece being built when
        // a later step fails.
        ZQTJPiece& piece = run->pieces[run->pieceCount++];
        piece.font = glyphs[begin].font;
        piece.first = glyphs[begin].index;
        // A span of positions, not a number of glyphs: glyphs at 4, 5 and 7 give first 4 and count
        // 4, including the unwritten character at 6.
        piece.count = glyphs[end - 1].index - glyphs[begin].index + 1;
        piece.start = VqnPoint{glyphs[begin].sx, glyphs[begin].sy};
        piece.matrix = v->matrix;
        // The piece keeps the scale and rotation of the run's first visual but starts at its own
        // first glyph, so it can be shown without the pieces before it.
        piece.matrix.h = glyphs[begin].sx;
        piece.matrix.v = glyphs[begin].sy;
        piece.charSpacing = CharSpacing(v);
        piece.substitute = piece.font != v->font ? 1 : 0;
        ZQArray* array = BuildArray(doc, v, pool, glyphs.data() + begin, end - begin, &inverse, &piece.twoByte);
        // Converted while the pool still exists, since the engine array is carved from it.
        piece.tj = array ? NewCosArray(array) : nullptr;
        if (!piece.tj) status = vqnGetError() ? vqnGetError() : kVqnNoMemory;
        begin = end;
    }
    vqnChainFree(pool, __FILE__, __LINE__);
    if (status) {
        zqTJRunFree(run);
        return status;
    }
    return vqnClearError();
}

}  // namespace kzr::PageModel
