#pragma once
// The issue log of a document read for conformance: which numbered issues
// were met, and for each the numbers of (at most a limit of) the objects
// that showed it. Readers record and go on; nothing here fails but
// allocation.
#include <map>
#include <set>

#include "Common/Types.h"

namespace kzr::SDF {

class Obj;

// The issue codes the readers record. The numbers are what the log keeps
// and its users look up: never renumber.
enum ConformanceIssue : UInt32 {
    kIssueDamagedFile = 11,                // repaired, or syntax that had to be mended
    kIssueContentNotStream = 12,           // a content array entry that is no stream
    kIssueBadContentOperator = 12,         // a malformed operator, or a keyword inside an operand
    kIssueCompressedObject = 14,           // an object kept in an object stream
    kIssueXRefStream = 15,                 // the newest section is a cross-reference stream
    kIssueFontType = 322,                  // a font dictionary whose /Type is not /Font
    kIssueFontSubtype = 323,               // a font /Subtype outside the part's list
    kIssueFontBaseFont = 324,              // a font other than Type3 without /BaseFont
    kIssueFontProgramKind = 341,           // no embedded program, or one of a kind the font type cannot use
    kIssueHeaderNotAtStart = 121,          // no header, or one after other bytes
    kIssueNoBinaryComment = 122,           // no comment of 4 high bytes after the header
    kIssueHeaderVersion = 123,             // a header other than the part's exact form
    kIssueXObjectSubtype = 271,            // a painted XObject that is neither image nor form
    kIssueTrailerID = 131,                 // the trailer has no ID of two strings
    kIssueDataAfterEOF = 133,              // "%%EOF" missing or not the last line
    kIssueIDChanged = 134,                 // the ID differs from the oldest trailer's
    kIssueEmptyID = 135,                   // an empty ID string
    kIssueXRefSubsectionSpacing = 141,     // a subsection header not "start count"
    kIssueXRefKeywordLine = 142,           // "xref" not on a line of its own
    kIssueOddHexDigits = 161,              // a hex string with an odd count of digits
    kIssueStreamKeywordEOL = 171,          // "stream" not followed by LF or CR LF
    kIssueStreamLength = 173,              // /Length disagrees with the data
    kIssueObjNumSpacing = 181,             // object number not followed by one space
    kIssueGenNumSpacing = 182,             // generation not followed by one space and "obj"
    kIssueObjNotAtLineStart = 183,         // object header not at the start of a line
    kIssueEndObjNotAtLineStart = 184,      // "endobj" not at the start of a line
    kIssueObjKeywordEOL = 185,             // "obj" not followed by an end of line
    kIssueEndKeywordEOL = 186,             // the ending keyword not followed by an end of line
    kIssueNameNotUTF8 = 187,               // a name that is not UTF-8
    kIssueInlineImageLZW = 1101,           // an inline image with the LZW filter
    kIssueInlineImageFilter = 1103,        // an inline image with a filter outside the accepted list
    kIssueArrayTooLong = 1121,             // more than 8,191 array elements
    kIssueDictTooLarge = 1122,             // more than 4,095 dictionary entries
    kIssueNameTooLong = 1123,              // a name of 128 bytes or more
    kIssueNumberOutOfRange = 1127,         // an integer or real beyond the part-1 range
    kIssueRealTooSmall = 1128,             // a non-zero real nearer 0 than the smallest float
    kIssueRealTooLarge = 1129,             // a real beyond the largest float
    kIssueStringTooLong = 11211,           // a string of more than 65,535 bytes (part 1)
    kIssueStringTooLongPart2 = 11212,      // a string of more than 32,767 bytes (parts 2, 3)
    kIssueDeviceNColorantsPart1 = 11213,   // a DeviceN space of more than 8 colorants (part 1)
    kIssueDeviceNColorants = 11214,        // a DeviceN space of more than 32 colorants (parts 2, 3)
    kIssueCIDTooLarge = 11215,             // a CID above 65,535 in an embedded CMap
    kIssueUnknownOperator = 2101,          // an unknown or PS operator, a CS or cs naming no space, ri without a name
    kIssueMissingResource = 46223,         // a named resource or font the resources lack (part 4)
};

// Modes 1 to 11 switch the syntax checks on.
constexpr bool IsCheckingMode(UInt32 mode) { return mode >= 1 && mode <= 11; }
// Modes 1 to 12 record damage that reading mended (kIssueDamagedFile).
constexpr bool IsRecordingMode(UInt32 mode) { return mode >= 1 && mode <= 12; }

// 1-2 give 1, 3-5 give 2, 6-8 give 3, 9-11 give 4, anything else 0.
UInt32 GetConformancePart(UInt32 mode);

class ConformanceLog {
public:
    struct Issue {
        std::set<UInt64> objects;
        bool seen = false;
    };

    static constexpr UInt32 kDefaultLimit = 10;

    // Inserts the code when missing and sets its "seen" flag; answers
    // whether the code was present before.
    bool AddIssue(UInt32 code);
    // As above, and keeps the object's number while the code's set holds
    // fewer numbers than the limit (always with limit 0). Nothing is kept
    // for a null object or one without a number.
    bool AddIssue(UInt32 code, const Obj* object);

    bool HasIssue(UInt32 code) const { return m_issues.count(code) != 0; }
    // The code's record, or null.
    const Issue* Find(UInt32 code) const;
    const std::map<UInt32, Issue>& Issues() const { return m_issues; }

    UInt32 GetLimit() const { return m_limit; }
    void SetLimit(UInt32 limit) { m_limit = limit; }
    bool IsFixing() const { return m_fixing; }
    void SetFixing(bool fixing) { m_fixing = fixing; }
    void Clear() { m_issues.clear(); }

private:
    UInt32 m_limit = kDefaultLimit;
    std::map<UInt32, Issue> m_issues;
    bool m_fixing = false;
};

}  // namespace kzr::SDF
