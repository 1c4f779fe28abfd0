#pragma once
// Named limits of the COS object model.
#include "Common/Types.h"

namespace kzr::SDF {

// Deepest nesting of arrays and dictionaries in PDF syntax, for reading and
// for writing alike: the tokenizer refuses the next level of a file and the
// object writer the next level of an object ("Exceeds maximum nesting
// level"), so every object a save writes can be read back. Deep enough for
// any real file; shallow enough that the recursive readers and writers stay
// far from the end of the stack.
constexpr UInt32 kMaxSyntaxNesting = 999;

// Deepest nesting of direct containers that a recursive walk over objects
// (visitors, Clone, the owner-link walk, the containment check of the
// containers) enters before it fails with "Exceeds maximum nesting level".
// It lies above kMaxSyntaxNesting, so every parsed object passes; the bound
// keeps objects built in memory, and walks that follow references round a
// cycle, from exhausting the stack. Destruction is iterative and needs no
// bound.
constexpr UInt32 kMaxNestingDepth = 1000;

// A parser keeps its token buffer between tokens (one allocation per parser,
// not per token) while it holds at most this many bytes; a larger one, left by
// one long token, is released.
constexpr UInt32 kMaxKeptTokenBytes = 65536;
static_assert(kMaxSyntaxNesting < kMaxNestingDepth, "walks must pass every object read or written");

// Most entries a cross-reference table may be sized to from numbers read in
// a file (sections, /Size, object numbers in references and headers): object
// numbers up to 8,388,607, the limit PDF sets for readers to support. Larger
// claims are refused before anything is allocated, so a damaged number
// cannot make the table take gigabytes.
constexpr UInt32 kMaxXRefSize = 8388608;

// Most cross-reference sections one opening reads (the newest, its Prev
// chain and the XRefStm sections of hybrid files). Files updated
// incrementally add one or two per save; a chain longer than this is taken
// as damaged, so that a file of many tiny sections cannot keep the reader
// going in place of a repair.
constexpr UInt32 kMaxXRefSections = 8192;

// Widest field of a cross-reference stream entry, in bytes: the fields are
// accumulated in 64 bits, and a wider field could only hold leading zeros
// or a value no file can use.
constexpr UInt32 kMaxXRefFieldBytes = 8;

// How far a trailer's /Size may grow the table beyond the entries that the
// cross-reference data read so far lists. /Size is only a claim (numbers
// past the listed entries have no object), so a damaged /Size cannot make
// a tiny file allocate the table of kMaxXRefSize entries; real files claim
// at most a few entries more than they list.
constexpr UInt32 kMaxXRefUnlistedEntries = 65536;

// Most entries a stream's /Filter array may name. Real files chain at most
// three or four decoders; every entry builds a decoder with its own buffer,
// so a damaged array of thousands of names would allocate megabytes and make
// every read walk that chain. Longer arrays fail with "Too many filters".
constexpr UInt32 kMaxDecodeFilters = 32;

// Deepest page-tree level that the opening's first-page check and the page
// iterators descend to. Real trees are a handful of levels deep (balanced
// trees of millions of pages stay under 20); a node below this depth is
// passed over like a node without kids, so trees that nest or loop through
// "Kids" without end cost neither unbounded memory nor time.
constexpr UInt32 kMaxPageTreeDepth = 256;

// Deepest /Parent chain and /Kids nesting a form-field walk follows, in the
// form layer and in the signature patcher alike (so both find the same
// inherited value). Real forms nest a handful of levels; the bound keeps
// looping or absurdly deep forms from running the walks (and the names they
// build) without end.
constexpr UInt32 kMaxFieldDepth = 256;

// Crypt filters read from one CF dictionary. Files carry one to three; each
// one runs its own password check (for revision 6 dozens of AES and SHA-2
// rounds), so a dictionary with thousands would stall opening.
constexpr UInt32 kMaxCryptFilters = 32;

// Largest trial signature a signature made elsewhere may reserve room for:
// a generous bound for a CMS blob with its certificates and timestamps, and
// the save writes twice as many hex digits into the file.
constexpr UInt64 kMaxSignatureTrialBytes = 16 * 1024 * 1024;

// Entries (steps, and per-object tables) the undo history may hold; beyond
// this it refuses to grow, so its 32-bit indices never wrap.
constexpr UInt64 kMaxUndoHistoryEntries = 0x1FFFFE00;

// Folder levels the removal of stale temporary files descends. Stale entries
// are files or the display caches' folders, one level deep; a deeper tree is
// not ours and is left once this depth is reached.
constexpr int kMaxTempRemovalDepth = 16;

// Decodings of one object stream after the first, for one reader. Objects
// are read in increasing offset order, so a well-formed stream needs none;
// only objects that overlap (equal or interleaved offsets) send the reader
// back to the start. Each decoding costs the whole stream again, so a
// hostile table of backward offsets would otherwise cost N times the
// decoded size. Beyond the limit the reader fails with "Bad obj stream".
constexpr UInt32 kMaxObjStmRedecodes = 64;

// Object streams read one inside another: a stream whose N, First, Length
// or decode parameters are kept in another object stream has that one read
// first. Real files give those values directly; the bound keeps a hostile
// chain of streams (and the cycle test, which follows the same chain) far
// from the end of the stack. Deeper loads fail with "Bad obj stream".
constexpr UInt32 kMaxObjStmNesting = 32;

// References inside an object stream read by repair grow the table at most
// to this many entries ("Bad obj num" above): the largest object number a
// reference may name there is 1,048,575.
constexpr UInt32 kMaxObjStmReferenceSlots = 1048576;

// The table rebuilt from a scan of a damaged file holds at most one slot per
// kRepairBytesPerXRefSlot bytes of the file, and never fewer than
// kRepairMinXRefSize slots (nor more than kMaxXRefSize). Every slot becomes
// an entry, so a header "8000000 0 obj" in a file of a few bytes would
// otherwise cost millions of entries; a real object needs a header of at
// least seven bytes, and the floor leaves room for sparse numbering in
// small files. Headers and references beyond the bound are "Bad obj num".
constexpr UInt32 kRepairBytesPerXRefSlot = 2;
constexpr UInt32 kRepairMinXRefSize = 65536;

// The slot count a repair may grow the table to for a file of file_size bytes.
constexpr UInt64 RepairXRefSlotLimit(UInt64 file_size) {
    const UInt64 by_size = file_size / kRepairBytesPerXRefSlot;
    const UInt64 floor = by_size > kRepairMinXRefSize ? by_size : kRepairMinXRefSize;
    return floor < kMaxXRefSize ? floor : kMaxXRefSize;
}

// The repair scan goes back over bytes it has read when damage made a read
// run ahead (a string without its ')' swallows the rest of the file, and
// the objects after it would be lost). Every byte may be read again about
// kRepairRescanFactor times, plus kRepairRescanFloor bytes for small files,
// so the scan stays linear in the file's size however the damage lies.
constexpr UInt64 kRepairRescanFactor = 2;
constexpr UInt64 kRepairRescanFloor = 1 << 20;

constexpr UInt64 RepairRescanBudget(UInt64 file_size) {
    return file_size * kRepairRescanFactor + kRepairRescanFloor;
}

}  // namespace kzr::SDF
