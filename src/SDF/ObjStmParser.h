#pragma once
// kzr::SDF::ObjStmParser: reads one object stream. The decoded data starts
// with N pairs "object-number offset", then the objects themselves, each a
// direct object at First + offset without "obj"/"endobj".
//
// Trust: the stream's N, First, pairs and objects are untrusted. N and First
// must be direct numbers or references that do not lead back into an object
// stream being read (HasObjectStreamCycle); N is at most kMaxXRefSize; the
// offset table grows only with the pairs actually present, so a large N
// over short data fails as soon as the data ends. First is checked against
// the data: between the pairs and First only white space and comments (or
// more pairs) may lie. A First that is missing, no number, no position,
// inside the pairs, past the first object or beyond the data is replaced by
// the start of the objects after the pairs (the first byte there that is no
// white space, less the smallest offset), with a warning. A backward offset
// costs a new decoding of the stream, at most kMaxObjStmRedecodes times per
// parser.
//
// Failures throw kzr::Common::Exception: "Compressed object stream is
// corrupt" (N, or a First that leads back into a stream being read),
// "Compressed object is corrupt" (pairs or objects), "Bad obj stream" (too
// many re-decodings), "Bad obj num" (a reference too large to grow the table
// for). A replaced First, an offset behind the read position and a
// malformed reference only go to the warning report.
//
// Lives for one call; reads the stream through its own decoded filter, so
// the document's object parser is free meanwhile.
#include <memory>
#include <set>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/Parser.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::SDF {

class ObjStmParser : public Parser {
public:
    // Reads N, First and the pair table of obj_stream (an Indirect or its
    // stream) and leaves the reader at First. With grow_xref, references
    // inside the objects create missing entries of the document's table.
    ObjStmParser(Obj& obj_stream, SDFDocImpl* doc, bool grow_xref);
    // Deletes the decoded-stream filter and the offset table.
    ~ObjStmParser() override;

    // "R" after two non-negative numbers becomes the document's entry (see
    // XRefResize for growth); anything else is refused with a warning.
    bool ContainerOperator(const char* keyword) override;
    // The whole stream was decrypted when it was decoded.
    void OnString(ByteBuffer& bytes) override;

    // The object of the entry under the cursor, owned by the caller; null
    // (after a warning) when its offset lies behind the read position. The
    // cursor moves to the next entry.
    Obj* GetNextObj();
    // Decodes the stream again from its start, skips to First and moves the
    // cursor to the entry. Counted against kMaxObjStmRedecodes.
    void SeekEntry(Obj& obj_stream, UInt32 entry_index);
    // Moves the cursor to the entry without reading anything.
    void SetCursor(UInt32 entry_index);
    // Grows the document's table so that the number has a slot: refuses
    // numbers above 1,048,575 ("Bad obj num").
    void XRefResize(UInt32 obj_num);

    // N as the stream says (may be negative or zero).
    Int64 GetCount() const noexcept { return m_count; }
    UInt64 GetFirst() const noexcept { return m_first; }
    // Entries of the pair table (N when positive).
    UInt32 GetEntryCount() const noexcept { return m_offsets.size() / 2; }
    UInt32 GetEntryObjNum(UInt32 entry) const { return m_offsets[2 * entry]; }
    UInt32 GetEntryOffset(UInt32 entry) const { return m_offsets[2 * entry + 1]; }
    UInt32 GetCursor() const noexcept { return m_cursor; }
    // Decodings after the first.
    UInt32 GetRedecodeCount() const noexcept { return m_redecodes; }
    // Bytes of decoded data consumed so far.
    UInt64 GetPosition();

protected:
    // A new decoded filter over the stream, positioned at its start.
    void Decode(Obj& obj_stream);
    // Consumes bytes up to the position; false when the data ends first.
    bool SkipTo(UInt64 position);
    // Consumes white space and comments (and digits, with digits) up to the
    // limit; answers the position reached: the limit, the first other byte
    // or the end of the data.
    UInt64 SkipBlank(UInt64 limit, bool digits);

    Int64 m_count = 0;
    UInt64 m_first = 0;
    // Two per entry: object number, offset relative to First.
    FlexVector<UInt32, 0> m_offsets;
    UInt32 m_cursor = 0;
    Filters::FilterPtr m_decoded;
    // The decoded filter's count when it was attached.
    UInt64 m_count_base = 0;
    UInt32 m_redecodes = 0;
};

// An object-stream parser whose numbers keep their token text
// (OriginalStringNumber).
class KeepOriginalStringObjStmParser : public ObjStmParser {
public:
    using ObjStmParser::ObjStmParser;
    void PushNumber(double value) override;
};

// Releases an object handed out by a parser (ReleaseObj: a document-owned
// null is only let go).
struct ObjReleaser {
    void operator()(Obj* obj) const noexcept { ReleaseObj(obj); }
};
using ObjHolder = std::unique_ptr<Obj, ObjReleaser>;

// Object streams whose N and First are being tested (by address).
using ObjStmVisitedSet = std::set<const Obj*>;

// True when reading value (N or First of obj_stream) would read an object
// stream that is already being read: only a reference to a compressed entry
// is read from an object stream; its container's N and First are tested in
// turn. A chain longer than kMaxObjStmNesting counts as a cycle.
bool HasObjectStreamCycle(Obj* value, Obj* obj_stream, SDFDocImpl* doc, ObjStmVisitedSet& visited);

// Writes every object of the stream as "obj_<number>" members of an object
// member under key; nothing with N <= 0. An entry whose offset lies behind
// the read position is skipped.
void WriteObjStmToSerializer(Obj& obj_stream, KeyValueSerializerBase& serializer,
                             StringRef key = StringRef("objects"));

}  // namespace kzr::SDF
