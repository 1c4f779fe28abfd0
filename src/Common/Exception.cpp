#include "Common/Exception.h"

#include <ostream>

#include "Common/Format.h"
#include "Common/PlatformInfo.h"
#include "Common/WarningCapture.h"

namespace kzr::Common {

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The innermost capture of this thread; each links to the one it encloses.
thread_local WarningCapture* t_capture = nullptr;

}  // namespace

Exception::Exception() = default;

Exception::Exception(const char* condition, int line, const char* file, const char* function,
                     const char* message, int code)
    : m_message(OrEmpty(message)),
      m_condition(OrEmpty(condition)),
      m_file(OrEmpty(file)),
      m_function(OrEmpty(function)),
      m_line(line),
      m_code(code) {
    Compose();
}

Exception::Exception(const char* condition, int line, const char* file, const char* function,
                     const char* format, va_list args)
    : m_condition(OrEmpty(condition)),
      m_file(OrEmpty(file)),
      m_function(OrEmpty(function)),
      m_line(line),
      m_code(0) {
    if (format) FormatStringV(m_message, format, args);
    Compose();
}

Exception::~Exception() = default;

void Exception::Compose() {
    const std::string::size_type cut = m_file.find_last_of("/\\");
    if (cut != std::string::npos) m_file.erase(0, cut + 1);

    char line_text[64];
    FormatBounded(line_text, sizeof line_text, "%d", m_line);

    std::string& d = m_description;
    d.reserve(200 + m_message.size() + m_condition.size() + m_file.size() + m_function.size());
    d += "Exception: ";
    d += "\n\t Message: ";
    d += m_message;
    d += "\n\t Conditional expression: ";
    d += m_condition;
    d += "\n\t Version      : ";
    d += GetVersionText();
    d += "\n\t Platform     : ";
    d += GetPlatformName();
    d += "\n\t Architecture : ";
    d += GetArchitectureName();
    d += "\n\t Filename     : ";
    d += m_file;
    d += "\n\t Function     : ";
    d += m_function;
    d += "\n\t Linenumber   : ";
    d += line_text;
    d += "\n";
}

const char* Exception::what() const noexcept { return m_description.c_str(); }

const char* Exception::GetTypeName() const noexcept { return "unspecified"; }

std::ostream& operator<<(std::ostream& os, const Exception& e) { return os << e.GetDescription(); }

void Warn(const ReportSite&, const char* format, ...) {
    WarningCapture* const capture = WarningCapture::Innermost();
    if (!capture) return;
    std::string message;
    bool formatted = true;
    if (format) {
        va_list args;
        va_start(args, format);
        // Observing must not make the report fail: a message that cannot be
        // formatted is left out.
        try {
            FormatStringV(message, format, args);
        } catch (...) {
            formatted = false;
        }
        va_end(args);
    }
    capture->Record(formatted ? &message : nullptr);
}

WarningCapture::WarningCapture() noexcept : mp_outer(t_capture) { t_capture = this; }

WarningCapture::~WarningCapture() { t_capture = mp_outer; }

WarningCapture* WarningCapture::Innermost() noexcept { return t_capture; }

void WarningCapture::Record(const std::string* message) noexcept {
    for (WarningCapture* c = this; c; c = c->mp_outer) {
        ++c->m_count;
        if (!message) continue;
        try {
            c->m_messages.push_back(*message);
        } catch (...) {
        }
    }
}

bool WarningCapture::Contains(const char* text) const {
    for (const std::string& message : m_messages) {
        if (message.find(text) != std::string::npos) return true;
    }
    return false;
}

void WarningCapture::Clear() noexcept {
    m_count = 0;
    m_messages.clear();
}

void RethrowForeign(const std::exception& foreign, int line, const char* file, const char* function) {
    throw Exception("false", line, file, function, foreign.what(), 0);
}

}  // namespace kzr::Common
