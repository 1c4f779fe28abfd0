/*
 * Answers questions about a form widget from its dictionary and its field, and edits
 * default-appearance text. The caption, highlight and colour-count lookups turn absent or wrongly
 * typed entries into an empty answer, while GetField and GetDefaultAppearance reject an invalid
 * handle first.
 */
#include "PDF/Annots/Widget.h"

#include <cctype>

#include "Common/Exception.h"
#include "PDF/AnnotsUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

constexpr const char* kSourceFile = "PDF/Annots/Widget";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Field Widget::GetField() const {
    CheckValid(kSourceFile, "GetField");
    return Field(GetSDFObj());
}

UString Widget::GetNormalCaption() const {
    UString caption;
    SDF::Obj* mk = GetMKDict(GetSDFObj(), false);
    SDF::Obj* ca = mk ? mk->FindObj(SDF::Name("CA")) : nullptr;
    if (ca && ca->IsString()) ca->GetAsPDFText(caption);
    return caption;
}

UString Widget::GetDefaultAppearance() const {
    CheckValid(kSourceFile, "GetDefaultAppearance");
    UString da;
    if (SDF::Obj* text = GetField().GetDefaultAppearance()) {
        text->GetAsPDFText(da);
        return da;
    }
    // In PDF, size 0 asks for automatic sizing and "0 g" is black.
    return UString("/Helv 0 Tf 0 g ");
}

WidgetHighlightInfo GetWidgetHighlightInfo(const Annot& annot) {
    WidgetHighlightInfo info{0, false, false};
    if (!annot.IsValid() || annot.GetType() != Annot::e_Widget) return info;
    const Field field = Widget(annot).GetField();
    // A widget outside any typed field has no flags to read.
    if (!field.GetActualField().IsValid()) return info;
    if (field.GetFlag(Field::e_read_only)) return info;
    const Field::Type type = field.GetType();
    if (type == Field::e_signature) {
        SDF::Obj* value = field.FindInheritedAttribute("V");
        // A dictionary value with /Contents counts as signed. It returns before the required flag
        // is read, so required stays false as well.
        if (value && value->IsDict() && value->FindObj(SDF::Name("Contents"))) return info;
        info.kind = 2;
    } else {
        info.kind = 1;
        info.combo = type == Field::e_choice && field.GetFlag(Field::e_combo);
    }
    info.required = field.GetFlag(Field::e_required);
    return info;
}

int GetMKColorComponentCount(SDF::Obj* widget, const char* key) {
    SDF::Obj* mk = widget ? widget->FindObj(SDF::Name("MK")) : nullptr;
    if (!mk || !mk->IsDict()) return 0;
    SDF::Obj* value = mk->FindObj(SDF::Name(key));
    if (!value || !value->IsArray()) return 0;
    const UInt32 size = value->Size();
    // The cap keeps a size above the int range from turning negative.
    return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size);
}

void StripFontFromDA(std::string& da) {
    static const char kTf[] = " Tf";
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = da.find(kTf, from);
        if (at == std::string::npos) break;
        const std::size_t end = at + 3;
        if (end < da.size() && !IsSpace(da[end])) break;
        // The cut runs from the nearest "/" before the match to the end of "Tf". In "0 g /Helv 12
        // Tf 1 w" the match is at 12 and the slash at 4, so 11 characters go and "0 g  1 w" is
        // left.
        const std::size_t slash = at == 0 ? std::string::npos : da.rfind('/', at - 1);
        if (slash == std::string::npos) {
            // No font name to remove: scan on after it.
            from = end;
            continue;
        }
        da.erase(slash, end - slash);
        // What stands before the cut was scanned, and white space follows it.
        from = slash;
    }
    // A text that was only a font selection is empty by now, and back() and front() need a
    // character.
    if (da.empty()) return;
    if (!IsSpace(da.back())) da.push_back(' ');
    if (!IsSpace(da.front())) da.insert(da.begin(), ' ');
}

}  // namespace kzr::PDF::Annots
