/*
 * Runs a small Python HTTP server as a child process and learns its address from the one line it
 * prints. The constructor writes the script into the scratch folder, starts Python on it and reads
 * the port; the base URL is built from that port. The base stays empty if any of this yields no
 * port, and Running() tests just that.
 */
#include "Support/LoopbackHttpServer.h"

#include "Support/Command.h"

namespace kzr::support {
namespace {

// Requests run on threads of their own, so the counter is changed and read under a lock. It rises
// before the path is looked at, so a 404 counts too; /redirect/2 followed to its end adds 3 (2, 1,
// 0). A HEAD gets the Content-Length of the body it leaves out. Under HTTP/1.0 the closing
// connection ends a /stream body, which has no length.
constexpr const char kLoopbackServerScript[] = R"PY(
import http.server, threading, urllib.parse

count = 0
count_lock = threading.Lock()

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
        global count
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        if parts[0] == "count":
            with count_lock:
                self.answer(200, str(count).encode())
            return
        with count_lock:
            count += 1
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
        elif parts[0] == "empty":
            self.answer(200, b"")
        elif parts[0] == "echo":
            lines = [self.command] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.answer(200, ("\n".join(lines) + "\n\n").encode() + body)
        elif parts[0] == "headers":
            self.answer(200, "".join("%s=%s;" % (k, v) for k, v in self.headers.items()).encode())
        else:
            self.answer(404, b"no such path")
    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() : m_dir("kzr-http") {
    const std::string script = m_dir.Write("server.py", kLoopbackServerScript);
    m_child = std::make_unique<ChildProcess>(std::vector<std::string>{Python(), script});
    // Port 0 lets the system choose a free port, so it must be read back. The script prints it
    // after the socket is listening, and flushes because output to a pipe is otherwise buffered.
    const std::string port = m_child->ReadLineWith("");
    if (m_child->Started() && !port.empty()) m_base = "http://127.0.0.1:" + port;
}

// The child goes first: its script is in the folder.
LoopbackHttpServer::~LoopbackHttpServer() { m_child.reset(); }

}  // namespace kzr::support
