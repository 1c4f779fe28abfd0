#include "Filters/URIDataProvider.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/StdFile.h"

namespace kzr {
namespace {

using Filters::testing::CatchReport;
using Filters::testing::ReadAll;
using Filters::testing::ScratchDir;

std::string ReadURI(Filters::iDataProvider& provider, const std::string& uri) {
    const Filters::FilterPtr input = provider.GetDataForPath(uri.c_str());
    if (!input) throw std::runtime_error("no stream for " + uri);
    return ReadAll(*input);
}

// Answers from a table of URLs; any other URL fails as a 404 would.
class TableFetcher : public iURLFetcher {
public:
    std::string FetchUrlData(StringRef url) override {
        asked.push_back(url.ToString());
        if (url == StringRef("https://example.test/a.png")) return "PNG bytes";
        if (url == StringRef("blob:https://example.test/1234")) return "blob bytes";
        throw std::runtime_error("status 404");
    }
    std::vector<std::string> asked;
};

TEST(URIDataProviderTest, DataURIs) {
    URIDataProvider provider;
    EXPECT_EQ(ReadURI(provider, "data:text/plain;base64,SGVsbG8="), "Hello");
    EXPECT_EQ(ReadURI(provider, "data:,a%20b"), "a b");
    EXPECT_EQ(ReadURI(provider, "DATA:,a%20b"), "a b");
    EXPECT_EQ(ReadURI(provider, "data:,"), "");

    const Filters::FilterPtr input = provider.GetDataForPath("data:,xyz");
    EXPECT_NE(dynamic_cast<Filters::ExtSharedBufInputFilter*>(input.get()), nullptr);

    EXPECT_EQ(CatchReport([&] { provider.GetDataForPath("data://host/text,abc"); }).message, "Invalid data URI");
    EXPECT_EQ(CatchReport([&] { provider.GetDataForPath("data:text/plain"); }).message, "Invalid data URI");
    EXPECT_TRUE(CatchReport([&] { provider.GetDataForPath("data:;base64,Q"); }).thrown);
}

TEST(URIDataProviderTest, FileURIs) {
    ScratchDir dir("kzr-uri");
    const std::string file = dir.Write("a b.txt", "file bytes");
    std::string escaped = file;
    escaped.replace(escaped.find("a b"), 3, "a%20b");

    URIDataProvider provider;
    EXPECT_EQ(ReadURI(provider, "file://" + file), "file bytes");
    EXPECT_EQ(ReadURI(provider, "file://localhost" + file), "file bytes");
    EXPECT_EQ(ReadURI(provider, "FILE://" + escaped + "?query#fragment"), "file bytes");

    const auto other = CatchReport([&] { provider.GetDataForPath(("file://elsewhere" + file).c_str()); });
    EXPECT_EQ(other.message, "File URI must use localhost or empty hostname: 'elsewhere'.");
    EXPECT_EQ(other.function, "GetDataForPath");

    // "%00" would cut the path short: "a b.txt%00.png" must not open "a b.txt".
    const auto nul = CatchReport([&] { provider.GetDataForPath(("file://" + escaped + "%00.png").c_str()); });
    EXPECT_TRUE(nul.thrown);
    EXPECT_EQ(nul.message, "File URI path holds a NUL byte.");

    EXPECT_TRUE(CatchReport([&] { provider.GetDataForPath(("file://" + dir.File("missing")).c_str()); }).thrown);
}

TEST(URIDataProviderTest, SchemeErrors) {
    URIDataProvider provider;
    const auto none = CatchReport([&] { provider.GetDataForPath("/usr/share/fonts/a.ttf"); });
    EXPECT_EQ(none.message, "URI is missing a scheme.");
    EXPECT_EQ(none.condition, "!uri.Scheme().empty()");
    EXPECT_EQ(CatchReport([&] { provider.GetDataForPath(nullptr); }).message, "URI is missing a scheme.");
    EXPECT_EQ(CatchReport([&] { provider.GetDataForPath(""); }).message, "URI is missing a scheme.");
    // A drive letter reads as a scheme here.
    const auto drive = CatchReport([&] { provider.GetDataForPath("C:/dir/file.txt"); });
    EXPECT_EQ(drive.message, "Unrecognized URI scheme: 'C'.");
    EXPECT_EQ(drive.condition, "false");
    EXPECT_EQ(CatchReport([&] { provider.GetDataForPath("ftp://h/x"); }).message, "Unrecognized URI scheme: 'ftp'.");
}

TEST(URIDataProviderTest, WebURIsGoThroughTheFetcher) {
    const auto fetcher = std::make_shared<TableFetcher>();
    URIDataProvider provider(fetcher);
    EXPECT_EQ(ReadURI(provider, "https://example.test/a.png"), "PNG bytes");
    EXPECT_EQ(ReadURI(provider, "blob:https://example.test/1234"), "blob bytes");
    // A failed fetch (a 404) is an empty stream, not an error.
    EXPECT_EQ(ReadURI(provider, "http://example.test/missing"), "");
    // The whole text goes to the fetcher unchanged.
    EXPECT_EQ(fetcher->asked, (std::vector<std::string>{"https://example.test/a.png",
                                                         "blob:https://example.test/1234",
                                                         "http://example.test/missing"}));

    // Without a fetcher there is no network: empty streams.
    EXPECT_EQ(ReadURI(GetURIDataProvider(), "https://example.test/a.png"), "");
}

TEST(MakeSharedBufferFilterTest, CopiesTheBytes) {
    std::string bytes("a\0b", 3);
    const Filters::FilterPtr input = MakeSharedBufferFilter(bytes);
    bytes[0] = 'z';
    EXPECT_EQ(ReadAll(*input), std::string("a\0b", 3));
    EXPECT_EQ(ReadAll(*MakeSharedBufferFilter(StringRef())), "");
}

}  // namespace
}  // namespace kzr
