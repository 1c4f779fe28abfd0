#pragma once
// The report a call makes, for tests that check what failed and where.
#include <functional>
#include <string>

namespace kzr::support {

// Runs the call and answers the report's message, "" when nothing threw.
// Other exceptions pass through.
std::string MessageOf(const std::function<void()>& call);

// Everything a report carries, for tests that check where it was made.
struct ExceptionReport {
    bool thrown = false;
    std::string type;  // GetTypeName(): the class of the report
    std::string message;
    std::string condition;
    std::string function;
    std::string file;
    int line = 0;
    int code = -1;
};

// Runs the call and answers the report it made (thrown false when none).
// Other exceptions pass through.
ExceptionReport CatchReport(const std::function<void()>& call);

}  // namespace kzr::support
