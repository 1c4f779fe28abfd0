#pragma once
// kzr::SDF::ObjParser: the object parser of a document. On top of the PDF
// grammar (Parser.h) it turns references into the document's Indirect
// entries, without loading them (a negative object number gives the null
// object; a number without an entry gives the document's placeholder), and
// decrypts strings for the object being read. It also loads the object of
// one cross-reference entry from the document's file (GetObj).
//
// The document keeps one for its life and uses it under its object mutex.
#include <exception>
#include <memory>

#include "SDF/Parser.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

class ObjParser : public Parser {
public:
    ObjParser(SDFDocImpl* doc, Filters::Filter* input);
    explicit ObjParser(SDFDocImpl* doc);
    ~ObjParser() override;

    // "R" after two numbers: object number (any 32-bit integer) and
    // generation (non-negative, checked and not used) become the reference.
    // Any other keyword is refused.
    bool ContainerOperator(const char* keyword) override;
    // Decrypts the bytes with the document's handler for the current object.
    void OnString(ByteBuffer& bytes) override;

    // Reads the object of the entry (at its file position, or in its object
    // stream) and stores it in the entry. Called with the document's object
    // mutex held.
    void GetObj(Indirect& entry);
    using Parser::GetObj;
    // Unpacks the object stream and requires the entry to be loaded then:
    // its own error when it does not parse, else "Bad obj stream".
    virtual void LoadCompressedObject(Indirect& entry, Indirect& obj_stream);
    // Loads every entry of the object stream that is compressed in it and
    // not loaded yet. The objects are read in increasing offset order, so a
    // stream is decoded once unless its objects overlap. An object that
    // does not parse leaves the others to load; the first such error is
    // thrown afterwards.
    void LoadCompressedObjects(Indirect& obj_stream);
    // For repair: every object the stream lists becomes a compressed entry
    // of it (missing slots are created, the table grows) and is loaded unless
    // it is loaded already (one that does not parse leaves the others to
    // load, and its error is thrown afterwards); references inside create
    // missing entries.
    // obj_stream is the stream's Indirect or the stream itself (which must be
    // the value of an Indirect). Object numbers from kMaxXRefSize up are
    // refused ("Bad obj num") after the entries listed before them are in.
    // Member numbers at or above slot_limit (the repair's bound for the
    // file) fail with "Bad obj num" after the members before them are kept.
    void LoadObjStmForRepair(Obj& obj_stream, UInt64 slot_limit = kMaxXRefSize);
    // The stream object of a dictionary read before "stream": its data
    // starts at data_offset of the input; it is decrypted for the current
    // header numbers. The dictionary passes to the stream.
    virtual Obj* CreateFileStream(std::unique_ptr<Obj> dict, UInt64 data_offset);

    // Empties the token buffer and the stack, hands the reader's window back
    // and flushes the filter.
    void Reset();

    // The header numbers of the object being read (strings are decrypted
    // for them).
    void SetObjectNumbers(UInt32 obj_num, UInt16 gen_num) noexcept {
        m_obj_num = obj_num;
        m_gen_num = gen_num;
    }
    UInt32 GetCurrentObjNum() const noexcept { return m_obj_num; }
    UInt16 GetCurrentGenNum() const noexcept { return m_gen_num; }

protected:
    // LoadCompressedObjects without the throw of a member's error: the
    // first is answered, and the error of wanted, when it has one, goes to
    // wanted_failure.
    std::exception_ptr LoadMembers(Indirect& obj_stream, const Indirect* wanted,
                                   std::exception_ptr* wanted_failure);
    // The document's entry for the number; without a document, a null.
    Obj* GetDocumentObj(UInt32 obj_num);
    void DecryptString(ByteBuffer& bytes);

    // Loading (ObjParser.cpp).
    // Values up to the next keyword.
    void ReadToKeyword();
    // The header's keyword and numbers; a mismatch with the entry is a warning.
    void ReadHeaderNumbers(Indirect& entry);
    // Header and body with the layout checks of the conformance modes;
    // false when no value stands between the header and the keyword.
    bool ReadChecked(Indirect& entry, UInt32 mode);
    // Skips the end of line after "stream".
    void SkipStreamEOL();
    // The byte after the next one, without consuming either (-1 at the end).
    int PeekSecond();
    void RecordIssue(UInt32 code, Indirect& entry);

    UInt32 m_obj_num = 0;
    UInt16 m_gen_num = 0;
    // Set while GetObj reads an object: a load that the reading itself sets
    // off (a reference taken for a number) would run this parser again over
    // its own stack and position, so it is refused.
    bool m_reading = false;
    // The object streams being read now, outermost first: a stream whose
    // own N, First or Length lies in a stream on this list (itself
    // included) would be read inside its own reading.
    FlexVector<const Obj*, 0> m_streams_reading;
};

// An object parser whose numbers keep the text they were read from
// (OriginalStringNumber), so that unchanged numbers can be written back as
// they stood.
class KeepOriginalStringObjParser : public ObjParser {
public:
    using ObjParser::ObjParser;
    void PushNumber(double value) override;
    // Reads only the entry's own object from the object stream: the
    // stream's other objects stay as they are. Throws "Could not locate
    // expected object in object stream" when the stream does not list it.
    void LoadCompressedObject(Indirect& entry, Indirect& obj_stream) override;
};

}  // namespace kzr::SDF
