// Writing objects in PDF syntax: the exact bytes of every kind, the escapes
// of names and strings over all byte values, the layout of arrays and
// dictionaries, encrypted and hexadecimal strings, number source texts, and
// the nesting bound.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/DirectPath.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SaveContext.h"
#include "SDF/Str.h"
#include "SDF/StringEncryption.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using Filters::testing::StringSink;

// The bytes Write produces, through a small window so that runs cross
// window boundaries.
std::string Written(const Obj& obj, SaveContext* context = nullptr) {
    // The window of 7 bytes is shorter than most of the texts compared below, so a token such as a
    // four-digit number can be split between two windows.
    StringSink sink(7);
    Filters::FilterWriter writer(&sink);
    obj.Write(writer, context);
    // Flush has to come before m_out is read, so that bytes still waiting in the writer's window
    // reach the sink.
    writer.Flush();
    return sink.m_out;
}

// Takes the bytes as integers, so zero and values above 0x7F can be given, and a byte followed by
// a digit cannot be misread as one longer hex escape in a C++ literal.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Passes the length explicitly, so a zero byte counts as content and does not end the string.
Str MakeStr(const std::string& bytes) {
    return Str(reinterpret_cast<const UInt8*>(bytes.data()), static_cast<UInt32>(bytes.size()));
}

using support::MessageOf;

// Decoders written from the PDF rules, independent of the writer ----------------

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the writer uses upper case only
}

// The bytes of a written name; fails the test on a byte a reader would take
// as a delimiter or white space.
std::string DecodeName(const std::string& written) {
    EXPECT_EQ(written.substr(0, 1), "/");
    // The zero byte is appended as a single char, because inside a literal it would end the text
    // and drop out of the set.
    const std::string delimiters_and_white = std::string("()<>[]{}/%", 10) + " \t\n\r\f" + '\0';
    std::string out;
    for (std::size_t i = 1; i < written.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(written[i]);
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << "byte " << int(c) << " in " << written;
        EXPECT_EQ(delimiters_and_white.find(static_cast<char>(c)), std::string::npos) << written;
        if (c == '#') {
            EXPECT_LE(i + 2, written.size() - 1) << written;
            const int hi = HexValue(written[i + 1]), lo = HexValue(written[i + 2]);
            EXPECT_TRUE(hi >= 0 && lo >= 0) << written;
            // Two digits make one byte: "#E9" gives 14 * 16 + 9 = 233, which is 0xE9.
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Steps over the two digits; the loop's own increment then moves past the last of
            // them.
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// The bytes of a written literal string; only printable ASCII may appear
// between the parentheses, and parentheses only escaped.
std::string DecodeLiteral(const std::string& written) {
    EXPECT_GE(written.size(), 2u);
    EXPECT_EQ(written.front(), '(');
    EXPECT_EQ(written.back(), ')');
    std::string out;
    // The bounds leave out the first and last characters, the enclosing parentheses, which would
    // otherwise fail the check for unescaped ones.
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(written[i]);
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << int(c);
        EXPECT_TRUE(c != '(' && c != ')') << "unescaped parenthesis at " << i;
        if (c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Moving on to the escaped character here keeps it away from the checks above, so "\(" is
        // accepted while a bare "(" is reported.
        const char e = written[++i];
        switch (e) {
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case '(': case ')': case '\\': out.push_back(e); break;
        default: {
            int value = 0, digits = 0;
            // The index already stands on the first digit. At most three are taken: in "\0012" the
            // digits 0, 0, 1 give the byte 1, and the 2 is left to be read as an ordinary
            // character.
            while (digits < 3 && i + 1 < written.size() && written[i] >= '0' && written[i] <= '7') {
                value = value * 8 + (written[i] - '0');
                ++digits;
                ++i;
            }
            // The digit loop ends one past the last digit it took, and the for loop adds one more.
            // Without this step back, the character after an octal escape would be lost.
            --i;
            EXPECT_GT(digits, 0) << "bad escape " << e;
            out.push_back(static_cast<char>(value));
        }
        }
    }
    return out;
}

// Scalars --------------------------------------------------------------------

TEST(ObjWriteScalars, NullBoolAndNumbers) {
    EXPECT_EQ(Written(Null()), "null");
    EXPECT_EQ(Written(Bool(true)), "true");
    EXPECT_EQ(Written(Bool(false)), "false");

    struct Case {
        double value;
        const char* text;
    };
    // The texts are compared exactly. Negative zero loses its sign, and 1e-40 is spelled out with
    // all its decimals because PDF numbers have no exponent form. The last two rows fix the limit
    // for whole numbers, which is not symmetrical: the positive value gets ".0", the negative one
    // of the same size does not.
    const Case cases[] = {
        {3, "3"},
        {-3, "-3"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {2.25, "2.25"},
        {0.001234, "0.001234"},
        {12.0000001, "12.0000001"},
        {1234567.5, "1234567.5"},
        {123456.789, "123456.789"},
        {1e-40, "0.0000000000000000000000000000000000000001"},
        {2251799813685248.0, "2251799813685248.0"},  // 2^51: no longer whole
        {-2251799813685248.0, "-2251799813685248"},  // -2^51 still is
    };
    for (const Case& c : cases) EXPECT_EQ(Written(Number(c.value)), c.text) << c.value;
}

TEST(ObjWriteScalars, OriginalNumberWithoutLookupIsFormatted) {
    // The source text "1.50" is ignored because Written passes no context here; the digits come
    // from the value 1.5.
    EXPECT_EQ(Written(OriginalStringNumber(1.5, "1.50")), "1.5");
}

// Names ------------------------------------------------------------------------

TEST(ObjWriteName, EscapesExactlyTheBytesPdfNeeds) {
    struct Case {
        std::string text;
        const char* written;
    };
    // The "#" is escaped too, since a bare one would be read as the start of an escape. An empty
    // name is a slash alone. The row of punctuation and letters must come out unchanged, so
    // escaping too much fails as well as escaping too little.
    const Case cases[] = {
        {"A B", "/A#20B"},
        {"a#b", "/a#23b"},
        {Bytes({0xE9}), "/#E9"},
        {"Lab", "/Lab"},
        {"", "/"},
        {"(x)/<y>[z]{w}%", "/#28x#29#2F#3Cy#3E#5Bz#5D#7Bw#7D#25"},
        {"!\"$&'*+,-.09:;=?@AZ\\^_`az|~", "/!\"$&'*+,-.09:;=?@AZ\\^_`az|~"},
        {Bytes({0x01, 0x1F, 0x7F, 0x80, 0xFF}), "/#01#1F#7F#80#FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(Name(c.text)), c.written) << c.text;
}

TEST(ObjWriteName, EveryByteValueSurvivesAndOnlyRegularBytesStayBare) {
    // The bytes the PDF grammar lets a name hold as they are.
    std::string regular = "!\"$&'*+,-.:;=?@\\^_`|~";
    for (char c = '0'; c <= '9'; ++c) regular += c;
    for (char c = 'A'; c <= 'Z'; ++c) regular += c;
    for (char c = 'a'; c <= 'z'; ++c) regular += c;

    std::string all;
    for (int b = 1; b < 256; ++b) {  // a name's text ends at a zero byte
        // The byte under test sits between two plain letters, so an escape that swallowed or
        // dropped a neighbour would show in the decoded text.
        const std::string text = Bytes({'x', b, 'y'});
        all += static_cast<char>(b);
        const std::string written = Written(Name(text));
        EXPECT_EQ(DecodeName(written), text) << b;
        const bool bare = regular.find(static_cast<char>(b)) != std::string::npos;
        // The length tells whether the byte was escaped: slash, x, byte, y make 4 characters,
        // while slash, x, "#", two digits, y make 6. Decoding alone would not notice a needless
        // escape.
        EXPECT_EQ(written.size(), bare ? 4u : 6u) << written;
    }
    EXPECT_EQ(DecodeName(Written(Name(all))), all);
}

// Strings ----------------------------------------------------------------------

TEST(ObjWriteString, LiteralEscapes) {
    struct Case {
        std::string bytes;
        std::string written;
    };
    // Octal escapes are as short as the next byte allows. 0x01 before "A" is "\1", but before "2"
    // it must be "\001", or a reader would take "\12" as one byte. The padding is used before a 9
    // as well, although 9 is not an octal digit.
    const Case cases[] = {
        {Bytes({0x28, 0x29, 0x5C, 0x0A}),
         Bytes({0x28, 0x5C, 0x28, 0x5C, 0x29, 0x5C, 0x5C, 0x5C, 0x6E, 0x29})},
        {Bytes({0x01, 0x32}), "(\\0012)"},  // a digit follows: three octal digits
        {Bytes({0x01, 0x41}), "(\\1A)"},
        {Bytes({0x1F}), "(\\37)"},
        {Bytes({0xFF}), "(\\377)"},
        {Bytes({0x40 - 1, 0x7F}), "(?\\177)"},
        {Bytes({0x08, 0x09, 0x0C, 0x0D}), "(\\b\\t\\f\\r)"},
        {Bytes({0x00}), "(\\0)"},
        {Bytes({0x00, 0x39}), "(\\0009)"},
        {Bytes({0x07, 0x2F}), "(\\7/)"},  // '/' is no digit
        {"", "()"},
        {"plain text, with ~ and %", "(plain text, with ~ and %)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(MakeStr(c.bytes)), c.written);
}

TEST(ObjWriteString, EveryByteValueSurvivesInEveryNeighbourhood) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        // The followers cover the cases that matter after an octal escape: digits a reader could
        // absorb (0, 7), digits that are not octal (8, 9), a letter, bytes that need an escape of
        // their own, and the end of the string.
        for (const char* after : {"", "0", "7", "9", "8", "a", "\\", ")"}) {
            const std::string bytes = std::string(1, static_cast<char>(b)) + after;
            EXPECT_EQ(DecodeLiteral(Written(MakeStr(bytes))), bytes) << b << " then " << after;
        }
    }
    EXPECT_EQ(DecodeLiteral(Written(MakeStr(all))), all);
    // Descending order gives each byte a different follower than the ascending run did, and
    // doubling the text puts 0xFF after the zero byte at the seam.
    std::string reversed(all.rbegin(), all.rend());
    EXPECT_EQ(DecodeLiteral(Written(MakeStr(reversed + reversed))), reversed + reversed);
}

// A handler stand-in: each byte XOR the low byte of the object number, then
// the generation's low byte appended (so the length changes).
class FakeEncrypter : public iStringEncrypter {
public:
    void EncryptString(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) override {
        // The cast keeps the low eight bits, so only the low byte of the object number has an
        // effect. The generation byte is appended after the loop and is therefore not XORed
        // itself.
        for (UInt8& b : bytes) b = static_cast<UInt8>(b ^ obj_num);
        bytes.PushBack(static_cast<UInt8>(gen_num));
        ++m_calls;
    }
    // Counts the strings passed in, so a test can tell that a write went around the handler. The
    // one global instance is shared, so EncryptedDoc sets the count back to zero.
    int m_calls = 0;
};

FakeEncrypter g_encrypter;
const SDFDocImpl* g_encrypted_doc = nullptr;

iStringEncrypter* LookupFake(const SDFDocImpl& doc) {
    // Compares addresses, so a document other than the registered one gets no handler.
    return &doc == g_encrypted_doc ? &g_encrypter : nullptr;
}

// Installs the stand-in handler for one document while it lives.
class EncryptedDoc {
public:
    // Members are initialised in the order they are declared, so m_doc is built before the lookup
    // is installed. The previous lookup is kept for the destructor to put back.
    EncryptedDoc() : m_previous(SetStringEncrypterLookup(&LookupFake)) {
        g_encrypted_doc = m_doc.GetImpl();
        g_encrypter.m_calls = 0;
    }
    ~EncryptedDoc() {
        // The destructor body runs before the members are destroyed, so the document goes away
        // with the previous lookup already back in place.
        SetStringEncrypterLookup(m_previous);
        g_encrypted_doc = nullptr;
    }
    SDFDoc& Doc() { return m_doc; }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }

private:
    SDFDoc m_doc;
    StringEncrypterLookup m_previous;
};

TEST(ObjWriteString, EncryptedWithTheOwnersNumbersWhenTheDocumentAsks) {
    EncryptedDoc encrypted;
    SDFDocImpl& impl = encrypted.Impl();
    auto* dict = new Dict();
    auto* str = new Str("AB");
    dict->Put(Name("S"), str);
    Indirect* entry = impl.AddObj(dict);
    // A generation other than zero makes the number visible in the output: it is the last byte,
    // written as "07".
    entry->SetGenWord(7);
    const UInt32 n = entry->GetObjNum();

    // Ordinary objects: encrypted, in hexadecimal.
    const std::string hex = [&] {
        static const char digits[] = "0123456789ABCDEF";
        std::string out = "<";
        // Computes the expected text apart from the writer. If n were 5, 'A' (0x41) would become
        // 0x44 and 'B' (0x42) would become 0x47, giving <444707>.
        for (int b : {'A' ^ int(n & 0xFF), 'B' ^ int(n & 0xFF), 7}) {
            out += digits[(b >> 4) & 15];
            out += digits[b & 15];
        }
        return out + ">";
    }();
    EXPECT_EQ(Written(*str), hex);
    EXPECT_EQ(Written(*dict), "<</S" + hex + ">>");
    // One call for the string written alone and one for the same string inside the dictionary; the
    // result is not kept between writes.
    EXPECT_EQ(g_encrypter.m_calls, 2);
    EXPECT_EQ(str->Size(), 2u) << "the string itself stays as it was";

    // Inside an object stream: plain, literal unless the save asks for hex.
    impl.m_security.m_encrypt_strings = false;
    EXPECT_EQ(Written(*str), "(AB)");
    impl.m_save.m_hex_strings = true;
    EXPECT_EQ(Written(*str), "<4142>");
    // The count has not moved, so neither of the last two writes reached the handler, in literal
    // or in hexadecimal form.
    EXPECT_EQ(g_encrypter.m_calls, 2);

    // A string outside any document is never encrypted.
    impl.m_security.m_encrypt_strings = true;
    EXPECT_EQ(Written(Str("AB")), "(AB)");
}

TEST(ObjWriteString, UnencryptedDocumentsWriteLiteralOrHexadecimal) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    auto* array = new Array();
    auto* str = new Str("a(b");
    array->PushBack(str);
    impl.AddObj(array);
    EXPECT_EQ(Written(*str), "(a\\(b)");
    impl.m_save.m_hex_strings = true;
    // Hexadecimal needs no escapes: the parenthesis is simply 28 between 61 and 62.
    EXPECT_EQ(Written(*array), "[<612862>]");
    str->SetString(nullptr, 0);
    EXPECT_EQ(Written(*str), "<>");
}

// Arrays and dictionaries ----------------------------------------------------------

TEST(ObjWriteArray, BlanksAndALineFeedAfterEvery50ElementsPastThe51st) {
    Array empty;
    EXPECT_EQ(Written(empty), "[]");
    Array one;
    one.PushBack(new Number(1));
    EXPECT_EQ(Written(one), "[1]");

    Array numbers;
    std::string expected = "[";
    for (int i = 1; i <= 120; ++i) {
        numbers.PushBack(new Number(i));
        expected += std::to_string(i);
        // The first line holds 51 elements, the second 52 to 101, and the rest follow on the
        // third. The last element gets no separator, only the closing bracket.
        if (i < 120) expected += (i == 51 || i == 101) ? "\n" : " ";
    }
    EXPECT_EQ(Written(numbers), expected + "]");

    Array mixed;
    mixed.PushBack(new Name("N"));
    mixed.PushBack(new Array());
    mixed.PushBack(new Str("s"));
    mixed.PushBack(new Dict());
    mixed.PushBack(new Null());
    mixed.PushBack(new Bool(false));
    // Elements are separated by a blank even next to a delimiter, as in "[] (s)", unlike the
    // values of a dictionary.
    EXPECT_EQ(Written(mixed), "[/N [] (s) <<>> null false]");
}

TEST(ObjWriteDict, ABlankOnlyBeforeValuesThatDoNotStartWithADelimiter) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* kid = impl.AddObj(new Name("NotLoadedToDecide"));
    Indirect* named = impl.AddObj(new Name("Target"));

    auto* page = new Dict();
    page->Put(Name("Type"), new Name("Page"));
    page->Put(Name("Count"), new Number(3));
    auto* kids = new Array();
    kids->PushBack(kid);
    page->Put(Name("Kids"), kids);
    impl.AddObj(page);
    const std::string k = std::to_string(kid->GetObjNum());
    // The keys come out as Count, Kids, Type although they were put in as Type, Count, Kids, so
    // the expected text does not depend on the order of the Put calls.
    EXPECT_EQ(Written(*page), "<</Count 3/Kids[" + k + " 0 R]/Type/Page>>");

    Dict all;
    all.Put(Name("A"), new Bool(true));
    all.Put(Name("B"), new Null());
    all.Put(Name("C"), new Number(0.5));
    all.Put(Name("D"), named);  // a name behind a reference: still a blank
    all.Put(Name("E"), new Str(")"));
    all.Put(Name("F"), new Dict());
    all.Put(Name("G"), new Array());
    all.Put(Name("H"), new Name("x y"));
    // Keys are escaped like name values. This one follows H in the output because lower case sorts
    // after upper case.
    all.Put(Name("a b"), new Number(1));
    const std::string d = std::to_string(named->GetObjNum());
    EXPECT_EQ(Written(all),
              "<</A true/B null/C 0.5/D " + d + " 0 R/E(\\))/F<<>>/G[]/H/x#20y/a#20b 1>>");
    EXPECT_EQ(Written(Dict()), "<<>>");
}

// Deep and failing writes ----------------------------------------------------------

// An array nested depth levels deep, built from the inside out.
std::unique_ptr<Array> Nested(UInt32 depth) {
    auto outer = std::make_unique<Array>();
    // Starts at 1 because the array made above is already the first level: depth 3 adds two more
    // around it. Each release hands the inner array to the new outer one, which owns it from then
    // on.
    for (UInt32 i = 1; i < depth; ++i) {
        auto next = std::make_unique<Array>();
        next->PushBack(outer.release());
        outer = std::move(next);
    }
    return outer;
}

TEST(ObjWriteBounds, NestingIsBoundedAndTheBoundResetsAfterAFailure) {
    auto deep = Nested(kMaxSyntaxNesting);
    const std::string written = Written(*deep);
    EXPECT_EQ(written, std::string(kMaxSyntaxNesting, '[') + std::string(kMaxSyntaxNesting, ']'));

    auto too_deep = Nested(kMaxSyntaxNesting + 1);
    EXPECT_EQ(MessageOf([&] { Written(*too_deep); }), "Exceeds maximum nesting level");

    // Dictionaries count too.
    auto* inner = new Dict();
    // Two dictionaries stand around a chain of arrays that would just fit by itself, so this fails
    // only if dictionaries add to the same count as arrays.
    inner->Put(Name("K"), Nested(kMaxSyntaxNesting).release());
    Dict outer;
    outer.Put(Name("D"), inner);
    EXPECT_EQ(MessageOf([&] { Written(outer); }), "Exceeds maximum nesting level");

    // Both failures above left the writer by an exception. A shallow write still succeeds, so the
    // level count must be wound back on that path too.
    EXPECT_EQ(Written(*Nested(3)), "[[[]]]");
}

TEST(ObjWriteBounds, AReferenceToItselfIsWrittenAsAReference) {
    SDFDoc doc;
    auto* array = new Array();
    Indirect* self = doc.GetImpl()->AddObj(array);
    array->PushBack(self);
    array->PushBack(self);
    const std::string n = std::to_string(self->GetObjNum());
    // The array holds its own entry twice, and each is written by number without visiting the
    // target; following it would never end.
    EXPECT_EQ(Written(*array), "[" + n + " 0 R " + n + " 0 R]");
}

TEST(ObjWriteBounds, AWriterFailurePassesOnAndKeepsWhatWasWritten) {
    Array numbers;
    for (int i = 0; i < 100; ++i) numbers.PushBack(new Number(1000 + i));
    StringSink sink(8, 16);
    Filters::FilterWriter writer(&sink);
    // Calls Write directly, not through Written, because the sink has to outlive the exception for
    // its content to be examined.
    EXPECT_EQ(MessageOf([&] { numbers.Write(writer, nullptr); }), "Output stream is corrupt");
    // Eleven bytes are the bracket and two numbers of four digits, each with its blank: 1 + 5 + 5.
    EXPECT_EQ(sink.m_out.substr(0, 11), "[1000 1001 ");
}

// Number source texts -----------------------------------------------------------------

// A stand-in for the save's lookup: the copy of one object "as read from the
// file", searched at the number's path; the same value gives the text.
struct SourceCopy {
    Obj* copy_root = nullptr;
    int calls = 0;
};

bool LookUpInCopy(void* state, const Number& number, StringRef& text) {
    auto& source = *static_cast<SourceCopy*>(state);
    // Counted before anything can fail, so lookups that find no text are included.
    ++source.calls;
    try {
        DirectPath path;
        // The path runs from the number's indirect entry down to the number, and the same path is
        // then followed from copy_root. The copy must therefore have the same layout as the
        // document's object.
        FindDirectPath(const_cast<Indirect*>(number.GetIndirect()), &number, path);
        const auto* original =
            dynamic_cast<const OriginalStringNumber*>(FollowDirectPath(source.copy_root, path));
        // The cast gives null when the object at that place carries no source text. The values are
        // compared exactly, so a number changed from 1.5 to 1.504 is refused and gets formatted
        // instead.
        if (!original || original->GetNumber() != number.GetNumber()) return false;
        text = original->GetSourceText();
        return true;
    } catch (const Common::Exception&) {
        // A path that cannot be found or followed only means there is no source text; letting the
        // exception out would abort the whole write.
        return false;
    }
}

TEST(ObjWriteNumber, UnchangedNumbersKeepTheirSourceTextWhenTheSaveAsks) {
    SDFDoc doc;
    auto* dict = new Dict();
    auto* widths = new Array();
    auto* width = new Number(1.5);
    widths->PushBack(new Number(7));
    widths->PushBack(width);
    dict->Put(Name("W"), widths);
    doc.GetImpl()->AddObj(dict);

    // Mirrors the document's dictionary key for key and index for index, with spellings that
    // formatting would not produce, so a text taken from the copy is easy to recognise.
    Dict copy;
    auto* copy_widths = new Array();
    copy_widths->PushBack(new OriginalStringNumber(7, "007"));
    copy_widths->PushBack(new OriginalStringNumber(1.5, "1.50"));
    copy.Put(Name("W"), copy_widths);

    SourceCopy source{&copy};
    SaveContext keep{&source, &LookUpInCopy};
    EXPECT_EQ(Written(*dict, &keep), "<</W[007 1.50]>>");
    width->SetNumber(1.504);
    EXPECT_EQ(Written(*width, &keep), "1.504");
    width->SetNumber(2);
    EXPECT_EQ(Written(*width, &keep), "2");

    // Without the state, or without a context, nothing is looked up.
    const int calls = source.calls;
    // LookUpInCopy dereferences its state, so the writer has to check for null before calling it;
    // the unchanged call count below confirms that it does.
    SaveContext no_state{nullptr, &LookUpInCopy};
    EXPECT_EQ(Written(*dict, &no_state), "<</W[7 2]>>");
    EXPECT_EQ(Written(*dict, nullptr), "<</W[7 2]>>");
    EXPECT_EQ(source.calls, calls);

    // A number created in memory is not in the copy.
    widths->PushBack(new Number(0.25));
    // Three outcomes in one array: 7 still matches and keeps "007", the second number is now 2
    // where the copy has 1.5, and the third has no counterpart, so both of these are formatted.
    EXPECT_EQ(Written(*widths, &keep), "[007 2 0.25]");
}

}  // namespace
}  // namespace kzr::SDF
