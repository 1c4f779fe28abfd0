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

#include <gtest/gtest.h>

#include "Support/ChildProcess.h"
#include "Support/Command.h"
#include "Support/Missing.h"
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

// One server for all the cases of a suite, started before the first and
// ended after the last; without python3 each case is skipped.
class LoopbackHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (HaveTool("python3")) s_server = new LoopbackHttpServer;
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!HaveTool("python3")) KZR_SKIP_MISSING("python3 (python3)");
        ASSERT_TRUE(s_server != nullptr && s_server->Running()) << "the test server did not start";
    }
    static std::string Url(const std::string& path) { return s_server->Url(path); }
    static const LoopbackHttpServer& Server() { return *s_server; }

private:
    static inline LoopbackHttpServer* s_server = nullptr;
};

}  // namespace kzr::support
