#pragma once
// kzr::SDF::Parser: the tokenizer and object grammar of PDF syntax, base of
// every reader of PDF syntax (objects, object streams, cross-reference
// sections, content streams, CMaps, PostScript functions).
//
// It reads tokens from a filter through its reader, keeps the values it has
// read on a typed value stack (numbers and names stay raw until an object is
// needed) and builds arrays and dictionaries from the values between their
// brackets. Derived readers change its behaviour through the hooks
// (OnBadNumber, ContainerOperator, CreateNull, OnString, PushNumber) and may
// change the white-space set.
//
// Trust: the input is untrusted bytes. Arrays and dictionaries nest at most
// kMaxSyntaxNesting (999, SDFLimits.h) levels, the depth the object writer
// writes; strings, names and tokens are as long as the input makes them
// (memory in proportion to the input). Numbers convert without undefined
// behaviour whatever their size (LexNumber).
// References ("R") are not resolved here: a derived parser turns them into
// the document's Indirect entries without loading anything.
//
// Failures: syntax errors throw kzr::Common::Exception ("')' is not matched",
// "Corrupt string", "Bad String", "Exceeds maximum nesting level", the value
// accessors' messages) or kzr::SDF::ParseException ("'<<' is not matched",
// "Bad key"); soft problems go to the warning report and reading goes on.
// The parsers of a document's objects skip junk inside dictionaries instead
// (m_skip_junk), so for them a damaged dictionary keeps what parses.
// After a throw the value stack may hold leftovers: a reused parser is
// emptied first (ClearValues), as NextOperator does.
//
// Ownership: the stack owns the direct objects it holds (an Indirect belongs
// to its document, a document-owned null to its document); TakeTopObj hands
// one over to the caller. One thread at a time; no locks.
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/SlabPool.h"
#include "Common/Types.h"
#include "Filters/FilterReader.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

KZR_DECLARE_EXCEPTION(ParseException, "ParseException");

// The parser's reader: a FilterReader that can also copy a run of bytes out
// of its window in one step.
class ParserReader : public Filters::FilterReader {
public:
    using FilterReader::FilterReader;

    // Appends the bytes up to, not including, the first byte whose class has
    // one of the stop flags (or the end of the input) and consumes them.
    void ReadRun(const unsigned char classes[256], unsigned char stop, FlexVector<char, 0>& out);
    // Consumes bytes up to and including the first LF or CR (or to the end).
    void SkipLine();
    // Consumes the pairs of hex digits at the front of the window, neither
    // of them white space, appending a byte for each; stops at the first
    // other byte and at the end of the window.
    void ReadHexPairs(const unsigned char white[256], ByteBuffer& out);
    // Gives back the last n bytes read: within the window, or by seeking a
    // filter that can. False (nothing given back) otherwise.
    bool Unread(UInt32 n);
};

class Parser {
public:
    // Kinds of the value stack's items.
    enum ValueType : UInt32 {
        eNone = 0,    // no object
        eObject = 1,  // an object (direct, owned by the stack; or an Indirect)
        eNumber = 2,  // a raw number
        eName = 3,    // a raw name text (in the built-in table or the stack's slabs)
        eBool = 4,    // a raw boolean
        eNull = 5,    // null, as CreateNull makes it
    };
    struct Value {
        UInt32 m_type;
        // For eNumber: its token is the text the value is written as.
        bool m_plain;
        union {
            Obj* m_obj;
            double m_number;
            const char* m_name;
            bool m_bool;
        };
    };

    // Bound to the input filter (not owned; may be null).
    Parser(SDFDocImpl* doc, Filters::Filter* input);
    // Unbound: a derived parser binds its input later (SetInput).
    explicit Parser(SDFDocImpl* doc);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    // Pops every value (deleting the direct objects still held).
    virtual ~Parser();

    // Hooks -------------------------------------------------------------------

    // A number token that does not convert; rest is the part of the token
    // after the number. True replaces the value by 0; the base answers false
    // (the value from the conversion stays).
    virtual bool OnBadNumber(const char* rest);
    // A keyword met inside an array or a dictionary; true when it was
    // consumed (normally by replacing operands with a value). Base: false.
    virtual bool ContainerOperator(const char* keyword);
    // The object "null" stands for: the document's shared Null, or a new Null
    // without a document.
    virtual Obj* CreateNull();
    // The bytes of every string before its Str is made; may rewrite them
    // (decryption). Base: nothing.
    virtual void OnString(ByteBuffer& bytes);
    // Pushes a number; the base pushes a raw number item.
    virtual void PushNumber(double value);
    // The input ended inside a literal string: true when the parser was given
    // more input that continues it. Base: false (the string is corrupt).
    virtual bool ContinueStringInput();

    // Input ---------------------------------------------------------------------

    void SetInput(Filters::Filter* input) { m_stream.AttachFilter(input); }
    ParserReader& GetReader() noexcept { return m_stream; }
    SDFDocImpl* GetDocImpl() const noexcept { return mp_doc; }

    // Reads the next token into the token buffer; empty at the end.
    void ReadToken();
    // The current token, NUL-terminated (never null).
    const char* GetToken() const noexcept { return m_token.size() ? m_token.CharData() : ""; }
    UInt32 GetTokenSize() const noexcept { return m_token.size(); }

    // Reads one token; when it begins an object, reads the object, pushes
    // exactly one value and answers true. A keyword stays in the token buffer
    // and the answer is false (also for an array ended by a refused keyword,
    // which is pushed).
    bool GetObj();
    void LexLiteralString();
    void LexHexString();
    bool LexArray();
    bool LexDict();
    void LexNumberToken();
    void LexName();

    // Empties the stack, resets the nesting count, reads values up to the
    // next keyword and answers it: the operator's operands are on the stack.
    const char* NextOperator();
    // Consumes an optional CR, then an optional LF, then one more byte, and
    // answers it (-1 at the end).
    int SkipEOLAndGet();
    // Consumes an optional CR, then an optional LF; the next byte, not
    // consumed (-1 at the end).
    int SkipEOLAndPeek();
    // For repair: reads tokens until "obj", "xref", "trailer", "startxref" or
    // the end; answers the stopping token and, for "obj", the position of the
    // number two tokens before it (-1 when there is none).
    std::pair<const char*, Int64> ScanToKeyword();
    // Reads up to and including the next "endstream", or to the end.
    void SkipToEndStream();

    // Value stack ---------------------------------------------------------------

    // Appends one item (kind eNone) and answers it with its index; the item is
    // valid until the next push.
    std::pair<Value*, UInt32> EmplaceValue();
    // An eName item; the text is copied to the stack's slabs unless it is a
    // built-in name. Null pushes the empty name.
    void PushName(const char* text);
    void PushName(StringRef text);
    // An eObject item; the stack takes a direct object (on failure it is
    // released).
    void PushObject(Obj* obj);
    // Removes the top item, deleting a direct object it holds.
    void PopValue();
    // Empties the stack.
    void ClearValues() noexcept;
    UInt32 GetValueCount() const noexcept { return m_values.size(); }
    const Value& GetValue(UInt32 index) const { return m_values.At(index); }

    // The item as an object, made in place when it is raw (the stack keeps it).
    // Fails for an index outside the stack.
    Obj* GetObjAt(Int32 index);
    // The top item as an object, taken off the stack; the caller owns it
    // (an Indirect or a document-owned null stays its document's). Fails on
    // an empty stack.
    Obj* TakeTopObj();
    // The number of an eNumber item or of an object item; the kind is not
    // checked (callers know a number is there).
    double GetNumberAt(Int32 index);
    // The item must be a number (raw, or a direct object whose number test
    // holds; a reference is not one, nothing is loaded) within the range of
    // each accessor; the value is rounded to the nearest integer.
    Int32 GetIntAt(Int32 index);
    Int32 GetPositiveIntAt(Int32 index);
    Int32 GetNonNegativeIntAt(Int32 index);
    // The text of an eName item or of a name object (null for a null object).
    const char* GetNameAt(Int32 index);

    // Range checks of the integer accessors.
    static Int32 ToInt(double raw_num);
    static Int32 ToPositiveInt(double raw_num);
    static Int32 ToNonNegativeInt(double raw_num);

    // Junk tokens skipped (and dictionary entries dropped) inside
    // containers since the count was last reset.
    UInt32 GetJunkSkipped() const noexcept { return m_junk_skipped; }
    void ResetJunkSkipped() noexcept { m_junk_skipped = 0; }

    // Arrays and dictionaries open now.
    Int32 GetNesting() const noexcept { return m_max_nesting; }
    void ResetNesting() noexcept { m_max_nesting = 0; }

    // The white-space set of this parser (the PDF set at construction).
    void SetWhiteSpace(unsigned char byte, bool white) noexcept { m_whitespace[byte] = white ? 1 : 0; }

protected:
    // What the parser asks of its document (ParserDocument.cpp). Without a
    // document: mode 0, nothing recorded, no fixing.
    UInt32 GetConformanceMode() const;
    void AddConformanceIssue(UInt32 code);
    bool IsFixingConformance() const;
    Obj* GetSharedNull() const;

    // GetObj after its token is read.
    bool ObjFromToken();
    // Whether ObjFromToken, outside any container, takes the token as an
    // operator (returns false) rather than as the start of an object or a
    // stray ')'; and whether a token with this first byte is a number.
    static bool IsOperatorToken(const char* token);
    static bool IsNumberStart(char c);
    // A hexadecimal digit's value, or -1.
    static int HexDigitValue(int c);
    // The number token's value, as LexNumberToken pushes it.
    double LexNumberValue();
    // A hexadecimal string's bytes after its '<' into m_string, through its
    // '>'; FinishString then does what every string does before its Str.
    void ReadHexStringBytes();
    void FinishString();

    // Makes the item an eObject holding its object.
    Obj* Materialize(Value& value);
    // ContainerOperator inside a dictionary; for a parser that skips junk,
    // an operator that refuses its operands (an error report) is junk.
    bool OfferContainerOperator(const char* keyword);
    // Counts (and reports once) a junk token met inside a container.
    void SkipJunk(const char* keyword);
    // The dictionary of the values from start, for a parser that skips junk
    // (junk_at: the stack sizes where junk tokens stood).
    void PushSalvagedDict(UInt32 start, const std::vector<UInt32>& junk_at);
    // Skips white space and comments; the next byte, not consumed (-1 at the end).
    int SkipWhiteAndComments();
    void ReleaseSlabsIfEmpty() noexcept;

    FlexVector<Value, 0> m_values;
    SlabAllocator m_name_slabs;
    ParserReader m_stream;
    FlexVector<char, 0> m_token;
    // Whether the number token lexed last is written back as it stands.
    bool m_number_plain = false;
    SDFDocImpl* mp_doc;
    unsigned char m_whitespace[256];
    Int32 m_max_nesting = 0;
    bool m_flag = false;
    // Object-stream parsers: references create missing table entries.
    bool m_grow_xref = false;
    // Set by the parsers of a document's objects, so that one damaged byte
    // does not cost a dictionary its other entries. Inside a dictionary a
    // keyword the grammar does not take, a stray ')' or '>' and an "R"
    // that refuses its operands are junk tokens: skipped, not ending it
    // (strings that do not lex still fail). A junk token where a value is
    // expected drops the key waiting for it; one where a key is expected
    // was most likely that key, so its value goes with it when the values
    // after it pair up without it. Values that are not names where a key
    // is expected are dropped up to the next name instead of failing with
    // "Bad key". The keywords that end an object in file syntax ("endobj",
    // "stream", "obj", ...) and the end of the input still end an
    // unterminated dictionary, and are left for the reader of the object.
    // Arrays keep the base grammar: a keyword ends them.
    bool m_skip_junk = false;
    // Numbers whose token is the text their value is written as become
    // PlainNumber: set by the parsers of a document's objects, which a save
    // writes back (content operands never become objects of a file).
    bool m_mark_plain_numbers = false;
    UInt32 m_junk_skipped = 0;
    // Where ScanToKeyword's last token began.
    Int64 m_scan_token_start = -1;
    // The bytes of the string being read.
    ByteBuffer m_string;
    FlexVector<char, 0> m_name;
};

}  // namespace kzr::SDF
