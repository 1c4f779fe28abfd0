#pragma once
// Loading the OpenSSL providers the toolkit needs: "legacy" (older digests
// and ciphers) and "default", into OpenSSL's default library context. Called
// once at toolkit start-up and at terminate, under the toolkit's own locks;
// neither function is safe to run concurrently with itself or the other.

namespace kzr::Filters {

// Loads "legacy", then "default". True when both are loaded. When "legacy"
// fails nothing is loaded; when "default" fails "legacy" is unloaded again.
// Called again while both are loaded, it keeps them and answers true.
bool load_legacy_and_default_provider();

// Unloads "legacy", then "default", whichever are loaded, and forgets them.
void UnloadOpenSSLProviders();

}  // namespace kzr::Filters
