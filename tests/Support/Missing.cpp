/*
 * Keeps one count of missing prerequisites for the process, and the set of names already printed.
 */
#include "Support/Missing.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace kzr::support {
namespace {

std::atomic<int> s_missing{0};
std::mutex s_mutex;
std::set<std::string>& Named() {
    static std::set<std::string> named;
    return named;
}

}  // namespace

bool MissingIsFatal() {
    // Only the exact value "true" counts: unset, "1" or "TRUE" is not fatal.
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

void NoteMissing(const std::string& what) {
    // Repeats count too: two cases lacking one tool give 2, but one printed line.
    ++s_missing;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (Named().insert(what).second) std::fprintf(stderr, "SKIPPED: %s is missing\n", what.c_str());
}

int MissingCount() { return s_missing.load(); }

}  // namespace kzr::support
