#include "Layout/Style/TextStyleHash.h"

#include <map>
#include <string>

#include "Layout/Markup/TemplateCss.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

UInt32 iTextStyle::GetHash() const {
    HashingTreeSerializer hash;
    const StringRef none;
    hash.PutDouble(none, GetFontSize());
    if (const iBorder* border = GetTextBorder()) border->WriteProperties(hash, 0);
    hash.PutString(none, GetFontFace());
    hash.PutUInt32(none, GetFlags());
    hash.PutInt32(none, GetUnderlineStyle());
    hash.PutUInt32(none, GetUnderlineColor());
    hash.PutInt32(none, GetSpacingAdjust());
    const TextColor color = GetColor();
    hash.PutUInt32(none, color.argb);
    hash.PutBool(none, color.is_auto);
    hash.PutUInt32(none, GetStrokeColor());
    hash.PutInt32(none, GetStrokeWidth());
    hash.PutUInt32(none, GetTextBackgroundColor());
    hash.PutDouble(none, GetXScaling());
    hash.PutString(none, GetLocale());
    hash.PutDouble(none, GetVerticalPositionAdjustment());
    hash.PutUInt32(none, GetPropertySetMask());
    return hash.GetHash();
}

namespace {

const std::map<std::string, Int32>& UnderlineKeywords() {
    static const std::map<std::string, Int32> s_keywords = {
        {"solid", UnderlineCode::kSingle},  {"double", UnderlineCode::kDouble}, {"dotted", UnderlineCode::kDotted},
        {"dashed", UnderlineCode::kDashed}, {"wavy", UnderlineCode::kWavy},
    };
    return s_keywords;
}

constexpr const char kDecorationBlanks[] = " \t\n\r\f";

// The text up to the first blank; `rest` loses it and the blanks after it.
StringRef TakeDecorationWord(StringRef& rest) {
    const StringRef blanks(kDecorationBlanks, 5);
    UInt32 end = rest.FindFirstOf(blanks);
    if (end == StringRef::npos) end = rest.size();
    const StringRef word = rest.SubStr(0, end);
    rest = rest.SubStr(end).TrimLeft(blanks);
    return word;
}

}  // namespace

Int32 UnderlineStyleFromCssName(StringRef word) {
    const auto& keywords = UnderlineKeywords();
    auto it = keywords.find(word.ToString());
    return it == keywords.end() ? UnderlineCode::kSingle : it->second;
}

void ApplyTextDecoration(iTextStyle& style, StringRef value) {
    StringRef rest = value;
    const StringRef first = TakeDecorationWord(rest);
    if (first != StringRef("underline")) {
        style.SetUnderlineStyle(UnderlineCode::kNone);
        style.SetStrikeThrough(first == StringRef("line-through"));
        return;
    }
    style.SetUnderlineStyle(UnderlineCode::kSingle);
    style.SetStrikeThrough(false);
    if (rest.empty()) return;
    style.SetUnderlineColor(Template::ReadCSSColor(TakeDecorationWord(rest)));
    if (rest.empty()) return;
    style.SetUnderlineStyle(UnderlineStyleFromCssName(TakeDecorationWord(rest)));
}

}  // namespace kzr::Layout
