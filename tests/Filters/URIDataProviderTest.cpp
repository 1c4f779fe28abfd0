#include "Filters/URIDataProvider.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/StdFile.h"
#include "Support/ChildProcess.h"
#include "Support/Command.h"
#include "Support/Missing.h"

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
    URIDataProvider offline;
    EXPECT_EQ(ReadURI(offline, "https://example.test/a.png"), "");
}

// /ok answers 200 with the Cache-Control header it got; anything else 404.
constexpr const char kServerScript[] = R"PY(
import http.server
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        ok = self.path == "/ok"
        body = ("cache=%s" % self.headers.get("Cache-Control")).encode() if ok else b"no such path"
        self.send_response(200 if ok else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// The server as a child process on the loopback address, ended with the test.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::string& script) : m_child({support::Python(), script}) {
        if (m_child.Started()) m_port = m_child.ReadLineWith("");
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + m_port + path; }
    bool Started() const { return m_child.Started() && !m_port.empty(); }

private:
    support::ChildProcess m_child;
    std::string m_port;
};

TEST(URIDataProviderTest, HttpThroughTheProcessWideProvider) {
    KZR_REQUIRE_TOOL("python3");
    ScratchDir dir("kzr-uri-http");
    const LoopbackServer server(dir.Write("server.py", kServerScript));
    ASSERT_TRUE(server.Started()) << "the test server did not start";

    EXPECT_EQ(ReadURI(GetURIDataProvider(), server.Url("/ok")), "cache=max-age=0");
    // A 404 is an empty stream, not an error.
    EXPECT_EQ(ReadURI(GetURIDataProvider(), server.Url("/missing")), "");
    // A blob URI reaches no server: the HTTP class refuses its scheme.
    EXPECT_EQ(ReadURI(GetURIDataProvider(), "blob:" + server.Url("/ok")), "");
    // The fetcher itself reports the status.
    HttpURLFetcher fetcher;
    EXPECT_THROW(fetcher.FetchUrlData(server.Url("/missing")), std::exception);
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
