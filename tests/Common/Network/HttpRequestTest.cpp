// Requests against servers of the test's own on 127.0.0.1, started and
// stopped here: the loopback http.server (Support/LoopbackHttpServer.h), a socket
// that accepts and never answers, and (TLS) openssl s_server with a
// certificate made in a scratch folder. Nothing leaves the machine.
#include "Common/Network/HttpRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Support/ChildProcess.h"
#include "Support/Command.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

using support::ScratchDir;

using HttpTestChild = support::ChildProcess;

// Runs one request and hands back the text of what it threw, so that a test can search it with
// find. The response is dropped. When the request succeeds the result is "(nothing thrown)", which
// holds none of the texts searched for here, so such a test fails instead of passing by accident.
// Only Common::Exception and types derived from it are caught; anything else leaves the helper and
// fails the test.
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
    // The content type and the credentials become ordinary headers beside the caller's own, so the
    // whole list can be compared in one go.
    const HttpHeaders want{{"A", "1"}, {"Content-Type", "text/plain"}, {"Authorization", "Basic dXNlcjpwYXNz"}};
    EXPECT_EQ(post.headers, want);

    // A user name with an empty password adds no Authorization header, and a content type on a GET
    // with an empty body adds no Content-Type, so nothing is left in the list.
    RequestData no_password(e_http_get, "http://h.invalid/", "user", "", "", {}, "text/plain");
    EXPECT_TRUE(no_password.headers.empty());
}

// Building RequestData must not throw: it happens in the argument, outside the helper's try block.
// The refusal has to come from Request. The spelling "FILE:" is refused with the same message as
// "file:".
TEST(HttpRequestData, OtherSchemesAreRefusedBeforeAnyConnection) {
    for (const char* url : {"file:///etc/passwd", "FILE:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                            "dict://127.0.0.1/", "scp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, url)).find("Only http and https"), std::string::npos);
    }
}

// The expected texts are those of the checks on the request itself. A request that got past the
// checks would end in a connection error or an answer, and neither holds these texts.
TEST(HttpRequestData, LineBreaksInUrlOrHeadersAreRefusedBeforeAnyConnection) {
    struct Case {
        const char* what;
        RequestData request;
        const char* message;
    };
    // The header value with a zero byte is built with its length, 3. From the literal alone the
    // string would end at the zero byte and the value would be a plain "x", which is a valid
    // single line.
    const Case cases[] = {
        {"CR LF in a value", RequestData(e_http_get, "http://127.0.0.1:1/", "", "", "", {{"A", "1\r\nHost: other"}}),
         "is not a single line"},
        {"LF in a name", RequestData(e_http_get, "http://127.0.0.1:1/", "", "", "", {{"A\nB", "1"}}),
         "is not a single line"},
        {"colon in a name", RequestData(e_http_get, "http://127.0.0.1:1/", "", "", "", {{"A: b", "1"}}),
         "is not a single line"},
        {"empty name", RequestData(e_http_get, "http://127.0.0.1:1/", "", "", "", {{"", "1"}}), "is not a single line"},
        {"0 byte in a value",
         RequestData(e_http_get, "http://127.0.0.1:1/", "", "", "", {{"A", std::string("x\0y", 3)}}),
         "is not a single line"},
        {"CR LF in the URL", RequestData(e_http_get, "http://127.0.0.1:1/a\r\nX-Evil: 1"), "line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The request after the stream operator runs only when the expectation has failed; it is
        // made again to show the message in the report.
        EXPECT_NE(HttpThrownMessage(c.request).find(c.message), std::string::npos) << HttpThrownMessage(c.request);
    }
}

using HttpRequestTest = support::LoopbackHttpTest;

TEST_F(HttpRequestTest, StatusHeadersAndBody) {
    ResponseData ok = Request(RequestData(e_http_get, Url("/status/200")));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.status_message, "OK");
    EXPECT_EQ(ok.body, "status 200");
    // Ordered by name.
    std::vector<std::string> names;
    for (const auto& h : ok.headers) names.push_back(h.first);
    // The server may send its headers in another order; the response has to deliver them sorted by
    // name. The check allows equal neighbours, so a repeated header name would pass.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Name and value are compared as an exact pair, so the capital letters of "X-Alpha" have to
    // survive the trip.
    EXPECT_NE(std::find(ok.headers.begin(), ok.headers.end(), std::make_pair(std::string("X-Alpha"), std::string("a"))),
              ok.headers.end());

    // An error status is an answer, not a failure.
    ResponseData missing = Request(RequestData(e_http_get, Url("/status/404")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.status_message, "Not Found");
    EXPECT_EQ(missing.body, "status 404");

    ResponseData head = Request(RequestData(e_http_head, Url("/status/200")));
    EXPECT_EQ(head.status, 200);
    // The same path answers a GET with the 10 characters "status 200"; for HEAD the body must stay
    // empty and the request must still end normally.
    EXPECT_TRUE(head.body.empty());
}

// The /echo answer is read as text: the method on the first line, then one "Name: value" line for
// each header, an empty line, and the request's body. The checks below take it apart in that
// order.
TEST_F(HttpRequestTest, MethodsBodiesAndContentType) {
    struct Case {
        std::int32_t method;
        std::string body, content_type;
        // An empty want_type means that no Content-Type line may be sent at all.
        std::string want_method, want_type;
    };
    // A POST with an empty body still sends the content type it was given, and with no type given
    // it sends "x-application/octet-stream". GET and DELETE with neither body nor type send no
    // Content-Type line.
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
        // Counts the Content-Type lines, since a header added twice would still satisfy a plain
        // search. The newline in the pattern ties a match to the start of a line, and each search
        // resumes one character after the last match.
        for (std::size_t at = echo.find("\nContent-Type: "); at != std::string::npos;
             at = echo.find("\nContent-Type: ", at + 1))
            ++types;
        if (c.want_type.empty()) {
            EXPECT_EQ(types, 0u);
        } else {
            EXPECT_EQ(types, 1u);
            EXPECT_NE(echo.find("\nContent-Type: " + c.want_type + "\n"), std::string::npos);
        }
        // The first empty line ends the headers, and the 2 steps over its two newlines:
        // "POST\nX-Test: yes\n\npayload" leaves "payload". With no body the position is the end of
        // the text and substr gives an empty string.
        EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), c.body);
    }
}

// The limit is inclusive. With max_redirects at 5, the path /redirect/5 still arrives, while
// /redirect/6 needs one step more and fails with a message that names the redirect.
TEST_F(HttpRequestTest, RedirectsWithinTheLimitAreFollowed) {
    HttpLimits limits;
    limits.max_redirects = 5;
    ResponseData r = Request(RequestData(e_http_get, Url("/redirect/5")), limits);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "arrived");
    EXPECT_NE(HttpThrownMessage(RequestData(e_http_get, Url("/redirect/6")), limits).find("redirect"), std::string::npos);
}

// These run with the default limits. A redirect to another scheme fails with a different message
// than a request that starts with that scheme ("Only http and https"), so the two are held by
// separate checks and both need a test.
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
    // The cap is inclusive too: a body of exactly 1000 bytes is delivered whole on both paths, and
    // 1001 bytes fail.
    limits.max_body_bytes = 1000;
    EXPECT_EQ(Request(RequestData(e_http_get, Url("/big/1000")), limits).body.size(), 1000u);
    EXPECT_EQ(Request(RequestData(e_http_get, Url("/stream/1000")), limits).body.size(), 1000u);
    // Announced by Content-Length, and found only while reading: the cap's
    // own type, with the message callers have always shown.
    for (const char* path : {"/big/1001", "/stream/1001", "/stream/5000000"}) {
        SCOPED_TRACE(path);
        try {
            Request(RequestData(e_http_get, Url(path)), limits);
            // ADD_FAILURE records the failure and lets the loop go on to the next path.
            ADD_FAILURE() << "nothing thrown";
        } catch (const HttpBodyTooLargeException& e) {
            EXPECT_STREQ(e.GetMessage(), "The response body is larger than the limit of 1000 bytes.");
        }
    }
    // Other failures are not the cap.
    for (const char* path : {"/loop", "/nolocation"}) {
        SCOPED_TRACE(path);
        try {
            Request(RequestData(e_http_get, Url(path)), limits);
            ADD_FAILURE() << "nothing thrown";
        } catch (const Common::Exception& e) {
            // The exception is caught by reference and so keeps its real type; the cast of a
            // pointer gives null for any type other than the cap's, where a cast of a reference
            // would throw.
            EXPECT_EQ(dynamic_cast<const HttpBodyTooLargeException*>(&e), nullptr) << e.GetMessage();
        }
    }
}

// A socket listening on a free loopback port that nobody accepts on; -1 when
// it could not be made.
int HttpSilentListener(int backlog, sockaddr_in& addr) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // The port stays 0 after this, which lets bind pick a free one. getsockname then overwrites
    // addr with the port that was chosen, so the caller can build a URL from it.
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: the port exists only after bind, and the chain stops at the first call
    // that fails. On success the descriptor belongs to the caller, who closes it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string HttpUrlOf(const sockaddr_in& addr) {
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

// A listening socket whose connections the kernel completes and nobody answers.
TEST(HttpRequestTimeout, SilentServerEndsByTheTotalTimeOut) {
    sockaddr_in addr{};
    // The backlog of 8 leaves room for the connection in the kernel's queue, so the connect phase
    // ends well and the request then waits for an answer.
    const int fd = HttpSilentListener(8, addr);
    ASSERT_GE(fd, 0);
    const std::string url = HttpUrlOf(addr);

    HttpLimits limits;
    // Short enough to keep the test quick. Without a total time-out of its own the request would
    // wait on a server that never writes.
    limits.total_timeout_ms = 300;
    const std::string message = HttpThrownMessage(RequestData(e_http_get, url), limits);
    EXPECT_NE(message.find("Timeout was reached"), std::string::npos) << message;
    close(fd);
}

// A listening socket with its queue full: the kernel drops further
// handshakes, so the connection never completes and only the connect
// time-out ends the request (the total time-out is far off).
TEST(HttpRequestTimeout, UnansweredHandshakeEndsByTheConnectTimeOut) {
    sockaddr_in addr{};
    // A backlog of 0 makes the queue as small as it gets. Linux still admits a connection to it,
    // which is why several fillers follow.
    const int fd = HttpSilentListener(0, addr);
    ASSERT_GE(fd, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // The sockets are non-blocking because a blocking connect would itself hang once the queue
        // is full.
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(c, 0);
        // The result is not looked at: a non-blocking connect normally returns -1 with EINPROGRESS
        // while the handshake is under way.
        connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    // Gives the kernel 200 ms to settle the fillers' handshakes, so that the queue is full before
    // the request under test begins.
    usleep(200 * 1000);
    const std::string url = HttpUrlOf(addr);

    HttpLimits limits;
    limits.connect_timeout_ms = 300;
    // Two minutes against a connect time-out of 300 ms, so the two cannot be confused.
    limits.total_timeout_ms = 120 * 1000;
    const std::string message = HttpThrownMessage(RequestData(e_http_get, url), limits);
    EXPECT_NE(message.find("Timeout was reached"), std::string::npos) << message;
    // The connect phase ended it ("Failed to connect ... after 301 ms", or
    // "Connection timeout after 300 ms" when the clock is read elsewhere in
    // the loop, as under load), not the total time-out ("Operation timed
    // out after ...").
    EXPECT_TRUE(message.find("Failed to connect") != std::string::npos ||
                message.find("Connection timeout") != std::string::npos)
        << message;
    EXPECT_EQ(message.find("Operation timed out"), std::string::npos) << message;
    for (const int c : fillers) close(c);
    close(fd);
}

// TLS: a CA and certificates made by the test, each served by its own
// openssl s_server.
class HttpsRequestTest : public ::testing::Test {
protected:
    // Runs once for all tests of the class, because making keys and certificates starts several
    // processes. Without openssl it leaves s_dir null and s_made false, and SetUp deals with that.
    static void SetUpTestSuite() {
        if (!support::HaveTool("openssl")) return;
        // The folder has to exist before MakeCertificates runs, since F and Write both go through
        // s_dir.
        s_dir = new ScratchDir("kzr-https");
        s_made = MakeCertificates();
    }
    static void TearDownTestSuite() {
        // Without openssl the pointer is still null here, and delete on null does nothing.
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        // Comes before the assertion, because without openssl s_made is false as well and a
        // missing tool would show up as a failed test.
        if (!support::HaveTool("openssl")) KZR_SKIP_MISSING("openssl (openssl)");
        ASSERT_TRUE(s_made) << "the test certificates could not be made";
    }

    static bool Run(const std::vector<std::string>& argv) {
        const support::CommandResult r = support::RunCommand(argv);
        // argv[1] is the openssl subcommand ("req" or "x509"), so the list needs at least two
        // entries.
        if (r.status != 0) ADD_FAILURE() << argv[1] << ": " << r.output;
        return r.status == 0;
    }
    static std::string F(const std::string& name) { return s_dir->File(name); }
    // The start of a command that both kinds of certificate share; the callers append the rest.
    // The key is written without a passphrase (-nodes), so s_server can load it with nobody there
    // to type one.
    static std::vector<std::string> NewKey(const std::string& key) {
        return {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", F(key)};
    }
    // Answers whether every file could be made: the CA; "good" signed by it
    // for 127.0.0.1; "elsewhere" signed by it for another host name; "self"
    // self-signed for 127.0.0.1; "other" an unrelated self-signed one.
    static bool MakeCertificates() {
        // With -x509 the command writes a finished self-signed certificate, not a signing request.
        // An empty san leaves the extension out, which is used for the CA.
        auto self_signed = [](const std::string& name, const std::string& subject, const std::string& san) {
            std::vector<std::string> argv = NewKey(name + ".key");
            for (const char* a : {"-x509", "-days", "2", "-subj"}) argv.push_back(a);
            argv.push_back(subject);
            if (!san.empty()) {
                argv.push_back("-addext");
                argv.push_back("subjectAltName=" + san);
            }
            argv.push_back("-out");
            argv.push_back(F(name + ".pem"));
            return Run(argv);
        };
        // Takes two steps: a key with a signing request, then a certificate signed with the CA's
        // key. It reads ca.pem and ca.key, so the CA has to be made first.
        auto signed_by_ca = [](const std::string& name, const std::string& san) {
            std::vector<std::string> argv = NewKey(name + ".key");
            for (const char* a : {"-subj", "/CN=test server", "-out"}) argv.push_back(a);
            argv.push_back(F(name + ".csr"));
            // The alternative name goes through an extension file in the signing step, because
            // "openssl x509 -req" does not take over extensions from the request by default.
            const std::string ext = s_dir->Write(name + ".ext", "subjectAltName=" + san + "\n");
            return Run(argv) && Run({"openssl", "x509", "-req", "-in", F(name + ".csr"), "-CA", F("ca.pem"), "-CAkey",
                                     F("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", ext, "-out",
                                     F(name + ".pem")});
        };
        // The CA comes first since the next two are signed with it, and the chain stops at the
        // first step that fails.
        return self_signed("ca", "/CN=kzr test CA", "") && signed_by_ca("good", "IP:127.0.0.1") &&
               signed_by_ca("elsewhere", "DNS:elsewhere.invalid") &&
               self_signed("self", "/CN=127.0.0.1", "IP:127.0.0.1") &&
               self_signed("other", "/CN=127.0.0.1", "IP:127.0.0.1");
    }

    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_made = false;
};

TEST_F(HttpsRequestTest, PeerVerifiedAgainstTheGivenCaOnly) {
    struct Case {
        std::string served, ca, want;  // want: empty for a 200 answer, else part of the error
    };
    // "self" and "other" share the same subject and address and differ in their keys, so a match
    // by name alone would wrongly accept one for the other. "elsewhere" has a valid chain to the
    // CA and fails on the host name alone, which shows that the name is checked separately.
    const Case cases[] = {
        {"good", "", "SSL certificate problem"},  // the system store knows nothing of the test CA
        {"good", "ca", ""},
        {"good", "other", "SSL certificate problem"},
        {"self", "", "SSL certificate problem"},
        {"self", "self", ""},
        {"self", "other", "SSL certificate problem"},
        {"elsewhere", "ca", "SSL: no alternative certificate subject name matches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("served " + c.served + ", CA " + (c.ca.empty() ? "(system)" : c.ca));
        // Port 0 lets the system choose a free port, and -www makes s_server answer a GET with an
        // HTML status page.
        HttpTestChild server({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", F(c.served + ".pem"), "-key",
                              F(c.served + ".key"), "-www"});
        const std::string accept = server.ReadLineWith("ACCEPT");
        const std::size_t colon = accept.rfind(':');
        ASSERT_NE(colon, std::string::npos) << "s_server did not start: " << accept;
        const std::string url = "https://127.0.0.1:" + accept.substr(colon + 1) + "/";

        HttpLimits limits;
        // Left unset for an empty name, so the system's certificate store decides.
        if (!c.ca.empty()) limits.ca_file = F(c.ca + ".pem");
        if (c.want.empty()) {
            ResponseData r = Request(RequestData(e_http_get, url), limits);
            EXPECT_EQ(r.status, 200);
            EXPECT_NE(r.body.find("<HTML>"), std::string::npos);
        } else {
            const std::string message = HttpThrownMessage(RequestData(e_http_get, url), limits);
            EXPECT_NE(message.find(c.want), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace kzr
