#include "FontSupport/FontRequest.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr {
namespace {

std::string Str(StringRef s) { return s.ToString(); }
std::string Str(const StackString128& s) { return s.GetStringRef().ToString(); }

std::string HexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Serialized(const FontRequest& r) {
    StdStringStream sink;
    r.Serialize(sink);
    return sink.GetString();
}

TEST(FontRequestTest, Defaults) {
    const FontRequest r;
    EXPECT_EQ(r.GetOptions(), 1u);
    EXPECT_TRUE(r.HasOption());
    EXPECT_TRUE(r.IsCacheable());
    EXPECT_FALSE(r.ReusesCached());
    EXPECT_EQ(r.GetWeightIndex(), 0u);
    EXPECT_EQ(r.GetWeight(), 500u);
    EXPECT_FALSE(r.IsBold());
    EXPECT_EQ(Str(r.GetCacheKey()), "~fn~");
    EXPECT_EQ(Str(r.GetFullName()), "");
    EXPECT_EQ(Serialized(r).size(), 28u);
    EXPECT_EQ(Str(r.ToHex()), "00000000000001000000000000000000000000000100000000000000");
    EXPECT_EQ(Str(r.ToText()), Str(r.ToHex()));

    FontRequest cleared;
    cleared.ClearOption();
    EXPECT_EQ(Str(cleared.GetCacheKey()), "empty request");

    // InitDefaults undoes everything.
    FontRequest changed;
    changed.SetFamilyName("A rather long family name").AddStyle(0x96).SetKind(24).SetTag("MT");
    changed.SetCacheable(false).SetReuseCached(true).SetReserved(7).SetFlags(1).AllowStyleMismatch();
    const UInt32 cps[] = {0x41};
    changed.AddCodepoints(cps, 1);
    changed.InitDefaults();
    EXPECT_EQ(Serialized(changed), Serialized(FontRequest()));
}

TEST(FontRequestTest, WeightTable) {
    const UInt32 weights[] = {500, 100, 200, 300, 550, 600, 700, 800, 900, 1000};
    for (UInt32 i = 0; i < 10; ++i) {
        EXPECT_EQ(WeightOfIndex(i), weights[i]);
        // the text form of the table cuts at the same weights
        const std::string text(kWeightTableText);
        const std::string key = std::to_string(weights[i]) + "I";
        EXPECT_EQ(text.find(key), i * 4) << key;
    }
    EXPECT_EQ(std::string(kWeightTableText).size(), 41u);
    for (UInt32 i = 10; i < 16; ++i) EXPECT_EQ(WeightOfIndex(i), 500u);

    struct Case {
        Int32 weight;
        UInt32 index;
    };
    const Case cases[] = {{0, 0},   {-100, 0}, {25, 0},   {50, 1},   {75, 1}, {125, 1}, {175, 2},    {100, 1},  {400, 3},
                          {449, 0}, {450, 0},  {500, 0},  {525, 0},  {550, 4},   {575, 5},  {600, 5},
                          {651, 6}, {700, 6},  {800, 7},  {900, 8},  {1000, 9},  {1024, 9}, {1030, 9},
                          {5000, 9}, {-2147483647 - 1, 0}, {2147483647, 9}};
    for (const Case& c : cases) EXPECT_EQ(WeightIndexOf(c.weight), c.index) << c.weight;
}

TEST(FontRequestTest, Style) {
    FontRequest r;
    r.AddStyle(8 | StyleBits::kSerif | StyleBits::kFixedPitch);
    EXPECT_EQ(r.GetWeight(), 900u);
    r.AddStyle(StyleBits::kBold);
    EXPECT_EQ(r.GetWeightIndex(), 6u);
    EXPECT_TRUE(r.IsBold());
    r.AddStyle(StyleBits::kItalic);
    EXPECT_EQ(r.GetWeightIndex(), 6u);
    EXPECT_TRUE(r.IsItalic());
    r.AddStyle(0);
    EXPECT_EQ(r.GetWeightIndex(), 0u);
    EXPECT_TRUE(r.HasStyle(StyleBits::kItalic | StyleBits::kSerif | StyleBits::kFixedPitch));
    r.RemoveStyle(StyleBits::kSerif);
    EXPECT_FALSE(r.HasStyle(StyleBits::kSerif));
    EXPECT_TRUE(r.HasStyle(StyleBits::kItalic));
    r.ClearStyle();
    EXPECT_EQ(r.GetStyle(), 0u);

    // bold: weights 700 to 1000 only
    for (UInt16 i = 0; i < 16; ++i) {
        r.AddStyle(i).AddStyle(0).AddStyle(i);
        EXPECT_EQ(r.IsBold(), i >= 6 && i <= 9) << i;
    }
    // StyleBits::HasAll needs both bits of the bold value
    EXPECT_FALSE(StyleBits::HasAll(2, StyleBits::kBold));
    EXPECT_TRUE(StyleBits::HasAll(7, StyleBits::kBold));
}

TEST(FontRequestTest, NamesAndWords) {
    struct Case {
        const char* family;
        UInt16 style;
        bool oblique;
        const char* full;
        const char* ps;
    };
    const Case cases[] = {
        {"Arial", 0, false, "Arial", "Arial"},
        {"Arial", 6 | StyleBits::kItalic, false, "Arial Bold Italic", "Arial-BoldItalic"},
        {"Arial", 6 | StyleBits::kItalic, true, "Arial Bold Oblique", "Arial-BoldItalic"},
        {"Times New Roman", 7, false, "Times New Roman Heavy", "TimesNewRoman-Bold"},
        {"  Times   New Roman ", StyleBits::kItalic, false, "  Times   New Roman  Italic", "TimesNewRoman-Italic"},
        {"Arial", 8, false, "Arial Black", "Arial-Bold"},
        {"Arial Black", 8, false, "Arial Black", "ArialBlack-Bold"},
        {"Arial", 1, false, "Arial Thin", "Arial"},
        {"Arial", 2, false, "Arial ExtraLight", "Arial"},
        {"Arial", 3, false, "Arial Light", "Arial"},
        {"Arial", 4, false, "Arial Medium", "Arial"},
        {"Arial", 5, false, "Arial SemiBold", "Arial"},
        {"Arial", 9, false, "Arial UltraBlack", "Arial-Bold"},
        // indexes above 9: regular, and only the italic suffix
        {"Arial", 12, false, "Arial", "Arial"},
        {"Arial", 15 | StyleBits::kItalic, false, "Arial Italic", "Arial-Italic"},
    };
    for (const Case& c : cases) {
        FontRequest r;
        r.SetFamilyName(c.family).AddStyle(c.style).SetOblique(c.oblique);
        EXPECT_EQ(Str(r.GetFullName()), c.full) << c.family << " " << c.style;
        EXPECT_EQ(Str(r.BuildFontName()), c.ps) << c.family << " " << c.style;
        EXPECT_EQ(r.GetPostScriptStyleName().ConvertToUtf8(), c.ps);
    }
    FontRequest r;
    EXPECT_EQ(Str(r.GetRegularWord()), " Regular");
    r.AddStyle(StyleBits::kItalic);
    EXPECT_EQ(Str(r.GetRegularWord()), "");
    EXPECT_EQ(Str(r.GetSlantWord()), " Italic");
}

TEST(FontRequestTest, CacheKey) {
    FontRequest r;
    r.SetFamilyName("Arial").AddStyle(6 | StyleBits::kItalic);
    r.GetCodepoints() = CodepointSet::FromString("U+20-7F");
    EXPECT_EQ(Str(r.GetCacheKey()), "Arial Bold ItalicU+20-7F~fn~");
    r.SetKind(24).ClearOption();
    EXPECT_EQ(Str(r.GetCacheKey()), "Arial Bold ItalicjaU+20-7F");
    // a long key grows past the inline buffer
    std::string family(300, 'x');
    r.SetFamilyName(family);
    EXPECT_EQ(Str(r.GetCacheKey()), family + " Bold ItalicjaU+20-7F");
}

TEST(FontRequestTest, Kinds) {
    const std::map<UInt32, std::string> tags = {{1, "en"},     {3, "ar"}, {13, "zh-cn"}, {14, "zh-tw"},
                                                {24, "ja"},    {26, "ko"}, {31, "th"}};
    for (UInt32 kind = 0; kind < 40; ++kind) {
        const auto it = tags.find(kind);
        EXPECT_EQ(std::string(KindLanguage(kind)), it == tags.end() ? "" : it->second) << kind;
    }
    EXPECT_STREQ(KindLanguage(0xFFFFFFFFu), "");

    struct Case {
        const char* text;  // code points of the request
        UInt32 kind;
    };
    const Case cases[] = {
        {"", 0},
        {"Hello", 0},
        {"\xE3\x81\x82", 24},                 // hiragana
        {"\xED\x95\x9C", 26},                 // hangul syllable
        {"\xE3\x84\x85", 14},                 // bopomofo
        {"\xD7\x90", 22},                     // hebrew
        {"\xD0\x96", 16},                     // cyrillic
        {"\xD8\xB9", 3},                      // arabic
        {"\xCE\xA9", 19},                     // greek
        {"\xE0\xB8\x81", 31},                 // thai
        {"\xC5\x98", 16},                     // central european letter
        {"\xC4\x9E", 32},                     // turkish letter
        {"\xC6\xA0", 33},                     // vietnamese letter
    };
    for (const Case& c : cases) {
        FontRequest r;
        r.GetCodepoints().AddText(c.text);
        EXPECT_EQ(r.GuessKind(), c.kind) << c.text;
        EXPECT_EQ(r.DeriveKindFromCodepoints(), c.kind);
    }
    // Stored ranges past Unicode or overlapping by the billion are no
    // reason to throw or to expand them.
    FontRequest stored;
    stored.GetCodepoints().AppendRange(0x3042, 1);
    stored.GetCodepoints().AppendRange(0x20, 0xFFFFFFF0u);
    stored.GetCodepoints().AppendRange(0x20, 0xFFFFFFF0u);
    EXPECT_EQ(stored.GuessKind(), 0u);  // the private-use and specials blocks decide
    FontRequest beyond;
    beyond.GetCodepoints().AppendRange(0x3042, 1);
    beyond.GetCodepoints().AppendRange(0x200000, 5);
    EXPECT_EQ(beyond.GuessKind(), 24u);
}

TEST(FontRequestTest, FromLogfont) {
    LogicalFont lf;
    lf.weight = 400;
    lf.italic = 1;
    lf.charset = 128;
    lf.face_name = UString(StringRef("MS Mincho"));
    FontRequest r = FontRequest::FromLogfont(lf);
    EXPECT_EQ(Str(r.GetFamilyName()), "MS Mincho");
    EXPECT_EQ(r.GetWeightIndex(), 0u);
    EXPECT_TRUE(r.IsItalic());
    EXPECT_EQ(r.GetKind(), 24u);
    EXPECT_FALSE(r.IsFromLogicalFont());
    r.SetFromLogicalFont(true);
    EXPECT_TRUE(r.IsFromLogicalFont());
    EXPECT_EQ(r.GetOptions(), 0x21u);

    LogicalFont symbol;
    symbol.charset = 2;
    EXPECT_EQ(Str(FontRequest::FromLogfont(symbol).GetFamilyName()), "Symbol");
    symbol.face_name = UString(StringRef("Wingdings"));
    EXPECT_EQ(Str(FontRequest::FromLogfont(symbol).GetFamilyName()), "Wingdings");

    struct Case {
        Int32 weight;
        UInt8 charset;
        UInt32 index;
        UInt32 kind;
    };
    const Case cases[] = {{0, 129, 0, 26}, {700, 134, 6, 13}, {300, 136, 3, 14}, {900, 204, 8, 0}, {1, 0, 0, 0}};
    for (const Case& c : cases) {
        LogicalFont f;
        f.weight = c.weight;
        f.charset = c.charset;
        const FontRequest made = FontRequest::FromLogfont(f);
        EXPECT_EQ(made.GetWeightIndex(), c.index) << c.weight;
        EXPECT_EQ(made.GetKind(), c.kind) << int(c.charset);
        EXPECT_FALSE(made.IsItalic());
    }
}

TEST(FontRequestTest, OptionSetters) {
    FontRequest r;
    r.ClearOption().AllowStyleMismatch().SetSkipCatchAll(true).SetBoldFromName(true);
    EXPECT_EQ(r.GetOptions(), 0xC2u);
    EXPECT_TRUE(r.IsStyleMismatchAllowed());
    EXPECT_TRUE(r.SkipsCatchAll());
    EXPECT_TRUE(r.IsBoldFromName());
    r.SetSkipCatchAll(false).SetBoldFromName(false).SetOption();
    EXPECT_EQ(r.GetOptions(), 0x03u);
}

TEST(FontRequestTest, CodepointHelpers) {
    FontRequest r;
    EXPECT_EQ(r.GetCodepointBounds(), 0u);
    EXPECT_EQ(r.GetHighestCodepoint(), 0u);
    r.AddCodepointSet(CodepointSet::FromString("U+30-40,U+20-38"));
    // copied as it is while the request holds no code point
    EXPECT_EQ(r.GetCodepoints().ToString(), "U+20-38,U+30-40");
    r.AddCodepointSet(CodepointSet::FromString("U+100"));
    EXPECT_EQ(r.GetCodepoints().ToString(), "U+20-40,U+100");
    EXPECT_EQ(r.GetCodepointBounds(), (UInt64{0x100} << 32) | 0x20);
    EXPECT_EQ(r.GetHighestCodepoint(), 0x100u);
    r.ClearCodepoints();
    // a set of empty ranges holds no code point: it is replaced
    r.GetCodepoints() = CodepointSet::FromString("U+41-41");
    r.AddCodepointSet(CodepointSet::FromString("U+50-60"));
    EXPECT_EQ(r.GetCodepoints().ToString(), "U+50-60");
}

TEST(FontRequestTest, EqualityAndOrder) {
    FontRequest base;
    base.SetFamilyName("Arial").AddStyle(6).SetKind(13).SetTag("MT");
    base.GetCodepoints() = CodepointSet::FromString("U+41-5B");

    FontRequest same = base;
    same.SetCacheable(false).SetReuseCached(true).SetReserved(99);
    EXPECT_TRUE(base == same);
    EXPECT_FALSE(CompareFontEntries(base, same));
    EXPECT_FALSE(CompareFontEntries(same, base));

    // Each field that takes part, changed upwards: base orders first.
    std::vector<FontRequest> above;
    above.push_back(FontRequest(base).SetFamilyName("Arial "));
    above.push_back(FontRequest(base).SetFamilyName("Arialb"));
    above.push_back(FontRequest(base).SetKind(14));
    above.push_back(FontRequest(base).AddStyle(7));
    above.push_back(FontRequest(base).SetFlags(1));
    above.push_back(FontRequest(base).SetTag("MU"));
    above.push_back(FontRequest(base).SetTag("MTX"));
    above.push_back(FontRequest(base).SetOptions(3));
    FontRequest more_cps = base;
    more_cps.GetCodepoints().AppendRange(0x100, 1);
    above.push_back(more_cps);
    for (const FontRequest& r : above) {
        EXPECT_TRUE(base != r) << Str(r.GetCacheKey());
        EXPECT_TRUE(CompareFontEntries(base, r)) << Str(r.GetCacheKey());
        EXPECT_FALSE(CompareFontEntries(r, base)) << Str(r.GetCacheKey());
    }
    // signed comparisons of kind, flags and options
    EXPECT_TRUE(CompareFontEntries(FontRequest(base).SetKind(0x80000000u), base));
    EXPECT_TRUE(CompareFontEntries(FontRequest(base).SetFlags(0xFFFFFFFFu), base));
    EXPECT_TRUE(CompareFontEntries(FontRequest(base).SetOptions(0x80000000u), base));
    // family decides first, by bytes (a zero byte is a byte like others)
    FontRequest z1, z2;
    z1.SetFamilyName(StringRef("a\0b", 3));
    z2.SetFamilyName(StringRef("a\0c", 3));
    EXPECT_TRUE(z1 != z2);
    EXPECT_TRUE(CompareFontEntries(z1, z2));
    EXPECT_TRUE(CompareFontEntries(FontRequest(base).SetKind(99).SetFamilyName("A"), base));

    // as a map key
    std::map<FontRequest, int, FontRequestLess> map;
    map[base] = 1;
    map[same] = 2;
    for (const FontRequest& r : above) map[r] = 3;
    EXPECT_EQ(map.size(), above.size() + 1);
    EXPECT_EQ(map[base], 2);
}

TEST(FontRequestTest, KeyRangeBracketsRequestsThatDifferInCodepoints) {
    FontRequest r;
    r.SetFamilyName("Arial").AddStyle(6);
    r.GetCodepoints() = CodepointSet::FromString("U+41-5B");
    const auto range = r.GetKeyRange();
    EXPECT_TRUE(range.first.GetCodepoints().IsEmpty());
    EXPECT_EQ(range.second.GetOptions(), r.GetOptions() + 1);
    auto inside = [&range](const FontRequest& x) {
        return !CompareFontEntries(x, range.first) && CompareFontEntries(x, range.second);
    };
    EXPECT_TRUE(inside(r));
    EXPECT_TRUE(inside(range.first));
    FontRequest other_cps = r;
    other_cps.GetCodepoints() = CodepointSet::FromString("U+0-FFFFFFFF,U+20");
    EXPECT_TRUE(inside(other_cps));
    EXPECT_FALSE(inside(FontRequest(r).SetFamilyName("Arial Black")));
    EXPECT_FALSE(inside(FontRequest(r).AllowStyleMismatch()));
    EXPECT_FALSE(inside(FontRequest(r).SetKind(1)));
}

TEST(FontRequestTest, SerializedLayout) {
    FontRequest r;
    r.SetFlags(0x04030201).AddStyle(0x96).SetCacheable(false).SetReuseCached(true).SetKind(0x0A0B0C0D);
    r.SetTag("MTX").SetReserved(0xDEADBEEF).SetOptions(0xC3).SetFamilyName("Arial");
    r.GetCodepoints() = CodepointSet::FromString("U+20-7F,U+1F600");
    const std::string bytes = Serialized(r);
    const std::string expected = std::string("\x01\x02\x03\x04\x96\x00\x00\x01\x0D\x0C\x0B\x0A"
                                             "MTX\0\xEF\xBE\xAD\xDE\xC3\x00\x00\x00\x05\x00\x00\x00"
                                             "Arial"
                                             "\x20\x00\x00\x00\x5F\x00\x00\x00"
                                             "\x00\xF6\x01\x00\x01\x00\x00\x00",
                                             28 + 5 + 16);
    EXPECT_EQ(HexOf(bytes), HexOf(expected));
    EXPECT_EQ(Str(r.ToHex()), HexOf(expected));

    FontRequest back;
    ASSERT_TRUE(back.FromText(Str(r.ToText())));
    EXPECT_TRUE(back == r);
    EXPECT_FALSE(back.IsCacheable());
    EXPECT_TRUE(back.ReusesCached());
    EXPECT_EQ(back.GetReserved(), 0xDEADBEEFu);
    EXPECT_EQ(Serialized(back), bytes);
}

TEST(FontRequestTest, DeserializeChecksLengths) {
    FontRequest source;
    source.SetFamilyName("Courier").AddStyle(StyleBits::kFixedPitch).SetKind(24);
    const std::string full = Serialized(source);  // 28 + 7 bytes

    FontRequest untouched;
    untouched.SetFamilyName("Keep");
    StringRef short23(full.data(), 23);
    EXPECT_FALSE(untouched.Deserialize(short23));
    EXPECT_EQ(Str(untouched.GetFamilyName()), "Keep");
    EXPECT_EQ(untouched.GetKind(), 0u);
    EXPECT_EQ(short23.size(), 23u);

    // 24 bytes: the header is taken, then the name length is missing
    FontRequest header_only;
    StringRef exact24(full.data(), 24);
    EXPECT_FALSE(header_only.Deserialize(exact24));
    EXPECT_EQ(header_only.GetKind(), 24u);

    // a declared name longer than the bytes after it
    std::string lying = full;
    lying[24] = 8;
    FontRequest liar;
    StringRef lying_ref(lying);
    EXPECT_FALSE(liar.Deserialize(lying_ref));
    lying[24] = '\xFF';
    lying[27] = '\xFF';
    StringRef huge_ref(lying);
    EXPECT_FALSE(liar.Deserialize(huge_ref));

    // exactly 28 + n: no ranges; 12 more bytes: one range, 4 ignored
    FontRequest plain;
    StringRef whole(full);
    ASSERT_TRUE(plain.Deserialize(whole));
    EXPECT_TRUE(whole.empty());
    EXPECT_TRUE(plain == source);
    std::string with_range = full + std::string("\x41\x00\x00\x00\x1A\x00\x00\x00\x99\x99\x99\x99", 12);
    StringRef ranged(with_range);
    ASSERT_TRUE(plain.Deserialize(ranged));
    EXPECT_EQ(plain.GetCodepoints().ToString(), "U+41-5B");
    EXPECT_TRUE(ranged.empty());

    // ranges are taken as stored: unsorted and overlapping
    std::string unsorted = full + std::string("\x50\x00\x00\x00\x01\x00\x00\x00\x41\x00\x00\x00\x20\x00\x00\x00", 16);
    FontRequest raw;
    ASSERT_TRUE(raw.FromHex(HexOf(unsorted)));
    EXPECT_EQ(raw.GetCodepoints().ToString(), "U+50,U+41-61");
    EXPECT_EQ(Str(raw.ToHex()), HexOf(unsorted));
}

TEST(FontRequestTest, FromHexDecoding) {
    const FontRequest d;
    const std::string hex = Str(d.ToHex());
    FontRequest r;
    // an odd last character is ignored
    ASSERT_TRUE(r.FromHex(hex + "7"));
    EXPECT_TRUE(r == d);
    // upper case digits decode alike
    FontRequest named;
    named.SetFamilyName("\xAB\xCD\xEF");
    std::string named_hex = Str(named.ToHex());
    for (char& c : named_hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(r.FromHex(named_hex));
    EXPECT_EQ(Str(r.GetFamilyName()), "\xAB\xCD\xEF");
    // too short
    EXPECT_FALSE(r.FromHex(hex.substr(0, 46)));
    EXPECT_FALSE(r.FromHex(""));
    // other characters are not refused: they decode to some byte
    std::string odd_chars = hex;
    odd_chars[0] = 'z';
    odd_chars[1] = '!';
    EXPECT_TRUE(r.FromHex(odd_chars));
}

}  // namespace
}  // namespace kzr
