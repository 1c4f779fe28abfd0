// Requests against servers of the test's own on 127.0.0.1, started and
// stopped here: a Python http.server child on an ephemeral port, a socket
// that accepts and never answers, and (TLS) openssl s_server with a
// certificate made in a scratch folder. Nothing leaves the machine.
#include "Common/Network/HttpRequest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

extern char** environ;

namespace kzr {
namespace {

using support::ScratchDir;

// Paths: /status/N answers N; /redirect/N redirects N times, then answers
// 200 "arrived"; /loop redirects to itself; /to?LOCATION redirects there;
// /nolocation is a 302 without Location; /big/N sends N bytes with a
// Content-Length, /stream/N sends them without one; /echo answers the
// method, the headers and the body it got.
constexpr const char kHttpServerScript[] = R"PY(
import http.server, sys, urllib.parse

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def answer(self, status, body=b"", headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
    def handle_any(self):
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        size = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(size) if size else b""
        if parts[0] == "status":
            self.answer(int(parts[1]), b"status " + parts[1].encode(), [("X-Zeta", "z"), ("X-Alpha", "a")])
        elif parts[0] == "redirect":
            n = int(parts[1])
            if n == 0:
                self.answer(200, b"arrived")
            else:
                self.answer(302, b"", [("Location", "/redirect/%d" % (n - 1))])
        elif parts[0] == "loop":
            self.answer(302, b"", [("Location", "/loop")])
        elif parts[0] == "to":
            self.answer(302, b"", [("Location", urllib.parse.unquote(query))])
        elif parts[0] == "nolocation":
            self.answer(302, b"moved somewhere")
        elif parts[0] == "big":
            self.answer(200, b"x" * int(parts[1]))
        elif parts[0] == "stream":
            self.answer(200, b"x" * int(parts[1]), length=False)
        elif parts[0] == "echo":
            lines = [self.command] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.answer(200, ("\n".join(lines) + "\n\n").encode() + body)
        else:
            self.answer(404, b"no such path")
    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// A child process whose first line of output is read; ended in the destructor.
class HttpTestChild {
public:
    explicit HttpTestChild(const std::vector<std::string>& argv) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~HttpTestChild() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    HttpTestChild(const HttpTestChild&) = delete;
    HttpTestChild& operator=(const HttpTestChild&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads output up to a line containing `marker` (or its end); answers that line.
    std::string ReadLineWith(const std::string& marker) {
        std::string line;
        char c;
        while (m_out >= 0 && read(m_out, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.find(marker) != std::string::npos) return line;
            line.clear();
        }
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

std::string HttpThrownMessage(const RequestData& request, const HttpLimits& limits = HttpLimits()) {
    try {
        Request(request, limits);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(nothing thrown)";
}

TEST(HttpRequestData, NormalisesUrlAndAddsHeaders) {
    RequestData plain(e_http_get, "example.invalid/path");
    EXPECT_EQ(plain.url, "https://example.invalid/path");
    RequestData query(e_http_get, "host.invalid/q?u=http://x");
    EXPECT_EQ(query.url, "host.invalid/q?u=http://x");

    RequestData post(e_http_post, "http://h.invalid/", "user", "pass", "body", {{"A", "1"}}, "text/plain");
    const HttpHeaders want{{"A", "1"}, {"Content-Type", "text/plain"}, {"Authorization", "Basic dXNlcjpwYXNz"}};
    EXPECT_EQ(post.headers, want);

    RequestData no_password(e_http_get, "http://h.invalid/", "user", "", "", {}, "text/plain");
    EXPECT_TRUE(no_password.headers.empty());
}

TEST(HttpRequestData, OtherSchemesAreRefusedBeforeAnyConnection) {
    for (const char* url : {"file:///etc/passwd", "FILE:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                            "dict://127.0.0.1/", "scp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, url)).find("Only http and https"), std::string::npos);
    }
}

class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!support::HaveTool("python3")) return;
        s_dir = new ScratchDir("kzr-http");
        const std::string script = s_dir->Write("server.py", kHttpServerScript);
        s_server = new HttpTestChild({support::Python(), script});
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
    }
    static std::string Url(const std::string& path) { return s_base + path; }

    static inline ScratchDir* s_dir = nullptr;
    static inline HttpTestChild* s_server = nullptr;
    static inline std::string s_base;
};

TEST_F(HttpRequestTest, StatusHeadersAndBody) {
    ResponseData ok = Request(RequestData(e_http_get, Url("/status/200")));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.status_message, "OK");
    EXPECT_EQ(ok.body, "status 200");
    // Ordered by name.
    std::vector<std::string> names;
    for (const auto& h : ok.headers) names.push_back(h.first);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(ok.headers.begin(), ok.headers.end(), std::make_pair(std::string("X-Alpha"), std::string("a"))),
              ok.headers.end());

    // An error status is an answer, not a failure.
    ResponseData missing = Request(RequestData(e_http_get, Url("/status/404")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.status_message, "Not Found");
    EXPECT_EQ(missing.body, "status 404");

    ResponseData head = Request(RequestData(e_http_head, Url("/status/200")));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
}

TEST_F(HttpRequestTest, MethodsBodiesAndContentType) {
    struct Case {
        std::int32_t method;
        std::string body, content_type;
        std::string want_method, want_type;
    };
    const Case cases[] = {
        {e_http_post, "payload", "text/plain", "POST", "text/plain"},
        {e_http_post, "", "text/plain", "POST", "text/plain"},
        {e_http_post, "", "", "POST", "x-application/octet-stream"},
        {e_http_put, "payload", "application/json", "PUT", "application/json"},
        {e_http_delete, "", "", "DELETE", ""},
        {e_http_get, "", "", "GET", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_method + " '" + c.body + "' '" + c.content_type + "'");
        ResponseData r = Request(RequestData(c.method, Url("/echo"), "", "", c.body, {{"X-Test", "yes"}}, c.content_type));
        ASSERT_EQ(r.status, 200);
        const std::string& echo = r.body;
        EXPECT_EQ(echo.substr(0, echo.find('\n')), c.want_method);
        EXPECT_NE(echo.find("\nX-Test: yes\n"), std::string::npos);
        std::size_t types = 0;
        for (std::size_t at = echo.find("\nContent-Type: "); at != std::string::npos;
             at = echo.find("\nContent-Type: ", at + 1))
            ++types;
        if (c.want_type.empty()) {
            EXPECT_EQ(types, 0u);
        } else {
            EXPECT_EQ(types, 1u);
            EXPECT_NE(echo.find("\nContent-Type: " + c.want_type + "\n"), std::string::npos);
        }
        EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), c.body);
    }
}

TEST_F(HttpRequestTest, RedirectsWithinTheLimitAreFollowed) {
    HttpLimits limits;
    limits.max_redirects = 5;
    ResponseData r = Request(RequestData(e_http_get, Url("/redirect/5")), limits);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "arrived");
    EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, Url("/redirect/6")), limits).find("redirect"), std::string::npos);
}

TEST_F(HttpRequestTest, BadRedirectsFail) {
    struct Case {
        std::string path, want;
    };
    const Case cases[] = {
        {"/loop", "Number of redirects hit maximum amount"},
        {"/to?file:///etc/passwd", "Protocol \"file\" not supported"},
        {"/to?ftp://127.0.0.1/x", "Protocol \"ftp\" not supported"},
        {"/to?gopher://127.0.0.1/", "Protocol \"gopher\" not supported"},
        {"/nolocation", "redirect without a Location header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, Url(c.path))).find(c.want), std::string::npos)
            << HttpThrownMessage(RequestData(e_http_get, Url(c.path)));
    }
}

TEST_F(HttpRequestTest, BodyOverTheCapFails) {
    HttpLimits limits;
    limits.max_body_bytes = 1000;
    EXPECT_EQ(Request(RequestData(e_http_get, Url("/big/1000")), limits).body.size(), 1000u);
    EXPECT_EQ(Request(RequestData(e_http_get, Url("/stream/1000")), limits).body.size(), 1000u);
    // Announced by Content-Length, and found only while reading.
    for (const char* path : {"/big/1001", "/stream/1001", "/stream/5000000"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, Url(path)), limits).find("larger than the limit of 1000 bytes"),
                  std::string::npos);
    }
}

// A listening socket whose connections the kernel completes and nobody answers.
TEST(HttpRequestTimeout, SilentServerEndsByTheTotalTimeOut) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    HttpLimits limits;
    limits.total_timeout_ms = 300;
    const std::string message = HttpThrownMessage(RequestData(e_http_get, url), limits);
    EXPECT_NE(message.find("Timeout was reached"), std::string::npos) << message;
    close(fd);
}

}  // namespace
}  // namespace kzr
