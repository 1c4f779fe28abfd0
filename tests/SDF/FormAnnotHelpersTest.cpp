// The XFDF "flags" attribute and "contents" child of an annotation, text
// equality of names and strings, and the field test over looping kids.
#include "SDF/FormAnnotHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/XmlWriter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// What a writer puts out for an element "square" preceded by write().
template <class Write>
std::string WrittenBeforeSquare(Write write) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter out(&sink);
    XmlWriter xml(out, true, false);
    // Runs before the element opens, so an attribute written here lands on "square" and a child
    // element lands in front of it. The expected texts below show both forms: <square
    // flags="print" /> and <contents>hi</contents><square />.
    write(xml);
    xml.StartElement("square");
    xml.EndElement();
    // The result is read from the sink, not from the writer, so whatever the writer still holds
    // has to be pushed out first.
    out.Flush();
    return sink.m_out;
}

// Each row gives the number and the whole expected output. Zero writes no attribute at all, while
// a value with no known bit, such as 0x400, writes an empty one. 6 has bits 1 and 2 set and gives
// the second and third word; 4.9 is cut to 4, which is bit 2 alone. 1e300 is clamped to 2^31-1,
// whose low ten bits are all set, so it gives the same ten words as 0x3FF.
TEST(FormAnnotHelpersTest, FlagsAttribute) {
    const struct {
        double flags;
        const char* xml;
    } cases[] = {
        {0, "<square />"},
        {6, "<square flags=\"hidden,print\" />"},
        {0x80, "<square flags=\"locked\" />"},
        {0x3FF,
         "<square flags=\"invisible,hidden,print,nozoom,norotate,noview,readonly,locked,togglenoview,"
         "lockedcontents\" />"},
        // Bits without a word are dropped, leaving an empty text.
        {0x400, "<square flags=\"\" />"},
        {0x404, "<square flags=\"print\" />"},
        {4.9, "<square flags=\"print\" />"},
        // Past 32 bits: clamped, never a wrapped cast.
        {1e300, "<square flags=\"invisible,hidden,print,nozoom,norotate,noview,readonly,locked,togglenoview,"
                "lockedcontents\" />"},
        {-1e300, "<square flags=\"\" />"},  // -2^31: bit 31 alone
    };
    for (const auto& c : cases) {
        Number value(c.flags);
        EXPECT_EQ(WrittenBeforeSquare([&](XmlWriter& xml) { ExportAnnotFlagsAttribute(xml, value); }), c.xml) << c.flags;
    }
    Name not_a_number("Print");
    // A value of the wrong type is an error for the flags, unlike the contents below, where a name
    // is passed over.
    EXPECT_THROW(WrittenBeforeSquare([&](XmlWriter& xml) { ExportAnnotFlagsAttribute(xml, not_a_number); }),
                 Common::Exception);
}

TEST(FormAnnotHelpersTest, ContentsChild) {
    Str empty("");
    Str plain("a < b");
    // PDF text in UTF-16BE: "é€".
    const UInt8 utf16[] = {0xFE, 0xFF, 0x00, 0xE9, 0x20, 0xAC};
    // The length is passed because the text holds a zero byte. After the FE FF mark, 00E9 becomes
    // C3 A9 in UTF-8 and 20AC becomes E2 82 AC.
    Str unicode(utf16, sizeof utf16);
    Name name("Text");
    auto contents = [](Obj& value) {
        return WrittenBeforeSquare([&](XmlWriter& xml) { ExportAnnotContentsChild(xml, value); });
    };
    EXPECT_EQ(contents(empty), "<square />");
    // A value that is not a string writes nothing and raises no exception.
    EXPECT_EQ(contents(name), "<square />");
    EXPECT_EQ(contents(plain), "<contents>a &lt; b</contents><square />");
    EXPECT_EQ(contents(unicode), "<contents>\xC3\xA9\xE2\x82\xAC</contents><square />");
    SDFDoc doc;
    const UInt8 bytes[] = {'h', 'i'};
    // The string is reached through its indirect object. The length of 2 is needed since the array
    // has no terminator.
    EXPECT_EQ(contents(*SDFDoc::CreateIndirectString(doc, bytes, 2)), "<contents>hi</contents><square />");
}

TEST(FormAnnotHelpersTest, NameAndStringTextEquality) {
    Name yes("Yes");
    Name yes2("Yes");
    Str yes_text("Yes");
    const UInt8 utf16[] = {0xFE, 0xFF, 0x00, 'Y', 0x00, 'e', 0x00, 's'};
    Str yes_utf16(utf16, sizeof utf16);
    Str longer("Yes ");
    Name no("yes");
    Number one(1);
    // An explicit null counts as equal to an absent value, so both forms stand in the table.
    Null null_value;
    const struct {
        const char* what;
        Obj* a;
        Obj* b;
        bool equal;
    } cases[] = {
        {"two absent", nullptr, nullptr, true},
        {"absent and null", nullptr, &null_value, true},
        {"null and name", &null_value, &yes, false},
        {"name and absent", &yes, nullptr, false},
        {"same names", &yes, &yes2, true},
        {"name and string", &yes, &yes_text, true},
        {"string in UTF-16", &yes_text, &yes_utf16, true},
        {"longer text", &yes_text, &longer, false},
        {"letter case", &yes, &no, false},
        {"number", &one, &one, false},
    };
    for (const auto& c : cases) {
        // Each pair is checked in both orders, since the answer must not depend on which side is
        // absent, a name or a string. The number row compares an object with itself and still
        // expects false: being the same object is not enough.
        EXPECT_EQ(SameNameOrStringText(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(SameNameOrStringText(c.b, c.a), c.equal) << c.what;
    }
    // Indirect values compare by what they hold.
    SDFDoc doc;
    const UInt8 bytes[] = {'Y', 'e', 's'};
    EXPECT_TRUE(SameNameOrStringText(SDFDoc::CreateIndirectString(doc, bytes, 3), &yes));
    EXPECT_TRUE(SameNameOrStringText(SDFDoc::CreateIndirectName(doc, "Yes"), &yes_utf16));
}

TEST(FormAnnotHelpersTest, FieldTestLooksDownTheKids) {
    SDFDoc doc;
    Indirect* with_t = SDFDoc::CreateIndirectDict(doc);
    with_t->Put(Name("T"), new Str("name"));
    Indirect* kid_with_t = SDFDoc::CreateIndirectDict(doc);
    Obj* kids = kid_with_t->Put(Name("Kids"), new Array())->second;
    // A kid that is no dictionary comes first, so the walk has to pass over it to reach the one
    // with T.
    kids->PushBack(new Number(3));
    kids->PushBack(with_t);
    Indirect* kids_without_t = SDFDoc::CreateIndirectDict(doc);
    Indirect* widget = SDFDoc::CreateIndirectDict(doc);
    widget->Put(Name("Subtype"), new Name("Widget"));
    // The widget has a Subtype but no T, so having kids does not by itself make a field.
    kids_without_t->Put(Name("Kids"), new Array())->second->PushBack(widget);
    // Two nodes that list each other, neither with T.
    Indirect* loop_a = SDFDoc::CreateIndirectDict(doc);
    Indirect* loop_b = SDFDoc::CreateIndirectDict(doc);
    loop_a->Put(Name("Kids"), new Array())->second->PushBack(loop_b);
    loop_b->Put(Name("Kids"), new Array())->second->PushBack(loop_a);
    // A chain deeper than any walk follows, with T at its end.
    Obj* deep = SDFDoc::CreateIndirectDict(doc);
    // Keeps the first node, because deep moves down to the newest one on each round. T ends up 300
    // levels below top.
    Obj* top = deep;
    for (int i = 0; i < 300; ++i) {
        Obj* next = SDFDoc::CreateIndirectDict(doc);
        deep->Put(Name("Kids"), new Array())->second->PushBack(next);
        deep = next;
    }
    deep->Put(Name("T"), new Str("deep"));
    Indirect* not_dict = SDFDoc::CreateIndirectArray(doc);

    EXPECT_TRUE(IsFormFieldDict(with_t));
    EXPECT_TRUE(IsFormFieldDict(kid_with_t));
    EXPECT_FALSE(IsFormFieldDict(kids_without_t));
    // The walk must come to an end here as well as give the right answer.
    EXPECT_FALSE(IsFormFieldDict(loop_a));
    // T does exist below top, but out of the walk's reach, so the answer is false rather than an
    // error.
    EXPECT_FALSE(IsFormFieldDict(top));
    EXPECT_FALSE(IsFormFieldDict(not_dict));
    EXPECT_FALSE(IsFormFieldDict(nullptr));
}

}  // namespace
}  // namespace kzr::SDF
