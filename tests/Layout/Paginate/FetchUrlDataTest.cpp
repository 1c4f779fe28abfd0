// Downloads against a Python http.server child of the test's own on
// 127.0.0.1; it counts the requests it gets, so a refused fetch can be shown
// to have sent nothing.
#include "Layout/Paginate/FetchUrlData.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/ResourcePolicy.h"
#include "Support/ChildProcess.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// /status/N answers N with a short body; /empty answers 200 without a body;
// /big/N sends N bytes; /headers answers the request's headers; /count
// answers how many requests came before it.
constexpr const char kFetchServerScript[] = R"PY(
import http.server

count = 0

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        global count
        parts = self.path.strip("/").split("/")
        if parts[0] == "count":
            self.answer(200, str(count).encode())
            return
        count += 1
        if parts[0] == "status":
            self.answer(int(parts[1]), b"status body")
        elif parts[0] == "empty":
            self.answer(200, b"")
        elif parts[0] == "big":
            self.answer(200, b"x" * int(parts[1]))
        elif parts[0] == "headers":
            self.answer(200, "".join("%s=%s;" % (k, v) for k, v in self.headers.items()).encode())
        else:
            self.answer(404, b"no such path")

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

std::string FetchText(const AlignedBuffer<16>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetCapacity());
}

std::string FetchMessage(const std::string& url, AlignedBuffer<16>& out, const ResourcePolicy& policy) {
    try {
        FetchUrlData(url, out, policy);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(nothing thrown)";
}

class FetchUrlDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!support::HaveTool("python3")) return;
        s_dir = new support::ScratchDir("kzr-fetch");
        const std::string script = s_dir->Write("server.py", kFetchServerScript);
        s_server = new support::ChildProcess({support::Python(), script});
        const std::string port = s_server->ReadLineWith("");
        if (s_server->Started() && !port.empty()) s_base = "http://127.0.0.1:" + port;
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!support::HaveTool("python3")) KZR_SKIP_MISSING("python3 (python3)");
        ASSERT_FALSE(s_base.empty()) << "the test server did not start";
        m_network.AllowNetwork(true);
    }
    static std::string Url(const std::string& path) { return s_base + path; }
    // Requests the server has answered so far (the count itself not included).
    int Served() {
        AlignedBuffer<16> buffer;
        FetchUrlData(Url("/count"), buffer, m_network);
        return std::stoi(FetchText(buffer));
    }

    ResourcePolicy m_network;
    static inline support::ScratchDir* s_dir = nullptr;
    static inline support::ChildProcess* s_server = nullptr;
    static inline std::string s_base;
};

TEST_F(FetchUrlDataTest, NothingIsFetchedUnlessThePolicyAllowsTheNetwork) {
    const int before = Served();
    AlignedBuffer<16> out;
    const ResourcePolicy by_default;
    EXPECT_NE(FetchMessage(Url("/big/10"), out, by_default).find("Network access is not allowed"), std::string::npos);
    ResourcePolicy files_only;
    ASSERT_TRUE(files_only.AllowFilesUnder(s_dir->Path().string()));
    EXPECT_NE(FetchMessage(Url("/big/10"), out, files_only).find("Network access is not allowed"), std::string::npos);
    // Other schemes are refused even with the network allowed.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "FILE:///etc/hostname"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(FetchMessage(url, out, m_network).find("Only http and https"), std::string::npos);
    }
    EXPECT_EQ(Served(), before);
    EXPECT_EQ(out.GetData(), nullptr);
}

TEST_F(FetchUrlDataTest, BodyReplacesTheBufferWhateverItHeldBefore) {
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
    capped.SetMaxBytes(1000);
    AlignedBuffer<16> out;
    FetchUrlData(Url("/big/1000"), out, capped);
    EXPECT_EQ(out.GetCapacity(), 1000u);
    EXPECT_NE(FetchMessage(Url("/big/100000"), out, capped), "(nothing thrown)");
    EXPECT_EQ(out.GetCapacity(), 1000u);
}

TEST_F(FetchUrlDataTest, EveryRequestAsksForAFreshCopy) {
    AlignedBuffer<16> out;
    FetchUrlData(Url("/headers"), out, m_network);
    EXPECT_NE(FetchText(out).find("Cache-Control=max-age=0;"), std::string::npos) << FetchText(out);
}

}  // namespace
}  // namespace kzr::Layout
