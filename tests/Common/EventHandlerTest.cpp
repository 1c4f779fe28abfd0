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

// Links are many to many: destroying one peer takes it off every list it is
// on and leaves the order of the rest as it was.
TEST(EventLinks, ManyToManyUnlinkKeepsTheOrderOfTheRest) {
    std::vector<std::string> log;
    auto a = std::make_unique<iEventSource>();
    auto b = std::make_unique<iEventSource>();
    Recorder h1(&log, "1");
    auto h2 = std::make_unique<Recorder>(&log, "2");
    Recorder h3(&log, "3");
    for (iEventHandler* h : {static_cast<iEventHandler*>(&h1), static_cast<iEventHandler*>(h2.get()),
                             static_cast<iEventHandler*>(&h3)}) {
        a->AddHandler(*h);
    }
    b->AddHandler(*h2);
    b->AddHandler(h3);
    EXPECT_EQ(h2->GetSourceCount(), 2u);

    h2.reset();  // linked to both sources
    EXPECT_EQ(a->GetHandlerCount(), 2u);
    EXPECT_EQ(b->GetHandlerCount(), 1u);
    a->RaiseEvent("x");
    EXPECT_EQ(log, (std::vector<std::string>{"1:x", "3:x"}));
    EXPECT_EQ(h1.GetSourceCount(), 1u);
    EXPECT_EQ(h3.GetSourceCount(), 2u);

    // Removing a handler that is not linked changes neither side.
    b->RemoveHandler(h1);
    EXPECT_EQ(b->GetHandlerCount(), 1u);
    EXPECT_EQ(h1.GetSourceCount(), 1u);

    a.reset();
    EXPECT_EQ(h1.GetSourceCount(), 0u);
    EXPECT_EQ(h3.GetSourceCount(), 1u);
    b.reset();
    EXPECT_EQ(h3.GetSourceCount(), 0u);
}

// Past the first block of the list (16 peers) every handler is still linked
// once and reached in the order of linking.
TEST(EventLinks, SeventeenHandlersInLinkingOrder) {
    std::vector<std::string> log, expected;
    iEventSource source;
    std::vector<std::unique_ptr<Recorder>> handlers;
    for (int i = 0; i < 17; ++i) {
        handlers.push_back(std::make_unique<Recorder>(&log, std::to_string(i)));
        source.AddHandler(*handlers.back());
        expected.push_back(std::to_string(i) + ":e");
    }
    source.AddHandler(*handlers.front());
    EXPECT_EQ(source.GetHandlerCount(), 17u);
    source.RaiseEvent("e");
    EXPECT_EQ(log, expected);
    handlers.clear();
    EXPECT_EQ(source.GetHandlerCount(), 0u);
}

}  // namespace
}  // namespace kzr
