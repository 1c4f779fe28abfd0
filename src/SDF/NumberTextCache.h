#pragma once
// kzr::SDF::NumberTextCache: the state of the number source-text lookup of a
// save (SaveContext.h). To find the text a number had in the file, the
// number's indirect object is read again with a parser that keeps number
// texts; the copy read last is kept, so the numbers of one object cost one
// re-read, and its numbers are paired once with the numbers at the same
// places in the object, so each lookup after that is a search of that
// table. One thread at a time; not shared between saves.
//
// An object is re-read from where the file holds it. A save that renumbers
// or moves objects before it writes them (the linearized saves) takes a
// record of the places first (RememberPlaces); such a save measures each
// object before it writes it, so the cache then reads each object once and
// keeps the texts that formatting would not give back. A save that drops an object
// stream before its objects are written records the stream's place
// (RememberObjectStream), and the stream is then read again from the file
// for them.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/StringRef.h"
#include "Filters/Filter.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class Indirect;
class KeepOriginalStringObjParser;
class SDFDocImpl;
struct SaveContext;

class NumberTextCache {
public:
    NumberTextCache();
    ~NumberTextCache();
    NumberTextCache(const NumberTextCache&) = delete;
    NumberTextCache& operator=(const NumberTextCache&) = delete;

    // Makes the context use this cache for its numbers.
    void AttachTo(SaveContext& context);
    // Records where every entry of the document's table stands now, so that
    // objects are re-read from there under the numbers they have now, and
    // entries made later have no place. Call before the save renumbers.
    void RememberPlaces(SDFDocImpl& doc);
    // Records where the object stream stands before the save drops it; the
    // objects it holds are then re-read from its place in the file.
    void RememberObjectStream(Indirect& stream);

    // Where an object stood in the file: a position or, for a compressed
    // entry, the number of its object stream; the generation or the index
    // in that stream; the entry type. entry is the entry that stood there
    // (compared, or used as the object stream while it holds one).
    struct Place {
        Indirect* entry = nullptr;
        UInt64 offset = 0;
        UInt32 gen_word = 0;
        UInt32 type = 0;
    };
    // Recorded places by the number the object had then (entry null where
    // none is recorded).
    std::vector<Place> m_places;
    // The entries of RememberPlaces with their number then, by address.
    std::vector<std::pair<const Indirect*, UInt32>> m_numbers;
    // An object stream read again from its recorded place, and its number.
    std::unique_ptr<Indirect> m_stream_copy;
    UInt32 m_stream_copy_num = 0;

    // After RememberPlaces: the owners read so far (compared, never
    // followed), and of their numbers those whose text differs from the
    // formatted value, with the value read.
    struct KeptText {
        double value;
        std::string text;
    };
    bool m_keep_all = false;
    std::unordered_set<const Indirect*> m_read;
    std::unordered_map<const Number*, KeptText> m_kept;

    // The owning object last re-read, or whose re-reading failed (compared,
    // never followed), its document and the document's input filter when it
    // was read.
    const Indirect* m_owner = nullptr;
    SDFDocImpl* m_doc = nullptr;
    Filters::Filter* m_input = nullptr;
    // Reads over its own iterator of the document's input, so the
    // document's parser keeps its position.
    Filters::FilterPtr m_reader_input;
    std::unique_ptr<KeepOriginalStringObjParser> m_parser;
    // The private copy of the owning entry, holding the re-read object.
    std::unique_ptr<Indirect> m_copy;
    // The numbers of the owner's object (compared, never followed), each
    // with the number read at the same place in the copy.
    std::unordered_map<const Number*, const OriginalStringNumber*> m_texts;
};

// The lookup (a NumberTextLookup; state is a NumberTextCache): true, with
// the number's token text in text, when the number lies in an indirect
// object with a file position whose re-read copy holds, at the same place,
// an OriginalStringNumber of the same value (a number changed by any amount
// is formatted afresh) whose text is a plain PDF number (sign, digits, one
// point). False at once for a PlainNumber: formatting gives its text. Failures while re-reading go to the warning report once per object
// and answer false; the text stays valid until the cache re-reads another
// object.
bool GetOriginalNumberString(void* state, const Number& number, StringRef& text);

// The cache a context looks numbers up in; null when it has none.
NumberTextCache* AttachedNumberTexts(const SaveContext* context) noexcept;

}  // namespace kzr::SDF
