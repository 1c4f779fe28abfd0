#pragma once
// kzr::SDF::SaveContext: the record one save hands to every Write it makes.
//
// Write needs one thing from it: a way to find the text an unchanged
// number had in the file, so that a save can write such numbers back byte
// for byte (the token 1.50 stays 1.50, 007 stays 007). A null context, or
// one without that state, makes every number be formatted afresh. An
// incremental pass also records whether the document holds a signature.
//
// A pass that renumbers objects as it writes them may keep its numbering
// here too: what each number of the document is written as, the next number
// to hand out and the objects written so far (PDF/SaveSupport.h's
// ResetSaveContext starts it over). The saves that renumber in place (the
// linearized save swaps table slots) leave it empty.
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// The number source-text lookup: true, with the token's bytes in text, when
// the number lies in an object of the document's file and still equals the
// number read there; the bytes stay valid until the next call with the same
// state. Never throws: a failure inside reads as false.
using NumberTextLookup = bool (*)(void* state, const Number& number, StringRef& text);

class Indirect;

// The number an object is written under: -1 and not set until it is given.
struct SaveNumberSlot {
    Int64 m_number = -1;
    bool m_set = false;
};

struct SaveContext {
    // Null unless the save keeps the source texts of unchanged numbers; then
    // the lookup's state (its parser and the object it re-read last).
    void* mp_number_text_state = nullptr;
    // The lookup, called with the state above.
    NumberTextLookup m_number_text_lookup = nullptr;
    // Set by an incremental pass: some signature field's /V is a dictionary
    // with /Contents (an update then changes a signed file).
    bool m_has_crypto_signatures = false;

    // The renumbering, indexed by the document's object numbers.
    std::vector<SaveNumberSlot> m_numbers;
    // Slots of m_numbers that are set.
    UInt32 m_numbers_set = 0;
    // The next number to hand out.
    UInt32 m_counter = 0;
    // The objects written so far (not owned; null entries allowed).
    std::vector<Indirect*> m_objects;
};

}  // namespace kzr::SDF
