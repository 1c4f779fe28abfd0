#pragma once
// Rebuilding a document's cross-reference table by scanning its file.
//
// When the cross-reference data cannot be read, the opening throws the table
// away and scans the file once from its first byte: every object header
// ("n g obj") records where object n lives (the last one in the file wins),
// streams are measured by searching for "endstream" and keep their
// dictionaries, object streams contribute their members, and a trailer (or a
// cross-reference stream) becomes object 0's object. Other objects are not
// kept: they load from their offsets on demand.
//
// Trust: the file is untrusted. The scan reads every byte a bounded number
// of times (no search goes back over bytes already searched); the table
// grows geometrically and never past a number of slots the file's size can
// justify (kRepairMinXRefSize, kRepairBytesPerXRefSlot); nesting is bounded
// by the tokenizer. Memory grows with the number of objects and stream
// dictionaries, never with the size of the objects.
//
// Failures: no seekable input and no header fail the rebuild
// (kzr::Common::Exception from "SDF/XRefRebuilder"). Damage costs only the
// part it is in, with a warning: a damaged object is skipped up to its
// "endobj" or the next object header (and kept when its value was read), a
// cross-reference section without trailer ends at its last entry, and one
// object stream that does not expand leaves the others to expand. Going
// back over bytes already read (a string that ran to the end of the input)
// is bounded by RepairRescanBudget; past it the scan goes on from where it
// is, or ends, keeping what was found. Allocation failures pass through.
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "SDF/Parser.h"

namespace kzr::SDF {

class Indirect;
class SDFDocImpl;

// The table rebuild the opening runs: clears the document's table and fills
// it from a scan of the document's input; answers what ended the scan early
// (XRefRebuilderImpl::GetStopMessage). Errors of the scan that end the
// rebuild (no seekable input, no header) pass to the caller.
std::string RebuildXRef(SDFDocImpl& doc);

class XRefRebuilderImpl : public Parser {
public:
    // Bound to the document only: Rebuild binds its own reading cursor.
    explicit XRefRebuilderImpl(SDFDocImpl& doc);
    // Empties the value stack, then drops the reading cursor.
    ~XRefRebuilderImpl() override;

    // Clears the table and rebuilds it (see the header comment).
    void Rebuild();

    // The "R" operator inside arrays and dictionaries: the entry of the
    // number, made (offset unknown) when the slot is empty; 0 gives the
    // shared Null. Other keywords are refused.
    bool ContainerOperator(const char* keyword) override;

    // What ended the scan early (empty when it reached the end of the input).
    const std::string& GetStopMessage() const noexcept { return m_stop_message; }
    // The highest object number the table may hold for this input.
    UInt32 GetMaxObjNum() const noexcept { return m_max_obj_num; }

private:
    // An object stream found by the scan, in the order found.
    struct PendingStream {
        Indirect* entry;  // null once the entry's object was replaced
        Obj* stream;      // compared, never followed
        bool failed;      // an expansion at a trailer failed: retried at the end
        bool done;
    };

    // The main loop over the file after the header.
    void ScanObjects();
    // Acts on the keyword that stopped a scanner step.
    void ScanStep(const char* keyword, Int64 header_offset);
    // Goes back to offset to read bytes again, while the rescan budget
    // lasts; false (the reader stays) when it does not.
    bool Rescan(Int64 offset);
    // Offers a trailer candidate: the stream (on top of the stack), or the
    // dictionary on top of the stack. True when it became object 0's object.
    bool FoundTrailer(Obj* stream);
    // Skips a classic cross-reference section and processes its trailer.
    bool SkipXRefTable();
    // Makes the table cover the number (grows it geometrically).
    void XRefResize(Int64 obj_num);
    // Registers the objects whose line-start headers the scan passed over.
    void RecoverSkippedHeaders();

    // The object header whose numbers are the last two stack values and
    // whose first byte is at header_offset, with the headers that follow it
    // without "endobj".
    void ObjectHeader(Int64 header_offset);
    // The stream after "stream" of the object; its dictionary is on the
    // stack.
    void StreamObject(UInt32 obj_num, UInt16 gen, Int64 header_offset);
    // Registers the object at the offset; with keep_top the value on top of
    // the stack (a stream) becomes the entry's object.
    void Register(UInt32 obj_num, UInt16 gen, Int64 header_offset, bool keep_top);
    // Releases the entry's loaded object, forgetting it as a pending stream.
    void ReleaseEntryObj(Indirect& entry);
    void AddPending(Indirect& entry, Obj* stream);
    // Expands one pending stream; false (after the warning) when it failed.
    bool ExpandOne(std::size_t index);
    // Expands the pending object streams in order, stopping at a failure.
    // At a trailer only the streams not tried yet are taken.
    void ExpandPending(bool at_trailer);
    // Empty slots become free entries, and references to objects that were
    // never found become free.
    void FillHoles();
    // Object 0 gets a trailer when it has none.
    void EnsureTrailer();

    // Reads values up to the next keyword, noting where each top-level value
    // began (m_value_starts follows the stack).
    void ReadValuesToKeyword();
    // Skips to just after the next "endobj" that follows white space or a
    // delimiter, or to the first number of the next object header "n g
    // obj", whichever comes first (or to the end of the input).
    void SkipDamagedObject();
    // Searches forward for "endstream" (never going back over bytes
    // searched); the offset just past it. Throws "Unexpected end of stream"
    // at the end of the input.
    Int64 FindEndStream();
    // Whether "endobj" follows (white space and comments skipped); nothing
    // is consumed but the white space.
    bool EndObjFollows();
    // The entry of slot n, or null.
    Indirect* Slot(UInt32 obj_num) const;

    SDFDocImpl& m_doc;
    // The reading cursor of this scan (an independent iterator over the
    // document's input).
    Filters::FilterPtr m_stream_owner;
    std::vector<PendingStream> m_streams;
    std::vector<Int64> m_seen_headers;  // offsets of the object headers the scan met
    // Entry -> index in m_streams of its stream waiting for expansion.
    std::unordered_map<const Indirect*, std::size_t> m_stream_index;
    // The first stream not yet tried at a trailer.
    std::size_t m_queue_head = 0;
    // Slots reserved in the table so far.
    UInt64 m_reserved = 0;
    std::vector<Int64> m_value_starts;
    UInt32 m_max_obj_num = 0;
    // Bytes the scan may still read a second time (RepairRescanBudget).
    UInt64 m_rescan_budget = 0;
    bool m_crlf = false;
    std::string m_stop_message;
    // Object headers registered by this run.
    UInt64 m_objects_found = 0;
};

}  // namespace kzr::SDF
