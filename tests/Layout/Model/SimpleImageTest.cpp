// Images: what their data may be read from (only what the caller's policy
// allows, read to the end, capped), their property setters, and a written
// form that holds no address.
#include "Layout/Model/SimpleImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/JsonSerializer.h"
#include "Filters/Filter.h"
#include "Filters/URIDataProvider.h"
#include "Filters/iDataProvider.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/ResourcePolicy.h"
#include "Support/ShortWindowFilter.h"

namespace kzr::Layout {
namespace {

namespace fs = std::filesystem;

// Follows an image from its name or held data to the bytes it loads, and from its properties to
// the written form. The fixture lays out one file inside an allowed folder and one beside it, and
// a ResourcePolicy set on the image or taken from its document decides which can be read. Loaded
// turns a read into a string and ImageJson does the same for the properties, so most tests set up
// an image and compare text. This provider stands in for a source that delivers its bytes in small
// pieces.
class ImageTrickleProvider : public Filters::iDataProvider {
public:
    explicit ImageTrickleProvider(std::string bytes) : m_bytes(std::move(bytes)) {}
    // Makes a fresh filter over the whole byte string per call, so the same provider can serve
    // several loads from the start. Only the last path asked for is kept.
    Filters::FilterPtr GetDataForPath(const char* path) override {
        m_asked.assign(path);
        // Every window is short: 1 to 13 bytes.
        return std::make_unique<kzr::test::ShortWindowFilter>(m_bytes, 13);
    }
    std::string m_asked;

private:
    std::string m_bytes;
};

// Writes the properties alone, without any enclosing element, so the result is one compact JSON
// object with property ids as its keys.
std::string ImageJson(const SimpleImage& image, UInt32 flags = 0) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    image.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

std::string Loaded(const SimpleImage& image) {
    FlexVector<UInt8> buffer;
    const ImageData data = image.ReadImageData(buffer);
    return data.data ? std::string(reinterpret_cast<const char*>(data.data), data.size) : std::string("<none>");
}

class SimpleImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_root = fs::temp_directory_path() / ("kzr-image-" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "images");
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test reads it. The two files differ in content, so that reading the wrong one shows.
        std::ofstream(m_root / "images" / "a.png") << "inside";
        std::ofstream(m_root / "outside.png") << "outside";
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(SimpleImageTest, ReadsOnlyWhatThePolicyAllows) {
    ResourcePolicy policy;
    ASSERT_TRUE(policy.AllowFilesUnder((m_root / "images").string()));
    struct Case {
        std::string name;
        // False leaves the image with no policy at all, and it has no document to take one from.
        // The data: name still loads then, since its bytes are in the name itself.
        bool with_policy;
        const char* expected;
    } cases[] = {
        {(m_root / "images" / "a.png").string(), false, "<none>"},  // no policy: no files at all
        {"data:,abc", false, "abc"},
        {(m_root / "images" / "a.png").string(), true, "inside"},
        {"a.png", true, "inside"},
        {(m_root / "outside.png").string(), true, "<none>"},  // an absolute path out of the folder
        {"../outside.png", true, "<none>"},
        {"file://" + (m_root / "outside.png").string(), true, "<none>"},
        {"http://127.0.0.1:9/x.png", true, "<none>"},  // no network unless allowed
        {"missing.png", true, "<none>"},
        {"", true, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleImage image;
        // Relative names resolve against the allowed folder: "a.png" is found there, while
        // "../outside.png" leaves it and is refused even though the file exists.
        image.SetName(c.name);
        if (c.with_policy) image.SetResourcePolicy(&policy);
        EXPECT_EQ(Loaded(image), c.expected);
    }
}

TEST_F(SimpleImageTest, AnImageInADocumentReadsThroughTheDocumentsPolicy) {
    SimpleFlowDocument document;
    SimpleImage* image = document.RootNode().AddChild<SimpleImage>(ChildPosition::End());
    ASSERT_TRUE(image);
    image->SetName((m_root / "images" / "a.png").string());
    EXPECT_EQ(Loaded(*image), "<none>");  // a new document allows no files
    // Nothing is called on the image between the two loads, so the document's policy must be
    // looked up at the time of reading, not when the image is added or named.
    ASSERT_TRUE(document.MutablePolicy().AllowFilesUnder((m_root / "images").string()));
    EXPECT_EQ(Loaded(*image), "inside");
    image->SetName((m_root / "outside.png").string());
    EXPECT_EQ(Loaded(*image), "<none>");
    // A policy set on the image itself wins over the document's.
    ResourcePolicy none;
    image->SetName("a.png");
    EXPECT_EQ(Loaded(*image), "inside");
    // An empty policy on the image blocks a file the document allows: the two are not merged.
    image->SetResourcePolicy(&none);
    EXPECT_EQ(Loaded(*image), "<none>");
}

TEST_F(SimpleImageTest, ReadsShortWindowsToTheEndAndStopsAtTheCap) {
    std::string bytes(100000, '\0');
    // Seven is odd, so the pattern runs through all 256 byte values before repeating. A window
    // that is dropped or read twice therefore shifts the content or changes the length.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ImageTrickleProvider provider(bytes);
    ResourcePolicy policy;
    SimpleImage image;
    image.SetName("picture.png");
    image.SetDataProvider(&provider);
    image.SetResourcePolicy(&policy);
    const std::string loaded = Loaded(image);
    EXPECT_EQ(loaded.size(), bytes.size());  // every window short, the source read whole
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of 100000 bytes.
    EXPECT_TRUE(loaded == bytes);
    EXPECT_EQ(provider.m_asked, "picture.png");

    // The image refers to the policy instead of copying it, so the new cap of 99999 applies to the
    // next load without setting the policy again.
    policy.SetMaxBytes(bytes.size() - 1);
    EXPECT_EQ(Loaded(image), "<none>");  // past the cap: nothing, and no exception

    // A provider's name that is a URI still obeys the policy.
    image.SetName("file://" + (m_root / "outside.png").string());
    // Lifts the cap back to 100000, so the refusal below can come only from the file name.
    policy.SetMaxBytes(bytes.size());
    EXPECT_EQ(Loaded(image), "<none>");
}

TEST_F(SimpleImageTest, HeldDataWinsAndTheBufferIsUntouched) {
    static const UInt8 kBytes[] = {1, 2, 3};
    SimpleImage image;
    // This name could be loaded without a policy, so getting the three held bytes shows that it is
    // not consulted.
    image.SetName("data:,ignored");
    image.SetData(kBytes, 3);
    FlexVector<UInt8> buffer;
    // One element put in beforehand: clearing the buffer or appending to it would change the size
    // checked at the end.
    buffer.PushBack(9);
    const ImageData data = image.ReadImageData(buffer);
    // The same pointer comes back, not a copy, so the bytes given to SetData have to outlive the
    // image's use of them.
    EXPECT_EQ(data.data, kBytes);
    EXPECT_EQ(data.size, 3u);
    EXPECT_EQ(buffer.size(), 1u);
}

TEST_F(SimpleImageTest, SettersByProperty) {
    SimpleImage image;
    // Sizes arrive in fortieths of a point and are truncated first: 100.9 becomes 100 and reads as
    // 2.5 pt, and -800 reads as -20. The rotation is no length and keeps its fraction.
    const double width = 100.9, height = -800, rotation = 33.5;
    const bool yes = true;
    EXPECT_TRUE(image.SetProperty(Prop::Width, PropertyValue::Number(width), 0));
    EXPECT_TRUE(image.SetProperty(Prop::Height, PropertyValue::Number(height), 0));
    EXPECT_TRUE(image.SetProperty(Prop::Rotation, PropertyValue::Number(rotation), 0));
    EXPECT_TRUE(image.SetProperty(Prop::FlipVertical, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(image.SetProperty(Prop::Name, PropertyValue::String("a.png"), 0));
    EXPECT_EQ(image.GetWidth(), 2.5);
    EXPECT_EQ(image.GetHeight(), -20);
    EXPECT_EQ(image.GetRotation(), 33.5);
    EXPECT_TRUE(image.GetFlipVertical());
    EXPECT_EQ(image.GetName(), "a.png");
    // Wrong kinds give the neutral value.
    EXPECT_TRUE(image.SetProperty(Prop::Width, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(image.SetProperty(Prop::Name, PropertyValue::Number(width), 0));
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetName(), "");

    // A size without a data pointer changes nothing.
    const double size = 5;
    image.SetProperty(Prop::DataSize, PropertyValue::Number(size), 0);
    EXPECT_EQ(image.GetData().size, 0u);
    static UInt8 bytes[8] = {};
    // The pointer goes first, then the size. The image then covers 5 bytes of the 8-byte array.
    image.SetProperty(Prop::DataPointer, PropertyValue::Object(bytes), 0);
    image.SetProperty(Prop::DataSize, PropertyValue::Number(size), 0);
    EXPECT_EQ(image.GetData().data, bytes);
    EXPECT_EQ(image.GetData().size, 5u);

    image.SetProperty(Prop::SourcePackage, PropertyValue::String("URI"), 0);
    EXPECT_EQ(image.GetDataProvider(), &GetURIDataProvider());
    // An unknown package name resets the provider to null; it does not leave the URI provider from
    // the line before in place.
    image.SetProperty(Prop::SourcePackage, PropertyValue::String("other"), 0);
    EXPECT_EQ(image.GetDataProvider(), nullptr);

    // Unknown ids go to the container.
    EXPECT_TRUE(image.SetProperty(Prop::QRCodeData, PropertyValue::String("HELLO WORLD"), 0));
    EXPECT_TRUE(image.HasContainerProperty(Prop::QRCodeData));
    // The crop is a group of values with a container of its own, which is what a nested write is
    // directed to.
    EXPECT_EQ(image.GetPropertyTarget(Prop::Crop), image.GetCropContainer());
    EXPECT_EQ(image.GetPropertyTarget(Prop::TrackedInsertion), nullptr);  // no document, no change manager
}

TEST_F(SimpleImageTest, WrittenFormHoldsNoAddress) {
    // Two arrays with equal content at different addresses: any address in the output would make
    // the two texts differ.
    static const UInt8 kFirst[] = {'p', 'n', 'g', '!'};
    static const UInt8 kSecond[] = {'p', 'n', 'g', '!'};
    ImageTrickleProvider provider("x");
    SimpleImage a, b;
    const double width = 100.9;
    a.SetProperty(Prop::Width, PropertyValue::Number(width), 0);
    b.SetProperty(Prop::Width, PropertyValue::Number(width), 0);
    a.SetData(kFirst, 4);
    b.SetData(kSecond, 4);
    a.SetDataProvider(&provider);
    b.SetDataProvider(&provider);
    const std::string text = ImageJson(a);
    // Equal images at different addresses write the same bytes.
    EXPECT_EQ(text, ImageJson(b));
    for (const void* address : {static_cast<const void*>(kFirst), static_cast<const void*>(&provider)}) {
        // JSON writes numbers in decimal, so this is the form in which a leaked pointer would
        // appear.
        const std::string decimal = std::to_string(reinterpret_cast<std::uintptr_t>(address));
        EXPECT_EQ(text.find(decimal), std::string::npos) << text;
    }
    // The width is written in whole fortieths (100), not in points (2.5), and a height that was
    // not set is still written as 0.
    EXPECT_NE(text.find(R"("36":100,"37":0)"), std::string::npos) << text;
    // A provider other than the URI one has no name to write, so the entry is null; the URI
    // provider is written as "URI" below.
    EXPECT_NE(text.find(R"("115":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("117":4)"), std::string::npos) << text;
    // Same length as before, so the texts can differ only through the bytes themselves.
    static const UInt8 kOther[] = {'g', 'i', 'f', '!'};
    b.SetData(kOther, 4);
    EXPECT_NE(text, ImageJson(b));  // different bytes write differently

    SimpleImage uri;
    uri.SetProperty(Prop::SourcePackage, PropertyValue::String("URI"), 0);
    uri.SetProperty(Prop::QRCodeData, PropertyValue::String("q"), 0);
    EXPECT_EQ(ImageJson(uri), R"({"36":0,"37":0,"115":"URI","118":"q"})");
}

TEST_F(SimpleImageTest, CopiesAndClonesKeepTheirParts) {
    static const UInt8 kBytes[] = {1, 2};
    SimpleImage source;
    source.SetData(kBytes, 2);
    source.SetWidth(12);
    source.SetName("n");
    source.SetFlipHorizontal(true);
    source.SetCrop(eUpDir, 0.25);
    source.SetProperty(Prop::QRCodeData, PropertyValue::String("q"), 0);
    SimpleImage copy;
    // CopyProperties takes over the crop but not the container entries. The data pointer is
    // shared, so the bytes must outlive both images.
    copy.CopyProperties(source);
    EXPECT_EQ(copy.GetData().data, kBytes);
    EXPECT_EQ(copy.GetWidth(), 12);
    EXPECT_EQ(copy.GetName(), "n");
    EXPECT_TRUE(copy.GetFlipHorizontal());
    EXPECT_EQ(copy.GetCrop(eUpDir), 0.25);
    EXPECT_FALSE(copy.HasContainerProperty(Prop::QRCodeData));
    SimpleImage clone;
    // CopyInto is the narrower of the two: the name arrives, but the crop of 0.25 set above reads
    // as 0 in the clone.
    source.CopyInto(clone);
    EXPECT_EQ(clone.GetName(), "n");
    EXPECT_EQ(clone.GetCrop(eUpDir), 0);  // a clone takes neither crop nor container
    EXPECT_EQ(clone.ContainerSize(), 0u);
}

// The result is the symbol's width plus the quiet zone on both sides. Version v is 17 + 4v modules
// wide, so version 1 with the default zone of 4 gives 21 + 8 = 29.
TEST_F(SimpleImageTest, QRCodeSizeWithItsQuietZone) {
    struct Case {
        const char* text;  // null: no entry
        // Error correction from 0 (low) to 3 (high). A higher level leaves less room for text,
        // which is why "HELLO WORLD" grows from version 1 to version 2 between levels 2 and 3.
        double level;      // < 0: no entry
        // Modules on one side; it counts twice, so a zone of 2 adds 4.
        double zone;       // < 0: no entry
        UInt32 modules;
    } cases[] = {
        {nullptr, -1, -1, 21 + 8},            // the empty text at level 2
        {"HELLO WORLD", 2, -1, 21 + 8},        // alphanumeric, version 1 at quartile
        {"HELLO WORLD", 3, 0, 25},             // high needs version 2
        {"01234567890123456789012345678901234567890", 0, 2, 21 + 4},  // 41 digits fit version 1 low
        {"012345678901234567890123456789012345678901", 0, 2, 25 + 4},  // 42 do not
        {"https://example.com/a/long/path?q=1", 1, 4, 29 + 8},  // 35 bytes: version 3 at medium
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        SimpleImage image;
        if (c.text) image.SetProperty(Prop::QRCodeData, PropertyValue::String(c.text), 0);
        if (c.level >= 0) image.SetProperty(Prop::ECCLevel, PropertyValue::Number(c.level), 0);
        // For a QR code the quiet zone travels under the Borders id.
        if (c.zone >= 0) image.SetProperty(Prop::Borders, PropertyValue::Number(c.zone), 0);
        EXPECT_EQ(image.GetQRCodeModules(), c.modules);
    }
    SimpleImage image;
    // Lower-case letters need byte mode, where even the largest symbol holds fewer than 3000
    // characters. The symbol then counts as 0 modules, and 2 * 4 remain.
    image.SetProperty(Prop::QRCodeData, PropertyValue::String(std::string(3000, 'x')), 0);
    EXPECT_EQ(image.GetQRCodeModules(), 8u);  // too long for any symbol: the quiet zone alone
}

}  // namespace
}  // namespace kzr::Layout
