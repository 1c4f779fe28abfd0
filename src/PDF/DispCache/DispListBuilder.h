#pragma once
// kzr::PDF::DispListBuilder: records one content object (a page, a form
// XObject, a tiling pattern, a soft mask's group form, a Type 3 glyph
// procedure) as a display list in the format of DispListRecord.h. It is the
// content parser's counterpart of the content-stream reader: the same
// operators and operand repairs, records instead of elements.
//
// Nested content (forms, soft-mask groups, patterns, Type 3 glyphs) is never
// copied into the list that uses it: the record names the object and the
// builder has the object's content recorded as a sub-list of its own
// through its host, once per object and job. Content that reaches itself is
// refused with a warning.
//
// Trust: content is untrusted. Operands come from SDF::Parser (nesting
// bounded there); every count and size written is checked against what is
// present (a dash array's length, an inline image's data length against
// the bytes its filters give, in 64 bits) before anything is allocated.
// Every ref written is first registered with the host (so that a reader can
// vouch for it); operand objects a record names are handed to the host,
// which keeps them as long as the list. Objects are named by the handles
// the document gives (the Indirect of a numbered object), never resolved,
// so one object has one address in every list and in the recursion set.
//
// Failures: missing resources and malformed inline images throw
// kzr::Common::Exception out of OprDispatch (the parse step stores it as the
// view's error); a set cancel flag throws kzr::PDF::InterruptedException;
// storage errors of the sink pass through. Warnings go to the warning
// report. One thread (the job's) at a time; the builder takes no lock.
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Filters/Filter.h"
#include "PDF/Content/ContentResources.h"
#include "SDF/Parser.h"

namespace kzr::Filters {
class FilterReader;
}

namespace kzr::PDF {

class Disp;
class iDispParse;

// Content objects of the lists being built, against recursion.
using DispRecursionSet = std::set<SDF::Obj*>;

// Where a builder's records go. A record is handed over whole, so it never
// straddles two chunks of the cache file. The operator bookkeeping (commit
// point, the count that publishes every 252nd operator, a fresh chunk when
// the chunk is full) is shared by every sink.
class DispRecordSink {
public:
    virtual ~DispRecordSink();
    // Appends one whole record: size bytes, then zero_fill zero bytes (the
    // part of an inline image's data its stream did not hold).
    virtual void PutRecord(const UInt8* bytes, std::size_t size, UInt64 zero_fill = 0) = 0;
    // After every operator: the commit point moves to the write position;
    // when the count before it exceeds 250 (every 252nd operator) the count
    // restarts and a committed sink publishes; a full chunk is replaced.
    virtual void EndOperator();
    // Before a sub-list: as EndOperator, then a committed sink publishes.
    virtual void SuspendForSubList();
    // After a sub-list: writing goes on in a fresh chunk at the job's end,
    // committed, the commit point at the chunk's start.
    virtual void ResumeAfterSubList() = 0;
    // Start of a parse turn: opens the first chunk, or makes what was
    // written readable; the commit point moves to the write position.
    virtual void Flush() = 0;
    // Makes the commit point readable (to the job and the view's readers)
    // and restarts the count.
    virtual void PublishCommitted() = 0;
    // True once the first Flush ran.
    virtual bool IsCommitted() const = 0;
    // Operators since the count last restarted.
    UInt64 GetCount() const noexcept { return m_count; }

protected:
    // The commit point moves to the write position.
    virtual void Commit() = 0;
    // No byte is left in the current chunk.
    virtual bool IsChunkFull() const = 0;
    // Takes a fresh chunk at once (publishing what is committed).
    virtual void FreshChunk() = 0;

    UInt64 m_count = 0;
};

// The job a builder works for (a Disp, or a stand-in in tests).
class iDispBuildHost {
public:
    virtual ~iDispBuildHost();
    // The job's cancel flag.
    virtual bool IsCancelled() const = 0;
    // Declares an object a record is about to name.
    virtual void RegisterRef(const SDF::Obj* obj) = 0;
    // Takes over an operand object a record names (registers it too).
    virtual void KeepObject(SDF::Obj* obj) = 0;
    // Makes the list of object findable by readers before the record that
    // names it is published: a reader that meets the record must find the
    // list, even while it is still empty.
    virtual void PrepareSubList(SDF::Obj* object) { (void)object; }
    // Records the content of object as its own list, unless this job has
    // recorded or started it already.
    virtual void ParseSubList(SDF::Obj* object, const ContentResources& resources,
                              const DispRecursionSet& recursion) = 0;
};

// Operand tests of a content parser's stack (index 0 the bottom).
struct OperandStack {
    // The top operand is a name, raw or a name object.
    static bool TopIsName(const SDF::Parser& parser);
    // The operand at index is a number, raw or a number object.
    static bool IsNumber(const SDF::Parser& parser, UInt32 index);
};

class DispListBuilder : public SDF::Parser {
public:
    // For the job of disp: its record writer, cancel flag and views.
    DispListBuilder(SDF::Obj* content, Disp& disp, const ContentResources& resources,
                    const DispRecursionSet& recursion);
    // For any host, writing through sink (owned).
    DispListBuilder(SDF::Obj* content, iDispBuildHost& host, std::unique_ptr<DispRecordSink> sink,
                    const ContentResources& resources, const DispRecursionSet& recursion);
    ~DispListBuilder() override;

    // The parse step ----------------------------------------------------------

    // Adds the content to the recursion set, pushes its resources and opens
    // its (first) stream; without contents the list ends at once.
    void BeginContent();
    // Clears the operands (not those left when EndOfData opened the next
    // stream) and reads up to the next keyword; "" at the end of the data.
    // Read errors throw; reading again resumes after them.
    const char* ReadOperator();
    // At the end of the data: true when the next stream of a contents array
    // was opened and reading goes on; false when the parse ends.
    bool EndOfData();
    // One turn of the parse loop (Flush, then read and dispatch): true when
    // OprDispatch ended the turn and another begins, false at the end.
    bool ParseTurn();
    // Every turn until the end; a cancel is noticed at each operator and
    // between turns.
    void ParseAll();
    // Set when the data ended inside an array or dictionary operand, or an
    // operator ended the list.
    bool IsContentEnd() const noexcept { return m_content_end; }
    std::size_t GetOpenInputCount() const noexcept { return m_inputs.size(); }
    // The next element of the contents array that is a stream (others are
    // skipped and logged); null after the last.
    SDF::Obj* NextContentStream();
    // Closes the page's current stream and opens the next one of its
    // contents array, reading going on from there; false when there is none.
    bool OpenNextContentStream();

    // Operators ----------------------------------------------------------------

    // One content operator with its operands: true to go on, false when the
    // list ends (endstream, or an inline image whose data failed; the
    // content-end flag is then set).
    bool OprDispatch(const char* keyword);
    // The ID operator: true when the record was written.
    bool InlineImage();
    // Past the EI that ends an inline image's data.
    void FindInlineImageEnd();
    // Up to and including an EI after white space, within bounds.
    void SkipPastInlineImageEnd();
    // A resource of the category through the resource stack, or null (a miss
    // may be logged); never throws.
    SDF::Obj* FindResourceWithFallback(const char* category, const char* name);
    // Records the nested object's content as its own list (keyed by the
    // handle given: a form or pattern as its resource names it, a glyph
    // procedure as the font hands it out), resuming this one in a fresh
    // chunk afterwards.
    void BuildSubList(SDF::Obj* object, const ContentResources& resources);

    // Access ---------------------------------------------------------------------
    DispRecordSink& GetOutput() noexcept { return *mp_sink; }
    const DispRecordSink& GetOutput() const noexcept { return *mp_sink; }
    const ContentResources& GetResources() const noexcept { return m_resources; }
    const DispRecursionSet& GetRecursionSet() const noexcept { return m_recursion; }

protected:
    bool OnBadNumber(const char* rest) override;
    bool ContainerOperator(const char* keyword) override;
    // A literal string goes on in the contents array's next stream.
    bool ContinueStringInput() override;
    SDF::Obj* CreateNull() override;

private:
    // Record encoding into m_record: the code byte, then fields.
    void Start(UInt8 code);
    void Float(double value);
    void Int(Int32 value);
    // Registers obj with the host first.
    void Ref(const SDF::Obj* obj);
    void Double(double value);
    void Emit(UInt64 zero_fill = 0);
    // Takes the top operand over and hands it to the host; the address a
    // record may name.
    SDF::Obj* TakeOperand();
    bool IsNum(UInt32 index) const;
    bool IsNameAt(UInt32 index) const;
    double Num(UInt32 index);
    // The last k operands, all numbers: their first index.
    bool LastNums(UInt32 k, UInt32& first);
    void Warning(const char* function, const char* message);
    // The content object opened as an input; its conformance issues name it.
    void OpenInput(SDF::Obj* stream);
    void CloseTopInput();
    // True when object (resolved) is a content of an open list.
    bool IsRecursive(SDF::Obj* object) const;
    // False, with a warning, when another nesting level would be too deep.
    bool MayNest() const;

    void WriteNumbers(UInt8 code, UInt32 count);
    void WriteMatrix(UInt8 code);
    void DispatchDash();
    void DispatchColorSpace(bool stroke);
    void DispatchColor(bool stroke);
    void DispatchColorN(bool stroke);
    void DispatchPattern(bool stroke, UInt32 n);
    void DispatchFont();
    void DispatchXObject();
    void DispatchExtGState();
    void DispatchMarkedContent(UInt8 code, bool with_properties);
    void DispatchTagOnly(UInt8 code);
    void DispatchShowText(UInt8 code);
    void DispatchShowSpacing();

    iDispBuildHost* mp_host = nullptr;
    std::unique_ptr<iDispBuildHost> m_own_host;
    std::unique_ptr<DispRecordSink> mp_sink;
    SDF::Obj* mp_content = nullptr;
    ContentResources m_resources;
    DispRecursionSet m_recursion;
    SDF::Obj* mp_contents = nullptr;
    UInt32 m_contents_size = 0;
    UInt32 m_contents_index = 0;
    // One decoder per open content stream, innermost last.
    std::vector<Filters::FilterPtr> m_inputs;
    bool m_content_end = false;
    // The last operator was BI: an ID now begins the image's data.
    bool m_after_bi = false;
    // Set when EndOfData opened the next stream: ReadOperator keeps the operands.
    bool m_keep_operands = false;
    std::vector<UInt8> m_record;
};

// The parse of key that Disp::DoParse drives, over a DispListBuilder
// writing through the Disp's record writer (a DispParseFactory).
std::unique_ptr<iDispParse> MakeDispListBuilderParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                                     const DispRecursionSet& recursion);

}  // namespace kzr::PDF
