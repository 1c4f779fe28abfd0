/*
 * Holds the script setting and the hook table in two process-wide atomics and answers whether a
 * document's scripts run, asking the setting first, then the hooks, then the document.
 */
#include "PDF/FormScripts.h"

#include <atomic>

namespace kzr::PDF {

namespace {
std::atomic<bool> g_form_scripts_enabled{false};
std::atomic<const FormScriptHooks*> g_form_script_hooks{nullptr};
}  // namespace

void SetFormScriptsEnabled(bool enabled) noexcept { g_form_scripts_enabled.store(enabled); }

bool GetFormScriptsEnabled() noexcept { return g_form_scripts_enabled.load(); }

const FormScriptHooks* SetFormScriptHooks(const FormScriptHooks* hooks) noexcept {
    return g_form_script_hooks.exchange(hooks);
}

const FormScriptHooks* GetFormScriptHooks() noexcept { return g_form_script_hooks.load(); }

bool FormScriptsOn(SDF::SDFDoc& doc) {
    if (!GetFormScriptsEnabled()) return false;
    // One load serves the null tests and the call, so a concurrent swap cannot mix two tables.
    const FormScriptHooks* hooks = GetFormScriptHooks();
    return hooks && hooks->document_scripts_on && hooks->document_scripts_on(doc);
}

}  // namespace kzr::PDF
