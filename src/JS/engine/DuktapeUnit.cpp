// The engine's translation unit (the build's copy of the amalgamated
// source) and the two functions of ours that need its fatal-error type,
// which only this unit sees.
#include <exception>

#include "duktape.cpp"

[[noreturn]] void kzr_duk_throw_fatal(const char* msg) { throw duk_fatal_exception(msg ? msg : ""); }

bool kzr_duk_is_fatal(const std::exception& e) { return dynamic_cast<const duk_fatal_exception*>(&e) != nullptr; }
