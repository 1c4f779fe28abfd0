#include "Common/ProcessInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kzr::Common {

UInt64 GetProcessStartTime(Int32 process_id) noexcept {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process_id));
    std::FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    // One line, well under this size even with a 16-byte command name.
    char line[1024];
    const std::size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[n] = '\0';
    // Field 2 is the command name in parentheses and may itself hold spaces
    // and ')': the fields after it start behind the last ')'.
    const char* p = std::strrchr(line, ')');
    if (!p) return 0;
    ++p;
    // Fields 3 to 21, then the start time.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return 0;
        while (*p != ' ' && *p != '\0') ++p;
    }
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return 0;
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(p, &end, 10);
    return static_cast<UInt64>(ticks);
}

}  // namespace kzr::Common

namespace kzr {

bool IsProcessAlive(Int32 process_id) noexcept { return Common::GetProcessStartTime(process_id) != 0; }

}  // namespace kzr
