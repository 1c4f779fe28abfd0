/*
 * Runs a callable and turns a thrown Common::Exception into plain values that a test can compare,
 * either the message alone or the full set of fields.
 */
#include "Support/ExceptionText.h"

#include "Common/Exception.h"

namespace kzr::support {

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

ExceptionReport CatchReport(const std::function<void()>& call) {
    // Keeps its defaults, such as code -1, when the call returns normally.
    ExceptionReport r;
    try {
        call();
    } catch (const Common::Exception& e) {
        r.thrown = true;
        r.type = e.GetTypeName();
        r.message = e.GetMessage();
        r.condition = e.GetConditionalExpression();
        r.function = e.GetFunction();
        r.file = e.GetFileName();
        r.line = e.GetLineNumber();
        r.code = e.GetCode();
    }
    return r;
}

}  // namespace kzr::support
