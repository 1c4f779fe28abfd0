/*
 * Answers questions about fonts for the page engine: what kind a font dictionary describes, how
 * its name compares, which codes it can show, and how codes, Unicode values and widths relate.
 * Code-to-Unicode lookups try an input map chosen by the font's base name first and the toolkit
 * font after it. Results are remembered in the VqnFont itself (codeClasses, extraCodes,
 * unicodeCache, widthCache), so a lookup through a non-const font can change it. Availability,
 * mapping and width functions call one another, and a few guards, such as g_checking and the value
 * 32 passed for a space, keep those calls from going round in circles.
 */
#include "PageModel/ZQFont.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnProgress.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQCMap.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGlyphNameTables.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQUniTable.h"
#include "PageModel/ZQVisList.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PageModel {

using PDF::VqnFont;

namespace {

// Local name buffers have this size, and it is also taken as the size of the caller's out,
// familyOut and family buffers, whose real size is not passed in.
constexpr std::size_t kNameSize = PDF::kVqnFontNameSize;

// A dictionary (or stream dictionary) entry resolved; null when absent.
SDF::Obj* Get(SDF::Obj* dict, const char* key) {
    if (!dict || !(dict->IsDict() || dict->IsStream())) return nullptr;
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    return v ? v->Resolve(true) : nullptr;
}

const char* NameOf(SDF::Obj* obj) { return obj && obj->IsName() ? obj->GetName() : nullptr; }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The first occurrence of word (case ignored) that stands as a word of its
// own in text: at a start of the text, after punctuation or where a
// capital follows a small letter; ending at the end, punctuation, a digit
// or the capital of the next word. "It" in "Digital" is no word.
char* FindWord(char* text, const char* word) {
    // The text is searched ignoring case, but the case of the letters around a hit decides whether
    // it counts.
    const std::size_t n = std::strlen(word);
    if (n == 0) return nullptr;
    for (char* p = text; *p; ++p) {
        if (vqnStrNCaseCmp(p, word, n) != 0) continue;
        // The word's own punctuation ("-It") makes its start.
        const bool wordPunct = !IsAlnum(word[0]);
        const bool startOk = wordPunct || p == text || !IsAlnum(p[-1]) || (IsUpper(p[0]) && !IsUpper(p[-1]));
        const char after = p[n];
        const bool endOk =
            after == 0 || !IsAlnum(after) || IsUpper(after) || std::isdigit(static_cast<unsigned char>(after));
        if (startOk && endOk) return p;
    }
    return nullptr;
}

// The count includes the terminator, and memmove is needed because source and target overlap.
void RemoveAt(char* at, std::size_t n) { std::memmove(at, at + n, std::strlen(at + n) + 1); }

// Cuts a trailing "*2" and a trailing "+" with four characters.
void CutSuffixes(char* s) {
    // The order matters: "Arial+ABCD*2" first loses "*2", and only then does the plus stand five
    // from the end, leaving "Arial". The length tests keep at least one character before "*2" and
    // two before the plus.
    std::size_t len = std::strlen(s);
    if (len > 2 && s[len - 2] == '*' && s[len - 1] == '2') s[len -= 2] = 0;
    if (len > 6 && s[len - 5] == '+') s[len - 5] = 0;
}

void CutMT(char* s) {
    // "PSMT" is tested first because it also ends in "MT"; the other order would leave "PS"
    // behind. A name that is nothing but the suffix becomes empty, so callers check the length
    // first or handle an empty result.
    const std::size_t len = std::strlen(s);
    if (len >= 4 && std::strcmp(s + len - 4, "PSMT") == 0)
        s[len - 4] = 0;
    else if (len >= 2 && std::strcmp(s + len - 2, "MT") == 0)
        s[len - 2] = 0;
}

void KeepAlnum(char* s) {
    // Works in place: out never gets ahead of p, so no unread character is overwritten.
    char* out = s;
    for (const char* p = s; *p; ++p)
        if (IsAlnum(*p)) *out++ = *p;
    *out = 0;
}

// Availability checking asks the toolkit, which may come back here.
bool g_checking = false;

// Holds codes of 256 and up that are known to be missing. A code not in the list is merely
// unknown, not available.
bool InExtraList(const VqnFont* font, std::uint32_t code) {
    const std::uint32_t n = font->extraCodeCount < kZQMaxExtraCodes ? font->extraCodeCount : kZQMaxExtraCodes;
    for (std::uint32_t i = 0; i < n; ++i)
        if (font->extraCodes[i] == code) return true;
    return false;
}

// The input map whose name pattern matches the font's base name best.
const VqnOutputMap* InputMapOf(const VqnFont* font) {
    // Without the global record there are no input maps, and callers go on with the font's own
    // mapping.
    VqnNamePattern* maps = zqGetGlobal() ? zqGetInputMaps() : nullptr;
    if (!maps || !font) return nullptr;
    char base[kNameSize];
    zqFontGetBaseName(font, base, sizeof base);
    return static_cast<const VqnOutputMap*>(vqnFindBestMatch(maps, base));
}

// The Unicode of one code through the input map or the toolkit font.
ZQCharArray* MapOne(VqnFont* font, std::uint32_t code) {
    // Wraps the code in an array of one entry, as both mapping functions take arrays. The input
    // map wins over the toolkit. An empty result is turned into null, so callers may read entry 0
    // without checking the count; they free the array.
    ZQCharArray* one = zqCharArrayNew(nullptr, 1);
    if (!one) return nullptr;
    zqCharEntries(one)[0].code = static_cast<std::uint16_t>(code);
    zqCharEntries(one)[0].displayCode = static_cast<std::uint16_t>(code);
    ZQCharArray* mapped = zqFontMapViaInputMap(font, one);
    if (!mapped) mapped = PDF::zqTextToUnicode(font, one);
    zqCharArrayFree(one);
    if (mapped && mapped->count == 0) {
        zqCharArrayFree(mapped);
        return nullptr;
    }
    return mapped;
}

}  // namespace

// --- Kinds and names -------------------------------------------------------

int zqDictGetType(SDF::Obj* d) {
    if (!d) return kZQFontOther;
    try {
        d = d->Resolve(true);
        if (!d || !d->IsDict()) return kZQFontOther;
        SDF::Obj* own = Get(d, "Subtype");
        SDF::Obj* subtype = own;
        bool programFile = false;
        SDF::Obj* fd = Get(d, "FontDescriptor");
        // An embedded FontFile3 names its own format, which is more exact than the dictionary's
        // Subtype: a Type1 font whose FontFile3 says Type1C is reported as kZQFontType1C.
        SDF::Obj* ff3 = Get(fd, "FontFile3");
        SDF::Obj* ff3Subtype = ff3 && ff3->IsStream() ? Get(ff3, "Subtype") : nullptr;
        if (ff3Subtype) {
            const char* ownName = NameOf(own);
            // A dictionary that calls itself TrueType keeps that kind whatever the embedded
            // program says.
            if (!(ownName && std::strcmp(ownName, "TrueType") == 0)) subtype = ff3Subtype;
        } else {
            SDF::Obj* ff2 = Get(fd, "FontFile2");
            SDF::Obj* ff = Get(fd, "FontFile");
            // Looked at only when FontFile3 gives no Subtype. It decides the kind for subtypes not
            // recognised by the earlier tests; a Type1 font with a FontFile has already returned
            // as Type1.
            programFile = (ff2 && ff2->IsStream()) || (ff && ff->IsStream());
        }
        const bool hasBaseFont = Get(d, "BaseFont") != nullptr;
        const bool hasCharProcs = Get(d, "CharProcs") != nullptr;
        const char* name = NameOf(subtype);
        // Type3 is recognised by its shape, glyph procedures and no BaseFont, not by its Subtype.
        if (!name || !hasBaseFont) return !hasBaseFont && hasCharProcs ? kZQFontType3 : kZQFontOther;
        if (std::strcmp(name, "Type0") == 0) {
            SDF::Obj* descendants = Get(d, "DescendantFonts");
            // A Type0 font is only a wrapper, so its kind comes from the first descendant. An
            // empty array or an unknown descendant gives kZQFontOther.
            SDF::Obj* first =
                descendants && descendants->IsArray() && descendants->Size() > 0 ? descendants->GetAt(0) : nullptr;
            if (first) first = first->Resolve(true);
            const char* dn = NameOf(Get(first, "Subtype"));
            if (dn && std::strcmp(dn, "CIDFontType0") == 0) return kZQFontCIDType0;
            if (dn && std::strcmp(dn, "CIDFontType2") == 0) return kZQFontCIDTrueType;
            return kZQFontOther;
        }
        if (std::strcmp(name, "CIDFontType2") == 0) return kZQFontCIDTrueType;
        if (std::strcmp(name, "Type1") == 0 || std::strcmp(name, "MMType1") == 0) return kZQFontType1;
        if (std::strcmp(name, "TrueType") == 0 || programFile) return kZQFontTrueType;
        if (std::strcmp(name, "Type1C") == 0) return kZQFontType1C;
        return kZQFontOther;
    } catch (const Common::BadAllocException&) {
        // Running out of memory or storage is passed on rather than reported as a kind. These
        // handlers must stay ahead of the general one, which turns other failures into
        // kZQFontOther.
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const std::exception&) {
        return kZQFontOther;
    }
}

int zqFontGetType(const PDF::Font& font) {
    PDF::FontImpl* impl = font.GetImpl();
    return impl ? zqDictGetType(impl->GetSDFObj()) : kZQFontOther;
}

// The two variants differ only for a null font: 0 is kZQFontOther, 2 is kZQFontType1.
int zqFontGetTypeOr0(const VqnFont* font) { return font ? zqDictGetType(PDF::zqFontDict(font)) : 0; }
int zqFontGetTypeOr2(const VqnFont* font) { return font ? zqDictGetType(PDF::zqFontDict(font)) : 2; }

void zqDictGetBaseName(SDF::Obj* dict, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    try {
        if (dict) dict = dict->Resolve(true);
        const char* name = NameOf(Get(dict, "BaseFont"));
        if (!name) name = NameOf(Get(dict, "Name"));
        if (name) vqnStrCopy(buffer, size, name);
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const std::exception&) {
        // Empties the buffer again so that a failure looks the same as a font without a name.
        buffer[0] = 0;
    }
}

void zqFontGetBaseName(const VqnFont* font, char* buffer, std::size_t size) {
    zqDictGetBaseName(font ? PDF::zqFontDict(font) : nullptr, buffer, size);
}

void zqFontGetFamilyName(VqnFont* font, char* buffer, const char* name) {
    if (!buffer) return;
    // A name already held by the font wins, and the name argument is then ignored.
    if (font && font->name[0]) {
        vqnStrCopy(buffer, kNameSize, font->name);
        return;
    }
    vqnStrCopy(buffer, kNameSize, name ? name : "");
    // The order is part of the result: if "Bold" came before "SemiBold", "FooSemiBold" would end
    // as "FooSemi". Each word is cut at most once.
    static const char* const kStyleWords[] = {"SemiBold", "Regular", "Oblique", "Italic", "BoldIt",
                                              "Bold",     "Book",    "-It",     "It"};
    // "Arial-BoldItalicMT" loses "Italic", then "Bold", giving "Arial-MT"; punctuation goes next,
    // then the "MT" end, leaving "Arial". Style words must go before KeepAlnum, since punctuation
    // helps to mark where words start and end.
    for (const char* word : kStyleWords)
        if (char* at = FindWord(buffer, word)) RemoveAt(at, std::strlen(word));
    CutSuffixes(buffer);
    KeepAlnum(buffer);
    if (std::strlen(buffer) > 2) CutMT(buffer);
    // The derived family is handed to the font so that it need not be worked out again.
    if (font) PDF::zqFontSetName(font, buffer);
}

void zqFontNormaliseName(VqnFont* font, char* out, const char* raw, char* familyOut, int strip, const char* familyIn) {
    if (!out) return;
    // The subset tag goes first, so that two subsets of one font normalise to the same name.
    const char* untagged = vqnSkipSubsetTag(raw ? raw : "");
    char n[kNameSize];
    vqnStrCopy(n, sizeof n, untagged);
    CutSuffixes(n);
    KeepAlnum(n);
    vqnStripSpaces(n);
    // Searched after KeepAlnum, which has already turned "Identity-H" into "IdentityH", nine
    // characters. The pointer arithmetic only turns the const result back into a writable pointer.
    if (const char* at = vqnStrCaseStr(n, "identityh")) RemoveAt(n + (at - n), 9);
    // A name with no letters or digits would end up empty, so the untagged name is kept instead.
    vqnStrCopy(out, kNameSize, n[0] ? n : untagged);

    char family[kNameSize];
    if (familyIn && *familyIn) {
        vqnStrCopy(family, sizeof family, familyIn);
    } else {
        zqFontGetFamilyName(font, family, untagged);
        // The family can come out empty, for instance when the name consists of style words alone;
        // the whole name then serves as the family.
        if (!family[0]) vqnStrCopy(family, sizeof family, untagged);
    }
    if (familyOut) vqnStrCopy(familyOut, kNameSize, family);
    if (!strip) return;
    const std::size_t flen = std::strlen(family);
    if (const char* at = flen ? std::strstr(out, family) : nullptr) {
        char joined[kNameSize];
        std::size_t w = vqnStrNCopy(joined, out, flen);
        // After the family, "PS" and "MT" pairs are dropped wherever they stand, not just at the
        // end. "Arial-BoldMT" has become "ArialBoldMT" with family "Arial", and ends as
        // "ArialBold".
        for (const char* p = at + flen; *p && w + 1 < sizeof joined;) {
            if ((p[0] == 'P' && p[1] == 'S') || (p[0] == 'M' && p[1] == 'T')) {
                p += 2;
                continue;
            }
            joined[w++] = *p++;
        }
        joined[w] = 0;
        vqnStrCopy(out, kNameSize, joined);
        return;
    }
    // Reached when the family does not occur in the name, so just a closing "MT" or "PSMT" is cut.
    if (std::strlen(out) >= 4) CutMT(out);
}

void zqFontNormaliseName2(VqnFont* font, char* out, const char* raw, char* familyOut, int strip) {
    zqFontNormaliseName(font, out, raw, familyOut, strip, nullptr);
}

int zqFontNamesEqual(const char* a, const char* b) {
    if (!a || !b) return 0;
    char na[kNameSize];
    char nb[kNameSize];
    // Strip is 0, so styles and suffixes still count: "Arial-Bold" equals "ArialBold", but
    // "ArialMT" differs from "Arial". The comparison is case-sensitive.
    zqFontNormaliseName2(nullptr, na, a, nullptr, 0);
    zqFontNormaliseName2(nullptr, nb, b, nullptr, 0);
    return std::strcmp(na, nb) == 0;
}

// --- Document fonts --------------------------------------------------------

VqnFont* zqDocFontChain(ZQDoc* doc) { return doc ? doc->fontChain : nullptr; }

void zqDocAddFont(ZQDoc* doc, VqnFont* font) {
    if (!doc || !font) return;
    // The font goes to the head of the chain and its next link is overwritten, so it must not
    // already be in a chain. The chain frees its fonts with delete, so they must come from new.
    font->next = doc->fontChain;
    doc->fontChain = font;
}

void zqDocFreeFontChain(ZQDoc* doc, VqnFont* first) {
    for (VqnFont* f = first; f;) {
        // The link is read before the font is deleted.
        VqnFont* next = f->next;
        // The global record must not go on pointing at a font that is about to be deleted.
        if (doc && zqGetGlobal() && zqGetGlobal()->fallbackFont == f) zqSetFallbackFont(nullptr);
        delete f;
        f = next;
    }
    if (doc && doc->fontChain == first) doc->fontChain = nullptr;
    vqnProgress(zqGetProgress(), 1, "%s", "");
}

VqnFont* zqDocFindFont(ZQDoc* doc, const char* name, int engineOnly) {
    if (!doc || !name || !doc->fontList) return nullptr;
    // Tags are skipped on both sides, so any subset of a font matches its plain name;
    // zqDocFindFontExact is the variant where the tag counts.
    const char* want = vqnSkipSubsetTag(name);
    for (std::int32_t i = 0; i < doc->fontCount; ++i) {
        const ZQDocFontEntry& e = doc->fontList[i];
        if (!e.name || std::strcmp(vqnSkipSubsetTag(e.name), want) != 0) continue;
        // The first entry with the name decides here, even if its found font is null. With
        // engineOnly the search goes on until an entry has a made font whose dictionary carries
        // the MorwenFont key.
        if (!engineOnly) return e.found;
        SDF::Obj* dict = e.made ? PDF::zqFontDict(e.made) : nullptr;
        if (dict && Get(dict, "MorwenFont")) return e.made;
    }
    return nullptr;
}

VqnFont* zqDocFindFontExact(ZQDoc* doc, const char* name) {
    if (!doc || !name || !doc->fontList) return nullptr;
    for (std::int32_t i = 0; i < doc->fontCount; ++i)
        if (doc->fontList[i].name && std::strcmp(doc->fontList[i].name, name) == 0) return doc->fontList[i].found;
    return nullptr;
}

VqnFont* zqDocFontForChar(ZQDoc* doc, VqnFont* font, std::uint16_t unicode) {
    // The search takes terminated text, so the single character gets a closing zero.
    const std::uint16_t text[2] = {unicode, 0};
    return PDF::zqFindFontByName16(doc, nullptr, font, text);
}

VqnFont* zqDocGetFallbackFont(ZQDoc* doc) {
    ZQGlobal* g = zqGetGlobal();
    if (!g) return nullptr;
    // The fallback belongs to the document that found it: another document
    // finds its own rather than use a font its owner may have freed.
    for (VqnFont* f = zqDocFontChain(doc); f && g->fallbackFont; f = f->next)
        if (f == g->fallbackFont) return f;
    if (!doc) return nullptr;
    VqnFont* found = PDF::zqFindFontByName(doc, "NotoSansRegular", 0, 0, "", nullptr);
    // Registers the font globally; once it is in this document's chain, the walk above returns it
    // without a new search.
    if (found) zqSetFallbackFont(found);
    return found;
}

void zqDocFreeFontList(ZQDocFontEntry* list, std::int32_t count) {
    if (!list) return;
    for (std::int32_t i = 0; i < count; ++i) {
        // Frees what the entry owns, including its temporary file on disk, which must be removed
        // before the path is freed. The found and made fonts are left alone, as the entry merely
        // points to them.
        ZQDocFontEntry& e = list[i];
        vqnBufferFree(e.buffer);
        for (void*& item : e.items) {
            std::free(item);
            item = nullptr;
        }
        if (e.tempFontPath) {
            std::remove(e.tempFontPath);
            std::free(e.tempFontPath);
        }
        std::free(e.name);
    }
    std::free(list);
}

// --- Availability ----------------------------------------------------------

std::uint32_t zqFontSetAvail(VqnFont* font, std::uint32_t code, int available) {
    // Returns the earlier state of a code below 256: 0 missing, 1 available, 2 not checked yet.
    // Right-to-left characters are not recorded, and they and codes of 256 and up return 2.
    if (!font || vqnIsRightToLeft(static_cast<std::int32_t>(code))) return 2;
    if (code < 256) {
        const std::uint32_t previous = font->codeClasses[code];
        const std::uint32_t state = available ? 1 : 0;
        if (previous != state) font->codeClasses[code] = state;
        return previous;
    }
    // For large codes only absence is stored; a later call with available set does not take a code
    // off the list. Once the list is full, further codes are not remembered and get checked again
    // each time.
    if (!available && !InExtraList(font, code)) {
        if (font->extraCodeCount >= kZQMaxExtraCodes) {
            zqDebugLog(__FILE__, __LINE__, "Too many big weird spaces for oveflow!\n");
        } else {
            font->extraCodes[font->extraCodeCount++] = static_cast<std::uint16_t>(code);
        }
    }
    return 2;
}

int zqFontGlyphExists(VqnFont* font, std::uint32_t code) {
    if (!font) return kZQGlyphMissing;
    // A simple font has one-byte codes, so the toolkit is not asked about larger ones. The 2 means
    // neither present nor missing, but as it is not 0, callers record the code as unavailable.
    if (code >= 256 && PDF::zqFontIsSimple(font)) return 2;
    return PDF::zqFontHasGlyphOutline(font, code) ? 0 : kZQGlyphMissing;
}

int zqFontCheckChar(VqnFont* font, std::uint32_t value, int isUnicode) {
    if (!font) return 0;
    std::uint32_t code = value;
    // A Unicode value is turned into a font code first, since the caches and the glyph test work
    // on codes.
    if (isUnicode) {
        const std::int32_t c = zqFontUnicodeToCode(font, static_cast<std::uint16_t>(value), 0);
        if (c == -1) return VQN_SET_ERROR(kVqnNotAvailable, "Font has no raw Font"), kVqnNotAvailable;
        code = static_cast<std::uint32_t>(c);
    }
    if (code == kZQNoGlyph || font->synthetic) return kZQGlyphMissing;
    // Here 0 means the glyph is present, the reverse of codeClasses, where 1 does; hence the
    // translation.
    if (code < 256 && font->codeClasses[code] != 2) return font->codeClasses[code] == 1 ? 0 : kZQGlyphMissing;
    if (code >= 256 && InExtraList(font, code)) return kZQGlyphMissing;
    const int result = zqFontGlyphExists(font, code);
    zqFontSetAvail(font, code, result == 0);
    return result;
}

int zqFontCanShow(VqnFont* font, std::uint32_t code) {
    // Unlike zqFontCheckChar this answers 1 for yes, 0 for no and 2 for not known, and a null font
    // counts as able to show anything.
    if (!font) return 1;
    if (code == kZQNoGlyph || font->synthetic) return 0;
    if (code < 256 && font->codeClasses[code] != 2) return static_cast<int>(font->codeClasses[code]);
    if (code >= 256 && InExtraList(font, code)) return 0;
    // A check is already running and the toolkit has called back; asking again could recurse
    // without end, so the answer is 2. The flag is shared by all fonts, not kept for one.
    if (g_checking) return 2;
    g_checking = true;
    const int exists = zqFontGlyphExists(font, code);
    zqFontSetAvail(font, code, exists == 0);
    g_checking = false;
    return exists == 0 ? 1 : exists == kZQGlyphMissing ? 0 : 2;
}

void zqFontMarkUnavailable(VqnFont* font, ZQCharArray* chars, int skip) {
    if (!font || !chars) return;
    ZQCharEntry* e = zqCharEntries(chars);
    for (std::uint64_t i = 0; i < chars->count; ++i) {
        const std::uint32_t c = e[i].code;
        if (!(c == kZQNoGlyph || font->synthetic)) {
            // With skip set, codes are not checked at all, and just the entries of a synthetic
            // font or with the no-glyph code go on to be marked.
            if (skip) continue;
            std::uint32_t state = c < 256 ? font->codeClasses[c] : (InExtraList(font, c) ? 0 : 2);
            if (state == 2) state = zqFontCheckChar(font, c, 0) == 0 ? 1 : 0;
            if (state == 1) continue;
        }
        const std::uint16_t u = e[i].displayCode;
        if (u == 32) continue;
        const std::uint16_t shown = zqFontCodeToUnicode(font, u);
        // Spaces and right-to-left characters keep their display code. The entry's code is never
        // changed, so the original character can still be recovered from it.
        if (shown != kZQNoGlyph && shown != 32 && !vqnIsRightToLeft(shown)) e[i].displayCode = kZQNoGlyph;
    }
}

ZQCharArray* zqFontMarkUnavailableCopy(VqnFont* font, const ZQCharArray* chars) {
    ZQCharArray* copy = vqnCharArrayDup(chars, nullptr);
    if (!copy || !font) return copy;
    ZQCharEntry* e = zqCharEntries(copy);
    for (std::uint64_t i = 0; i < copy->count; ++i) {
        // This variant judges by displayCode, whereas zqFontMarkUnavailable judges by code. The
        // caller owns the returned copy.
        const std::uint32_t a = e[i].displayCode;
        bool mark;
        if (font->synthetic || a == kZQNoGlyph)
            mark = true;
        else if (a >= 256 && InExtraList(font, a))
            mark = true;
        else if (a < 256 && font->codeClasses[a] != 2)
            mark = font->codeClasses[a] == 0;
        else
            mark = !g_checking && zqFontCheckChar(font, a, 0) != 0;
        if (mark && a != 32) e[i].displayCode = kZQNoGlyph;
    }
    return copy;
}

int zqFontEnsureChar(VqnFont* font, std::uint16_t unicode) {
    // Only a code above 0 counts as found; 0 and negative results both end in the not-available
    // error.
    if (PDF::zqFontCodeForUnicode(font, unicode) > 0) return vqnClearError();
    zqFontUnicodeToCode(font, unicode, 0);
    return VQN_SET_ERROR(kVqnNotAvailable, "No such character in font"), kVqnNotAvailable;
}

// --- Code and Unicode ------------------------------------------------------

std::uint16_t zqFontCodeToUnicode(VqnFont* font, std::uint32_t code) {
    if (!font) return static_cast<std::uint16_t>(code);
    if (code == kZQNoGlyph) return 32;
    // In a synthetic font the code is the Unicode value itself.
    if (font->synthetic) return static_cast<std::uint16_t>(code);
    if (code < 256 && font->unicodeCache[code]) return font->unicodeCache[code];
    ZQCharArray* mapped = MapOne(font, code);
    if (!mapped) return 0;
    std::uint16_t u = zqCharEntries(mapped)[0].displayCode;
    if (u < 32) u = 32;
    // A code that maps to several characters, such as a ligature giving "f" and "i", returns just
    // the first and is not cached. zqFontCodeToUnicodeStr reads the same cache and would otherwise
    // lose the rest.
    if (code > 32 && code < 256 && mapped->count == 1) font->unicodeCache[code] = u;
    zqCharArrayFree(mapped);
    return u;
}

std::uint16_t* zqFontCodeToUnicodeStr(VqnFont* font, std::uint32_t code, int skip) {
    // Room for eleven units and the terminator; longer mappings are cut to eleven.
    auto* text = static_cast<std::uint16_t*>(vqnMalloc(sizeof(std::uint16_t) * 12, "zqFontCodeToUnicodeStr"));
    if (!text) return nullptr;
    text[0] = 0;
    if (code == kZQNoGlyph) {
        text[0] = 32;
        text[1] = 0;
        return text;
    }
    if (font && font->synthetic) {
        text[0] = static_cast<std::uint16_t>(code);
        text[1] = 0;
        return text;
    }
    if (font && code > 31 && code < 256 && font->unicodeCache[code]) {
        text[0] = font->unicodeCache[code];
        text[1] = 0;
        return text;
    }
    ZQCharArray* mapped = font ? MapOne(font, code) : nullptr;
    // No mapping gives an empty text rather than null, so that null keeps meaning that memory ran
    // out.
    if (!mapped) return text;
    if (mapped->count > 1) {
        std::uint64_t n = mapped->count < 11 ? mapped->count : 11;
        for (std::uint64_t i = 0; i < n; ++i) text[i] = zqCharEntries(mapped)[i].displayCode;
        text[n] = 0;
    } else {
        ZQCharEntry& e = zqCharEntries(mapped)[0];
        // Availability is judged by the entry's code, which the input map has overwritten with
        // Unicode, so the font's own code is put back before the check.
        e.code = static_cast<std::uint16_t>(code);
        zqFontMarkUnavailable(font, mapped, skip);
        if (code > 32 && code < 256 && e.displayCode != kZQNoGlyph) font->unicodeCache[code] = e.displayCode;
        text[0] = e.displayCode == kZQNoGlyph ? 32 : e.displayCode;
        text[1] = 0;
    }
    zqCharArrayFree(mapped);
    return text;
}

ZQCharArray* zqFontCharsToUnicode(VqnFont* font, const ZQCharArray* chars) {
    if (!chars) return nullptr;
    if (!font || font->synthetic) {
        ZQCharArray* copy = vqnCharArrayDup(chars, nullptr);
        if (copy)
            for (std::uint64_t i = 0; i < copy->count; ++i)
                zqCharEntries(copy)[i].displayCode = zqCharEntries(copy)[i].code;
        return copy;
    }
    if (ZQCharArray* viaMap = zqFontMapViaInputMap(font, chars)) return viaMap;
    return PDF::zqTextToUnicode(font, chars);
}

std::int32_t zqFontUnicodeToCode(VqnFont* font, std::uint16_t u, int mode) {
    if (!font) return -1;
    // An entry of 0 means nothing is stored yet. Otherwise the stored value is returned at once,
    // whatever the mode.
    if (const std::int32_t known = PDF::zqFontLutEntry(font, u)) return known;
    std::int32_t candidate = -1;
    if (font->synthetic) candidate = u;
    const VqnOutputMap* inputMap = InputMapOf(font);
    if (candidate < 0 && inputMap) {
        const std::uint16_t text[2] = {u, 0};
        const std::int32_t c = vqnOutputMapFind(inputMap, text);
        if (c != -1 && c != kZQNoGlyph) candidate = c;
    }
    if (candidate < 0) {
        const std::int32_t c = PDF::zqFontCodeForUnicode(font, u);
        if (c > 0) candidate = c;
    }
    if (candidate < 0 && font->cmap) {
        const std::int32_t c = zqCMapReverse(font->cmap, font, u);
        std::uint16_t forward[8];
        // The code from the CMap is accepted only if the input map does not contradict it. If the
        // CMap gives code 65 for u but the input map reads 65 as another character, 65 would show
        // the wrong text, so the search goes on.
        if (c >= 0 && inputMap && vqnOutputMapGet(inputMap, c, forward, 8) >= 1 && forward[0] != u)
            zqDebugLog(__FILE__, __LINE__, "Input map overrides unimap for raw %d\n", c);
        else if (c >= 0)
            candidate = c;
    }
    const std::uint32_t type = PDF::zqFontTypeCode(font);
    if (candidate < 0 && !(type & (PDF::kVqnFontCIDType0 | PDF::kVqnFontCIDType2))) {
        // A value the glyph list names is one the font's names did not give
        // (the toolkit maps codes through those same names): no candidate.
        // The name index is no Unicode value to look up in the font.
        if (u > 255 && zqGlyphListIndex(u) < 0) {
            // Looks for an 8-bit code for the character. Without one the value itself serves as
            // the code; with one, the font translates it into its own code, and if that fails
            // there is still no candidate.
            const int c8 = zqUniTableCodeFor(u);
            if (c8 < 0) {
                candidate = u;
            } else {
                std::uint32_t code = 0;
                if (PDF::zqFontCodeFor(font, static_cast<std::uint32_t>(c8), &code))
                    candidate = static_cast<std::int32_t>(code);
            }
        }
    }
    std::int32_t result = candidate;
    if (result < 0) {
        // Mode decides what a failed search gives: -1 for mode 0, otherwise 0. In mode 1 a space
        // whose width is zero or missing becomes kZQNoGlyph.
        if (mode == 0) {
            result = -1;
        } else if (mode == 1 && u == 32) {
            int missing = 0;
            const float w = zqFontGetWidth(font, 0, 32, &missing, nullptr);
            result = w == 0 || missing ? kZQNoGlyph : 0;
        } else {
            result = 0;
        }
    }
    // A result of 0 is not stored, because 0 in the table reads as no entry.
    if (vqnGetError() != 78 && result != 0) PDF::zqMappedUnicodeLutSet(font, u, result);
    return result;
}

const char* zqGlyphName(std::int32_t index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= kZQGlyphNameCount) return nullptr;
    // Points into the built-in table, so the result must not be freed.
    return kZQGlyphNameText + kZQGlyphNameOffsets[index];
}

std::int32_t zqGlyphNameCount() { return static_cast<std::int32_t>(kZQGlyphNameCount); }

ZQCharArray* zqFontMapViaInputMap(VqnFont* font, const ZQCharArray* chars) {
    if (!font || !chars) return nullptr;
    const VqnOutputMap* map = InputMapOf(font);
    if (!map) return nullptr;
    // Keeps the size count * 2 + 10 from wrapping round for a huge count; five entries get room
    // for twenty.
    if (chars->count > (UINT64_MAX - 10) / 2) return nullptr;
    ZQCharArray* out = zqCharArrayNew(nullptr, chars->count * 2 + 10);
    if (!out) return nullptr;
    out->count = 0;
    // Codes the map has no replacement for go through the font's own map.
    auto fallback = [](std::uint16_t code, void* data) -> std::uint16_t* {
        auto* f = static_cast<VqnFont*>(data);
        ZQCharArray* one = zqCharArrayNew(nullptr, 1);
        if (!one) return nullptr;
        zqCharEntries(one)[0].code = zqCharEntries(one)[0].displayCode = code;
        // Without a CMap the code stands for itself, or becomes kZQNoGlyph if the font cannot show
        // it.
        ZQCharArray* mapped = f->cmap ? zqCMapConvertChars(f->cmap, f, one) : zqFontMarkUnavailableCopy(f, one);
        zqCharArrayFree(one);
        if (!mapped) return nullptr;
        const std::uint64_t n = mapped->count < 32 ? mapped->count : 32;
        auto* text = static_cast<std::uint16_t*>(vqnMalloc(sizeof(std::uint16_t) * (n + 1), "zqFontMapViaInputMap"));
        if (text) {
            for (std::uint64_t i = 0; i < n; ++i) text[i] = zqCharEntries(mapped)[i].displayCode;
            text[n] = 0;
        }
        zqCharArrayFree(mapped);
        return text;
    };
    if (vqnOutputMapApply(map, out, chars, fallback, font) != 0) {
        // A partly filled array is not handed out; null makes callers turn to the toolkit's
        // mapping instead.
        zqCharArrayFree(out);
        return nullptr;
    }
    // The map writes each unit as the entry's code; it is its Unicode too.
    for (std::uint64_t i = 0; i < out->count; ++i) zqCharEntries(out)[i].displayCode = zqCharEntries(out)[i].code;
    return out;
}

// --- Widths ----------------------------------------------------------------

namespace {

// The toolkit width of a code (NaN as 0) with its missing flag.
float ToolkitWidth(VqnFont* font, std::uint32_t code, int* missing) {
    int flag = 0;
    float w = PDF::zqFontWidthOfCode(font, code, &flag);
    // A NaN would spread through later sums and fail every comparison, so it counts as no width.
    if (std::isnan(w)) w = 0;
    *missing = flag;
    return w;
}

float SpaceWidth(VqnFont* font, int* missing) {
    const std::int32_t space = zqFontUnicodeToCode(font, 32, 0);
    if (space < 0) return 0;
    return zqFontGetWidth(font, static_cast<std::uint32_t>(space), 32, missing, nullptr);
}

}  // namespace

float zqFontGetWidth(VqnFont* font, std::uint32_t code, std::uint16_t u, int* missing, int* synthetic) {
    if (missing) *missing = 0;
    if (!font) return 0;
    if (synthetic) *synthetic = font->synthetic;
    // Only widths above 0 count as cached, so a zero width is asked for again on each call. A hit
    // leaves missing at 0, which holds because flagged widths are never stored.
    if (code < 256 && font->widthCache[code] > 0) return font->widthCache[code];
    int flag = 0;
    float w = ToolkitWidth(font, code, &flag);
    if (missing) *missing = flag;
    // A no-break space without a width of its own borrows that of the space. SpaceWidth passes 32
    // as u, which closes this branch on the inner call and so stops the recursion.
    if ((flag || w == 0) && u != 32 && zqFontCodeToUnicode(font, code) == 0x00A0) {
        int spaceMissing = 0;
        w = SpaceWidth(font, &spaceMissing);
    }
    // A flagged width is returned but not cached, so that the next call reports missing again.
    if (flag) return w;
    if (code < 256) font->widthCache[code] = w;
    return w;
}

float zqFontGetAdvance(VqnFont* font, std::int32_t code, int* missing) {
    if (missing) *missing = 0;
    // -1 is what zqFontUnicodeToCode gives for a character without a code, so its result can be
    // passed straight in.
    if (!font || code == -1) return 0;
    const auto c = static_cast<std::uint32_t>(code);
    float w = c < 256 ? font->widthCache[c] : 0;
    if (w <= 0) {
        int flag = 0;
        w = ToolkitWidth(font, c, &flag);
        if (missing) *missing = flag;
        if ((flag || w == 0) && zqFontCodeToUnicode(font, c) == 0x00A0) {
            int spaceMissing = 0;
            w = SpaceWidth(font, &spaceMissing);
        }
        if (!flag && c < 256) font->widthCache[c] = w;
    }
    if (w != 0) return w;
    // A zero width falls back to the font's default. A synthetic font keeps its zero, except for
    // kZQNoGlyph, which takes the default width there too.
    if (font->synthetic && c != kZQNoGlyph) return 0;
    return font->defaultWidth;
}

}  // namespace kzr::PageModel
