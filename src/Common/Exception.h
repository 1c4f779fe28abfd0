#pragma once
// The one exception family of the toolkit and the error report that throws it.
//
// A failed check throws kzr::Common::Exception (or a subclass declared with
// KZR_DECLARE_EXCEPTION) carrying the condition text, line, source file (cut
// after the last separator), function, message and a code. The full report
// text is composed once, in the constructor; what() only returns it.
//
// Sites report through the macros at the end of this header:
//   KZR_VERIFY(cond, "format", args...)         throws when cond is false
//   KZR_FAIL("format", args...)                 throws unconditionally ("false")
//   KZR_THROW(Type, "cond text", "format", ...) throws a subclass
//   KZR_WARN("cond text", "format", ...)        the non-fatal warning report
// The macros take the condition, line, file and function from the source.
// Where those texts are fixed by what callers match on, a site passes them as
// data in a ReportSite to Report / ReportText / Warn; every report, macro or
// not, goes through those three calls.
//
// The warning report lets the caller go on and has no effect of its own; a
// WarningCapture (Common/WarningCapture.h) makes the reports of its thread
// observable, so that a test can see damage being accepted.
#include <cstdarg>
#include <exception>
#include <iosfwd>
#include <string>

#if defined(__GNUC__)
#define KZR_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define KZR_PRINTF_FORMAT(fmt_index, first_arg)
#endif

namespace kzr::Common {

class Exception : public std::exception {
public:
    // Empty: no texts, line 0, code -1, empty what().
    Exception();
    // Full form: the message is taken as it stands.
    Exception(const char* condition, int line, const char* file, const char* function,
              const char* message, int code);
    // Reporting form: the message is formatted by printf rules; code 0.
    Exception(const char* condition, int line, const char* file, const char* function,
              const char* format, va_list args);
    Exception(const Exception&) = default;
    Exception(Exception&&) = default;
    Exception& operator=(const Exception&) = default;
    Exception& operator=(Exception&&) = default;
    ~Exception() override;

    const char* what() const noexcept override;
    virtual const char* GetTypeName() const noexcept;

    const char* GetMessage() const noexcept { return m_message.c_str(); }
    const char* GetConditionalExpression() const noexcept { return m_condition.c_str(); }
    std::string GetDescription() const { return m_description; }
    const char* GetFileName() const noexcept { return m_file.c_str(); }
    const char* GetFunction() const noexcept { return m_function.c_str(); }
    int GetLineNumber() const noexcept { return m_line; }
    int GetCode() const noexcept { return m_code; }

private:
    void Compose();

    std::string m_message;
    std::string m_condition;
    std::string m_file;
    std::string m_function;
    std::string m_description;
    int m_line = 0;
    int m_code = -1;
};

// Writes the description unchanged.
std::ostream& operator<<(std::ostream& os, const Exception& e);

// Where a report says it comes from. The texts are not copied until the
// report is made; any of them may be null.
struct ReportSite {
    const char* condition;
    int line;
    const char* file;
    const char* function;
};

// Throws E with the site's texts and a message formatted by printf rules;
// code 0.
template <class E = Exception>
[[noreturn]] void Report(const ReportSite& site, const char* format, ...) KZR_PRINTF_FORMAT(2, 3);

// Throws E with the site's texts, the message as it stands and the code.
template <class E = Exception>
[[noreturn]] void ReportText(const ReportSite& site, const char* message, int code = 0);

// The non-fatal report: the caller always goes on, and it never fails.
// Without a capture on the calling thread the message is not even formatted.
void Warn(const ReportSite& site, const char* format, ...) KZR_PRINTF_FORMAT(2, 3);

template <class E>
[[noreturn]] void Report(const ReportSite& site, const char* format, ...) {
    va_list args;
    va_start(args, format);
    E e(site.condition, site.line, site.file, site.function, format, args);
    va_end(args);
    throw e;
}

template <class E>
[[noreturn]] void ReportText(const ReportSite& site, const char* message, int code) {
    throw E(site.condition, site.line, site.file, site.function, message, code);
}

// Converts a foreign exception at a module boundary: condition "false", the
// foreign what() as the message.
[[noreturn]] void RethrowForeign(const std::exception& foreign, int line, const char* file,
                                 const char* function);

}  // namespace kzr::Common

// Declares a member of the family: same fields and constructors, its own type name.
#define KZR_DECLARE_EXCEPTION(ClassName, TypeNameText)                         \
    class ClassName : public ::kzr::Common::Exception {                        \
    public:                                                                    \
        using ::kzr::Common::Exception::Exception;                             \
        ClassName(const ::kzr::Common::Exception& e) : ::kzr::Common::Exception(e) {} \
        const char* GetTypeName() const noexcept override { return TypeNameText; } \
    }

namespace kzr::Common {
KZR_DECLARE_EXCEPTION(BadAllocException, "BadAllocException");
}
namespace kzr {
KZR_DECLARE_EXCEPTION(StorageCapacityException, "StorageCapacityException");
}

namespace kzr::Common {
// Running out of memory or storage is no damage of the input: such reports
// pass every point that tolerates a damaged file.
inline bool IsResourceFailure(const Exception& e) noexcept {
    return dynamic_cast<const BadAllocException*>(&e) != nullptr ||
           dynamic_cast<const StorageCapacityException*>(&e) != nullptr;
}
}  // namespace kzr::Common

#define KZR_FUNCTION __func__

// The site of the line it stands on, with the given condition and function texts.
#define KZR_SITE(cond_text, function_text) \
    ::kzr::Common::ReportSite { cond_text, __LINE__, __FILE__, function_text }

#define KZR_THROW(ExcType, cond_text, ...) \
    ::kzr::Common::Report<ExcType>(KZR_SITE(cond_text, KZR_FUNCTION), __VA_ARGS__)

#define KZR_FAIL(...) KZR_THROW(::kzr::Common::Exception, "false", __VA_ARGS__)

#define KZR_VERIFY(cond, ...)                                            \
    do {                                                                 \
        if (!(cond)) KZR_THROW(::kzr::Common::Exception, #cond, __VA_ARGS__); \
    } while (0)

#define KZR_WARN(cond_text, ...) ::kzr::Common::Warn(KZR_SITE(cond_text, KZR_FUNCTION), __VA_ARGS__)

#define KZR_RETHROW_FOREIGN(e) ::kzr::Common::RethrowForeign(e, __LINE__, __FILE__, KZR_FUNCTION)

// The flow layout's errors: its own reports, failed internal checks (which
// name themselves as the layout's reports do), invalid flow documents and
// template or markup errors.
namespace kzr::Layout {
KZR_DECLARE_EXCEPTION(LayoutException, "LayoutException");
KZR_DECLARE_EXCEPTION(LayoutAssertException, "LayoutException");
KZR_DECLARE_EXCEPTION(BadDocumentException, "BadDocumentException");
KZR_DECLARE_EXCEPTION(TemplateException, "TemplateException");
}  // namespace kzr::Layout
