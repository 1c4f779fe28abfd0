#pragma once
// The state of the engine's server shell and its shutdown. The shell is
// never started in this system: its state stays empty, and the guard that
// would run serverShutdown at process exit is never armed by the system
// (only a process that checks for leaks arms it), so the global record
// lives until the process ends.

#include <cstdint>

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct VqnLogFile;
struct VqnNodeEntry;
struct VqnPrefs;
struct VqnProgress;
struct VqnDoc;
struct VqnState;
struct ZQOutputRecord;
struct ZQConversionRecord;

// The shell's state.
struct ZQServerState {
    VqnChainBlock* pool;
    VqnBuffer* buffer1;
    VqnBuffer* buffer2;
    // Working files, deleted at shutdown when named.
    char* workFile1;
    char* workFile2;
    VqnNodeEntry* entries1;
    VqnNodeEntry* entries2;
    VqnLogFile* log1;
    VqnLogFile* log2;
    VqnPrefs* prefs;
    VqnProgress* progress;
    void* block1;
    void* block2;
    VqnBuffer* buffer3;
    // The current analysis document.
    VqnDoc* analysisDoc;
    ZQOutputRecord* output;
    ZQConversionRecord* conversion;
    // With every analysis document in it.
    VqnState* analysisState;
};

ZQServerState* zqGetServerState();

// Frees the shell's state, the code-page converter and the global record,
// then clears the status. Returns 0, or the status of an analysis document
// still in use, which is left to its users while everything else goes.
// A resource failure of the conversion record passes on once all is freed.
int serverShutdown();

// Arms the exit guard, so that serverShutdown runs when the process exits.
// The system never calls it; a process that wants the engine gone at exit
// (a leak check) does, before its first use of the engine.
void zqServerArmExitGuard();

// One entry of a server conversion array: two heap blocks and a null-ended
// array of heap strings, all owned.
struct ZQServerEntry {
    void* block1;
    void* block2;
    char** strings;
};

// Frees count entries and the array. The array holds one pointer after its
// entries, to a heap block of the whole array, freed with it.
void serverFreeEntries(ZQServerEntry* entries, std::int32_t count);

}  // namespace kzr::PageModel
