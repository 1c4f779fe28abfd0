/*
 * Finds or builds the composite font that serves a font request. CreateFontForRequest derives a
 * name, a character set and from them a key, and looks that key up in the document's created-font
 * table. Only on a miss does it make the dictionaries, register the font, hand the request to the
 * font and its descendant, and prepare the substitute for the request's text. Sharing rests on
 * RequestFontKey giving the same string for the same inputs.
 */
#include "PDF/Font/FontForRequest.h"

#include <sstream>

#include "Common/CharsetGuess.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Fnt {

namespace {

// The character sets whose descriptors carry the requested text.
bool KeepsContents(Int32 charset) {
    return charset == kShiftJisCharset || charset == kHangulCharset || charset == 134 ||
           charset == kChineseBig5Charset;
}

// The text alone decides the set, so two requests for the same family can get different keys, and
// so different fonts, when their texts belong to different character sets.
Int32 CharsetOfRequest(const FontRequest& request) {
    if (request.GetCodepoints().GetCount() == 0) return kDefaultCharset;
    const FlexVector<UInt32> cps = request.GetCodepoints().ToCodepoints();
    return GetCharsetForCodePoints(cps.data(), static_cast<Int32>(cps.size())).charset;
}

// Null for a missing, empty or malformed array. The caller then treats a font found in the table
// as no match and builds a new one.
SDF::Obj* DescendantOf(SDF::Obj* type0) {
    SDF::Obj* fonts = type0->FindObj(SDF::Name("DescendantFonts"));
    if (!fonts || !fonts->IsArray() || fonts->Size() == 0) return nullptr;
    SDF::Obj* first = fonts->GetAt(0);
    return first && first->IsDict() ? first : nullptr;
}

// Does nothing without a descriptor dictionary. A later call for the same font replaces the
// earlier text.
void PutContents(SDF::Obj* cid_font, const std::string& text) {
    SDF::Obj* descriptor = cid_font ? cid_font->FindObj(SDF::Name("FontDescriptor")) : nullptr;
    if (descriptor && descriptor->IsDict())
        SDF::PutText(*descriptor, "Contents", UString(StringRef(text)));
}

}  // namespace

// The name Arial with set 0, fuzzy and mode 1 gives "Arial_0_fuzzy_1"; the same without fuzzy and
// with mode -1 gives "Arial_0".
std::string RequestFontKey(const UString& name, Int32 charset, bool fuzzy, Int32 mode) {
    std::ostringstream key;
    key << name << "_" << charset;
    if (fuzzy) key << "_fuzzy";
    if (mode >= 0) key << "_" << mode;
    return key.str();
}

Font& CreateFontForRequest(Font& out, SDF::SDFDoc& doc, const FontRequest& request, StringRef preferred_name,
                           Int32 mode) {
    const auto built = request.BuildFontName();
    UString name(built.GetStringRef().data(), static_cast<int>(built.GetStringRef().size()), UString::e_name);
    // With the built name "Arial" a preferred "ArialMT" wins and "Ari" does not. This has to come
    // before the key is made, which uses the final name.
    if (preferred_name.size() >= static_cast<UInt32>(name.GetLength())) name = UString(preferred_name);
    StackString128 name_stream;
    const std::string pdf_name = name.ConvertToName(name_stream);
    const std::string family = request.GetFamilyName().ToString();
    const std::string text = request.GetCodepoints().ToText();
    const Int32 charset = CharsetOfRequest(request);
    const std::string key = RequestFontKey(name, charset, request.HasOption(), mode);

    if (SDF::Obj* known = FindCreatedFont(doc, key)) {
        SDF::Obj* cid_font = DescendantOf(known);
        // The key is not enough for reuse: the set recorded in _CharSet when the font was made
        // must agree as well.
        SDF::Obj* known_charset = cid_font ? cid_font->FindObj(SDF::Name("_CharSet")) : nullptr;
        if (known_charset && known_charset->IsNumber() &&
            static_cast<Int32>(known_charset->GetNumber()) == charset) {
            out = Font(known);
            // On reuse only the stored text changes; the request is not stored again and no
            // substitute is prepared.
            if (KeepsContents(charset)) PutContents(cid_font, text);
            return out;
        }
    }

    SDF::Indirect* type0 = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::Indirect* cid_font = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::Indirect* system_info = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*type0, "Type", "Font");
    SDF::PutName(*type0, "Subtype", "Type0");
    SDF::PutName(*type0, "Encoding", "Identity-H");
    SDF::PutName(*type0, "BaseFont", pdf_name);
    SDF::PutArray(*type0, "_Subst");
    SDF::PutArray(*type0, "DescendantFonts")->PushBack(cid_font);
    SDF::PutName(*cid_font, "Type", "Font");
    SDF::PutName(*cid_font, "Subtype", "CIDFontType0");
    SDF::PutName(*cid_font, "BaseFont", pdf_name);
    SDF::PutNumberByName(*cid_font, "_CharSet", charset);
    SDF::PutString(*system_info, "Registry", "Adobe");
    SDF::PutString(*system_info, "Ordering", "Identity");
    SDF::PutNumberByName(*system_info, "Supplement", 0);
    cid_font->Put(SDF::Name("CIDSystemInfo"), system_info);
    if (mode == 0) SDF::PutName(*type0, "ToUnicode", "Identity-H");
    if (mode == 1) SDF::PutName(*cid_font, "CIDToGIDMap", "Identity");

    AddCreatedFont(doc, key, type0);
    SDF::Obj* descriptor = SDF::PutDict(*cid_font, "FontDescriptor");
    SDF::PutName(*descriptor, "Type", "FontDescriptor");
    SDF::PutName(*descriptor, "FontName", pdf_name);
    SDF::PutString(*descriptor, "FontFamily", family.c_str(), static_cast<UInt32>(family.size()));
    SDF::PutNumberByName(*descriptor, "FontWeight", request.GetWeight());
    SDF::PutNumberByName(*descriptor, "Flags",
                         request.IsItalic() ? FontImpl::e_symbolic | FontImpl::e_italic : FontImpl::e_symbolic);

    Font font(type0);
    // The composite font and its descendant each have an implementation of their own, so both get
    // the request, and before the first metrics are asked for below.
    SetFontSubstRequest(*font.GetImpl(), request);
    if (Font descendant = font.GetDescendant()) SetFontSubstRequest(*descendant.GetImpl(), request);
    if (KeepsContents(charset)) PutContents(cid_font, text);

    font.GetUnitsPerEm();
    if (request.GetCodepoints().GetCount() != 0) {
        font.PrepareToRenderText(UString(StringRef(text)));
        font.GetUnitsPerEm();
    }
    // Comes after the substitute is prepared, so that the names of the request replace those its
    // descriptor may carry.
    if (SDF::Obj* subst = font.GetImpl()->InitSubstFontDescriptor()) {
        SDF::PutName(*subst, "FontName", pdf_name);
        SDF::PutString(*subst, "FontFamily", family.c_str(), static_cast<UInt32>(family.size()));
    }
    // Assigned last, so a failure while building leaves the caller's handle as it was.
    out = font;
    return out;
}

}  // namespace kzr::PDF::Fnt
