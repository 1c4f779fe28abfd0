#pragma once
// The build-time table generators write their header next to it and rename
// it into place, so an interrupted build never leaves half a table.
#include <cstdio>
#include <fstream>
#include <string>

inline int WriteHeader(const char* tool, const char* path, const std::string& text) {
    const std::string part = std::string(path) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, part.c_str());
            return 1;
        }
    }
    if (std::rename(part.c_str(), path) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
        return 1;
    }
    return 0;
}
