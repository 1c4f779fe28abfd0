/*
 * Exercises the owning UTF-16 string: building it from bytes, units and code points, converting it
 * back, sharing, editing, comparing and walking it. Copies hold one buffer until one of them is
 * edited, which the sharing cases follow through buffer addresses and HolderCount(). Contents are
 * compared as UTF-8 or, where surrogates matter, as plain units. Several failures are matched by
 * their exact message, so rewording a message breaks these cases.
 */
#include "Common/UString.h"

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/StringStream.h"
#include "Common/UStringImpl.h"
#include "Common/UnicodeTestUtil.h"
#include "Common/UnicodeUtils.h"

namespace kzr {
namespace {

using testing::Catch;

// Passes the length explicitly, so zero units and unpaired surrogates reach the string as given;
// an empty list becomes null with length 0.
UString U(std::initializer_list<Unicode> units) {
    return UString(units.size() ? units.begin() : nullptr, static_cast<int>(units.size()));
}

std::vector<Unicode> Units(const UString& s) { return std::vector<Unicode>(s.CGetBuffer(), s.CGetBuffer() + s.GetLength()); }

// Construction, access and the UTF-8 round trip ------------------------------------------

TEST(UString, ConstructionForms) {
    const UString empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_NE(empty.CGetBuffer(), nullptr);
    EXPECT_EQ(empty.CGetBuffer()[0], 0);
    EXPECT_TRUE(empty.GetImpl().OnStaticEmptyBuffer());

    EXPECT_EQ(Units(UString(Unicode{0x4E2D})), std::vector<Unicode>{0x4E2D});
    const Unicode text[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(UString(text).GetLength(), 2);
    EXPECT_EQ(UString(text, 4).GetLength(), 4);  // zero units are kept
    EXPECT_EQ(UString(text, 4).CGetBuffer()[4], 0);  // always terminated
    EXPECT_TRUE(UString(static_cast<const Unicode*>(nullptr), 0).Empty());
    EXPECT_TRUE(UString(text, 0).GetImpl().OnStaticEmptyBuffer());
    // Null passes with length 0 but throws with length 3 or with no length. The cast selects the
    // Unicode overload among the pointer constructors.
    EXPECT_THROW(UString(static_cast<const Unicode*>(nullptr), 3), std::logic_error);
    EXPECT_THROW(UString(static_cast<const Unicode*>(nullptr)), std::logic_error);
    EXPECT_THROW(UString(text, -1), std::length_error);

    EXPECT_EQ(UString(StringRef("h\xC3\xA9llo \xE4\xB8\xAD\xF0\x9F\x98\x80")).ConvertToUtf8(),
              "h\xC3\xA9llo \xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(Units(UString(StringRef("\xF0\x9F\x98\x80"))), (std::vector<Unicode>{0xD83D, 0xDE00}));
    EXPECT_TRUE(UString(StringRef()).Empty());
    EXPECT_EQ(UString("abc").GetLength(), 3);
    EXPECT_EQ(Units(UString("\xE9")), std::vector<Unicode>{0xE9});  // plain bytes by default
}

TEST(UString, EncodingFlags) {
    EXPECT_EQ(UString().GetFlags(), UString::kOwnsImpl);
    EXPECT_EQ(UString("x").GetFlags(), UString::kOwnsImpl);  // default code 7: not recorded
    // Bit 0 says that an encoding was recorded and the code sits above it: code 1 gives (1 << 1) |
    // 1 = 3. Raw has code 0, so without bit 0 it could not be told from nothing recorded.
    EXPECT_EQ(UString("x", 1, UString::e_pdfdoc).GetFlags(), UString::kOwnsImpl | (1 << 1) | 1);
    EXPECT_EQ(UString("x", 1, UString::e_raw).GetFlags(), UString::kOwnsImpl | 1);
    EXPECT_EQ(UString(StringRef("x")).GetFlags(), UString::kOwnsImpl | (5 << 1) | 1);
    EXPECT_EQ(UString(std::string("x"), UString::e_utf8).GetFlags(), UString::kOwnsImpl);
    const UString recorded("x", 1, UString::e_cp1252);
    EXPECT_EQ(UString(recorded).GetFlags(), UString::kOwnsImpl);  // the copy records nothing
    UString assigned("y", 1, UString::e_utf16be);
    assigned = recorded;
    EXPECT_EQ(assigned.GetFlags(), UString::kOwnsImpl | (4 << 1) | 1);  // assignment keeps flags

    UStringImpl impl;
    {
        // The inner block ends the handle before the object it refers to is checked. With
        // kOwnsImpl clear, the handle's destructor must leave impl and its 3 units in place.
        UString view(&impl);
        EXPECT_EQ(view.GetFlags(), 0);
        view.Assign("abc", 3, UString::e_raw);
    }
    EXPECT_EQ(impl.Length(), 3u);  // the non-owning handle left the object alone
}

TEST(UString, FromStdStringStopsAtZeroWhileStdStringConstructorKeepsIt) {
    const std::string bytes("ab\0cd", 5);
    EXPECT_EQ(UString::FromStdStringUtf8(bytes).GetLength(), 2);
    EXPECT_EQ(UString(bytes, UString::e_utf8).GetLength(), 5);
}

TEST(UString, Utf32Constructors) {
    const std::basic_string<UInt32> cps = {0x41, 0xD800, 0xFFFF, 0x1F600, 0x10FFFF};
    // Code points above 0xFFFF become pairs: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D
    // give 0xD83D and low ten bits 0x200 give 0xDE00. The lone surrogate 0xD800 is copied as one
    // unit.
    EXPECT_EQ(Units(UString(cps)), (std::vector<Unicode>{0x41, 0xD800, 0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
    const UInt32 zero_terminated[] = {0x42, 0x43, 0, 0x44};
    EXPECT_EQ(UString(zero_terminated, -1).GetLength(), 2);
    EXPECT_EQ(UString(zero_terminated, 4).GetLength(), 4);
    const UInt32 bad[] = {0x41, 0x110000};
    const auto t = Catch([&] { UString s(bad, 2); });
    EXPECT_EQ(t.type, "UnicodeException");
    EXPECT_EQ(t.message, "UTF32 codepoint is out of range");
}

TEST(UString, Utf8ConversionForms) {
    const UString s(StringRef("a\xC3\xA9\xE4\xB8\xAD"));  // 6 bytes of UTF-8
    EXPECT_EQ(s.ToStdStringUtf8(), "a\xC3\xA9\xE4\xB8\xAD");
    // A null buffer measures: 1 + 2 + 3 bytes, plus one when the zero is asked for. A real buffer
    // of size 0 returns 0 instead and is left untouched.
    EXPECT_EQ(s.ConvertToUtf8(nullptr, 0, false), 6);
    EXPECT_EQ(s.ConvertToUtf8(nullptr, 0, true), 7);
    char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(s.ConvertToUtf8(buf, 0, false), 0);
    EXPECT_EQ(buf[0], 'x');
    // The zero takes one of the 4 bytes, which leaves room for 'a' and the two bytes of the second
    // character. None of the third is written, and the result counts the bytes stored.
    EXPECT_EQ(s.ConvertToUtf8(buf, 4, true), 4);  // three bytes and the zero, cut inside a sequence
    EXPECT_EQ(std::string(buf, 4), std::string("a\xC3\xA9\0", 4));
    EXPECT_EQ(s.ConvertToUtf8(buf, 8, false), 6);
    EXPECT_EQ(s.ConvertToUtf8(buf, 8, true), 7);

    FlexStringStream<16> stream;
    stream.Write("old contents");
    EXPECT_EQ(s.ConvertToUtf8(stream).ToString(), "a\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(stream.size(), 6u);
}

TEST(UString, Utf8ConversionErrorPolicy) {
    EXPECT_EQ(Catch([] { U({0x41, 0xD800}).ConvertToUtf8(); }).message, "Incomplete Unicode at end of string");
    EXPECT_EQ(Catch([] { U({0x41, 0xDC00, 0x42}).ConvertToUtf8(); }).message, "Bad UTF16 - leading low surrogate");
    // Measuring validates too, so a bad string throws even though there is no buffer to write.
    EXPECT_EQ(Catch([] { U({0x41, 0xD800}).ConvertToUtf8(nullptr, 0, true); }).message,
              "Incomplete Unicode at end of string");
    // Here 0x41 supplies the low ten bits of the pair: 0x10000 + 0x41 = 0x10041, which is F0 90 81
    // 81 in UTF-8.
    EXPECT_EQ(U({0xD800, 0x41}).ConvertToUtf8(), "\xF0\x90\x81\x81");
    // The stream form fails before it writes anything.
    FlexStringStream<16> stream;
    stream.Write("kept");
    EXPECT_EQ(Catch([&] { U({0xDC00}).ConvertToUtf8(stream); }).type, "UnicodeException");
    EXPECT_EQ(stream.GetStringRef().ToString(), "");  // emptied, nothing written
}

// Sharing ---------------------------------------------------------------------------------------

TEST(UString, CopiesShareOneBufferUntilOneChanges) {
    UString a(StringRef("shared text"));
    const UString b(a);
    UString c;
    c = a;
    EXPECT_EQ(a.CGetBuffer(), b.CGetBuffer());
    EXPECT_EQ(a.CGetBuffer(), c.CGetBuffer());
    // HolderCount() counts the holders beyond the first, so 0 means a sole holder; -1 marks a
    // buffer that copies may not share.
    EXPECT_EQ(a.GetImpl().HolderCount(), 2);  // three holders

    a.PushBack('!');
    EXPECT_NE(a.CGetBuffer(), b.CGetBuffer());
    EXPECT_EQ(b.ConvertToUtf8(), "shared text");
    EXPECT_EQ(a.ConvertToUtf8(), "shared text!");
    EXPECT_EQ(b.GetImpl().HolderCount(), 1);
    EXPECT_EQ(a.GetImpl().HolderCount(), 0);

    c = c;  // self-assignment changes nothing
    EXPECT_EQ(c.CGetBuffer(), b.CGetBuffer());

    const UString concat = UString::Concat(b, UString(StringRef("+")));
    EXPECT_EQ(concat.ConvertToUtf8(), "shared text+");
    EXPECT_EQ(b.ConvertToUtf8(), "shared text");
}

TEST(UString, MakeUniqueStopsSharingUntilTheNextEdit) {
    UString a(StringRef("abc"));
    const UString before(a);
    // MakeUnique() both leaves the buffer shared with before and bars new sharing, so units can
    // then be written through GetBuffer() without changing earlier or later copies.
    a.GetImpl().MakeUnique();
    EXPECT_NE(a.CGetBuffer(), before.CGetBuffer());
    EXPECT_EQ(a.GetImpl().HolderCount(), -1);

    const UString after(a);  // not sharable: a copy of its own
    EXPECT_NE(after.CGetBuffer(), a.CGetBuffer());
    a.GetBuffer()[0] = 'X';
    EXPECT_EQ(a.ConvertToUtf8(), "Xbc");
    EXPECT_EQ(after.ConvertToUtf8(), "abc");
    EXPECT_EQ(before.ConvertToUtf8(), "abc");

    a.PushBack('d');  // an ordinary edit makes it sharable again
    EXPECT_EQ(a.GetImpl().HolderCount(), 0);
    const UString shares(a);
    EXPECT_EQ(shares.CGetBuffer(), a.CGetBuffer());

    UString empty;
    empty.GetImpl().MakeUnique();
    EXPECT_TRUE(empty.GetImpl().OnStaticEmptyBuffer());
}

TEST(UString, InPlaceEditsTouchOnlyTheirString) {
    UString a(StringRef("Hello World"));
    const UString b(a);
    a.Replace('o', '0');
    EXPECT_EQ(a.ConvertToUtf8(), "Hell0 W0rld");
    EXPECT_EQ(b.ConvertToUtf8(), "Hello World");
    UString c(b);
    c.ToLower();
    EXPECT_EQ(c.ConvertToUtf8(), "hello world");
    EXPECT_EQ(b.ConvertToUtf8(), "Hello World");
}

TEST(UString, AssignFromItsOwnUnitsAndAppendItself) {
    UString s(StringRef("abcdef"));
    // The source lies inside the string's own buffer, so its units must be read before they are
    // overwritten or the buffer is released. Offset 2 with length 3 gives "cde".
    s.Assign(s.CGetBuffer() + 2, 3);
    EXPECT_EQ(s.ConvertToUtf8(), "cde");
    // Source and target are the same object, so growing the buffer must not lose the 3 units still
    // to be copied.
    s += s;
    EXPECT_EQ(s.ConvertToUtf8(), "cdecde");
    const UString copy(s);
    s.Assign(s.CGetBuffer() + 1, -1);  // up to the zero unit, from a shared buffer
    EXPECT_EQ(s.ConvertToUtf8(), "decde");
    EXPECT_EQ(copy.ConvertToUtf8(), "cdecde");
    for (int i = 0; i < 1000; ++i) s.PushBack(static_cast<Unicode>('a' + i % 26));
    EXPECT_EQ(s.GetLength(), 1005);
    EXPECT_EQ(s.CGetBuffer()[1005], 0);
}

// Shared buffers are copied and released on several threads at once; the
// atomic count keeps exactly one free (checked by the sanitizers).
TEST(UString, CopiesOnManyThreads) {
    const UString source(StringRef("a text shared between threads"));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                UString copy(source);
                UString other;
                other = copy;
                if (other.GetLength() != source.GetLength()) ++mismatches;
                // Splits other from the shared buffer while further threads copy and release it; i
                // = 0, 7, ..., 1995 makes 286 splits per thread.
                if (i % 7 == 0) other.PushBack('x');
            }
        });
    }
    // The threads use source and mismatches by reference, so they must finish before the final
    // values are read. By then every copy is gone and source is the sole holder again.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(source.GetImpl().HolderCount(), 0);
}

// Edits --------------------------------------------------------------------------------------

TEST(UString, EditingOperations) {
    UString s;
    s.PushBackCodePoint(0x1F600);
    s.PushBackCodePoint(0x41);
    EXPECT_EQ(Units(s), (std::vector<Unicode>{0xD83D, 0xDE00, 0x41}));
    // Surrogate code points are refused here, though the UTF-32 constructor accepts 0xD800.
    // Neither failure leaves a partial edit: the length is still 3.
    EXPECT_EQ(Catch([&] { s.PushBackCodePoint(0xDC00); }).message, "Bad UTF32 - surrogate code point");
    EXPECT_EQ(Catch([&] { s.PushBackCodePoint(0x110000); }).message, "UTF32 codepoint is out of range");
    EXPECT_EQ(s.GetLength(), 3);

    s.Resize(5, '-');
    EXPECT_EQ(Units(s), (std::vector<Unicode>{0xD83D, 0xDE00, 0x41, '-', '-'}));
    // Resize() counts units, not code points, so cutting to 1 splits the pair and leaves its high
    // half.
    s.Resize(1);
    EXPECT_EQ(Units(s), std::vector<Unicode>{0xD83D});
    EXPECT_THROW(s.Resize(-1), std::length_error);

    UString r(StringRef("abc"));
    r.Reserve(100);
    EXPECT_GE(r.GetImpl().Capacity(), 100u);
    EXPECT_EQ(r.ConvertToUtf8(), "abc");

    UString t(StringRef("x///"));
    t.RemoveTrailing('/');
    EXPECT_EQ(t.ConvertToUtf8(), "x");
    UString only(StringRef("///"));
    only.RemoveTrailing('/');
    EXPECT_TRUE(only.Empty());

    UString a(StringRef("one"));
    UString b(StringRef("two"));
    a.Swap(b);
    EXPECT_EQ(a.ConvertToUtf8(), "two");
    EXPECT_EQ(b.ConvertToUtf8(), "one");

    a = "raw\xE9";
    EXPECT_EQ(Units(a), (std::vector<Unicode>{'r', 'a', 'w', 0xE9}));
}

TEST(UString, ToLowerUsesTheCLibraryTestAndTheCaseMap) {
    UString s(StringRef("ABC xyz 123"));
    s.ToLower();
    EXPECT_EQ(s.ConvertToUtf8(), "abc xyz 123");
}

// Comparison and pieces ------------------------------------------------------------------------

TEST(UString, CompareN) {
    const UString abcdef(StringRef("abcdef"));
    const UString abc(StringRef("abc"));
    const UString abd(StringRef("abd"));
    // When the first n units match, the expected values equal n minus the other string's length: 3
    // - 3 = 0, 3 - 6 = -3, 2 - 6 = -4. So a matching prefix does not by itself give 0.
    EXPECT_EQ(abcdef.CompareN(abc, 3), 0);
    EXPECT_EQ(abc.CompareN(abcdef, 3), -3);
    EXPECT_EQ(abd.CompareN(abcdef, 2), -4);
    // Both -1 and 0 compare whole strings: if 0 meant no units, the next line would give 0 - 3 =
    // -3 rather than -1. A differing unit gives 1 or -1, not the distance.
    EXPECT_EQ(abd.CompareN(abc, -1), 1);
    EXPECT_EQ(abc.CompareN(abd, 0), -1);
    EXPECT_EQ(U({0xFFFF}).CompareN(U({0x0001}), -1), 1);  // units compare unsigned
    EXPECT_TRUE(abc == UString(StringRef("abc")));
    EXPECT_FALSE(abc == abcdef);
    EXPECT_TRUE(abc != abd);
}

TEST(UString, SubStr) {
    const UString s(StringRef("hello"));
    EXPECT_EQ(s.SubStr(1, 3).ConvertToUtf8(), "ell");
    EXPECT_EQ(s.SubStr(2).ConvertToUtf8(), "llo");
    EXPECT_EQ(s.SubStr(2, 100).ConvertToUtf8(), "llo");
    // A start equal to the length gives an empty piece, and one past it throws. Unlike in
    // UStringRef::SubRef(), a negative start is an error, not an offset from the end.
    EXPECT_TRUE(s.SubStr(5).Empty());
    EXPECT_THROW(s.SubStr(6), std::out_of_range);
    EXPECT_THROW(s.SubStr(-1), std::out_of_range);
}

TEST(UString, WhiteSpaceAndLineEnds) {
    EXPECT_TRUE(IsWhiteSpace(UString()));
    EXPECT_TRUE(IsWhiteSpace(U({0x00A0})));
    EXPECT_TRUE(IsWhiteSpace(U({0x20, 0x09, 0x2028, 0x206F, 0x200F})));
    EXPECT_FALSE(IsWhiteSpace(U({0x0000})));
    EXPECT_FALSE(IsWhiteSpace(U({0x3000})));
    EXPECT_FALSE(IsWhiteSpace(U({0x20, 0x41})));

    std::string a = "a\r\n\r\nb";
    std::string b = "a\r\rb";
    // The first \r stands alone, \r\n counts as one line end, and the last \r has nothing after it
    // to look at.
    std::string c = "a\r\r\nb\r";
    NormalizeLineEnds(a);
    NormalizeLineEnds(b);
    NormalizeLineEnds(c);
    EXPECT_EQ(a, "a\n\nb");
    EXPECT_EQ(b, "a\n\nb");
    EXPECT_EQ(c, "a\n\nb\n");
    EXPECT_TRUE(UString(StringRef("x\r\ny")).EqualsIgnoringLineEnds(UString(StringRef("x\ny"))));
    EXPECT_TRUE(UString(StringRef("x\ry")).EqualsIgnoringLineEnds(UString(StringRef("x\r\ny"))));
    EXPECT_FALSE(UString(StringRef("x\n\ny")).EqualsIgnoringLineEnds(UString(StringRef("x\r\ny"))));
}

// Code points -------------------------------------------------------------------------------------

TEST(UString, ConvertToUtf32) {
    const struct {
        std::vector<Unicode> units;
        std::vector<UInt32> cps;
    } rows[] = {
        {{0xD800, 0x0041}, {0x81}},  // the unit after a broken high surrogate is lost
        {{0xDC00}, {0xDC00}},
        {{0xD83D, 0xDE00}, {0x1F600}},
        {{0x41, 0xD800}, {0x41, 0x81}},
        {{0xFFFE, 0xFFFF}, {0xFFFE, 0xFFFF}},
    };
    for (const auto& row : rows) {
        const UString s(row.units.data(), static_cast<int>(row.units.size()));
        const std::basic_string<UInt32> got = s.ConvertToUtf32();
        EXPECT_EQ(std::vector<UInt32>(got.begin(), got.end()), row.cps);
        // Comparing sizes relies on a wchar_t wide enough for 0x1F600 in one element; a 16-bit
        // wchar_t would need two for that row.
        const std::wstring wide = s.ConvertToWString();
        EXPECT_EQ(wide.size(), row.cps.size());
        EXPECT_EQ(static_cast<UInt32>(wide[0]), row.cps[0]);
    }
    const UString s(StringRef("ab\xF0\x9F\x98\x80"));
    EXPECT_EQ(s.ConvertToUtf32(nullptr, 0, true), 4);
    UInt32 small[2] = {7, 7};
    // Unlike the truncated UTF-8 form, this returns the full count, 3 code points plus the zero. A
    // result above the size passed in tells the caller that the output was cut.
    EXPECT_EQ(s.ConvertToUtf32(small, 2, true), 4);  // counts all, stores what fits, no room for the zero
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 'b');
    UInt32 big[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(s.ConvertToUtf32(big, 5, true), 4);
    EXPECT_EQ(big[2], 0x1F600u);
    EXPECT_EQ(big[3], 0u);
    EXPECT_EQ(big[4], 7u);
}

TEST(UString, CodePointIteratorWalksEveryString) {
    const UString s(StringRef("a\xF0\x9F\x98\x80z"));
    std::vector<UInt32> cps;
    for (UInt32 cp : s.CodePoints()) cps.push_back(cp);
    EXPECT_EQ(cps, (std::vector<UInt32>{'a', 0x1F600, 'z'}));
    // Advancing without dereferencing decodes first.
    auto it = s.CodePointBegin();
    ++it;
    ++it;
    EXPECT_EQ(*it, static_cast<UInt32>('z'));
    ++it;
    EXPECT_TRUE(it == s.CodePointEnd());
    // A high surrogate at the end still moves the walk on.
    cps.clear();
    // The iterator yields the unpaired surrogate itself, where ConvertToUtf32() gives 0x81 for the
    // same units.
    const UString cut = U({0x41, 0xD800});
    for (UInt32 cp : cut.CodePoints()) cps.push_back(cp);
    EXPECT_EQ(cps, (std::vector<UInt32>{0x41, 0xD800}));
    cps.clear();
    const UString empty;
    for (UInt32 cp : empty.CodePoints()) cps.push_back(cp);
    EXPECT_TRUE(cps.empty());
}

}  // namespace
}  // namespace kzr
