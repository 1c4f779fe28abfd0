#pragma once
// Runs an independent tool (qpdf, pdfinfo, mutool, openssl, python3, ...)
// without a shell: arguments go through as given, so paths need no quoting.
#include <string>
#include <vector>

namespace kzr::support {

struct CommandResult {
    bool ran = false;  // false when the program could not be started (e.g. not installed)
    int status = -1;   // exit status; -1 when it did not run or was ended by a signal
    std::string output;  // standard output (and standard error, interleaved), at most 64 MiB
};

enum class ErrorOutput { e_keep, e_discard };

// Starts argv[0] (looked up in PATH), with standard input empty, waits for
// it and answers what it wrote and how it ended. Standard error goes into the
// output unless discarded.
CommandResult RunCommand(const std::vector<std::string>& argv, ErrorOutput errors = ErrorOutput::e_keep);

// The output split at its line feeds, without them (a last line without one
// counts too).
std::vector<std::string> OutputLines(const std::string& output);

// Runs a checking program that prints one line per case, ending in " ok"
// for a case that passed. Answers one entry per case: "" for a passed case,
// else its line; every entry is the whole output when the program failed or
// printed another count of lines.
std::vector<std::string> RunCaseChecks(const std::vector<std::string>& argv, std::size_t cases);

// An executable file of that name is on PATH: callers skip (GTEST_SKIP) when
// a tool they check against is missing, rather than pass silently.
bool HaveTool(const std::string& name);

// Debian's interpreter when it is there (a version manager's shim on the path
// can take a second to start), else "python3" from PATH.
std::string Python();

}  // namespace kzr::support
