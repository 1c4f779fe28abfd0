#pragma once
// Events between objects that do not own each other: an iEventSource keeps
// the handlers registered with it and hands each the name of an event; an
// iEventHandler keeps the sources it is registered with. Either side may be
// destroyed first: a source unlinks its handlers, a handler unlinks itself
// from its sources, so that no event reaches a destroyed object.
//
// The links of every source and handler are guarded by one process-wide
// recursive mutex, so that a source and a handler destroyed at the same time
// on two threads can neither deadlock nor meet a half-destroyed partner.
// Events are delivered with that mutex held: HandleEvent must be short and
// must not wait for another thread that links or raises events. A class
// derived from iEventHandler that may receive events from other threads calls
// DetachFromSources first in its own destructor, since the base destructor
// runs only after the derived members are gone.
//
// Nothing here throws but allocation failures of the link lists; a failed
// AddHandler leaves both lists as they were.
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class iEventHandler;

class iEventSource {
public:
    iEventSource() = default;
    iEventSource(const iEventSource&) = delete;
    iEventSource& operator=(const iEventSource&) = delete;
    virtual ~iEventSource();

    // Registers the handler (a second time changes nothing); the handler
    // records this source.
    void AddHandler(iEventHandler& handler);
    // Unlinks the handler; nothing when it is not registered.
    void RemoveHandler(iEventHandler& handler) noexcept;
    // Hands the name to every handler registered, in registration order; a
    // handler unlinked by an earlier one is skipped.
    void RaiseEvent(StringRef name);
    UInt32 GetHandlerCount() const;

private:
    friend class iEventHandler;

    std::vector<iEventHandler*> m_handlers;
};

class iEventHandler {
public:
    iEventHandler() = default;
    iEventHandler(const iEventHandler&) = delete;
    iEventHandler& operator=(const iEventHandler&) = delete;
    virtual ~iEventHandler();

    virtual void HandleEvent(StringRef name) = 0;

    void AddSource(iEventSource& source) { source.AddHandler(*this); }
    void RemoveSource(iEventSource& source) noexcept { source.RemoveHandler(*this); }
    // Unlinks the handler from every source it is registered with.
    void DetachFromSources() noexcept;
    UInt32 GetSourceCount() const;

private:
    friend class iEventSource;

    std::vector<iEventSource*> m_sources;
};

}  // namespace kzr
