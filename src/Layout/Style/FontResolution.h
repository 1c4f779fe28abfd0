#pragma once
// How a text style becomes a font request, and the name rules the face
// lookup applies to family names: symbol families, trailing style words, and
// the fallback families tried when a style's own face is not found.
#include <functional>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FontRequest.h"

namespace kzr::Layout {

class iTextStyle;
class SimpleTextStyle;
class UsedCharacters;

// The style word values a text style adds to a request.
constexpr UInt16 kRequestBoldStyle = 6;
constexpr UInt16 kRequestItalicStyle = 16;

// Lower-cased (UTF-8) family equal to "symbol", or containing "wingdings",
// "webdings", "marlett", "mt extra" or "dingbat".
bool IsSymbolFontName(StringRef family);

// Trailing " italic", then " bold" (ASCII case ignored, each looked for
// once, in that order) become style bits; true when the family was
// shortened (its letter case kept).
bool SplitStyleSuffixes(FontRequest& request);

// Text class 2 is symbol text, 3 to 8 mathematical text.
inline bool IsMathTextClass(Int32 text_class) { return text_class >= 3 && text_class <= 8; }

// The key of the used-character set of a style: the face name, then "_B",
// "_I", and "_SYM" (text class 2 or run kind 2) or "_MATH" (classes 3-8).
std::string StyleCharacterKey(StringRef face, bool bold, bool italic, Int32 text_class, Int32 run_kind = 0);
std::string StyleCharacterKey(const iTextStyle& style, Int32 run_kind = 0);

// Locales beginning "zh": "-HK", "-TW" or "-MO" after it give traditional
// Chinese, anything else simplified; other locales leave the kind alone.
void ApplyLocaleKind(FontRequest& request, StringRef locale);

// Fills the request from the style: family, bold and italic (none for
// mathematical text), option bit 0x2, the locale's kind; with `used` given
// and text class not 1, the style's recorded code points become the
// required ones.
void BuildFontRequest(const iTextStyle& style, FontRequest& request, UsedCharacters* used);

// Mathematical text found its face without bold or italic; on a face that
// styles what it draws itself (the box font) the request the face was found
// for takes them after all, so that what is written asks for them.
void AddMathStyling(FontRequest& active, const iTextStyle& style, bool face_styles_itself);

// The ten well-known families ordered by how many words they share with the
// requested name (highest first; ties in a fixed order). Always all ten.
std::vector<StringRef> BuildFallbackFaceList(StringRef requested);

// One lookup of the pagination context for a style: any coverage or the
// given code points (may be null), only in the named font libraries (empty:
// all). True when a face became current.
using StyleFaceTry = std::function<bool(const SimpleTextStyle& style, bool any_coverage,
                                        const std::vector<StringRef>& libraries, const CodepointSet* codepoints)>;

// Sets each name as the scratch style's face in turn; true at the first
// that `try_face` accepts.
bool TryFaces(SimpleTextStyle& scratch, const std::vector<StringRef>& names, bool any_coverage,
              const std::vector<StringRef>& libraries, const CodepointSet* codepoints, const StyleFaceTry& try_face);

// When a style's own face is not found: a symbol family from the packed
// library, then the well-known families with the style's characters, plain,
// and at last whatever they cover. True when a face became current.
bool ResolveFallbackFont(const iTextStyle& style, UsedCharacters* used, const StyleFaceTry& try_face);
// The same with the style's own characters given (its request's set).
bool ResolveFallbackFont(const iTextStyle& style, const CodepointSet& own_codepoints, const StyleFaceTry& try_face);

}  // namespace kzr::Layout
