// The preference store, the markup table written into it, and the output
// character map: its lookups, its sections and its mapping of characters.
#include "PageModel/VqnPrefs.h"

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/ZQCharArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace prefs_test {

std::u16string U(const char16_t* text) { return text; }

// The buffer comes from malloc, since the tests either release it with std::free or leave it in a
// markup table or output map. It holds (n + 1) * 2 bytes, so u"kept" takes 10 with its terminator.
std::uint16_t* Istr(const std::u16string& text) {
    auto* copy = static_cast<std::uint16_t*>(std::malloc((text.size() + 1) * 2));
    std::memcpy(copy, text.data(), text.size() * 2);
    copy[text.size()] = 0;
    return copy;
}

// A null pointer and an empty text both give an empty string. A check that a value is missing
// therefore compares the pointer with nullptr instead of going through here.
std::u16string Text(const std::uint16_t* s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// Keys and values of a section, in order, as "key=value" with the value in UTF-8.
std::vector<std::string> Entries(const VqnPrefs* store, const char* section) {
    // A missing section gives the same empty list as a section without entries, so a test that
    // needs the difference also looks at SectionNames().
    std::vector<std::string> out;
    const VqnPrefsSection* s = vqnPrefsFindSection(store, section);
    for (const VqnPrefsEntry* e = s ? s->first : nullptr; e; e = e->next) {
        // The converter allocates its result and the caller frees it. A null result shows up as
        // "?" in the list, and free accepts null.
        char* utf8 = istrtoUTF8Alloc(e->value);
        out.push_back(std::string(e->key) + "=" + (utf8 ? utf8 : "?"));
        std::free(utf8);
    }
    return out;
}

std::vector<std::string> SectionNames(const VqnPrefs* store) {
    std::vector<std::string> out;
    for (const VqnPrefsSection* s = store->sections; s; s = s->next) out.push_back(s->name);
    return out;
}

// Owns a store for one test. A failed ASSERT returns from the test body at once, and the
// destructor still frees the store then.
struct Store {
    VqnPrefs* p = vqnPrefsCreate();
    ~Store() { vqnPrefsFree(p); }
};

TEST(VqnPrefsTest, KeysAreReplacedIgnoringCaseExceptInTheFilterSection) {
    Store store;
    ASSERT_NE(store.p, nullptr);
    // The same three writes go to each section. Where case is ignored, "WIDTH" removes "Width" and
    // is appended after "Other", leaving two entries; in "FILTER:" all three stay. Sections are
    // made in this order and listed newest first, hence the reversed names below.
    for (const char* section : {"EXPORT", "FILTER:", "FILTER"}) {
        EXPECT_EQ(vqnPrefsSetText(store.p, section, "Width", "1"), 0);
        EXPECT_EQ(vqnPrefsSetText(store.p, section, "Other", "x"), 0);
        EXPECT_EQ(vqnPrefsSetText(store.p, section, "WIDTH", "2"), 0);
    }
    // The replacing entry goes to the end; "FILTER" is not "FILTER:".
    EXPECT_EQ(Entries(store.p, "EXPORT"), (std::vector<std::string>{"Other=x", "WIDTH=2"}));
    EXPECT_EQ(Entries(store.p, "FILTER"), (std::vector<std::string>{"Other=x", "WIDTH=2"}));
    EXPECT_EQ(Entries(store.p, "FILTER:"), (std::vector<std::string>{"Width=1", "Other=x", "WIDTH=2"}));
    EXPECT_EQ(SectionNames(store.p), (std::vector<std::string>{"FILTER", "FILTER:", "EXPORT"}));

    // Typed setters and copies.
    EXPECT_EQ(vqnPrefsSetInt(store.p, "EXPORT", "Count", -42), 0);
    // Any nonzero value counts as true, so 7 is stored as the text "true".
    EXPECT_EQ(vqnPrefsSetBool(store.p, "EXPORT", "On", 7), 0);
    EXPECT_EQ(vqnPrefsSetBool(store.p, "EXPORT", "Off", 0), 0);
    // The text setter takes UTF-8: the two bytes C3 A9 are read back below as the single unit
    // U+00E9.
    EXPECT_EQ(vqnPrefsSetText(store.p, "EXPORT", "Name", "caf\xC3\xA9"), 0);
    std::uint16_t* mine = Istr(u"kept");
    EXPECT_EQ(vqnPrefsCopyIstr(store.p, "EXPORT", "Copy", mine), 0);
    mine[0] = 'X';  // the store has its own copy
    EXPECT_EQ(Text(vqnPrefsGetIstr(store.p, "EXPORT", "Copy")), u"kept");
    std::free(mine);
    EXPECT_EQ(Text(vqnPrefsGetIstr(store.p, "EXPORT", "Name")), U(u"caf\u00e9"));
    EXPECT_EQ(Entries(store.p, "EXPORT"), (std::vector<std::string>{"Other=x", "WIDTH=2", "Count=-42", "On=true",
                                                                     "Off=false", "Name=caf\xC3\xA9", "Copy=kept"}));
}

TEST(VqnPrefsTest, MissingKeysAndValuesAndLongNames) {
    Store store;
    // A null value (or key) makes the section and no entry; the caller keeps the value.
    EXPECT_EQ(vqnPrefsSetIstr(store.p, "EMPTY", "Key", nullptr), 0);
    std::uint16_t* value = Istr(u"v");
    EXPECT_EQ(vqnPrefsSetIstr(store.p, "NOKEY", nullptr, value), 0);
    std::free(value);
    EXPECT_EQ(vqnPrefsSetText(store.p, "NOTEXT", "Key", nullptr), 0);
    EXPECT_EQ(vqnPrefsCopyIstr(store.p, "NOCOPY", "Key", nullptr), 0);
    // "NOTEXT" and "NOCOPY" are absent: with a null value the text and copy setters report success
    // without making a section, unlike vqnPrefsSetIstr.
    EXPECT_EQ(SectionNames(store.p), (std::vector<std::string>{"NOKEY", "EMPTY"}));
    EXPECT_TRUE(Entries(store.p, "EMPTY").empty());

    // Names are cut to their fields, and the cut name finds the same section.
    const std::string longSection(70, 'S');
    const std::string longKey(40, 'k');
    EXPECT_EQ(vqnPrefsSetText(store.p, longSection.c_str(), longKey.c_str(), "1"), 0);
    // Both keys are cut to the same 31 characters, so this write replaces the first one and a
    // single entry with the value 2 remains.
    EXPECT_EQ(vqnPrefsSetText(store.p, longSection.c_str(), (longKey + "zz").c_str(), "2"), 0);
    ASSERT_NE(vqnPrefsFindSection(store.p, longSection.c_str()), nullptr);
    EXPECT_EQ(std::string(store.p->sections->name), std::string(59, 'S'));
    // The two sections from above and the long one. The second write found the cut name of 59
    // characters and made no further section.
    EXPECT_EQ(SectionNames(store.p).size(), 3u);
    EXPECT_EQ(Entries(store.p, longSection.c_str()), (std::vector<std::string>{std::string(31, 'k') + "=2"}));
    EXPECT_EQ(Text(vqnPrefsGetIstr(store.p, longSection.c_str(), longKey.c_str())), u"2");
    EXPECT_EQ(vqnPrefsGetIstr(store.p, "NOSUCH", "Key"), nullptr);
    vqnPrefsFree(nullptr);
}

TEST(VqnMarkupTest, TableGoesIntoOneSectionPerKind) {
    // Zeroed memory matters here: kinds that are not filled in below have null texts and nesting
    // 0.
    auto* table = static_cast<VqnMarkupEntry*>(std::calloc(kVqnMarkupKinds, sizeof(VqnMarkupEntry)));
    ASSERT_NE(table, nullptr);
    table[0].start = Istr(u"<b>");
    table[0].end = Istr(u"</b>");
    table[0].nesting = 2;
    table[13].start = Istr(u"<p>");  // paragraphs: no end text
    // This block and the one in extra below are there to be released with the table. Neither
    // appears in the exported entries.
    table[13].text = std::malloc(4);
    table[32].extra = std::malloc(4);
    table[32].nesting = -1;
    Store store;
    ASSERT_EQ(vqnMarkupToPrefs(table, store.p), 0);

    const std::vector<std::string> names = SectionNames(store.p);
    // Every kind gets a section, even one with no texts. Kinds run from 0 to 32, so 33 is the
    // first index without a name.
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names.front(), "HREF MARKUP");  // newest first
    EXPECT_EQ(names.back(), "BOLD MARKUP");
    EXPECT_EQ(std::string(vqnMarkupSectionName(13)), "PARA MARKUP");
    EXPECT_EQ(vqnMarkupSectionName(33), nullptr);
    EXPECT_EQ(Entries(store.p, "BOLD MARKUP"),
              (std::vector<std::string>{"Start=<b>", "End=</b>", "Nesting Level=2"}));
    // A null text leaves out its "Start" or "End" entry, while the nesting level is written even
    // when it is 0.
    EXPECT_EQ(Entries(store.p, "PARA MARKUP"), (std::vector<std::string>{"Start=<p>", "Nesting Level=0"}));
    EXPECT_EQ(Entries(store.p, "HREF MARKUP"), (std::vector<std::string>{"Nesting Level=-1"}));

    // Clearing sets the pointers to null as well as releasing the texts, so freeing the whole
    // table afterwards does not meet them again.
    vqnMarkupEntryClear(&table[0]);
    EXPECT_EQ(table[0].start, nullptr);
    EXPECT_EQ(table[0].end, nullptr);
    vqnMarkupFree(table, kVqnMarkupKinds);  // the leak check sees the rest go
}

// Owns an output map for one test. Texts put into the map are not freed by the tests; they go with
// the map.
struct Map {
    VqnOutputMap* m = vqnOutputMapCreate();
    ~Map() { vqnOutputMapFree(m); }
};

TEST(VqnOutputMapTest, FindGetAndSections) {
    Map map;
    ASSERT_NE(map.m, nullptr);
    map.m->texts['A'] = Istr(u"Alpha");
    map.m->texts['a'] = Istr(u"lower");
    map.m->texts['\n'] = Istr(u"<br/>");
    map.m->texts[0x2014] = Istr(u"--");
    // Two codes share the text "--", and the search must return the lower one, 0x2013, although it
    // is set second here.
    map.m->texts[0x2013] = Istr(u"--");
    map.m->texts[0xFFFF] = Istr(u"end");
    // An escape text filling its field without a terminator is read to the field's end only.
    std::memset(map.m->escapeStart, 'S', sizeof map.m->escapeStart);
    std::strcpy(map.m->escapeEnd, ";");
    // Only the decimal flag is set, which gives "Dbl Byte Format=dec" and leaves "UTF-8
    // Output=false" in the section below.
    map.m->flags = kVqnOutputMapDecimal;
    std::strcpy(map.m->encoding, "windows-1252");

    std::uint16_t* dash = Istr(u"--");
    std::uint16_t* none = Istr(u"nothing");
    EXPECT_EQ(vqnOutputMapFind(map.m, dash), 0x2013);
    EXPECT_EQ(vqnOutputMapFind(map.m, none), -1);
    EXPECT_EQ(vqnOutputMapFind(map.m, nullptr), -1);
    std::free(dash);
    std::free(none);

    // The buffer starts with a text of its own, because a capacity of 0 returns the length of what
    // is already there: 3 for "old". That also shows that the failed lookup of 'B' left it alone.
    std::uint16_t buffer[8] = {'o', 'l', 'd', 0};
    EXPECT_EQ(vqnOutputMapGet(map.m, 'B', buffer, 8), -1);
    EXPECT_EQ(vqnOutputMapGet(map.m, 'A', buffer, 0), 3);  // capacity 0: the buffer's own text
    // The capacity counts the terminator, so 4 leaves room for "Alp". The result is the number of
    // units copied, 3, not the full length of 5.
    EXPECT_EQ(vqnOutputMapGet(map.m, 'A', buffer, 4), 3);
    EXPECT_EQ(Text(buffer), u"Alp");
    EXPECT_EQ(vqnOutputMapGet(map.m, 'A', buffer, 8), 5);
    EXPECT_EQ(Text(buffer), u"Alpha");
    for (std::int32_t code : {-1, 65536, 1 << 30}) {
        // An unmapped code also returns -1, so the error code is what marks a code outside 0 to
        // 65535. Clearing it each round keeps an earlier error from passing the check.
        vqnClearError();
        EXPECT_EQ(vqnOutputMapGet(map.m, code, buffer, 8), -1);
        EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    }
    vqnClearError();

    Store store;
    // Entries follow ascending codes. In octal, '\n' is 012, 0x2013 is 20023 and 0xFFFF is 177777.
    ASSERT_EQ(vqnOutputMapToPrefs(map.m, store.p), 0);
    // Letters and digits by their low byte, others in octal; 'a' replaces
    // 'A' as the keys are equal ignoring case.
    EXPECT_EQ(Entries(store.p, "CHAR MAP"),
              (std::vector<std::string>{"012=<br/>", "'a'=lower", "20023=--", "20024=--", "177777=end",
                                        "Dbl Byte Esc Start=" + std::string(20, 'S'), "Dbl Byte Esc End=;",
                                        "Dbl Byte Format=dec", "UTF-8 Output=false", "Encoding=windows-1252"}));
}

TEST(VqnOutputMapTest, FreeClosesTheCodePageConverter) {
    ASSERT_EQ(vqnSetEncoding("ISO-8859-1"), 0);
    char bytes[8];
    const std::uint16_t text[] = {'a', 0};
    // This conversion has to succeed first, otherwise the -1 after the free would prove nothing.
    // The converter is shared state: freeing a map that took no part in the conversion closes it.
    ASSERT_GT(vqnConvertFromIstr(bytes, sizeof bytes, text, 1), 0);
    vqnOutputMapFree(vqnOutputMapCreate());
    EXPECT_EQ(vqnConvertFromIstr(bytes, sizeof bytes, text, 1), -1);
    vqnOutputMapFree(nullptr);
}

// Builds an array whose fields tell the entries apart: index 1 gets display code 0x101, glyph 2
// and start 10. The count is taken from codes alone, so the capacity must be at least
// codes.size(). Empty codes give an output array.
ZQCharArray* Chars(const std::u16string& codes, std::uint64_t capacity) {
    ZQCharArray* array = zqCharArrayNew(nullptr, capacity);
    ZQCharEntry* entries = zqCharEntries(array);
    for (std::size_t k = 0; k < codes.size() && k < capacity; ++k) {
        entries[k].code = codes[k];
        entries[k].displayCode = static_cast<std::uint16_t>(0x100 + k);
        entries[k].glyph = static_cast<std::uint32_t>(k + 1);
        entries[k].startX = static_cast<float>(10 * k);
        entries[k].layout = 77;
    }
    array->count = codes.size();
    return array;
}

std::u16string Codes(const ZQCharArray* array) {
    std::u16string out;
    for (std::uint64_t k = 0; k < array->count; ++k) out.push_back(zqCharEntries(array)[k].code);
    return out;
}

// Records the codes the mapping asks about, in order, and decides whether 'z' gets an answer.
struct Fallback {
    std::vector<std::uint16_t> asked;
    bool answer = true;
};

// Null means no answer. A text returned here is allocated and never freed by the tests, so it
// passes to the caller.
std::uint16_t* AskFallback(std::uint16_t code, void* data) {
    auto* f = static_cast<Fallback*>(data);
    f->asked.push_back(code);
    return f->answer && code == 'z' ? Istr(u"ZED") : nullptr;
}

TEST(VqnOutputMapTest, ApplyExpandsDropsAndFallsBack) {
    Map map;
    map.m->texts['f'] = Istr(u"\u0192\u0192\u0192");  // three units
    map.m->texts[0] = Istr(u"0");                      // also for U+E502
    // An empty text is a mapping, unlike a null one: the character is dropped and the fallback is
    // not asked about it.
    map.m->texts['-'] = Istr(u"");                     // dropped
    const std::u16string input = u"af-\ue502z";

    const struct {
        bool withFallback;
        bool fallbackAnswers;
        std::u16string want;
    } cases[] = {
        {false, false, u"\u0192\u0192\u01920"},      // unmapped a and z are dropped
        {true, true, u"a\u0192\u0192\u01920ZED"},    // a has no fallback answer: kept as it is
        {true, false, u"a\u0192\u0192\u01920z"},
    };
    for (const auto& c : cases) {
        ZQCharArray* in = Chars(input, input.size());
        ZQCharArray* out = Chars(u"", 16);
        Fallback fallback;
        fallback.answer = c.fallbackAnswers;
        ASSERT_EQ(vqnOutputMapApply(map.m, out, in, c.withFallback ? AskFallback : nullptr, &fallback), 0);
        EXPECT_EQ(Codes(out), c.want);
        if (c.withFallback) {
            // Only unmapped characters reach the fallback, so 'f', '-' and U+E502 are missing from
            // the list.
            EXPECT_EQ(fallback.asked, (std::vector<std::uint16_t>{'a', 'z'}));
        }
        // Every unit of the expansion keeps the input entry's other fields.
        const ZQCharEntry* e = zqCharEntries(out);
        // The expansion of 'f' starts at index 1 when 'a' is kept before it and at 0 when 'a' is
        // dropped. The values checked are those of input index 1.
        const std::size_t f = c.withFallback ? 1 : 0;
        for (std::size_t k = f; k < f + 3; ++k) {
            EXPECT_EQ(e[k].displayCode, 0x101);
            EXPECT_EQ(e[k].glyph, 2u);
            EXPECT_EQ(e[k].startX, 10.0f);
            EXPECT_EQ(e[k].layout, 77u);
        }
        zqCharArrayFree(in);
        zqCharArrayFree(out);
    }

    // Without a map every entry is unmapped.
    ZQCharArray* in = Chars(u"ab", 2);
    ZQCharArray* out = Chars(u"", 4);
    // Dropping everything is still a success: the result is 0 and the output is empty.
    EXPECT_EQ(vqnOutputMapApply(nullptr, out, in, nullptr, nullptr), 0);
    EXPECT_EQ(out->count, 0u);
    zqCharArrayFree(in);
    zqCharArrayFree(out);
}

TEST(VqnOutputMapTest, ApplyReportsAFullOutput) {
    Map map;
    map.m->texts['f'] = Istr(u"xyz");
    const struct {
        std::u16string input;
        std::uint64_t capacity;
    } cases[] = {
        {u"abc", 2},  // the third character finds the output full
        {u"f", 2},    // an expansion that does not fit is not passed off as done
        {u"af", 3},
    };
    for (const auto& c : cases) {
        ZQCharArray* in = Chars(c.input, c.input.size());
        ZQCharArray* out = Chars(u"", c.capacity);
        // A nonzero count set beforehand makes it visible if a failing call changes the count.
        out->count = 1;
        // A fallback without answers keeps unmapped characters as they are. With no fallback "abc"
        // would be dropped and could never fill the output.
        Fallback keep;
        keep.answer = false;
        vqnClearError();
        EXPECT_EQ(vqnOutputMapApply(map.m, out, in, AskFallback, &keep), 1) << c.capacity;
        EXPECT_EQ(vqnGetError(), kVqnBufferTooSmall);
        EXPECT_STREQ(vqnGetErrorMessage(), "Output mapping ran out of space");
        EXPECT_EQ(out->count, 1u);  // left as it was
        zqCharArrayFree(in);
        zqCharArrayFree(out);
    }
    vqnClearError();
}

}  // namespace prefs_test
