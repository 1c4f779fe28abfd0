#pragma once
// kzr::SDF::XRefParser: reads the cross-reference information of a file into
// its document's table when the document is opened: the header scan, the
// offset after the last "startxref", classic tables with their trailers,
// cross-reference streams, the Prev chain of older sections and the XRefStm
// sections of hybrid files. Sections are read newest first and the newest
// entry of an object wins; afterwards slot 0 holds the newest trailer (or
// cross-reference stream) and older trailers are gone.
//
// Trust: every byte is untrusted. Section offsets are kept in a visited set
// (a Prev back to a section read throws, an XRefStm read before is skipped)
// and at most kMaxXRefSections sections are read. The table grows only as
// far as the data backs it: a classic subsection must fit in the bytes left
// in the file, a stream run grows the table as its entries are read (each
// needs sum(W) decoded bytes, W fields at most kMaxXRefFieldBytes wide), and
// /Size may claim at most kMaxXRefUnlistedEntries entries beyond the table
// listed so far. Offsets saturate rather than wrap. A wrongly numbered first
// subsection makes one re-reading with corrected numbers, never more.
//
// Failures throw kzr::Common::Exception; opening answers them with a table
// rebuild. Conformance issues (modes 1 to 12) are recorded and reading goes
// on. The parser lives for one opening, on the opening thread.
#include <string>

#include "Common/HashTable.h"
#include "Common/Types.h"
#include "SDF/Parser.h"

namespace kzr::SDF {

class XRefParser : public Parser {
public:
    // Renumbering of the first subsection: `number` is subtracted from the
    // subsection starts of the section at `offset`; (0, 0) applies to none.
    struct Correction {
        UInt32 number = 0;
        UInt64 offset = 0;
    };

    // Bound to the document and the file's input filter (neither owned).
    XRefParser(SDFDocImpl* doc, Filters::Filter* input);
    ~XRefParser() override;

    // Reads all cross-reference information; object 0's unknown offset
    // becomes 0.
    void Parse();
    // The top-level reading with a subsection correction.
    void ParseImpl(Correction correction);

    // The header scan before reading sections: stores the header text and
    // the first object number after it in the document; answers the header
    // offset (0 when no header is found).
    UInt64 ScanHeader();
    // The offset written after the file's last "startxref".
    UInt64 FindXRefOffset();

    // Every keyword inside a trailer or a cross-reference stream dictionary
    // is read as "R": the entry of that number (made, offset unknown, when
    // missing) replaces the two numbers.
    bool ContainerOperator(const char* keyword) override;

private:
    // An older section's trailer, owned while it is looked at. It is held by
    // an Indirect outside the table, so that a stream can reach the file.
    class TrailerHolder;

    struct Section {
        UInt64 start = 0;   // first subsection's start (0 for a stream)
        UInt64 first_count = 0;  // and its entry count
        UInt64 offset = 0;  // where the section lies
        Obj* trailer = nullptr;
    };

    // Reads the section at `offset` (classic or stream). The newest
    // section's trailer becomes object 0's value; an older one is handed to
    // `holder`.
    Section ParseXRef(UInt64 offset, UInt64 header, bool newest, Correction correction, TrailerHolder& holder);
    void ParseTable(Section& result, UInt64 header, bool newest, Correction correction, TrailerHolder& holder);
    void ParseStreamSection(Section& result, UInt64 header, bool newest, TrailerHolder& holder);
    // Reads `count` entries from decoded cross-reference stream data.
    void ReadXRefStream(Filters::FilterReader& reader, UInt32 w0, UInt32 w1, UInt32 w2, UInt32 first,
                        UInt32 count, UInt64 header);

    // The trailer's Prev or XRefStm offset; false when absent.
    bool GetChainOffset(Obj* trailer, const char* key, UInt64& offset);
    // Grows the table towards a trailer's /Size (see the header comment).
    void GrowToClaimedSize(Obj* trailer);
    // Whether the newest section's first subsection is numbered as the
    // objects at its entries' offsets say.
    bool FirstSubsectionMatches(UInt64 first, UInt64 count);
    void CheckIDs(Obj* newest, bool older_read);
    // Records the ID strings of an older trailer (the oldest read wins).
    void NoteOlderID(Obj* trailer);

    // Positions the reader, clamped to the file.
    void SeekTo(UInt64 offset);
    UInt64 FileSize();
    int PeekSecond();
    void Visit(UInt64 offset);
    bool Visited(UInt64 offset) const;

    HashTableProbing<UInt32, UInt8> m_visited;
    UInt32 m_sections_read = 0;
    Int64 m_file_size = -1;
    // The oldest older trailer's ID, when it is an array of two strings.
    bool m_older_id_valid = false;
    std::string m_older_id[2];
};

}  // namespace kzr::SDF
