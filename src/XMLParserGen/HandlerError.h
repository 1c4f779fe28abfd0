#pragma once
// An exception thrown by an Expat handler, held while Expat unwinds (no
// exception may cross its frames) and rethrown by the driver once Expat has
// returned. The first one held wins.
#include <exception>
#include <utility>

namespace kzr::XML {

class HandlerError {
public:
    bool Holding() const noexcept { return static_cast<bool>(m_error); }
    explicit operator bool() const noexcept { return Holding(); }
    void Hold(std::exception_ptr error) noexcept {
        if (!m_error) m_error = std::move(error);
    }
    void RethrowIfHeld() {
        if (!m_error) return;
        std::exception_ptr error = std::move(m_error);
        m_error = nullptr;
        std::rethrow_exception(error);
    }
    void Clear() noexcept { m_error = nullptr; }

private:
    std::exception_ptr m_error;
};

}  // namespace kzr::XML
