// The colour-space model: family classification, the factory, sharing of
// implementations through a document's registry, the standard set, the
// operations a kind does not support, empty handles, default-space
// substitution, and spaces that reach themselves through references.
#include "PDF/Color/ColorSpace.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/StdColorSpaces.h"
#include "SDF/Name.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResourceRegistry.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using Common::ColorComponents;
using support::CatchReport;
using support::MessageOf;
using testing::ColorSpaceDoc;

// One row pairs the text of an indirect object with the family it must be classified as. The text
// need not describe a usable space: references such as 3 0 R and 9 0 R name objects the test never
// defines.
struct FamilyCase {
    const char* object;
    int family;
};

// Objects 5 on: each case's object in one document.
const FamilyCase kFamilyCases[] = {
    {"/G", ColorSpace::e_device_gray},
    {"/DeviceGray", ColorSpace::e_device_gray},
    {"/RGB", ColorSpace::e_device_rgb},
    {"/CMYK", ColorSpace::e_device_cmyk},
    {"/I", ColorSpace::e_indexed},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", ColorSpace::e_indexed},
    {"<< /N 3 /Length 0 >>\nstream\n\nendstream", ColorSpace::e_icc},
    {"[/ICCBased 3 0 R]", ColorSpace::e_icc},
    {"[/CalRGB << /WhitePoint [1 1 1] >>]", ColorSpace::e_cal_rgb},
    {"/CalGray", ColorSpace::e_cal_gray},
    {"/Lab", ColorSpace::e_lab},
    {"[/Separation /Spot /DeviceCMYK 9 0 R]", ColorSpace::e_separation},
    {"[/DeviceN [/A /B] /DeviceCMYK 9 0 R]", ColorSpace::e_device_n},
    {"[/Pattern /DeviceRGB]", ColorSpace::e_pattern},
    {"/DeviceRGBX", ColorSpace::e_null},
    {"null", ColorSpace::e_null},
    {"[null /DeviceRGB]", ColorSpace::e_null},
    // A dictionary is classified by its first name value in key order.
    {"<< /A 1 /B /CMYK /C /G >>", ColorSpace::e_device_cmyk},
};

// Classification reads a name and does not build the space, which is why rows with unresolvable
// references still get their family. The /DeviceRGBX row shows that a name must match whole: a
// known name with one more letter is e_null.
TEST(ColorSpaceFamily, ClassifiesNamesArraysStreamsAndDictionaries) {
    for (const FamilyCase& c : kFamilyCases) {
        // Each case is object 5 of a document of its own, so no row can see an object or a
        // registered space of another row.
        ColorSpaceDoc doc({{5, c.object}});
        EXPECT_EQ(GetColorSpaceFamily(doc.Obj(5)), c.family) << c.object;
    }
    // A null pointer gives the same answer as a null object and does not throw.
    EXPECT_EQ(GetColorSpaceFamily(nullptr), ColorSpace::e_null);
}

// In contrast to an unknown name, which is e_null, these objects offer no name at all, so the
// request for one throws. An array is opened only once: in [[/DeviceRGB]] the first element is
// again an array and its inner name is not looked for.
TEST(ColorSpaceFamily, AValueThatIsNoNameFailsInTheObjectLayer) {
    for (const char* object : {"[]", "42", "<< /A 1 >>", "[[/DeviceRGB]]"}) {
        ColorSpaceDoc doc({{5, object}});
        EXPECT_EQ(MessageOf([&] { GetColorSpaceFamily(doc.Obj(5)); }),
                  "GetName() can't be invoked on Obj of this type.")
            << object;
    }
}

// Types are written as plain numbers here, so the test also pins the values behind the
// enumerators. A Pattern has 0 components whether or not it has a base, and an Indexed space has
// 1, the index, even over a base of three.
TEST(ColorSpaceFactory, BuildsEachKindItKnowsAndRefusesTheRest) {
    struct Case {
        const char* object;
        int type;
        int components;
    } const cases[] = {
        {"/DeviceGray", 0, 1},      {"[/DeviceRGB]", 1, 3},     {"/CMYK", 2, 4},
        {"/Pattern", 8, 0},         {"[/Pattern /G]", 8, 0},    {"[/I /RGB 0 <000000>]", 7, 1},
    };
    for (const Case& c : cases) {
        ColorSpaceDoc doc({{5, c.object}});
        ColorSpace cs(doc.Obj(5));
        ASSERT_FALSE(cs.IsEmpty()) << c.object;
        EXPECT_EQ(cs.GetType(), c.type) << c.object;
        EXPECT_EQ(cs.GetComponentNum(), c.components) << c.object;
    }
    ColorSpaceDoc doc({{5, "/Unknown"}});
    // The factory throws for a name it does not know, although GetColorSpaceFamily answers e_null
    // for such a name without failing.
    const support::ExceptionReport report = CatchReport([&] { ColorSpace cs(doc.Obj(5)); });
    EXPECT_EQ(report.message, "Unknown color space.");
    EXPECT_EQ(report.function, "Create");
    EXPECT_EQ(doc.Doc().GetImpl()->m_caches.m_resources.Size(), 0u) << "a failed space registers nothing";
    EXPECT_TRUE(ColorSpace(nullptr).IsEmpty());
    // A null object, also through a reference, gives an empty handle.
    ColorSpaceDoc nulls({{5, "null"}});
    EXPECT_TRUE(ColorSpace(nulls.Obj(5)).IsEmpty());
    EXPECT_TRUE(ColorSpace(nulls.Obj(4)).IsEmpty()) << "a free entry";
}

// Follows one space through the registry: shared by live handles, kept while idle, evicted under
// pressure, and built anew on the next request.
TEST(ColorSpaceSharing, HandlesOfOneObjectShareOneImplementationUntilEvicted) {
    // Object 5 and 30 others: more than the registry keeps idle.
    ColorSpaceDoc doc({{5, "[/Pattern /DeviceRGB]"}, {6, "/DeviceGray"}, {7, "/DeviceCMYK"}, {8, "/DeviceRGB"},
                       {9, "/G"}, {10, "/RGB"}, {11, "/CMYK"}, {12, "[/G]"}, {13, "[/RGB]"}, {14, "[/CMYK]"},
                       {15, "/Pattern"}, {16, "[/Pattern]"}, {17, "[/DeviceGray]"}, {18, "[/DeviceRGB]"},
                       {19, "[/DeviceCMYK]"}, {20, "[/Pattern /G]"}, {21, "[/Pattern /CMYK]"},
                       {22, "[/Pattern /RGB]"}, {23, "[/Pattern 6 0 R]"}, {24, "[/Pattern 7 0 R]"},
                       {25, "[/Pattern 8 0 R]"}, {26, "[/I /G 0 <00>]"}, {27, "[/I /RGB 0 <000000>]"},
                       {28, "[/I /CMYK 0 <00000000>]"}, {29, "[/I 6 0 R 0 <00>]"}, {30, "[/I 8 0 R 0 <000000>]"},
                       {31, "[/I 7 0 R 0 <00000000>]"}, {32, "[/Pattern 26 0 R]"}, {33, "[/Pattern 27 0 R]"},
                       {34, "[/Pattern 28 0 R]"}, {35, "[/Pattern 29 0 R]"}});
    SDF::SharedResourceRegistry& registry = doc.Doc().GetImpl()->m_caches.m_resources;
    // The registry is asked by key, so the test can look for an entry without making a ColorSpace,
    // which would itself register the space or put it back in use.
    SDF::Obj* key = SDF::SharedResourceRegistry::KeyOf(doc.Obj(5), true);
    SDF::Obj* held_key = SDF::SharedResourceRegistry::KeyOf(doc.Obj(35), true);
    // Kept beyond the handles it came from, and only ever compared, never dereferenced.
    Color::ColorSpaceImpl* first = nullptr;
    {
        ColorSpace a(doc.Obj(5));
        ColorSpace b(doc.Obj(5));
        first = a.GetImpl();
        EXPECT_EQ(b.GetImpl(), first);
        // The base made from element 1 is shared like any space.
        EXPECT_EQ(a.GetBaseColorSpace().GetImpl(), b.GetBaseColorSpace().GetImpl());
    }
    ASSERT_NE(registry.Lookup(key), nullptr) << "released handles leave the space registered";
    {
        // The same pointer as before proves that an idle entry is taken up again and not rebuilt.
        ColorSpace c(doc.Obj(5));
        EXPECT_EQ(c.GetImpl(), first);
    }
    // Idle entries are evicted, the oldest first, once more than 20 are
    // kept; one in use stays.
    ColorSpace held(doc.Obj(35));
    // Each of these 29 spaces is released at the end of its turn and becomes idle. That is more
    // than the 20 idle entries kept, so object 5, idle since before the loop, has to go, while
    // object 35 stays because held still refers to it.
    for (unsigned n = 6; n <= 34; ++n) {
        ColorSpace other(doc.Obj(n));
        // Measured while other is alive, so the entry in use counts too. The bound holds on every
        // turn, not just at the end.
        EXPECT_LE(registry.Size(), SDF::SharedResourceRegistry::kSoftLimit + 1);
    }
    EXPECT_EQ(registry.Lookup(key), nullptr);
    EXPECT_NE(registry.Lookup(held_key), nullptr);
    // Only the type and the registration are checked. Comparing with first would prove nothing,
    // since a new implementation may or may not land at the old address.
    ColorSpace again(doc.Obj(5));
    EXPECT_EQ(again.GetType(), ColorSpace::e_pattern);
    EXPECT_NE(registry.Lookup(key), nullptr);
}

// Without a document there is no registry, so two handles made from the same object get two
// implementations. Copying a handle is then the only way to share one.
TEST(ColorSpaceSharing, ASpaceOfNoDocumentIsItsHandlesAlone) {
    // Declared before the handles, so it is destroyed after them.
    SDF::Name name("DeviceCMYK");
    ColorSpace a(&name);
    EXPECT_EQ(a.GetType(), ColorSpace::e_device_cmyk);
    // Not borrowed means the handle takes part in the ownership, unlike handles to the standard
    // set, which are borrowed.
    EXPECT_FALSE(a.GetHandle().IsBorrowed());
    ColorSpace b(&name);
    EXPECT_NE(a.GetImpl(), b.GetImpl()) << "nothing to share through";
    ColorSpace copy = a;
    EXPECT_EQ(copy.GetImpl(), a.GetImpl());
    // The leak check sees each implementation freed with its last handle.
}

// A resource of another kind registered under the object of a space.
class NotAColorSpace : public SDF::SharedResource {
public:
    // Takes the object it is to be registered under. The pointer is kept as it is, so the document
    // must outlive the resource.
    explicit NotAColorSpace(SDF::Obj* obj) : m_obj(obj) {}
    SDF::Obj* GetSDFObj() const override { return m_obj; }
    // Answers the document of the object, the same one in which a colour space for that object
    // would be looked up.
    SDF::SDFDoc* GetDoc() const override { return m_obj->GetDoc(); }

private:
    // Belongs to the document, not to this resource.
    SDF::Obj* m_obj;
};

// A registry entry is found by object, not by kind, so the constructor can meet a resource that is
// no colour space. It must report that instead of using the entry as an implementation.
TEST(ColorSpaceSharing, AnotherKindOfResourceUnderTheObjectIsCorrupt) {
    ColorSpaceDoc doc({{5, "/DeviceRGB"}});
    SDF::ResourceHandle font;
    // Registered before any ColorSpace is made, and font stays in scope, so the entry is in use
    // when the constructor looks it up.
    ASSERT_TRUE(font.Register(new NotAColorSpace(doc.Obj(5))));
    const support::ExceptionReport report = CatchReport([&] { ColorSpace cs(doc.Obj(5)); });
    EXPECT_EQ(report.message, "Corrupt CS");
    EXPECT_EQ(report.condition, "v");
    EXPECT_EQ(report.function, "ColorSpace");
}

TEST(StdColorSpaces, AreMadeOnFirstUseSharedAndNeverFreedByTheirUsers) {
    // The standard set is shared by the whole process. Holding the lock for the whole test keeps
    // other users of the mutex from making or freeing the set between two checks, and a recursive
    // mutex lets this thread take it again in the calls below.
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    // Another test in the same process may already have made the set, so it is dropped first to
    // give a known start.
    FreeStdColorSpaces();
    EXPECT_EQ(GetStdColorSpaces(), nullptr);
    {
        ColorSpace rgb1 = ColorSpace::CreateDeviceRGB();
        ColorSpace rgb2 = ColorSpace::CreateDeviceRGB();
        ASSERT_NE(GetStdColorSpaces(), nullptr);
        EXPECT_EQ(rgb1.GetImpl(), rgb2.GetImpl());
        EXPECT_TRUE(rgb1.GetHandle().IsBorrowed());
        // Standard spaces belong to no document, which is why one instance can serve all of them.
        EXPECT_EQ(rgb1.GetImpl()->GetDoc(), nullptr);
    }
    // Releasing the users freed nothing: the set still answers the same space.
    Color::ColorSpaceImpl* rgb = ColorSpace::CreateDeviceRGB().GetImpl();
    // The factory function and the set's own accessor must lead to the same implementation.
    EXPECT_EQ(GetStdColorSpaces()->RGB().GetImpl(), rgb);
    const struct {
        ColorSpace cs;
        int type;
    } entries[] = {{ColorSpace::CreateDeviceGray(), 0},
                   {ColorSpace::CreateDeviceRGB(), 1},
                   {ColorSpace::CreateDeviceCMYK(), 2},
                   {ColorSpace::CreatePattern(), 8}};
    for (const auto& e : entries) EXPECT_EQ(e.cs.GetType(), e.type);
    // The standard Pattern has no underlying space and says so with an empty handle, without
    // throwing.
    EXPECT_TRUE(ColorSpace::CreatePattern().GetBaseColorSpace().IsEmpty());
    StdColorSpaces* set = &CreateStdColorSpaces();
    // A second call returns the existing set, since handles already given out refer to its spaces.
    EXPECT_EQ(&CreateStdColorSpaces(), set);
}

// Splits the operations in two groups: those that throw when the kind lacks them, and those that
// answer with an empty handle or a null pointer, so that a caller may simply ask.
TEST(ColorSpaceModel, OperationsAKindDoesNotSupportFailAndChangeNothing) {
    ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    ColorComponents out;
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"GetHighVal", [&] { rgb.GetHighVal(); }},
        {"GetLookupTable", [&] { rgb.GetLookupTable(); }},
        {"GetBaseColor", [&] { rgb.GetBaseColor(0, out); }},
        {"GetBaseCompNum", [&] { rgb.GetBaseCompNum(); }},
        {"IsAll", [&] { rgb.GetImpl()->IsAll(); }},
    };
    for (const auto& c : cases) {
        const support::ExceptionReport report = CatchReport(c.call);
        // The message starts with the name of the operation, for example "GetHighVal() can't be
        // applied to this type of color space.", and the same name is reported as the function. A
        // condition of "false" means the check fails unconditionally for this kind.
        EXPECT_EQ(report.message, std::string(c.operation) + "() can't be applied to this type of color space.");
        EXPECT_EQ(report.function, c.operation);
        EXPECT_EQ(report.condition, "false");
    }
    // From here on the questions that have an empty answer for device spaces: no alternate, no
    // base and no channel maps.
    EXPECT_TRUE(ColorSpace::CreateDeviceGray().GetAlternateColorSpace().IsEmpty());
    EXPECT_TRUE(rgb.GetBaseColorSpace().IsEmpty());
    EXPECT_EQ(rgb.GetCmykChannelMap(), nullptr);
    EXPECT_EQ(rgb.GetChannelCmykMap(), nullptr);
    // Both vectors are passed empty and come back with one entry for each of the four CMYK
    // components.
    std::vector<double> low, range;
    ColorSpace::CreateDeviceCMYK().InitComponentRanges(low, range);
    EXPECT_EQ(low, std::vector<double>(4, 0.0));
    EXPECT_EQ(range, std::vector<double>(4, 1.0));
}

// Only a Separation or DeviceN colorant can be None; every other kind
// answers false rather than failing, so a caller need not check the kind.
TEST(ColorSpaceModel, IsNoneIsFalseForKindsWithoutColorants) {
    // Object 8 reaches its profile through object 12, an empty stream that names /DeviceRGB as its
    // alternate. Object 11 puts a Separation named /None under an Indexed space, the one case here
    // where a colorant None exists at all.
    ColorSpaceDoc doc({
        {5, "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"},
        {6, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"},
        {7, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"},
        {8, "[/ICCBased 12 0 R]"},
        {9, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"},
        {10, "[/Pattern /DeviceRGB]"},
        {11, "[/Indexed [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>] 1 <00FF>]"},
        {12, "<< /N 3 /Alternate /DeviceRGB /Length 0 >>\nstream\n\nendstream"},
    });
    const struct {
        const char* what;
        ColorSpace cs;
    } cases[] = {
        {"DeviceGray", ColorSpace::CreateDeviceGray()},
        {"DeviceRGB", ColorSpace::CreateDeviceRGB()},
        {"DeviceCMYK", ColorSpace::CreateDeviceCMYK()},
        {"Pattern", ColorSpace::CreatePattern()},
        {"CalGray", ColorSpace(doc.Obj(5))},
        {"CalRGB", ColorSpace(doc.Obj(6))},
        {"Lab", ColorSpace(doc.Obj(7))},
        {"ICCBased", ColorSpace(doc.Obj(8))},
        {"Indexed", ColorSpace(doc.Obj(9))},
        {"Pattern over RGB", ColorSpace(doc.Obj(10))},
        // The Indexed space itself has no colorant; its base answers for it.
        {"Indexed over a None separation", ColorSpace(doc.Obj(11))},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.cs.IsEmpty()) << c.what;
        // Starts as true so that a call which throws, and so never assigns, cannot pass for an
        // answer of false.
        bool none = true;
        // An empty message means that nothing was thrown.
        EXPECT_EQ(MessageOf([&] { none = c.cs.IsNone(); }), "") << c.what;
        EXPECT_FALSE(none) << c.what;
    }
    // The same object as the last case, asked one level down: the base is the /None Separation and
    // answers true.
    EXPECT_TRUE(ColorSpace(doc.Obj(11)).GetBaseColorSpace().IsNone());
}

// A default-constructed handle has no implementation. Each forwarding call must notice this before
// it touches its arguments or the missing implementation, and all report it with the same message
// and condition.
TEST(ColorSpaceModel, EveryOperationOfAnEmptyHandleFails) {
    ColorSpace empty;
    ColorComponents in, out;
    UInt8 bytes[4] = {};
    std::vector<double> low, range;
    const std::function<void()> calls[] = {
        [&] { empty.GetType(); },
        [&] { empty.GetComponentNum(); },
        [&] { empty.InitColor(out); },
        [&] { empty.InitComponentRanges(low, range); },
        [&] { empty.Convert2Gray(in, out); },
        [&] { empty.Convert2Gray(bytes, 1, bytes); },
        [&] { empty.Convert2RGB(in, out); },
        [&] { empty.Convert2RGB(bytes, 1, bytes); },
        [&] { empty.Convert2CMYK(in, out); },
        [&] { empty.Convert2CMYK(bytes, 1, bytes); },
        [&] { empty.GetAlternateColorSpace(); },
        [&] { empty.SetAlternateColorSpace(ColorSpace()); },
        [&] { empty.GetBaseColorSpace(); },
        [&] { empty.SetBaseColorSpace(ColorSpace()); },
        [&] { empty.GetHighVal(); },
        [&] { empty.GetLookupTable(); },
        [&] { empty.GetBaseColor(0, out); },
        [&] { empty.GetBaseCompNum(); },
        [&] { empty.GetCmykChannelMap(); },
        [&] { empty.GetChannelCmykMap(); },
        [&] { empty.IsNone(); },
    };
    // Lambdas carry no name, so the position in the list identifies a failing operation.
    int index = 0;
    for (const auto& call : calls) {
        const support::ExceptionReport report = CatchReport(call);
        EXPECT_EQ(report.message, "NULL ColorSpace") << "operation " << index;
        EXPECT_EQ(report.condition, "mp_impl") << "operation " << index;
        ++index;
    }
    // Copying and IsEmpty are allowed on an empty handle, and the copy is empty as well.
    ColorSpace copy = empty;
    EXPECT_TRUE(copy.IsEmpty());
}

// The function replaces the handle itself when it is of the wanted kind, and otherwise looks at
// the base of the space. Each part below uses an object of its own, so a base replaced in one part
// is not seen by another.
TEST(ColorSpaceModel, ReplaceColorSpaceOfKindLooksOneLevelDeep) {
    ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 0 <FF0000>]"},
                       {6, "[/Pattern /DeviceRGB]"},
                       {7, "/DeviceRGB"},
                       {8, "[/Pattern [/Indexed /DeviceRGB 0 <FF0000>]]"}});
    const ColorSpace replacement = ColorSpace::CreateDeviceCMYK();

    ColorSpace indexed(doc.Obj(5));
    // The base is exchanged inside the Indexed space, which itself remains. The identical
    // implementation pointer shows that the replacement is used, not a copy of it.
    ReplaceColorSpaceOfKind(indexed, replacement, ColorSpace::e_device_rgb);
    EXPECT_EQ(indexed.GetType(), ColorSpace::e_indexed);
    EXPECT_EQ(indexed.GetBaseColorSpace().GetImpl(), replacement.GetImpl());

    ColorSpace pattern(doc.Obj(6));
    // The base is RGB and the kind asked for is gray, so nothing may change.
    ReplaceColorSpaceOfKind(pattern, replacement, ColorSpace::e_device_gray);
    EXPECT_EQ(pattern.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb) << "another kind stays";
    ReplaceColorSpaceOfKind(pattern, replacement, ColorSpace::e_device_rgb);
    EXPECT_EQ(pattern.GetBaseColorSpace().GetImpl(), replacement.GetImpl());

    ColorSpace rgb(doc.Obj(7));
    // Here the handle itself matches, so it is made to refer to the replacement.
    ReplaceColorSpaceOfKind(rgb, replacement, ColorSpace::e_device_rgb);
    EXPECT_EQ(rgb.GetImpl(), replacement.GetImpl());

    ColorSpace nested(doc.Obj(8));
    // The pattern's base is Indexed, not RGB. The RGB space lies one step further down and is left
    // alone.
    ReplaceColorSpaceOfKind(nested, replacement, ColorSpace::e_device_rgb);
    EXPECT_EQ(nested.GetBaseColorSpace().GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb)
        << "only one level is looked at";

    ColorSpace empty;
    // An empty handle is accepted and stays empty, where the member operations would throw.
    ReplaceColorSpaceOfKind(empty, replacement, ColorSpace::e_device_rgb);
    EXPECT_TRUE(empty.IsEmpty());
}

// A space whose base reaches the space again would rebuild itself without
// end; the nesting limit ends it with our exception.
TEST(ColorSpaceModel, ASpaceThatReachesItselfFailsInsteadOfRecursing) {
    // Each pair gives the texts of objects 5 and 6. The first two rows refer to themselves
    // directly; the last two go round through object 6, once by way of another kind, so the depth
    // has to be counted across kinds and not within one.
    const char* const cycles[][2] = {
        {"[/Indexed 5 0 R 0 <00>]", "[/Indexed /DeviceGray 0 <00>]"},
        {"[/Pattern 5 0 R]", "/DeviceRGB"},
        {"[/Pattern 6 0 R]", "[/Indexed 5 0 R 0 <00>]"},
        {"[/Pattern 6 0 R]", "[/Pattern 5 0 R]"},
    };
    for (const auto& cycle : cycles) {
        ColorSpaceDoc doc({{5, cycle[0]}, {6, cycle[1]}});
        EXPECT_EQ(MessageOf([&] { ColorSpace cs(doc.Obj(5)); }), "Color spaces nested too deeply.") << cycle[0];
        // No half-built level of the cycle may stay behind in the registry.
        EXPECT_EQ(doc.Doc().GetImpl()->m_caches.m_resources.Size(), 0u) << cycle[0];
    }
    // Nesting within the limit builds.
    ColorSpaceDoc doc({{5, "[/Pattern 6 0 R]"}, {6, "[/Pattern 7 0 R]"}, {7, "[/Indexed 8 0 R 0 <00>]"},
                       {8, "/DeviceGray"}});
    // Pattern over Pattern over Indexed over DeviceGray: four spaces deep, and two steps down lies
    // the Indexed one.
    EXPECT_EQ(ColorSpace(doc.Obj(5)).GetBaseColorSpace().GetBaseColorSpace().GetType(), ColorSpace::e_indexed);
}

}  // namespace
}  // namespace kzr::PDF
