#pragma once
// <regex>, for the files that use it: g++ 12 reports members of its
// automaton as maybe uninitialised where they are set before use, and the
// note would come with every build of every file that instantiates it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
