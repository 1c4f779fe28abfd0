// Images and QR codes of template nodes: the box and image a dictionary
// makes, its sizes and errors, the QR level, which provider a source gets,
// what the document's policy lets an image_url read, and byte buffers that
// the image keeps alive.
#include "Layout/Markup/TemplateImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/URIDataProvider.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/QRCodeSize.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Paginate/FetchUrlData.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/StreamTestLog.h"
#include "Layout/Style/ImageDescription.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Parses a literal of the tests. The check is a non-fatal one because a fatal gtest assertion
// can't be used in a function that returns a value.
WorkerVar Json(const char* text) {
    WorkerVar value = WorkerVar::FromJson(StringRef(text));
    EXPECT_TRUE(value.IsDict()) << text;
    return value;
}

std::string Loaded(const SimpleImage& image) {
    // The data may point into this buffer, so the bytes are copied into the string before the
    // function returns and the buffer goes.
    FlexVector<UInt8> buffer;
    const ImageData data = image.ReadImageData(buffer);
    return data.data ? std::string(reinterpret_cast<const char*>(data.data), data.size) : std::string("<none>");
}

// A template node in a document, its placeholder a paragraph.
struct ImageScene {
    // Builds the state before a fill: a node with the tag name "logo" whose single child is the
    // placeholder paragraph.
    ImageScene() {
        TemplateTag tag;
        tag.m_name = "logo";
        m_node = m_document.RootNode().AddChild<SimpleTemplateNode>(ChildPosition::End(), tag);
        m_placeholder = m_node->AddParagraph(ChildPosition::End());
    }

    // Fills the node; the box and image it appended, or null.
    SimpleImage* Fill(const WorkerVar& value) {
        // If the fill throws, nothing is returned, and the tests of errors call Image() afterwards
        // to see what was left in the tree.
        m_node->Fill(value, m_context);
        return Image();
    }
    // Looks at the last child, where the fill appends. Before a fill that is the placeholder
    // paragraph, whose kind is not a box, so the result is null.
    SimpleBox* Box() const {
        const iContentElement* last = m_node->LastChild();
        return last && last->IsKind(TypeId::kBox) ? const_cast<SimpleBox*>(static_cast<const SimpleBox*>(last))
                                                  : nullptr;
    }
    // Null at any step gives null: no box, an empty box, or a first child of another kind. The
    // kind is checked before each cast.
    SimpleImage* Image() const {
        SimpleBox* box = Box();
        iContentElement* first = box ? box->FirstChild() : nullptr;
        return first && first->IsKind(TypeId::kImage) ? static_cast<SimpleImage*>(first) : nullptr;
    }

    SimpleFlowDocument m_document;
    // This pointer and the next refer into the tree of m_document, which has to stay alive as long
    // as they are used.
    SimpleTemplateNode* m_node = nullptr;
    SimpleParagraph* m_placeholder = nullptr;
    TemplateFillContext m_context;
};

// Gives each TEST_F a scene of its own. Tests that loop over cases make a further scene for each
// case, since a fill changes the node.
class TemplateImagesTest : public ::testing::Test, public ImageScene {};

TEST_F(TemplateImagesTest, MakesABoxOfTheAskedSizeHoldingTheImage) {
    struct Case {
        const char* data;
        // In points: a plain number is taken as it is, and "1in" becomes 72. An own width or
        // height goes before "size", which fills in for whichever is absent or unusable.
        double width, height;
    } cases[] = {
        {R"({"image_url": "data:,x", "size": 72})", 72, 72},
        {R"({"image_url": "data:,x", "width": "1in", "height": 36})", 72, 36},
        {R"({"image_url": "data:,x", "width": true, "size": 20})", 20, 20},   // not a size: falls back
        {R"({"image_url": "data:,x", "width": 10, "height": "12pt", "size": 99})", 10, 12},
        {R"({"_kzr_image_buffer": 1, "size": "2.54cm"})", 72, 72},
        {R"({"image_url": "data:,x", "width": 0, "height": 14400})", 0, 14400},  // the bounds themselves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // A scene that was filled before would hold two boxes and a placeholder that is already
        // hidden, and the checks below would prove nothing.
        ImageScene fresh;
        SimpleImage* image = fresh.Fill(Json(c.data));
        ASSERT_TRUE(image);
        SimpleBox* box = fresh.Box();
        // Box and image are checked separately because both carry the size; setting only one would
        // leave the image not matching its frame.
        EXPECT_DOUBLE_EQ(box->GetWidth(), c.width);
        EXPECT_DOUBLE_EQ(box->GetHeight(), c.height);
        EXPECT_DOUBLE_EQ(image->GetWidth(), c.width);
        EXPECT_DOUBLE_EQ(image->GetHeight(), c.height);
        // The placeholder is hidden, the node itself is not; both new nodes
        // are marked as the template's.
        EXPECT_TRUE(fresh.m_placeholder->GetFlags() & TemplateFlags::kHidden);
        // Hiding the node in place of the placeholder would hide the inserted box along with it.
        EXPECT_FALSE(fresh.m_node->GetFlags() & TemplateFlags::kHidden);
        EXPECT_TRUE(box->GetFlags() & TemplateFlags::kTemplateInserted);
        EXPECT_TRUE(image->GetFlags() & TemplateFlags::kTemplateInserted);
        // The hidden placeholder is still in the tree, so the count is that paragraph and the new
        // box.
        EXPECT_EQ(fresh.m_node->CountChildren(true, nullptr), 2u);
    }
}

// Failures come at two moments. A bad size is found before the tree is touched, while a bad source
// is found when the box and image are already there.
TEST_F(TemplateImagesTest, RefusesBadValuesWithTheirMessages) {
    struct Case {
        const char* data;
        const char* message;
        // The name the exception gives for the function that threw; it tells at which step the
        // value was refused.
        const char* function;
        bool changed;  // the box and image were added before the failure
    } cases[] = {
        {R"({"image_url": "a.png", "width": 10})",
         "Template error: The image_url directive requires 'width' and 'height' properties, or 'size' property",
         "ProcessImage", false},
        {R"({"qr_code": "x", "height": 10})",
         "Template error: The qr_code directive requires 'width' and 'height' properties, or 'size' property",
         "ProcessImage", false},
        {R"({"_kzr_image_buffer": 1, "width": 10})",
         "Template error: The image_url directive requires 'width' and 'height' properties, or 'size' property",
         "ProcessImage", false},
        {R"({"image_url": "a.png", "width": true, "height": 5})", "Template error: Invalid type for image width",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "size": null})", "Template error: Invalid type for image size",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "size": "3%"})", "Template error: Cannot use relative CSS lengths: '3%'.",
         "ReadCSSLength", false},
        // Sizes become the box's: none negative (drawn mirrored) or past a page's length.
        {R"({"qr_code": "x", "width": -100, "height": -50})", "Template error: Invalid type for image width",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "width": 10, "height": -0.5})", "Template error: Invalid type for image height",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "size": 1e308})", "Template error: Invalid type for image size",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "width": true, "size": 14400.5})", "Template error: Invalid type for image size",
         "ReadImageWidthHeight", false},
        {R"({"qr_code": "x", "size": "-1in"})", "Template error: Invalid type for image size",
         "ReadImageWidthHeight", false},
        {R"({"image_url": "a.png", "size": "201in"})", "Template error: Invalid type for image size",
         "ReadImageWidthHeight", false},
        {R"({"image_url": 7, "size": 10})", "Template error: The image_url property must be a string",
         "ProcessImageUrl", true},
        {R"({"qr_code": "", "size": 10})", "Template error: The qr_code property must be non-empty", "ProcessQrCode",
         true},
        {R"({"qr_code": 12, "size": 10})", "Template error: The qr_code property must be a string", "ProcessQrCode",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        ImageScene fresh;
        try {
            // The largest size is 14400 points, or 200 inches, which the test above accepts.
            // "201in" is 201 * 72 = 14472 and is refused, and so is 14400.5. A width of true falls
            // back to "size" if there is one and is an error if there isn't.
            fresh.Fill(Json(c.data));
            ADD_FAILURE() << "no error";
        } catch (const TemplateException& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
            EXPECT_STREQ(e.GetFunction(), c.function);
        }
        // Whether the image exists and whether the placeholder is hidden go together: with
        // {"image_url": 7, "size": 10} both have happened, with a bad size neither has.
        EXPECT_EQ(fresh.Image() != nullptr, c.changed);
        EXPECT_EQ((fresh.m_placeholder->GetFlags() & TemplateFlags::kHidden) != 0, c.changed);
    }
}

// Checks the fractions closely: 2.5 reads as 2, 3.4 as 3 and -0.4 as 0, but 3.6 is refused, where
// cutting off the fraction would have given 3. Letters count in upper case only.
TEST(TemplateEccLevel, ReadsLettersAndNumbersOnly) {
    struct Case {
        const char* json;  // the value under "v"; null: absent
        // From 0 for the lowest correction to 3 for the highest; -1 is a mark in this table and
        // not a result of the reader.
        Int32 level;       // -1: refused
    } cases[] = {
        {nullptr, 2}, {R"("L")", 0}, {R"("M")", 1}, {R"("Q")", 2}, {R"("H")", 3},
        {"0", 0},     {"3", 3},      {"3.4", 3},    {"2.5", 2},    {"-0.4", 0},
        {"3.6", -1},  {"4", -1},     {"-1", -1},    {R"("l")", -1}, {R"("LL")", -1},
        {R"("")", -1}, {"null", -1}, {"true", -1},  {"[1]", -1},
    };
    for (const Case& c : cases) {
        // Puts the value into an object, so that an absent key and an explicit null are separate
        // cases: absent gives the default level 2, null is refused.
        const std::string text = c.json ? std::string(R"({"v": )") + c.json + "}" : std::string("{}");
        SCOPED_TRACE(text);
        const WorkerVar value = WorkerVar::FromJson(StringRef(text)).GetByKey(StringRef("v"));
        if (c.level >= 0) {
            EXPECT_EQ(Template::ReadEccLevel(value), c.level);
            continue;
        }
        try {
            Template::ReadEccLevel(value);
            ADD_FAILURE() << "accepted";
        } catch (const TemplateException& e) {
            // All refusals share this text, whether the type, the letter or the range was wrong.
            EXPECT_STREQ(e.GetMessage(),
                         "Template error: The error_correction_level property must be one of: 'L' or 0 (lowest error "
                         "correction), 'M' or 1, 'Q' or 2, or 'H' or 3 (highest error correction).");
        }
    }
}

TEST_F(TemplateImagesTest, AQrCodeWinsOverTheUrlAndScalesANonSquareBox) {
    // Both sources are given at once, with sides that differ, so this one fill shows the choice of
    // source and the scaling together.
    SimpleImage* image = Fill(Json(R"({"qr_code": "HELLO", "image_url": "data:,x", "width": 40, "height": 20,
                                       "error_correction_level": "H"})"));
    ASSERT_TRUE(image);
    const auto text = image->GetContainerProperty(Prop::QRCodeData);
    // The property is checked before its text is read below, as a missing one would otherwise be
    // dereferenced.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, StringRef("HELLO"));
    // The letter is stored as its number, H as 3, in the same form as a level given as a number.
    EXPECT_EQ(image->GetContainerProperty(Prop::ECCLevel)->number, 3.0);
    EXPECT_TRUE(image->GetName().empty());  // the URL is not taken
    EXPECT_EQ(image->GetDataProvider(), nullptr);
    const SimpleTransformation* transform = Box()->GetTransformation();
    ASSERT_TRUE(transform);
    EXPECT_DOUBLE_EQ(transform->GetMatrix().a, 1.0);
    // A QR symbol is square, so it takes the width and its height is scaled to the box: 20 / 40 =
    // 0.5, with 1 for the horizontal factor.
    EXPECT_DOUBLE_EQ(transform->GetMatrix().d, 0.5);

    // Square and without a level: Q, no transformation.
    ImageScene square;
    SimpleImage* plain = square.Fill(Json(R"({"qr_code": "x", "size": 30})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetContainerProperty(Prop::ECCLevel)->number, 2.0);
    // A square box needs no scaling, and none is stored, not even an identity matrix.
    EXPECT_EQ(square.Box()->GetTransformation(), nullptr);
}

// A single letter before the colon is a drive and not a scheme, so "C:/images/a.png" is a path.
// "1x:/a" isn't a scheme either, because a scheme has to begin with a letter.
TEST_F(TemplateImagesTest, OnlyUrlsWithASchemeUseTheUriProvider) {
    struct Case {
        const char* url;
        bool uri_provider;
    } cases[] = {
        {"data:image/png;base64,AAAA", true}, {"https://example.invalid/a.png", true}, {"file:///tmp/a.png", true},
        {"C:/images/a.png", false},           {"c:\\images\\a.png", false},             {"images/a.png", false},
        {"/abs/a.png", false},                {"1x:/a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ImageScene fresh;
        // Built by hand and not from JSON, so that the backslashes of the drive path need no
        // second escaping.
        WorkerVar data = WorkerVar::NewDict();
        data.Put(StringRef("image_url"), c.url);
        data.Put(StringRef("size"), 10);
        SimpleImage* image = fresh.Fill(data);
        ASSERT_TRUE(image);
        // The source is kept as the image's name letter for letter, with or without the provider.
        EXPECT_EQ(image->GetName(), StringRef(c.url));
        // Compares addresses: the provider is one shared object, and an image either points to it
        // or does not.
        EXPECT_EQ(image->GetDataProvider() == &GetURIDataProvider(), c.uri_provider);
    }
}

// An image_url comes from untrusted data: the document's policy decides what
// it reads, and by default that is nothing but data URIs.
TEST_F(TemplateImagesTest, AnImageUrlReadsOnlyWhatTheDocumentsPolicyAllows) {
    support::ScratchDir dir;
    // The allowed folder is a subfolder of the scratch folder, which leaves room for a file right
    // beside it that the policy must keep out.
    const std::filesystem::path base = dir.Path() / "images";
    std::filesystem::create_directories(base);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(base / "a.png") << "inside";
    std::ofstream(dir.Path() / "secret.txt") << "secret";
    const std::string inside = (base / "a.png").string();
    const std::string outside = (dir.Path() / "secret.txt").string();
    // The two lists below follow this order. Each file appears as a plain path and as a file URL,
    // because both spellings have to meet the same policy.
    const std::string names[] = {inside, "file://" + inside, outside, "file://" + outside, "../secret.txt",
                                 "data:,plain"};
    const char* by_default[] = {"<none>", "<none>", "<none>", "<none>", "<none>", "plain"};
    // Allowing the folder opens the two spellings of the inner file and nothing else; the data URI
    // needs no permission in either pass.
    const char* allowed[] = {"inside", "inside", "<none>", "<none>", "<none>", "plain"};
    for (int pass = 0; pass < 2; ++pass) {
        for (UInt32 i = 0; i < 6; ++i) {
            SCOPED_TRACE(names[i] + " pass " + std::to_string(pass));
            ImageScene fresh;
            // Set on the document of this scene only, since a policy belongs to its document. It
            // is in place before the image is made and read.
            if (pass == 1) ASSERT_TRUE(fresh.m_document.MutablePolicy().AllowFilesUnder(base.string()));
            WorkerVar data = WorkerVar::NewDict();
            data.Put(StringRef("image_url"), StringRef(names[i]));
            data.Put(StringRef("size"), 10);
            SimpleImage* image = fresh.Fill(data);
            ASSERT_TRUE(image);
            // The fill succeeds and makes an image in every case. A refusal shows itself later,
            // when the bytes are asked for, as missing data and not as an exception.
            EXPECT_EQ(Loaded(*image), pass == 0 ? by_default[i] : allowed[i]);
        }
    }
}

class TemplateImageUrlHttpTest : public support::LoopbackHttpTest {
protected:
    // Requests the server has answered so far (counts not included).
    int Served() {
        // A policy of the helper's own that allows the network, so the count can be fetched even
        // while the document under test may not use it.
        ResourcePolicy network;
        network.AllowNetwork(true);
        AlignedBuffer<16> buffer;
        FetchUrlData(Url("/count"), buffer, network);
        return std::stoi(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetCapacity()));
    }
};

TEST_F(TemplateImageUrlHttpTest, ReachesTheNetworkOnlyWhenAllowed) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "by default");
        SimpleFlowDocument document;
        // Also sets the value explicitly in the first round, so that both rounds run the same code
        // with one difference.
        document.MutablePolicy().AllowNetwork(allowed);
        SimpleTemplateNode* node = document.RootNode().AddChild<SimpleTemplateNode>(ChildPosition::End());
        WorkerVar data = WorkerVar::NewDict();
        data.Put(StringRef("image_url"), StringRef(Url("/big/5")));
        data.Put(StringRef("size"), 10);
        TemplateFillContext context;
        node->Fill(data, context);
        // The casts are unchecked and rely on the fill having appended a box whose first child is
        // the image.
        auto* image = static_cast<SimpleImage*>(AsNode(node->LastChild())->FirstChild());
        // Taken after the fill and just before the read, so the difference below counts the
        // requests of the read alone.
        const int before = Served();
        EXPECT_EQ(Loaded(*image).size(), allowed ? 5u : 6u);  // 6: "<none>"
        // The missing bytes alone could also come from a failed request. The server's count shows
        // that no request was made when the network is not allowed.
        EXPECT_EQ(Served() - before, allowed ? 1 : 0);
    }
}

// The bytes of a buffer are the data's, not copied: the image keeps the
// buffer alive, so dropping the data leaves it (and its clones) valid.
TEST_F(TemplateImagesTest, ABufferIsSharedAndOutlivesTheData) {
    // The scope below ends the life of the dictionary and of the buffer variable before the image
    // is read, which leaves the image's own hold on the buffer as the one that matters.
    const std::string bytes(4096, 'b');
    SimpleImage* image = nullptr;
    const UInt8* shared = nullptr;
    {
        WorkerVar data = WorkerVar::NewDict();
        WorkerVar buffer = WorkerVar::FromBytes(reinterpret_cast<const UInt8*>(bytes.data()), 4096);
        // Remembers where the bytes lie; the image must later point to this very address, which a
        // copy could not.
        shared = buffer.ArrayBufferData();
        data.Put(StringRef("_kzr_image_buffer"), buffer);
        data.Put(StringRef("size"), 10);
        image = Fill(data);
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetData().data, shared);
    // The clone goes into the same box, then the original is removed, so the last read depends on
    // what the clone holds by itself.
    SimpleImage* clone = static_cast<SimpleImage*>(image->CloneInto(*Box(), 0, ChildPosition::End()));
    ASSERT_TRUE(clone);
    Box()->RemoveChild(image);
    // Compares the content and not the address, which reads through all 4096 bytes after the first
    // owner is gone.
    EXPECT_EQ(Loaded(*clone), bytes);

    // A string is no buffer: the image has no source.
    ImageScene text;
    // A wrong type under this key is no error, in contrast to a number under image_url: the image
    // is made with its size and stays without a source.
    SimpleImage* none = text.Fill(Json(R"({"_kzr_image_buffer": "abc", "size": 10})"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetData().size, 0u);
    EXPECT_TRUE(none->GetName().empty());
    EXPECT_EQ(Loaded(*none), "<none>");
}

class Names : public iTemplateNameListProvider {
public:
    // Gives different names for images and for other kinds, so the result shows which kind the
    // fill asked for.
    std::vector<std::string> NamesFor(ElementTypeId kind) const override {
        if (kind == TypeId::kImage) return {"logo", "header"};
        return {"other"};
    }
};

TEST_F(TemplateImagesTest, TheNameListOfTheTagNamesTheImage) {
    TemplateTag tag;
    tag.m_name = "logo";
    tag.m_names = std::make_shared<Names>();
    // Replaces the tag that the scene set up, and has to come before the fill, which takes the
    // names from it.
    m_node->SetTag(tag);
    SimpleImage* image = Fill(Json(R"({"image_url": "data:,x", "size": 10})"));
    ASSERT_TRUE(image);
    // The names are joined by a comma in the order in which the provider lists them.
    EXPECT_EQ(image->GetTemplateBox(), StringRef("logo,header"));
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// The encoder and the size model agree on every mode, level and length: the
// symbol drawn is the one the layout measured.
TEST(TemplateQrCode, TheSymbolHasTheMeasuredSize) {
    // One alphabet for each QR mode: digits for numeric, the capital letters and signs for
    // alphanumeric, and lower-case letters with a two-byte character for binary.
    const std::string alphabets[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", "abcdefghij\xc3\xa9"};
    for (const std::string& alphabet : alphabets) {
        for (int level = 0; level < 4; ++level) {
            // The lengths run from one byte to beyond any symbol. The largest QR code holds 7089
            // digits, so with 8000 the two functions must agree on a text that doesn't fit as
            // well.
            for (UInt32 length : {1u, 2u, 17u, 40u, 150u, 700u, 1500u, 3000u, 8000u}) {
                std::string text;
                for (UInt32 i = 0; i < length; ++i) text += alphabet[i % alphabet.size()];
                SCOPED_TRACE(alphabet.substr(0, 3) + " level " + std::to_string(level) + " length " +
                             std::to_string(length));
                std::vector<UInt8> modules;
                const UInt32 size = EncodeQRCode(StringRef(text), level, modules);
                // The layout reserves room by the size model and the drawing uses the encoder. If
                // they chose different versions, the symbol would not fit the space measured for
                // it.
                EXPECT_EQ(size, QRCodeSymbolSize(StringRef(text), level));
                // One byte for each module of the square, with no quiet zone in the array.
                EXPECT_EQ(modules.size(), UInt64{size} * size);
            }
        }
    }
    std::vector<UInt8> modules;
    // The length is given explicitly, as a plain literal would end at the zero byte. The smallest
    // symbol, version 1, has 21 modules on a side.
    EXPECT_EQ(EncodeQRCode(StringRef(std::string("a\0b", 3)), 0, modules), 21u);  // a zero byte is binary
    EXPECT_EQ(EncodeQRCode(StringRef(), 0, modules), 21u);  // the empty text: version 1, no data
    EXPECT_EQ(QRCodeSymbolSize(StringRef(), 0), 21u);
}

// Keeps the last image description as a recorder does: the pointer only.
class ImageKeeper : public stream_test::CallLog {
public:
    // Copies the description but not the bytes it points to, so a later read through it works only
    // while their owner keeps them.
    void OnImage(const ImageDescription& image) override { m_image = image; }
    ImageDescription m_image;
};

// Handlers read a placed image's bytes after the placement: a source read
// for it stays with the image.
TEST(TemplateImageBytes, APlacedSourceOutlivesThePlacement) {
    ImageScene scene;
    SimpleImage* image = scene.Fill(Json(R"({"image_url": "data:,abcdef", "size": 10})"));
    ASSERT_TRUE(image);
    ImageKeeper keeper;
    EmitLeafImage(*image, keeper);
    ASSERT_TRUE(keeper.m_image.m_data);
    // Reads after EmitLeafImage has returned. Bytes held in a buffer local to that call would be
    // gone by now.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(keeper.m_image.m_data), keeper.m_image.m_data_size), "abcdef");
    // A new source is read again.
    image->SetName(StringRef("data:,xyz"));
    // The bytes kept from the first placement must not be used again once the name has changed.
    // The keeper's old pointer is overwritten by this call and not read any more.
    EmitLeafImage(*image, keeper);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(keeper.m_image.m_data), keeper.m_image.m_data_size), "xyz");
}

// A QR image is drawn module by module on a white square, and the pen ends
// where it began.
TEST(TemplateQrCode, AQrImageDrawsItsModules) {
    // An image on its own, without a document or a box, is enough for drawing, as size and QR
    // properties are set on it directly.
    SimpleImage image;
    image.SetWidth(29);  // 21 modules and a zone of 4 on each side: 1 pt a module
    image.SetHeight(29);
    image.SetProperty(Prop::QRCodeData, PropertyValue::String(StringRef("HELLO")), -1);
    const double level = 1;
    image.SetProperty(Prop::ECCLevel, PropertyValue::Number(level), -1);
    std::vector<UInt8> modules;
    // Encodes the same text at the same level, 1, as the image has, so the array holds the modules
    // that the drawing must show.
    ASSERT_EQ(EncodeQRCode(StringRef("HELLO"), 1, modules), 21u);
    UInt32 dark = 0;
    // A dark module is stored as 1 and a light one as 0, so the sum is the number of dark modules.
    for (UInt8 m : modules) dark += m;
    stream_test::CallLog log;
    EmitLeafImage(image, log);
    UInt32 rects = 0;
    Int64 pen_x = 0, pen_y = 0;
    for (const std::string& call : log.calls) {
        // A QR image goes out as rectangles; an image call would mean that it was treated as a
        // picture with a source.
        EXPECT_EQ(call.rfind("OnImage", 0), std::string::npos) << call;
        if (call.rfind("Rect ", 0) == 0) ++rects;
        int dx = 0, dy = 0;
        // The moves are relative, so their sum is where the pen ends. Both numbers are parsed only
        // from a MoveTo call; other calls give fewer than 2 matches and are passed over.
        if (std::sscanf(call.c_str(), "MoveTo %d %d", &dx, &dy) == 2) pen_x += dx, pen_y += dy;
    }
    // One rectangle for each dark module and one more for the white square behind them. Light
    // modules are not drawn, as the square already shows there.
    EXPECT_EQ(rects, dark + 1);
    EXPECT_EQ(pen_x, 0);
    EXPECT_EQ(pen_y, 0);
    // The white square covers the quiet zone too: 21 + 2 * 4 = 29 modules of 40 units each make
    // 1160, with 40 units to a point.
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "Rect 0 0 1160 1160"), log.calls.end());
    // The first dark module is the finder pattern's corner, inside the zone.
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "Rect 0 0 40 40"), log.calls.end());
}

}  // namespace
}  // namespace kzr::Layout
