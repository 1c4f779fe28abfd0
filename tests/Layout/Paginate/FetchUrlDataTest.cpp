// Downloads against the loopback http.server (Support/LoopbackHttpServer.h);
// it counts the requests it gets, so a refused fetch can be shown to have
// sent nothing.
#include "Layout/Paginate/FetchUrlData.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/ResourcePolicy.h"
#include "Support/Command.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Fetches from a local server to check what FetchUrlData lets through, what it does to the
// caller's buffer and how its failures are told apart, then repeats the main cases through the
// policy's Read, images and pagination. The helpers turn a buffer or an exception into text that
// can be compared. Where nothing may be sent, a test reads the server's request count before and
// after and expects no change. The fixture's policy allows the network; tests that need other
// limits make their own.
std::string FetchText(const AlignedBuffer<16>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetCapacity());
}

// Returns the message of the exception, or a marker text when the fetch succeeds, so that an
// unexpected success fails the comparison and shows up in its output.
std::string FetchMessage(const std::string& url, AlignedBuffer<16>& out, const ResourcePolicy& policy) {
    try {
        FetchUrlData(url, out, policy);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(nothing thrown)";
}

class FetchUrlDataTest : public support::LoopbackHttpTest {
protected:
    void SetUp() override {
        // The override hides the base version, so the server fixture's own setup has to be called
        // explicitly.
        support::LoopbackHttpTest::SetUp();
        m_network.AllowNetwork(true);
    }
    // Requests the server has answered so far (the count itself not included).
    int Served() {
        AlignedBuffer<16> buffer;
        // The count is itself fetched through FetchUrlData, which is why this needs the policy
        // that allows the network.
        FetchUrlData(Url("/count"), buffer, m_network);
        return std::stoi(FetchText(buffer));
    }

    ResourcePolicy m_network;
};

TEST_F(FetchUrlDataTest, NothingIsFetchedUnlessThePolicyAllowsTheNetwork) {
    const int before = Served();
    AlignedBuffer<16> out;
    const ResourcePolicy by_default;
    EXPECT_NE(FetchMessage(Url("/big/10"), out, by_default).find("Network access is not allowed"), std::string::npos);
    ResourcePolicy files_only;
    // Permission to read files under a directory does not open the network.
    ASSERT_TRUE(files_only.AllowFilesUnder(Server().Dir().Path().string()));
    EXPECT_NE(FetchMessage(Url("/big/10"), out, files_only).find("Network access is not allowed"), std::string::npos);
    // Other schemes are refused even with the network allowed.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "FILE:///etc/hostname"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(FetchMessage(url, out, m_network).find("Only http and https"), std::string::npos);
    }
    EXPECT_EQ(Served(), before);
    // The buffer was never allocated, and five refused fetches must leave it that way.
    EXPECT_EQ(out.GetData(), nullptr);
}

TEST_F(FetchUrlDataTest, BodyReplacesTheBufferWhateverItHeldBefore) {
    // The body has 10 bytes, so the buffer starts out empty, too small and too large. FetchText
    // reads the full capacity, so bytes left over from the 100 would show as trailing letters "o".
    for (const int held : {0, 3, 100}) {
        SCOPED_TRACE(held);
        AlignedBuffer<16> out;
        if (held) {
            out.Allocate(held);
            std::memset(out.GetData(), 'o', held);
        }
        FetchUrlData(Url("/big/10"), out, m_network);
        EXPECT_EQ(FetchText(out), std::string(10, 'x'));
    }
}

TEST_F(FetchUrlDataTest, FailuresLeaveTheBufferAsItWas) {
    struct Case {
        const char* path;
        const char* message;
    };
    // Status 204 counts as an error as well, although it belongs to the 2xx range.
    const Case cases[] = {
        {"/status/404", "HTTP error 404"},
        {"/status/500", "HTTP error 500"},
        {"/status/204", "HTTP error 204"},
        {"/empty", "Resource is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AlignedBuffer<16> out;
        out.Allocate(4);
        std::memcpy(out.GetData(), "keep", 4);
        EXPECT_EQ(FetchMessage(Url(c.path), out, m_network), c.message);
        EXPECT_EQ(FetchText(out), "keep");
    }
}

TEST_F(FetchUrlDataTest, ThePolicyCapsTheBody) {
    ResourcePolicy capped;
    capped.AllowNetwork(true);
    // The cap is inclusive: 1000 bytes are accepted and 1001 are refused.
    capped.SetMaxBytes(1000);
    AlignedBuffer<16> out;
    FetchUrlData(Url("/big/1000"), out, capped);
    EXPECT_EQ(out.GetCapacity(), 1000u);
    // Past the cap is the layout's own refusal, with or without a length;
    // the request's other failures pass through as they are.
    struct Case {
        const char* path;
        bool layout_refusal;
        const char* message;
    };
    const Case cases[] = {
        {"/big/100000", true, "is larger than 1000 bytes"},
        {"/stream/100000", true, "is larger than 1000 bytes"},
        {"/big/1001", true, "is larger than 1000 bytes"},
        {"/loop", false, "Number of redirects hit maximum amount"},
        {"/nolocation", false, "redirect without a Location header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            FetchUrlData(Url(c.path), out, capped);
            ADD_FAILURE() << "nothing thrown";
        } catch (const Common::Exception& e) {
            // LayoutException is caught here through its base class, so the cast tells the
            // layout's own refusal from an error of the request.
            EXPECT_EQ(dynamic_cast<const LayoutException*>(&e) != nullptr, c.layout_refusal) << e.GetMessage();
            EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos) << e.GetMessage();
        }
        // The body of the first, successful fetch is still in place after each failure.
        EXPECT_EQ(out.GetCapacity(), 1000u);
    }
}

// What the layout reads by URL (images, say) goes through FetchUrlData.
TEST_F(FetchUrlDataTest, DocumentResourcesDownloadOnlyWhenAllowedAndWithinTheCap) {
    const int before = Served();
    // Loads an image by URL and returns its bytes, or an empty string if there are none. With a
    // null pointer no policy is set at all, which must block the download just as the default one
    // does. The bytes are copied into the string while the local buffer still exists.
    const auto loaded = [](const std::string& url, const ResourcePolicy* policy) {
        SimpleImage image;
        image.SetName(url);
        if (policy != nullptr) image.SetResourcePolicy(policy);
        FlexVector<UInt8> buffer;
        const ImageData data = image.ReadImageData(buffer);
        return std::string(reinterpret_cast<const char*>(data.data), data.size);
    };
    const ResourcePolicy by_default;
    EXPECT_EQ(loaded(Url("/big/10"), nullptr), "");
    EXPECT_EQ(loaded(Url("/big/10"), &by_default), "");
    // Without permission Read returns an empty optional and does not throw.
    EXPECT_FALSE(by_default.Read(Url("/big/10")));
    EXPECT_EQ(Served(), before);

    EXPECT_EQ(loaded(Url("/big/10"), &m_network), std::string(10, 'x'));
    EXPECT_NE(m_network.Read(Url("/headers")).value_or("").find("Cache-Control=max-age=0;"), std::string::npos);
    // An error status or an empty answer is no resource, not an empty one.
    for (const char* path : {"/status/404", "/status/500", "/empty", "/redirect/50"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(m_network.Read(Url(path)));
    }
    // Works on a copy, so the cap does not reach the fixture's own policy.
    ResourcePolicy capped = m_network;
    capped.SetMaxBytes(1000);
    EXPECT_EQ(capped.Read(Url("/big/1000")).value_or("").size(), 1000u);
    // Going past the cap is the one failure here that Read reports by throwing; the image turns
    // the same failure into no data.
    EXPECT_THROW(capped.Read(Url("/stream/5000")), LayoutException);
    EXPECT_EQ(loaded(Url("/stream/5000"), &capped), "");
}

// A web font source on the server: a family no provider knows is laid out
// in a fallback face and the server is never asked (web fonts are read
// from local collections only).
TEST_F(FetchUrlDataTest, AWebFontSourceDownloadsNothing) {
    const int before = Served();
    SimpleFlowDocument document;
    AddTextInFace(document, "Served Elsewhere", "Text in a web font");
    NullContentStream sink;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    std::unique_ptr<SimplePagination> pagination =
        document.CreatePagination(document.CurrentDescription(), &sink, nullptr, settings);
    // Added before the first page is laid out, so the source is known by the time the unknown
    // family is looked up.
    pagination->AddWebFontSource(Url("/fonts/"));
    // The condition does the work: it lays out page after page until the result is 0, and the
    // limit of ten stops a pagination that never ends.
    for (int pages = 0; pagination->PaginateNextPage() != 0 && pages < 10; ++pages) {
    }
    pagination->Finish();
    EXPECT_EQ(Served(), before);
}

TEST_F(FetchUrlDataTest, EveryRequestAsksForAFreshCopy) {
    AlignedBuffer<16> out;
    FetchUrlData(Url("/headers"), out, m_network);
    // The server's answer lists the request's headers as name=value pairs closed by a semicolon; a
    // max-age of 0 asks caches not to answer with a stored copy unless they revalidate it.
    EXPECT_NE(FetchText(out).find("Cache-Control=max-age=0;"), std::string::npos) << FetchText(out);
}

}  // namespace
}  // namespace kzr::Layout
