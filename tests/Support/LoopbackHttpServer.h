#pragma once
// A Python http.server of the test's own on 127.0.0.1 (an ephemeral port),
// started with the object and ended with it; nothing leaves the machine.
//
// Paths: /status/N answers N with the body "status N" and the headers
// X-Zeta and X-Alpha; /redirect/N redirects N times, then answers 200
// "arrived"; /loop redirects to itself; /to?LOCATION redirects there;
// /nolocation is a 302 without Location; /big/N sends N bytes with a
// Content-Length, /stream/N sends them without one; /empty answers 200
// without a body; /echo answers the method, the headers and the body it
// got; /headers answers the headers as "name=value;" pairs; /count answers
// how many requests came before it (itself and other counts not included).
#include <memory>
#include <string>

#include "Support/ChildProcess.h"
#include "Support/ScratchDir.h"

namespace kzr::support {

class LoopbackHttpServer {
public:
    // Starts the server; Running() tells whether it answered with its port.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool Running() const { return !m_base.empty(); }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const { return m_base + path; }
    // The folder the server's script lives in (the test may use it too).
    const ScratchDir& Dir() const { return m_dir; }

private:
    ScratchDir m_dir;
    std::unique_ptr<ChildProcess> m_child;
    std::string m_base;
};

}  // namespace kzr::support
