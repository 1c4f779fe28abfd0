/*
 * Turns space-separated flag words into bits through two constant tables, and compares flag
 * objects as integers. Field words are ORed into a number the caller holds, while annotation words
 * build a new value from scratch that is then written to /F. Both parsers share one walk over the
 * text, and the comparisons go through FlagValueOf, so a missing object equals a stored 0.
 */
#include "PDF/Annots/FlagWords.h"

#include <cmath>

#include "PDF/Field.h"
#include "PDF/NavSupport.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

struct FlagWordBits {
    const char* word;
    Int32 bits;
};

// Annotation flags: what each word sets (Print is cleared by NoPrint).
constexpr FlagWordBits kAnnotFlagWords[] = {
    {"Invisible", 1},  {"Hidden", 2},       {"NoZoom", 8},          {"NoRotate", 16},
    {"NoView", 32},    {"Locked", 128},     {"ToggleNoView", 256},  {"LockedContents", 512},
};
// Kept out of the table because it is the starting value: the word "Print" matches nothing and
// changes nothing.
constexpr Int32 kAnnotPrintBit = 4;

struct FieldFlagWord {
    const char* word;
    int kind;  // Field::Flag
};

// The second member is a Field::Flag value, not a bit; FieldFlagMask turns it into the /Ff bit.
constexpr FieldFlagWord kFieldFlagWords[] = {
    {"ReadOnly", Field::e_read_only},
    {"Required", Field::e_required},
    {"NoExport", Field::e_no_export},
    {"Multiline", Field::e_multiline},
    {"Password", Field::e_password},
    {"NoToggleToOff", Field::e_toggle_to_off},
    {"Radio", Field::e_radio_button},
    {"PushButton", Field::e_push_button},
    {"Combo", Field::e_combo},
    {"Edit", Field::e_edit},
    {"Sort", Field::e_sort},
    {"FileSelect", Field::e_file_select},
    {"MultiSelect", Field::e_multiselect},
    {"DoNotSpellCheck", Field::e_no_spellcheck},
    {"DoNotScroll", Field::e_no_scroll},
    {"Comb", Field::e_comb},
    {"RichText", Field::e_rich_text},
    {"RadiosInUnison", Field::e_radios_in_unison},
    {"CommitOnSelChange", Field::e_commit_on_sel_change},
};

// Calls visit(chunk) for each space-separated chunk of text, empty ones
// included, without building a list.
template <class Visit>
void ForEachSpacePiece(StringRef text, Visit visit) {
    while (!text.empty()) {
        // "Hidden  NoZoom" with two spaces gives "Hidden", an empty chunk and "NoZoom"; the empty
        // one matches no table word, so callers need no check for it.
        auto [chunk, rest] = text.SplitAt(' ');
        visit(chunk);
        text = rest;
    }
}

}  // namespace

std::vector<std::string> SplitText(const std::string& text, char delimiter) {
    std::vector<std::string> chunks;
    // Split answers one empty chunk for an empty text; getline reads none.
    if (text.empty()) return chunks;
    for (StringRef chunk : StringRef(text).Split(delimiter)) chunks.emplace_back(chunk.data(), chunk.size());
    return chunks;
}

void AddFieldFlagWord(StringRef word, Int32& flags) {
    for (const FieldFlagWord& entry : kFieldFlagWords) {
        if (word == StringRef(entry.word)) {
            // The OR is done on unsigned values, and bits already in flags stay set.
            flags = static_cast<Int32>(static_cast<UInt32>(flags) | FieldFlagMask(entry.kind));
            return;
        }
    }
}

void ParseFieldFlagWords(StringRef text, Int32& flags) {
    ForEachSpacePiece(text, [&](StringRef word) { AddFieldFlagWord(word, flags); });
}

void SetAnnotFlagsFromWords(SDF::Obj& annot, StringRef text) {
    // The old /F is not read. "Hidden NoPrint" goes 4, 6, 2, and the reverse order also ends at 2,
    // since no word sets the Print bit again. An empty text writes 4.
    Int32 flags = kAnnotPrintBit;
    ForEachSpacePiece(text, [&](StringRef word) {
        if (word == StringRef("NoPrint")) {
            flags &= ~kAnnotPrintBit;
            return;
        }
        for (const FlagWordBits& entry : kAnnotFlagWords) {
            if (word == StringRef(entry.word)) {
                flags |= entry.bits;
                return;
            }
        }
    });
    SDF::PutNumberByName(annot, "F", static_cast<double>(flags));
}

Int32 FlagValueOf(SDF::Obj* flags) {
    if (!flags || !flags->IsNumber()) return 0;
    return TruncToInt32(flags->GetNumber() + 0.5);
}

bool SameFlags(SDF::Obj* a, SDF::Obj* b) { return FlagValueOf(a) == FlagValueOf(b); }

// ORing 7 into both sides makes the low bits equal: 12 and 8 both become 15.
bool SameFlagsIgnoringLowThree(SDF::Obj* a, SDF::Obj* b) { return (FlagValueOf(a) | 7) == (FlagValueOf(b) | 7); }

// XOR leaves the differing bits and the mask picks those that count: 68 and 4 differ by 64, which
// the mask drops, so they are the same.
bool SameFlagsMasked(SDF::Obj* a, SDF::Obj* b) { return ((FlagValueOf(a) ^ FlagValueOf(b)) & 0x3BF) == 0; }

}  // namespace kzr::PDF
