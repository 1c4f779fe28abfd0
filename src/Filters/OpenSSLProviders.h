#pragma once
// Loading the OpenSSL providers the toolkit needs: "legacy" (older digests
// and ciphers) and "default", into OpenSSL's default library context.
// load_legacy_and_default_provider and UnloadOpenSSLProviders run under the
// toolkit's own locks; neither is safe to run concurrently with itself or the
// other. EnsureOpenSSLProviders may be called from any thread.

namespace kzr::Filters {

// Loads "legacy", then "default". True when both are loaded. When "legacy"
// fails nothing is loaded; when "default" fails "legacy" is unloaded again.
// Called again while both are loaded, it keeps them and answers true.
bool load_legacy_and_default_provider();

// Unloads "legacy", then "default", whichever are loaded, and forgets them.
void UnloadOpenSSLProviders();

// Loads both providers unless they are loaded. Every entry of the toolkit
// into OpenSSL's ciphers, digests, random bytes and signatures calls it
// first, so that a run that needs none of them never loads a provider nor
// reads OpenSSL's configuration. Throws kzr::Common::Exception "Failed to
// load providers" (function "InitOpenSSL") when loading fails.
void EnsureOpenSSLProviders();

}  // namespace kzr::Filters
