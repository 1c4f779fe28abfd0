// Event sources and handlers: links kept on both sides and undone by
// whichever goes first, delivery in registration order, and handlers that
// unlink during an event.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/EventHandler.h"

namespace kzr {
namespace {

class Recorder : public iEventHandler {
public:
    explicit Recorder(std::vector<std::string>* log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    ~Recorder() override { DetachFromSources(); }
    void HandleEvent(StringRef name) override {
        m_log->push_back(m_tag + ":" + std::string(name.data(), name.size()));
        if (on_event) on_event();
    }
    std::function<void()> on_event;

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
};

TEST(EventLinks, WhicheverGoesFirstUnlinksTheOther) {
    std::vector<std::string> log;
    auto source = std::make_unique<iEventSource>();
    auto a = std::make_unique<Recorder>(&log, "a");
    Recorder b(&log, "b");
    source->AddHandler(*a);
    source->AddHandler(b);
    source->AddHandler(*a);  // once only
    EXPECT_EQ(source->GetHandlerCount(), 2u);
    EXPECT_EQ(a->GetSourceCount(), 1u);
    source->RaiseEvent("x");
    EXPECT_EQ(log, (std::vector<std::string>{"a:x", "b:x"}));
    a.reset();
    EXPECT_EQ(source->GetHandlerCount(), 1u);
    source->RaiseEvent("y");
    EXPECT_EQ(log.back(), "b:y");
    source.reset();
    EXPECT_EQ(b.GetSourceCount(), 0u);
    // b goes last, with nothing left to unlink.
}

TEST(EventLinks, AHandlerMayUnlinkItselfOrOthersDuringAnEvent) {
    std::vector<std::string> log;
    iEventSource source;
    Recorder first(&log, "1");
    auto second = std::make_unique<Recorder>(&log, "2");
    first.on_event = [&] {
        first.RemoveSource(source);
        second.reset();  // destroyed while the source delivers
    };
    source.AddHandler(first);
    source.AddHandler(*second);
    source.RaiseEvent("e");
    EXPECT_EQ(log, (std::vector<std::string>{"1:e"}));
    EXPECT_EQ(source.GetHandlerCount(), 0u);
}

TEST(EventLinks, SourcesAndHandlersGoingAtOnceOnTwoThreads) {
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> log;
        auto source = std::make_unique<iEventSource>();
        auto handler = std::make_unique<Recorder>(&log, "h");
        source->AddHandler(*handler);
        std::thread t([&] { handler.reset(); });
        source.reset();
        t.join();
    }
}

}  // namespace
}  // namespace kzr
