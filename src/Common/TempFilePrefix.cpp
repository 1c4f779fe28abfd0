#include "Common/TempFilePrefix.h"

#include <mutex>

#include "Common/UString.h"

namespace kzr {

namespace {

struct SubfolderName {
    std::mutex mutex;
    std::string name{"vantrel"};
};

SubfolderName& GetState() noexcept {
    static SubfolderName state;
    return state;
}

}  // namespace

std::string GetTempSubfolderName() {
    SubfolderName& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.name;
}

void SetTempSubfolderName(const std::string& name_utf8) {
    SubfolderName& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.name = name_utf8;
}

std::string GetTempFilePrefix() { return GetTempSubfolderName(); }

void SetTempFilePrefix(const UString& prefix) { SetTempSubfolderName(prefix.ConvertToUtf8()); }

}  // namespace kzr
