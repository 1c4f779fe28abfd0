#pragma once
// Observing the warning report. The report does nothing for its caller; a
// capture makes the reports of one thread visible while it lives, so that
// a test can check that damaged input was accepted with a warning (or
// without one).
#include <cstddef>
#include <string>
#include <vector>

namespace kzr::Common {

// Counts the warning reports made on the thread that constructed it, for as
// long as it lives, and keeps their formatted messages in order. Captures
// nest: every capture alive on the thread sees each report. Reports made on
// other threads are not seen. Declare it as a local: it must end on its own
// thread, innermost first.
class WarningCapture {
public:
    WarningCapture() noexcept;
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // Reports seen so far.
    std::size_t Count() const noexcept { return m_count; }
    // Their messages ("" for a null format). When memory runs out a message
    // may be missing; the count still includes its report.
    const std::vector<std::string>& Messages() const noexcept { return m_messages; }
    // True when some message contains the text.
    bool Contains(const char* text) const;
    void Clear() noexcept;

    // For the warning report: the innermost capture of the calling thread,
    // or null, and the record of one report in it and every enclosing one.
    static WarningCapture* Innermost() noexcept;
    void Record(const std::string* message) noexcept;

private:
    WarningCapture* mp_outer;
    std::size_t m_count = 0;
    std::vector<std::string> m_messages;
};

}  // namespace kzr::Common
