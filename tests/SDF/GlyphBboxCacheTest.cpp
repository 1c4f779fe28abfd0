// The document's glyph box cache: which table a lookup reads, what keys it
// tells apart, what a miss leaves, and lookups beside stores on other
// threads.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Dict.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// Five consecutive values, so that a swapped field or a mix of two stores shows: Box(10) is the
// rectangle 10, 11, 12, 13 with 14 as the extra value.
GlyphBox Box(double base) { return GlyphBox{Rect(base, base + 1, base + 2, base + 3), base + 4}; }

// Compares exactly, without tolerance, because the cache is expected to hand back the very values
// stored. The one difference this cannot see is the sign of a zero, as -0.0 == 0.0.
void ExpectBox(const GlyphBox& got, const GlyphBox& want, const char* what) {
    EXPECT_EQ(got.m_rect.x1, want.m_rect.x1) << what;
    EXPECT_EQ(got.m_rect.y1, want.m_rect.y1) << what;
    EXPECT_EQ(got.m_rect.x2, want.m_rect.x2) << what;
    EXPECT_EQ(got.m_rect.y2, want.m_rect.y2) << what;
    EXPECT_EQ(got.m_extra, want.m_extra) << what;
}

// Two fonts of one content, each its own dictionary object.
struct Fonts {
    SDFDoc doc;
    Obj* a = nullptr;
    Obj* b = nullptr;
    // Both dictionaries get the same entries, so a cache that compared fonts by content would mix
    // them up. The pointers refer to objects of doc and are used only while this struct lives.
    Fonts() {
        a = SDFDoc::CreateIndirectDict(doc);
        b = SDFDoc::CreateIndirectDict(doc);
        for (Obj* f : {a, b}) {
            f->Put(Name("Type"), new Name("Font"));
            f->Put(Name("BaseFont"), new Name("Helvetica"));
        }
    }
};

class GlyphBboxCacheTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so each one starts with an empty
    // cache and its own two fonts.
    Fonts fonts;
    GlyphBboxCache cache;
};

TEST_F(GlyphBboxCacheTest, EachLookupReadsItsOwnTableUnderItsFontAndCode) {
    // Code 65 is stored under both fonts with different boxes, and 66 only in the other table of
    // the first font. Each miss in the table below therefore differs from a stored entry in just
    // the font, the code or the table.
    cache.InsertGlyph(fonts.a, 65, Box(10));
    cache.InsertText(fonts.a, 66, Box(20));
    cache.InsertGlyph(fonts.b, 65, Box(30));
    cache.InsertGlyph(nullptr, 7, Box(40));
    // The same dictionary reached again is the same key.
    Obj* a_again = fonts.doc.GetObj(fonts.a->GetObjNum());
    // Without this, the row "other handle" would test a different key and its expected hit would
    // make no sense.
    ASSERT_EQ(a_again, fonts.a);
    Obj* unknown = SDFDoc::CreateIndirectDict(fonts.doc);

    // Negative values that none of the stored boxes contain, so anything a miss writes into the
    // box is noticed.
    const GlyphBox sentinel{Rect(-1, -2, -3, -4), -5};
    struct Case {
        const char* what;
        bool tight;  // FindGlyph, else FindText
        const Obj* font;
        UInt32 code;
        bool hit;
        // Used for hits alone; rows that miss carry 0 here and are compared with the sentinel.
        double base;
    };
    const Case cases[] = {
        {"tight hit", true, fonts.a, 65, true, 10},
        {"tight hit, other handle", true, a_again, 65, true, 10},
        {"same code, other font", true, fonts.b, 65, true, 30},
        {"other box hit", false, fonts.a, 66, true, 20},
        {"tight entry is not an other box", false, fonts.a, 65, false, 0},
        {"other box is not a tight entry", true, fonts.a, 66, false, 0},
        {"font with no other boxes", false, fonts.b, 65, false, 0},
        {"code missing in a known font", true, fonts.a, 67, false, 0},
        {"null font is an ordinary key", true, nullptr, 7, true, 40},
        {"null font matches only its own", true, nullptr, 65, false, 0},
        {"font never stored", true, unknown, 65, false, 0},
        {"largest code", true, fonts.a, 0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        // Reset for each row, otherwise the box of an earlier hit would still stand there when a
        // miss is checked.
        GlyphBox box = sentinel;
        const bool hit = c.tight ? cache.FindGlyph(box, c.font, c.code) : cache.FindText(box, c.font, c.code);
        EXPECT_EQ(hit, c.hit) << c.what;
        // A miss leaves the caller's box exactly as it was.
        ExpectBox(box, c.hit ? Box(c.base) : sentinel, c.what);
    }
}

TEST_F(GlyphBboxCacheTest, ALaterStoreReplacesAndClearDropsBothTables) {
    cache.InsertGlyph(fonts.a, 1, Box(1));
    // Same font and code as the line before: the second insert wins, so the lookup gives Box(2).
    // The insert into the other table under the same key must not disturb it.
    cache.InsertGlyph(fonts.a, 1, Box(2));
    cache.InsertText(fonts.a, 1, Box(3));
    GlyphBox box;
    ASSERT_TRUE(cache.FindGlyph(box, fonts.a, 1));
    ExpectBox(box, Box(2), "replaced");
    ASSERT_TRUE(cache.FindText(box, fonts.a, 1));
    ExpectBox(box, Box(3), "other table apart");
    // Values are copied as stored, whatever they are.
    const GlyphBox odd{Rect(-0.0, 1e308, -1e308, 5e-324), -7.5};
    // Code 0 is an ordinary key too, and the values cover a negative zero, both ends of the range
    // and the smallest denormal.
    cache.InsertText(fonts.b, 0, odd);
    ASSERT_TRUE(cache.FindText(box, fonts.b, 0));
    ExpectBox(box, odd, "stored as given");
    // ExpectBox would accept +0.0 here, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(box.m_rect.x1));

    cache.Clear();
    EXPECT_FALSE(cache.FindGlyph(box, fonts.a, 1));
    EXPECT_FALSE(cache.FindText(box, fonts.a, 1));
    // The second font is looked up as well, so that clearing the entries of a single font would
    // not pass.
    EXPECT_FALSE(cache.FindText(box, fonts.b, 0));
}

// The Store calls differ from the Insert calls above: an entry that exists is kept, so Box(1)
// stays although Box(2) comes later. StoreGlyphWithoutBox fills the table that FindText reads, and
// it keeps Box(3) even though the code already has an entry in the glyph table.
TEST_F(GlyphBboxCacheTest, StoresKeepTheFirstBoxOfACode) {
    cache.StoreGlyph(fonts.a, 1, Box(1));
    cache.StoreGlyph(fonts.a, 1, Box(2));
    cache.StoreGlyphWithoutBox(fonts.a, 1, Box(3));
    cache.StoreGlyphWithoutBox(fonts.a, 1, Box(4));
    GlyphBox box;
    ASSERT_TRUE(cache.FindGlyph(box, fonts.a, 1));
    ExpectBox(box, Box(1), "first glyph box");
    ASSERT_TRUE(cache.FindText(box, fonts.a, 1));
    ExpectBox(box, Box(3), "first box of a glyph without one");
}

// Allows a rounding difference of a few last digits, which the scaled boxes need, as they are
// products with factors like 2.048.
void ExpectRect(const Rect& got, double x1, double y1, double x2, double y2, const char* what) {
    EXPECT_DOUBLE_EQ(got.x1, x1) << what;
    EXPECT_DOUBLE_EQ(got.y1, y1) << what;
    EXPECT_DOUBLE_EQ(got.x2, x2) << what;
    EXPECT_DOUBLE_EQ(got.y2, y2) << what;
}

TEST_F(GlyphBboxCacheTest, FontBoxesHoldTheOriginAndGrowWithinALimit) {
    Rect box;
    EXPECT_FALSE(cache.FindFontBox(box, fonts.a));
    // The entry starts as an empty box at the origin, so the union with (10, 20, 30, 40) is (0, 0,
    // 30, 40) and not the rectangle passed in.
    cache.Extend(fonts.a, Rect(10, 20, 30, 40));
    ASSERT_TRUE(cache.FindFontBox(box, fonts.a));
    ExpectRect(box, 0, 0, 30, 40, "a new entry starts at the origin");
    cache.Extend(fonts.a, Rect(5, 5, 6, 6));
    ASSERT_TRUE(cache.FindFontBox(box, fonts.a));
    ExpectRect(box, 0, 0, 30, 40, "a box inside changes nothing");

    // Height 40: a union up to 160 high is kept, a higher one refused.
    EXPECT_TRUE(cache.UniteFontBoxWithin(fonts.a, Rect(0, -120, 0, 10), 4));
    ASSERT_TRUE(cache.FindFontBox(box, fonts.a));
    ExpectRect(box, 0, -120, 30, 40, "fourfold");
    // The box is now 160 high, so up to 640 is allowed; the union from -700 to 40 would be 740. A
    // refusal leaves the stored box untouched.
    EXPECT_FALSE(cache.UniteFontBoxWithin(fonts.a, Rect(0, -700, 0, 0), 4));
    ASSERT_TRUE(cache.FindFontBox(box, fonts.a));
    ExpectRect(box, 0, -120, 30, 40, "refused");
    // A font without a box has none of height 0 to grow from.
    EXPECT_FALSE(cache.UniteFontBoxWithin(fonts.b, Rect(0, -1, 0, 1), 4));
    // The refused call must not leave an empty entry behind either.
    EXPECT_FALSE(cache.FindFontBox(box, fonts.b));
}

TEST_F(GlyphBboxCacheTest, ANewUnitsPerEmDropsTheGlyphBoxesAndScalesTheFontBox) {
    cache.SetUnitsPerEm(fonts.a, 1000);  // first value: only recorded
    cache.StoreGlyph(fonts.a, 1, Box(1));
    cache.StoreGlyphWithoutBox(fonts.a, 2, Box(2));
    cache.StoreGlyph(fonts.b, 1, Box(5));
    // The left and lower edges are below zero, so this box replaces the origin on those sides and
    // every edge has a value to check after scaling.
    cache.Extend(fonts.a, Rect(-10, -200, 500, 800));
    GlyphBox glyph;
    Rect box;
    cache.SetUnitsPerEm(fonts.a, 1000);  // the same again: nothing
    EXPECT_TRUE(cache.FindGlyph(glyph, fonts.a, 1));

    // The change from 1000 to 2048 gives the factor 2.048. The lower edge goes from -200 to -409.6
    // and the upper from 800 to 1638.4, while -10 and 500 keep their horizontal values.
    cache.SetUnitsPerEm(fonts.a, 2048);
    EXPECT_FALSE(cache.FindGlyph(glyph, fonts.a, 1));
    EXPECT_TRUE(cache.FindText(glyph, fonts.a, 2)) << "glyphs without box stay";
    EXPECT_TRUE(cache.FindGlyph(glyph, fonts.b, 1)) << "other fonts stay";
    ASSERT_TRUE(cache.FindFontBox(box, fonts.a));
    ExpectRect(box, -10, -200 * 2.048, 500, 800 * 2.048, "scaled vertically");

    // A font box is made (all zero) for a font that had none.
    cache.SetUnitsPerEm(fonts.b, 1000);
    // The second font has a glyph box but no font box. The change of its value creates one, and
    // scaling zeros leaves zeros.
    cache.SetUnitsPerEm(fonts.b, 500);
    ASSERT_TRUE(cache.FindFontBox(box, fonts.b));
    ExpectRect(box, 0, 0, 0, 0, "made");

    cache.Clear();
    // Clear drops the font boxes along with the glyph tables.
    EXPECT_FALSE(cache.FindFontBox(box, fonts.a));
}

TEST(GlyphBboxCacheOfDocument, EachDocumentHoldsItsOwn) {
    // Both documents stay alive through the test, so their caches and dictionaries have different
    // addresses.
    Fonts first, second;
    GlyphBboxCache& a = first.doc.GetImpl()->m_caches.m_glyph_boxes;
    GlyphBboxCache& b = second.doc.GetImpl()->m_caches.m_glyph_boxes;
    ASSERT_NE(&a, &b);
    a.InsertGlyph(first.a, 65, Box(1));
    GlyphBox box;
    EXPECT_TRUE(a.FindGlyph(box, first.a, 65));
    // The key is the very pointer that hit in the first cache, so the miss comes from separate
    // storage and not from a different font.
    EXPECT_FALSE(b.FindGlyph(box, first.a, 65));
}

// Readers on several threads while one thread stores: every hit is a box
// whole as one store wrote it, and after the writer every code is found.
TEST_F(GlyphBboxCacheTest, LookupsBesideStoresOnOtherThreadsSeeWholeBoxes) {
    constexpr UInt32 kCodes = 2000;
    std::atomic<bool> done{false};
    // Readers count mismatches instead of reporting them; the main thread checks the total once
    // they have ended.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // The loop variable is copied, since it changes while the thread runs. The other locals
        // are taken by reference and stay valid because the threads are joined before the test
        // returns.
        readers.emplace_back([&, t] {
            while (!done.load()) {
                // Steps of 7 visit 286 codes, so a pass is short and the done flag is looked at
                // often.
                for (UInt32 code = 0; code < kCodes; code += 7) {
                    GlyphBox box;
                    // Thread 1 reads the first font, threads 0 and 2 the second.
                    const Obj* font = t % 2 ? fonts.a : fonts.b;
                    // A miss is no error here, as the writer may not have reached the code yet.
                    // Each stored box is derived from its code, so a hit can be checked without
                    // knowing when it was written.
                    if (cache.FindGlyph(box, font, code) &&
                        (box.m_rect.x1 != code || box.m_rect.y1 != code + 1 || box.m_rect.x2 != code + 2 ||
                         box.m_rect.y2 != code + 3 ||
                         box.m_extra != code + 4)) {
                        ++torn;
                    }
                }
            }
        });
    }
    for (UInt32 code = 0; code < kCodes; ++code) {
        cache.InsertGlyph(fonts.a, code, Box(code));
        cache.InsertGlyph(fonts.b, code, Box(code));
    }
    done = true;
    // Has to come before the counter is read and before the vector goes away: destroying a thread
    // that is still joinable ends the program.
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
    for (UInt32 code = 0; code < kCodes; ++code) {
        GlyphBox box;
        ASSERT_TRUE(cache.FindGlyph(box, fonts.a, code)) << code;
        // Glyph inserts made beside lookups must not turn up in the other table.
        ASSERT_FALSE(cache.FindText(box, fonts.b, code)) << code;
    }
}

}  // namespace
}  // namespace kzr::SDF
