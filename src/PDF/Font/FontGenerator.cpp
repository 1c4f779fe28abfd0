/*
 * Replaces fonts marked with "_Subst" by Type0 fonts that embed a CFF program of just the codes
 * listed there. RegenerateCreatedFonts goes through the created-font dictionary; for a marked font
 * RegenerateSubstitutedFont checks the codes and sets the scale, and GenerateAndReplaceFont builds
 * the new objects and swaps them in under the old object number, so that references stay valid.
 * One generator serves all fonts in turn and is reset for each. The replaced fonts are freed
 * together at the end, after a walk from the trailer shows what is still in use.
 */
#include "PDF/Font/FontGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Flate.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontSubst.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "PDF/Font/ToUnicodeSupplement.h"
#include "PDF/Font/TType/CIDCFFGenerator.h"
#include "PDF/Font/WArrayBuilder.h"
#include "SDF/Array.h"
#include "SDF/DeletingDirtCleaner.h"
#include "SDF/FileStream.h"
#include "SDF/FontRegeneration.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr const char* kSource = "SDF/FontGenerator";

// Glyph rounding grids beyond this say nothing a charstring can hold.
constexpr double kMaxGlyphRounding = 65536;

// Reads one-byte codes and maps each to the CID of the same value, so code 0x41 selects CID 65.
// GenerateAndReplaceFont relies on this for simple fonts, where it uses the code itself as the
// CID; the code space must stay one byte wide because the text shown with such a font consists of
// single bytes.
const char kIdentityEncodingCMap[] =
    "%!PS-Adobe-3.0 Resource-CMap\n"
    "%%DocumentNeededResources: ProcSet (CIDInit)\n"
    "%%IncludeResource: ProcSet (CIDInit)\n"
    "%%BeginResource: CMap (Identity)\n"
    "%%Title: (Identity-H Vantrel Identity 0)\n"
    "%%Version: 1.0\n"
    "%%EndComments\n"
    "\n"
    "/CIDInit /ProcSet findresource begin\n"
    "\n"
    "12 dict begin\n"
    "\n"
    "begincmap\n"
    "\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Vantrel) def\n"
    "  /Ordering (Identity) def\n"
    "  /Supplement 0 def\n"
    "end def\n"
    "\n"
    "/CMapName /Identity def\n"
    "/CMapVersion 1.0 def\n"
    "/CMapType 1 def\n"
    "\n"
    "/XUID [1 10 25404 9999] def\n"
    "\n"
    "/WMode 0 def\n"
    "\n"
    "1 begincodespacerange\n"
    "  <00> <FF>\n"
    "endcodespacerange\n"
    "\n"
    "1 begincidrange\n"
    "<00> <ff> 0\n"
    "endcidrange\n"
    "\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n"
    "\n"
    "%%EndResource\n"
    "%%EOF\n";

// The line is passed in so that the report points to the check that failed and not to this helper.
[[noreturn]] void Fail(const char* condition, int line, const char* function, const char* message) {
    Common::ReportText({condition, line, kSource, function}, message);
}

// Null for a null or direct object, which has no number to look up.
SDF::Indirect* EntryOf(SDF::SDFDoc& doc, SDF::Obj* obj) {
    if (!obj || !obj->IsIndirect()) return nullptr;
    return doc.GetImpl()->m_xref.Get(obj->GetObjNum());
}

// The objects made for one new font, freed again unless it is swapped in.
class MadeObjects {
public:
    explicit MadeObjects(SDF::SDFDoc& doc) : m_doc(doc) {}
    // Also runs while an exception is passing through, so nothing may escape from it: a second
    // exception would end the program.
    ~MadeObjects() {
        if (m_kept) return;
        for (SDF::Indirect* entry : m_entries) {
            try {
                m_doc.GetImpl()->FreeObj(entry);
                entry->ClearDirty();
            } catch (...) {
                // The entry stays, unreferenced: nothing is lost.
            }
        }
    }
    MadeObjects(const MadeObjects&) = delete;
    MadeObjects& operator=(const MadeObjects&) = delete;

    // Answers its argument, so that a call that makes an object can be wrapped where it stands.
    // Objects not added here are not freed after a failure.
    SDF::Obj* Add(SDF::Obj* obj) {
        if (SDF::Indirect* entry = EntryOf(m_doc, obj)) m_entries.push_back(entry);
        return obj;
    }
    void Keep() noexcept { m_kept = true; }

private:
    SDF::SDFDoc& m_doc;
    std::vector<SDF::Indirect*> m_entries;
    bool m_kept = false;
};

SDF::Obj* Find(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

// A copy of a value for the new font: a stream stays the one referred to
// (a stream has to be indirect), anything else is resolved and cloned.
SDF::Obj* CopyValue(SDF::Obj* value) {
    SDF::Obj* target = value->Resolve(true);
    if (!target) return new SDF::Null();
    if (target->IsStream()) return value->IsIndirect() ? value : new SDF::Null();
    return target->Clone();
}

// Leaves out untouched on false, so callers set their fallback in it first. Infinite and NaN
// values count as missing and do not reach the new descriptor.
bool OldNumber(SDF::Obj* descriptor, const char* key, double& out) {
    SDF::Obj* value = Find(descriptor, key);
    SDF::Obj* target = value ? value->Resolve(true) : nullptr;
    if (!target || !target->IsNumber() || !std::isfinite(target->GetNumber())) return false;
    out = target->GetNumber();
    return true;
}

// Cuts a subset tag: "ABCDEF+Arial" gives "Arial". A string is accepted in place of a name; a font
// without a usable BaseFont gives the empty name.
std::string FontNameOf(SDF::Obj* font_dict) {
    SDF::Obj* base = Find(font_dict, "BaseFont");
    SDF::Obj* target = base ? base->Resolve(true) : nullptr;
    std::string name;
    if (target && target->IsName()) {
        name = target->GetName();
    } else if (target && target->IsString()) {
        UString text;
        target->GetAsPDFText(text);
        name = text.ConvertToUtf8();
    }
    const std::size_t plus = name.find('+');
    return plus == std::string::npos ? name : name.substr(plus + 1);
}

// These values have to agree with the CIDSystemInfo inside kIdentityEncodingCMap, since a CIDFont
// and the CMap used with it must name the same character collection.
SDF::Obj* MakeIdentitySystemInfo(SDF::SDFDoc& doc, MadeObjects& made) {
    SDF::Obj* info = made.Add(SDF::SDFDoc::CreateIndirectDict(doc));
    SDF::PutString(*info, "Registry", "Vantrel");
    SDF::PutString(*info, "Ordering", "Identity");
    SDF::PutNumberByName(*info, "Supplement", 0);
    return info;
}

// Values other than streams are cloned, so later changes to the new dictionary do not reach the
// old font, which must stay usable if the rebuild fails. Entries already in the target under the
// same key are replaced.
void CopyEntries(SDF::Obj& to, SDF::Obj* from) {
    if (!from) return;
    std::vector<std::string> keys;
    for (auto it = from->DictBegin(); it != from->DictEnd(); ++it) keys.emplace_back(it->first->GetName());
    for (const std::string& key : keys) {
        if (SDF::Obj* value = from->FindObj(SDF::Name(key))) to.Put(SDF::Name(key), CopyValue(value));
    }
}

// The PostScript name of the face a font without a program of its own
// takes its glyphs from, in the characters a PostScript name may have;
// empty when the font has a program or no substitute.
std::string SubstituteProgramName(Font& font) {
    if (font.IsEmbedded()) return std::string();
    std::string name;
    // A composite font draws through its descendant's substitute.
    Font descendant = font.IsSimple() ? Font() : font.GetDescendant();
    for (Font* f : {&font, &descendant}) {
        if (f->IsEmpty() || !f->GetImpl()) continue;
        try {
            // The face's own name; the source's name when it holds none.
            iPlatformFontSubst* source = f->GetImpl()->GetSubstSource();
            const FT::FreeTypeFacePtr face = source ? source->GetActiveFace() : nullptr;
            if (face) name = face->GetPostScriptName();
            if (name.empty()) {
                const StackString128 found = GetSubstFontName(*f->GetImpl());
                name.assign(found.GetStringRef().data(), found.GetStringRef().size());
            }
            break;
        } catch (const Common::Exception& e) {
            // Not loaded: the other one may be.
            if (Common::IsResourceFailure(e)) throw;
        }
    }
    std::string out;
    // Keeps printable ASCII other than blanks and PostScript delimiters: "Arial Bold (TT)" becomes
    // "ArialBoldTT".
    for (const char c : name) {
        if (c > 32 && c < 127 && !std::strchr("()<>[]{}/%", c)) out.push_back(c);
    }
    return out == "None" ? std::string() : out;
}

// Six capitals naming one subset: the same glyphs of the same face in the
// same place of the document's fonts give the same tag from run to run.
std::string SubsetTag(const std::string& name, const CodeLengthMap& codes, const std::string& place) {
    // The products are meant to wrap around in 64 bits. No time or random value enters, and the
    // map is ordered by code, so equal input gives an equal tag.
    UInt64 h = 1469598103934665603ull;
    const auto mix = [&h](UInt64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (const char c : name + "/" + place) mix(static_cast<unsigned char>(c));
    // The length takes the low byte: the one-byte code 0x41 is mixed in as 0x4101, the two-byte
    // code 0x0041 as 0x4102.
    for (const auto& entry : codes) mix((UInt64(entry.first) << 8) | entry.second);
    std::string tag(6, 'A');
    // Takes base-26 digits of the hash, lowest first, with 0 written as 'A' and 25 as 'Z'.
    for (char& c : tag) {
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// The descriptor of the new font: the old entries but the program, then the
// metrics a reader needs, defaults where the old font has none.
void FillDescriptor(SDF::Obj& descriptor, SDF::Obj* old, const Font& font, const std::string& name) {
    // Copied first so that the erasures and the checked values below have the last word over the
    // old entries.
    CopyEntries(descriptor, old);
    // The CID set describes the old program's glyphs, not the new one's.
    for (const char* stale : {"FontFile", "FontFile2", "FontFile3", "CIDSet"}) descriptor.Erase(SDF::Name(stale));
    SDF::PutName(descriptor, "Type", "FontDescriptor");
    SDF::PutName(descriptor, "FontName", name.c_str());
    // An old Ascent of 905 is kept; a missing or non-numeric one becomes the fallback 950.
    auto put = [&](const char* key, double fallback) {
        double value = fallback;
        OldNumber(old, key, value);
        SDF::PutNumberByName(descriptor, key, value);
    };
    // For entries that may be absent. The erase matters because CopyEntries may have brought over
    // a value that is no number.
    auto put_if_old = [&](const char* key) {
        double value = 0;
        if (OldNumber(old, key, value)) {
            SDF::PutNumberByName(descriptor, key, value);
        } else {
            descriptor.Erase(SDF::Name(key));
        }
    };
    put("Flags", 4);
    const Rect& box = font.GetBBox();
    SDF::PutRect(descriptor, "FontBBox", box.x1, box.y1, box.x2, box.y2);
    put("ItalicAngle", 0);
    put("Ascent", 950);
    put("Descent", -350);
    put("CapHeight", 950);
    put_if_old("XHeight");
    put("StemV", 0);
    put_if_old("StemH");
}

// A binary search that needs the ascending order MakeCodeToCIDList gives. It starts behind slot 0,
// which stands for code 0, so the answer 0 can mean "not in the list". In {0, 0x41, 0x1F600} the
// code 0x1F600 is at 2.
UInt32 ListPosition(const CodeToCIDList& list, UInt32 code) {
    const auto it = std::lower_bound(list.codes.begin() + 1, list.codes.end(), code);
    return it != list.codes.end() && *it == code ? static_cast<UInt32>(it - list.codes.begin()) : 0;
}

// Collects every entry reachable from where the walk starts, without
// recursing through references.
class ReachableEntries : public SDF::ContainerVisitor {
public:
    // Doubles as the visited mark, so cycles of references end. FreeReplacedFonts later hands it
    // to the cleaner as the set of entries in use.
    std::set<SDF::Indirect*> m_seen;
    std::vector<SDF::Indirect*> m_queue;

    void Visit(SDF::Indirect& entry) override {
        if (m_seen.insert(&entry).second) m_queue.push_back(&entry);
    }
    using SDF::ContainerVisitor::Visit;

    // False when an object cannot be read: what it refers to is unknown.
    bool Drain() {
        while (!m_queue.empty()) {
            SDF::Indirect* entry = m_queue.back();
            m_queue.pop_back();
            // A free entry has nothing to read, but it stays in m_seen.
            if (entry->IsFree()) continue;
            try {
                entry->AcceptRefObj(*this);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                return false;
            }
        }
        return true;
    }
};

}  // namespace

// An entry is the code length times 2^32 plus the code pushed to the top of 32 bits. The two-byte
// code 0x1234 is stored as 2 * 2^32 + 0x12340000; the shift is 16 and the map gets 0x1234 with
// length 2. The first bad entry fails the whole list, so no font is built from part of it.
CodeLengthMap ReadSubstCodes(const SDF::Obj* subst) {
    if (!subst || !subst->IsArray()) Fail("subst->IsArray()", __LINE__, "ReadSubstCodes", "_Subst is no array");
    const UInt32 count = subst->Size();
    if (count > kMaxSubstEntries) {
        Fail("count <= kMaxSubstEntries", __LINE__, "ReadSubstCodes", "_Subst has too many entries");
    }
    CodeLengthMap codes;
    for (UInt32 i = 0; i < count; ++i) {
        const SDF::Obj* item = subst->GetAt(i);
        const bool number = item && !item->IsIndirect() && item->IsNumber();
        // The value -1 stands for anything that is not a direct number, so the range test below
        // rejects it too. That test is written as a negation so that NaN fails it.
        const double value = number ? item->GetNumber() : -1;
        // 2^40: a length byte above 32 bits of code bytes.
        if (!(value >= 0 && value < 1099511627776.0) || value != std::floor(value)) {
            Fail("IsInteger(v) && v < 2^40", __LINE__, "ReadSubstCodes", "_Subst holds an entry that is no code");
        }
        const UInt64 v = static_cast<UInt64>(value);
        const UInt32 length = static_cast<UInt32>(v >> 32);
        const UInt32 low = static_cast<UInt32>(v);
        if (length < 1 || length > 4) {
            Fail("n >= 1 && n <= 4", __LINE__, "ReadSubstCodes", "_Subst holds a code length outside 1 to 4");
        }
        const UInt32 shift = 8 * (4 - length);
        // The bits below the code must be zero: with length 1 the shift is 24, and 0x41000000
        // passes while 0x41000100 is refused.
        if (shift != 0 && (low & ((1u << shift) - 1)) != 0) {
            Fail("(low & ((1 << shift) - 1)) == 0", __LINE__, "ReadSubstCodes",
                 "_Subst holds a code wider than its length");
        }
        // The key is the code without its length: a repeated entry collapses into one, and if the
        // same value comes with two lengths the later one stays.
        codes[shift == 32 ? 0 : low >> shift] = static_cast<UInt8>(length);
        // Counts distinct codes, whereas the limit above counts raw entries, repeats included.
        if (codes.size() > kMaxSubstCodes) {
            Fail("codes.size() <= kMaxSubstCodes", __LINE__, "ReadSubstCodes", "_Subst has too many codes");
        }
    }
    return codes;
}

// A code's position in the list becomes its CID. The codes 0x41 and 0x1F600 give {0, 0x41,
// 0x1F600}, hence CIDs 1 and 2, and first_above_bmp is 2. Slot 0 is there whether or not code 0 is
// used.
CodeToCIDList MakeCodeToCIDList(const CodeLengthMap& codes) {
    CodeToCIDList list;
    list.codes.reserve(codes.size() + 1);
    list.codes.push_back(0);
    for (const auto& entry : codes) {
        // Code 0 already has slot 0; adding it again would move the CIDs of all later codes.
        if (entry.first == 0) continue;
        if (entry.first > 0xFFFF && list.first_above_bmp < 0) list.first_above_bmp = Int32(list.codes.size());
        list.codes.push_back(entry.first);
    }
    return list;
}

const std::string& IdentityEncodingCMapText() {
    static const std::string text(kIdentityEncodingCMap);
    return text;
}

// Null when the font is not marked or was left as it is. Otherwise the answer is the entry that
// holds the old font after the swap, for FreeReplacedFonts.
SDF::Indirect* RegenerateSubstitutedFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, UInt32& counter,
                                         CFF::CIDCFFGenerator& generator) {
    SDF::Obj* subst = Find(font_dict, "_Subst");
    if (!subst) return nullptr;
    // Checked whole before anything is made.
    const CodeLengthMap codes = ReadSubstCodes(subst->Resolve(true));
    double units = 0;
    {
        Font font(font_dict);
        units = font.GetUnitsPerEm();
    }
    if (units <= 0) Fail("units_per_em > 0", __LINE__, "RegenerateSubstitutedFont", "The font has no units per em");
    // At 2048 units to the em the scale is 0.488. The rounding grid is converted the other way
    // with the factor rounded to an integer: 2.048 becomes 2, so a grid of 4 is passed on as 8.
    generator.SetScale(1000.0 / units);
    generator.SetRoundingFlag(static_cast<Int64>(generator.GetGlyphRounding() * std::nearbyint(units / 1000.0)));
    const std::string suffix = std::to_string(counter);
    // Advanced before the font is built, so a font that fails uses up its number and no two fonts
    // of one run share a suffix.
    ++counter;
    return GenerateAndReplaceFont(doc, font_dict, codes, suffix, generator);
}

// Everything that can be refused is built and checked before the swap near the end, so until then
// a failure leaves the old font in place and made frees the new objects. A direct font dictionary
// gives null, because without an object number there is nothing to swap.
SDF::Indirect* GenerateAndReplaceFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, const CodeLengthMap& codes,
                                      const std::string& family_suffix, CFF::CIDCFFGenerator& generator) {
    SDF::Indirect* old_entry = EntryOf(doc, font_dict);
    if (!old_entry) return nullptr;
    // Glyphs of a font that failed before must not enter this one.
    generator.Reset();
    MadeObjects made(doc);
    SDF::Obj* type0 = made.Add(SDF::SDFDoc::CreateIndirectDict(doc));
    try {
        Font font(font_dict);
        const double units = font.GetUnitsPerEm();
        const bool simple = font.IsSimple();
        // The map is sorted by code, so its last key is the largest. Codes above 0xFF lie outside
        // the one-byte CMap written for simple fonts.
        if (simple && !codes.empty() && (codes.rbegin()->first > 0xFF || codes.begin()->second != 1 ||
                                         codes.rbegin()->second != 1)) {
            Fail("code <= 0xFF && length == 1", __LINE__, "GenerateAndReplaceFont",
                 "A simple font shows only one-byte codes");
        }
        SDF::PutName(*type0, "Type", "Font");
        SDF::PutName(*type0, "Subtype", "Type0");
        bool long_codes = false;
        // Also sets long_codes, which decides below how CIDs are assigned and which Encoding is
        // written, so this call has to come first.
        type0->Put(SDF::Name("ToUnicode"), made.Add(WriteToUnicodeCMap(doc, codes, font, long_codes)));
        CodeToCIDList list;
        if (long_codes) {
            list = MakeCodeToCIDList(codes);
            // Slot 0 is counted, so a list of 0x10000 entries ends at CID 0xFFFF, the last one
            // possible.
            if (list.codes.size() > 0x10000) {
                Fail("list.size() <= 0x10000", __LINE__, "GenerateAndReplaceFont", "Too many codes for 16-bit CIDs");
            }
        }

        const std::string name = FontNameOf(font_dict);
        SDF::PutName(*type0, "BaseFont", name.c_str());
        SDF::Obj* cid_font = made.Add(SDF::SDFDoc::CreateIndirectDict(doc));
        SDF::PutName(*cid_font, "Type", "Font");
        SDF::PutName(*cid_font, "Subtype", "CIDFontType0");
        SDF::PutName(*cid_font, "BaseFont", name.c_str());
        SDF::PutArray(*type0, "DescendantFonts")->PushBack(cid_font);

        SDF::Obj* system_info = nullptr;
        SDF::Obj* old_cid_font = nullptr;
        if (simple) {
            system_info = MakeIdentitySystemInfo(doc, made);
            SDF::Obj* encoding = made.Add(SDF::CreateIndirectStream(doc, StringRef(IdentityEncodingCMapText()),
                                                                    std::make_unique<Filters::FlateEncode>(nullptr)));
            SDF::PutName(*encoding, "Type", "CMap");
            SDF::PutName(*encoding, "CMapName", "Generic");
            SDF::PutNumberByName(*encoding, "WMode", 0);
            encoding->Put(SDF::Name("CIDSystemInfo"), system_info);
            type0->Put(SDF::Name("Encoding"), encoding);
        } else {
            SDF::Obj* old_encoding = Find(font_dict, "Encoding");
            const Font descendant = font.GetDescendant();
            old_cid_font = descendant.IsEmpty() || !descendant.GetImpl() ? nullptr : descendant.GetImpl()->GetSDFObj();
            if (!old_encoding || !old_cid_font || !old_cid_font->Resolve(true)->IsDict()) {
                // A composite font without an Encoding or a usable descendant is skipped with a
                // warning; returning here frees what was made and keeps the old font.
                Common::Warn({"false", __LINE__, kSource, "GenerateAndReplaceFont"}, "Bad font");
                return nullptr;
            }
            // Keeping the old encoding lets the codes reach the CIDs that MapToCID answers in the
            // glyph loop. With long codes it is replaced after the program is built.
            type0->Put(SDF::Name("Encoding"), CopyValue(old_encoding));
            SDF::Obj* old_info = Find(old_cid_font, "CIDSystemInfo");
            SDF::Obj* old_info_dict = old_info ? old_info->Resolve(true) : nullptr;
            if (old_info_dict && old_info_dict->IsDict()) {
                system_info = made.Add(SDF::SDFDoc::CreateIndirectDict(doc));
                CopyEntries(*system_info, old_info_dict);
            } else {
                system_info = MakeIdentitySystemInfo(doc, made);
            }
        }
        cid_font->Put(SDF::Name("CIDSystemInfo"), system_info);

        SDF::Obj* descriptor = made.Add(SDF::SDFDoc::CreateIndirectDict(doc));
        FillDescriptor(*descriptor, font.GetDescriptor(), font, name);
        cid_font->Put(SDF::Name("FontDescriptor"), descriptor);

        SDF::Obj* widths = SDF::PutArray(*cid_font, "W");
        if (old_cid_font) {
            // Only a composite font has these entries to hand on, so they are looked for in the
            // old descendant.
            for (const char* key : {"DW", "W2", "DW2"}) {
                if (SDF::Obj* value = Find(old_cid_font, key)) cid_font->Put(SDF::Name(key), CopyValue(value));
            }
        }

        // Glyphs, in code order; glyph 0 is the code 0 when it is used.
        const double s = units / 1000.0;
        // The CID of each glyph after glyph 0, in glyph order. An entry has to be added in step
        // with generator.AddGlyph, or the program would pair CIDs with the wrong outlines.
        std::vector<UInt16> cids;
        std::set<UInt32> cids_seen;
        WArrayBuilder w(*widths);
        // A CFF font needs a .notdef as glyph 0. When code 0 is used it comes first in the sorted
        // map and takes that place; otherwise an empty glyph 800 thousandths wide does, 1638.4
        // units at 2048 to the em.
        if (codes.empty() || codes.begin()->first != 0) generator.AddGlyph({}, {}, 800 * s);
        std::vector<UInt8> oprs;
        std::vector<double> points;
        // The box of the glyphs written, in thousandths of an em.
        Rect glyph_box(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
        for (const auto& entry : codes) {
            const UInt32 code = entry.first;
            UInt32 cid = 0;
            if (code == 0) {
                cid = 0;
            } else if (simple) {
                cid = code;
            } else if (long_codes) {
                cid = ListPosition(list, code);
            } else {
                cid = font.MapToCID(code);
            }
            if (cid > 0xFFFF) {
                Fail("cid <= 0xFFFF", __LINE__, "GenerateAndReplaceFont", "A code maps to a CID beyond 16 bits");
            }
            // Another code already gave this CID its glyph (or it is the
            // .notdef glyph 0): a second glyph would make the CID ambiguous.
            if (code != 0 && (cid == 0 || !cids_seen.insert(cid).second)) continue;
            oprs.clear();
            points.clear();
            // A code without an outline still gets an empty glyph and its width, so the text
            // around it does not move.
            if (!font.GetGlyphPath(code, oprs, points, nullptr, false)) {
                oprs.clear();
                points.clear();
            }
            const double width = font.GetWidth(code);
            if (code != 0) cids.push_back(static_cast<UInt16>(cid));
            // The W array takes thousandths of an em and the generator font units: a width of 500
            // at 2048 units to the em is passed to the generator as 1024.
            w.Add(cid, width);
            generator.AddGlyph(oprs, points, width * s);
            // Outline points run downwards.
            for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
                glyph_box.x1 = std::min(glyph_box.x1, points[i] / s);
                // Changes the sign and the unit at once: y = -1434 at 2048 units to the em is
                // 700.2 thousandths above the baseline. Control points are included, so the box
                // can be larger than the visible shape.
                glyph_box.y1 = std::min(glyph_box.y1, -points[i + 1] / s);
                glyph_box.x2 = std::max(glyph_box.x2, points[i] / s);
                glyph_box.y2 = std::max(glyph_box.y2, -points[i + 1] / s);
            }
        }

        SDF::Obj* keep_box = Find(font_dict, "_kzrKeepAscentDescentBox");
        if (keep_box && keep_box->IsBool() && keep_box->GetBool()) {
            const double ascent = font.GetAscent();
            const double descent = font.GetDescent();
            // The metrics are in thousandths, and dividing by the scale gives font units: an
            // ascent of 900 at 2048 units to the em becomes 1843.2. An extent with a zero end is
            // not passed on.
            const double scale = generator.GetScale();
            if (ascent != 0 && descent != 0 && scale != 0) generator.SetVerticalExtent(descent / scale, ascent / scale);
        }

        std::string family = "Generic" + family_suffix;
        std::string ps_name = family + "-Regular";
        // A font drawn from a substitute face embeds a subset of that face:
        // it is named so, with a subset tag, and its box is the glyphs'.
        const std::string face_name = SubstituteProgramName(font);
        if (!face_name.empty()) {
            ps_name = face_name;
            // "Arial-BoldMT" gives the family "Arial"; a name without a hyphen is used whole.
            family = face_name.substr(0, face_name.find('-'));
            // The tag goes into the PDF dictionaries only. The program itself is built with the
            // plain face name.
            const std::string tagged = SubsetTag(face_name, codes, family_suffix) + "+" + face_name;
            for (SDF::Obj* named : {type0, cid_font}) SDF::PutName(*named, "BaseFont", tagged.c_str());
            SDF::PutName(*descriptor, "FontName", tagged.c_str());
            const Rect& own_box = font.GetBBox();
            const bool no_box = own_box.x1 == 0 && own_box.y1 == 0 && own_box.x2 == 0 && own_box.y2 == 0;
            // The glyph box is used only when the font's own box is all zeros. If no glyph had
            // points the limits are still the infinities they started with, so the comparisons
            // fail and the box stays as FillDescriptor wrote it. Rounding goes outwards so that
            // the box still covers the glyphs.
            if (no_box && glyph_box.x1 <= glyph_box.x2 && glyph_box.y1 <= glyph_box.y2 &&
                std::isfinite(glyph_box.x1 + glyph_box.y1 + glyph_box.x2 + glyph_box.y2)) {
                SDF::PutRect(*descriptor, "FontBBox", std::floor(glyph_box.x1), std::floor(glyph_box.y1),
                             std::ceil(glyph_box.x2), std::ceil(glyph_box.y2));
            }
        }
        UInt32 size = 0;
        const UInt8* program = generator.BuildFont(&size, ps_name.c_str(), family.c_str(), cids);
        if (!program) {
            Fail("program", __LINE__, "GenerateAndReplaceFont", "The CFF font reached no stable length");
        }
        SDF::Obj* file =
            made.Add(SDF::CreateIndirectStream(doc, program, size, std::make_unique<Filters::FlateEncode>(nullptr)));
        SDF::PutName(*file, "Subtype", "CIDFontType0C");
        descriptor->Put(SDF::Name("FontFile3"), file);
        // The CIDs are list positions here, so the Encoding set earlier no longer fits and gives
        // way to a CMap made from the same list.
        if (long_codes) {
            SDF::Obj* encoding = made.Add(WriteCIDCMap(list, doc));
            SDF::PutName(*encoding, "Type", "CMap");
            SDF::PutName(*encoding, "CMapName", "Generic");
            encoding->Put(SDF::Name("CIDSystemInfo"), system_info->Resolve(true)->Clone());
            type0->Put(SDF::Name("Encoding"), encoding);
        }
    } catch (...) {
        // The generator outlives this call; glyphs added before the failure must not stay in it.
        generator.Reset();
        throw;
    }

    // The cached fonts were made from the objects about to change numbers.
    doc.GetImpl()->m_caches.m_resources.Clear();
    // Read before the swap, after which this number belongs to the old font. With the old font at
    // 12 and the new one at 40, references to 12 then find the new font, and the entry of 40,
    // which is returned, holds the old one.
    const UInt32 new_number = type0->GetObjNum();
    doc.GetImpl()->Swap(old_entry->GetObjNum(), new_number);
    made.Keep();
    return doc.GetImpl()->m_xref.Get(new_number);
}

// Frees only what can no longer be reached from the trailer. That matters because CopyValue lets
// the new font refer to streams of the old one, and those must survive.
void FreeReplacedFonts(SDF::SDFDoc& doc, const std::vector<SDF::Indirect*>& replaced) {
    if (replaced.empty()) return;
    SDF::Obj* trailer = doc.GetTrailer();
    if (!trailer) return;
    // Leaving objects behind costs only space; freeing one that is still
    // referred to would lose it. So any doubt keeps them all.
    const auto kept = [&](const char* why) {
        Common::Warn({"reachable", __LINE__, kSource, "FreeReplacedFonts"},
                     "The objects of %u replaced fonts stay in the document: %s",
                     static_cast<unsigned>(replaced.size()), why);
    };
    ReachableEntries reachable;
    try {
        trailer->Accept(reachable);
        if (!reachable.Drain()) return kept("an object of the document cannot be read");
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return kept(e.what());
    }
    // Takes the set out of reachable, which must not be used after this.
    SDF::DeletingDirtCleaner cleaner(*doc.GetImpl(), std::move(reachable.m_seen));
    for (SDF::Indirect* entry : replaced) {
        try {
            if (entry) entry->Accept(cleaner);
        } catch (const Common::Exception& e) {
            // What is freed so far was reached by nothing else.
            if (Common::IsResourceFailure(e)) throw;
            kept(e.what());
        }
    }
}

// Handles each font on its own: an ordinary failure is reported as a warning and the loop goes on
// with the next font, while a resource failure ends the run.
void RegenerateCreatedFonts(SDF::SDFDoc& doc, SDF::Obj& created_fonts) {
    CFF::CIDCFFGenerator generator;
    UInt32 counter = 0;
    std::vector<SDF::Indirect*> replaced;
    // The names are gathered first so that no iterator is open while fonts are rebuilt and objects
    // swapped.
    std::vector<std::string> keys;
    for (auto it = created_fonts.DictBegin(); it != created_fonts.DictEnd(); ++it)
        keys.emplace_back(it->first->GetName());
    for (const std::string& key : keys) {
        SDF::Obj* font = created_fonts.FindObj(SDF::Name(key));
        if (!font || !font->IsDict()) continue;
        const UInt32 number = font->IsIndirect() ? font->GetObjNum() : 0;
        try {
            font->Erase(SDF::Name("__kzrGlyphWidths"));
            font->Erase(SDF::Name("__kzrScaling"));
            double rounding = 0;
            if (SDF::Obj* value = Find(font, "_kzrGlyphRounding"); value && value->IsNumber()) {
                rounding = value->GetNumber();
            }
            // Set for each font because the generator is shared; otherwise the grid of the font
            // before would remain. A fraction is dropped, 2.7 giving 2, and a value outside the
            // range or NaN gives 0.
            generator.SetGlyphRounding(rounding >= 1 && rounding <= kMaxGlyphRounding ? Int32(rounding) : 0);
            font->Erase(SDF::Name("_kzrGlyphRounding"));
            // A marked font is rebuilt whole, so its supplement is not merged into the old
            // ToUnicode; only an unmarked font takes the second branch.
            if (Find(font, "_Subst")) {
                if (SDF::Indirect* old = RegenerateSubstitutedFont(doc, font, counter, generator))
                    replaced.push_back(old);
            } else if (SDF::Obj* supplement = Find(font, "__toUnicodeSup")) {
                MergeToUnicodeSupplement(Find(font, "ToUnicode"), supplement->Resolve(true));
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            generator.Reset();
            Common::Warn({"false", __LINE__, kSource, "RegenerateCreatedFonts"},
                         Find(font, "_Subst") ? "Font %u was not rebuilt and keeps its program: %s"
                                              : "The ToUnicode supplement of font %u was not merged: %s",
                         number, e.what());
        }
        // Removed whether or not the work above succeeded.
        font->Erase(SDF::Name("__toUnicodeSup"));
    }
    // Done once after all fonts, since a font still waiting for its turn may refer to objects of
    // one already replaced.
    FreeReplacedFonts(doc, replaced);
}

namespace {

// Joins the two layers: the SDF side calls through iFontRegenerator and needs to know nothing of
// the PDF font classes.
class CreatedFontRegenerator : public SDF::iFontRegenerator {
public:
    void RegenerateFonts(SDF::SDFDoc& doc, SDF::Obj& created_fonts) override {
        RegenerateCreatedFonts(doc, created_fonts);
    }
};

}  // namespace

// The static object lives until the program ends, so the registered pointer stays valid. Calling
// this again while it is installed changes nothing.
void InstallFontRegenerator() {
    static CreatedFontRegenerator regenerator;
    if (SDF::GetFontRegenerator() != &regenerator) SDF::SetFontRegenerator(&regenerator);
}

}  // namespace kzr::PDF::Fnt
