/*
 * Keeps one settings object for the whole process and hands out or replaces complete copies under
 * a mutex, so no reader meets a half-written value.
 */
#include "FontSupport/FontSupportSettings.h"

#include <mutex>

namespace kzr::FontSupport {

namespace {

std::mutex& SettingsMutex() noexcept {
    static std::mutex m;
    return m;
}

FontSupportSettings& Settings() {
    static FontSupportSettings settings;
    return settings;
}

}  // namespace

FontSupportSettings GetFontSupportSettings() {
    // The returned copy is made before this lock is released.
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return Settings();
}

void SetFontSupportSettings(const FontSupportSettings& settings) {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings() = settings;
}

void ResetFontSupportSettings() { SetFontSupportSettings(FontSupportSettings()); }

}  // namespace kzr::FontSupport
