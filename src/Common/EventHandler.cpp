#include "Common/EventHandler.h"

#include <algorithm>
#include <mutex>

namespace kzr {
namespace {

// Never destroyed: a source or handler with static storage may unlink itself
// while the process exits.
std::recursive_mutex& LinkMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

template <class T>
void EraseValue(std::vector<T*>& list, T* value) noexcept {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <class T>
bool HasValue(const std::vector<T*>& list, const T* value) noexcept {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

iEventSource::~iEventSource() {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    for (iEventHandler* handler : m_handlers) EraseValue(handler->m_sources, static_cast<iEventSource*>(this));
    m_handlers.clear();
}

void iEventSource::AddHandler(iEventHandler& handler) {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    if (HasValue(m_handlers, &handler)) return;
    m_handlers.push_back(&handler);
    try {
        handler.m_sources.push_back(this);
    } catch (...) {
        m_handlers.pop_back();
        throw;
    }
}

void iEventSource::RemoveHandler(iEventHandler& handler) noexcept {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    EraseValue(m_handlers, &handler);
    EraseValue(handler.m_sources, static_cast<iEventSource*>(this));
}

void iEventSource::RaiseEvent(StringRef name) {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    // A handler may unlink itself or others while it handles the event.
    const std::vector<iEventHandler*> handlers = m_handlers;
    for (iEventHandler* handler : handlers) {
        if (HasValue(m_handlers, handler)) handler->HandleEvent(name);
    }
}

UInt32 iEventSource::GetHandlerCount() const {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    return static_cast<UInt32>(m_handlers.size());
}

iEventHandler::~iEventHandler() { DetachFromSources(); }

void iEventHandler::DetachFromSources() noexcept {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    for (iEventSource* source : m_sources) EraseValue(source->m_handlers, this);
    m_sources.clear();
}

UInt32 iEventHandler::GetSourceCount() const {
    std::lock_guard<std::recursive_mutex> lock(LinkMutex());
    return static_cast<UInt32>(m_sources.size());
}

}  // namespace kzr
