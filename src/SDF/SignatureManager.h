#pragma once
// kzr::SDF::SignatureManager: the signing state of one document (member
// m_form.m_sig_manager of SDFDocImpl). It owns the registered signature
// handlers and at most one pending signature: a signature dictionary (the /V
// of a signature field) that the next save signs.
//
// Around a save: the save passes offer each object to
// WriteSignatureDictionaryWithReservedPadding, which writes the pending
// dictionary itself with room reserved for /ByteRange and /Contents; once
// the file is complete, WriteByteRanges fills in /ByteRange and SignDoc
// digests the two signed ranges (the whole file but the /Contents value)
// and writes the signature into the reserved room. A signature that does
// not fit fails before a byte of /Contents is touched.
//
// Failures are kzr::Common::Exception reports from "SDF/SignatureManager".
// One thread uses it, the one that saves (under the document's lock).
#include <map>
#include <memory>

#include "Common/ByteRange.h"
#include "Common/Types.h"

namespace kzr::Filters {
class Filter;
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::SDF {

class Indirect;
class Obj;
class SDFDocImpl;
class SignatureHandler;

class SignatureManager {
public:
    explicit SignatureManager(SDFDocImpl& doc) noexcept;
    // Destroys every handler (Reset).
    ~SignatureManager();
    SignatureManager(const SignatureManager&) = delete;
    SignatureManager& operator=(const SignatureManager&) = delete;

    // Requests ------------------------------------------------------------------

    // Registers the handler (taken over) and answers its new ID (never 0).
    UInt64 AddSignatureHandler(std::unique_ptr<SignatureHandler> handler);
    // Erases the handler's entry: with destroy set it is destroyed and null
    // is answered, else it is handed back. An unknown ID answers null.
    std::unique_ptr<SignatureHandler> RemoveSignatureHandler(UInt64 handler_id, bool destroy);
    // The registered handler, or null.
    SignatureHandler* GetSignatureHandler(UInt64 handler_id) const;

    // The next save signs sig_dict (an indirect dictionary of this document,
    // the /V of a signature field) with the handler; lock_dict (may be null)
    // names the fields the save locks. Fails for an unknown handler, a
    // direct or foreign signature dictionary, or one that is not a
    // dictionary. The dictionary is marked changed so that an incremental
    // save writes it.
    void RequestSignature(UInt64 handler_id, Obj* sig_dict, Obj* lock_dict);
    bool IsPending() const noexcept { return m_pending; }
    // The pending signature dictionary, or null.
    Obj* GetPendingSignatureDict() const noexcept { return m_pending ? m_sig_dict : nullptr; }
    // The pending request's lock dictionary, or null.
    Obj* GetLockDict() const noexcept { return m_pending ? m_lock_dict : nullptr; }
    UInt64 GetPendingHandlerID() const noexcept { return m_pending ? m_handler_id : 0; }
    // Drops the pending request: the flag, the reserved spans and the ranges.
    void CancelPending() noexcept;
    // As CancelPending when obj is the pending signature dictionary (or
    // the entry holding it); otherwise nothing changes.
    void ClearPendingSignature(const Obj* obj) noexcept;
    // Destroys every handler and clears the request and the ranges (the
    // document's tear-down).
    void Reset() noexcept;

    // The save passes -----------------------------------------------------------

    // The /SV dictionary of the field whose value is the pending signature
    // dictionary (null without one). Fails when the document has no catalog
    // or no field has that value; needs the form-field access
    // (SDF/FormFieldAccess.h).
    Obj* GetSeedValueDict();
    // Called for every object a save is about to write at the writer's
    // position: writes the pending signature dictionary itself, with room
    // reserved for /ByteRange and /Contents, and answers true; answers false
    // (writing nothing) for any other object.
    bool WriteSignatureDictionaryWithReservedPadding(Filters::FilterWriter& writer, Indirect& object);
    // The bytes WriteSignatureDictionaryWithReservedPadding writes for the
    // object (0 for any object it leaves to the save). The room for the
    // signature is measured once and kept for the write that follows, so
    // that a save which places objects by their lengths (the linearized
    // one) writes exactly what it counted.
    UInt64 GetReservedDictionaryLength(Indirect& object);
    // Drops the kept room: the next dictionary written measures afresh.
    void ForgetMeasuredRoom() noexcept;
    // After the whole file is written: fills in /ByteRange over its
    // reserved span. Nothing without a pending signature.
    void WriteByteRanges(Filters::FilterWriter& writer);
    // After WriteByteRanges: digests the signed ranges read from input and
    // writes the signature into /Contents through output; clears the
    // request. Nothing without a pending signature.
    void SignDoc(Filters::Filter& input, Filters::Filter& output);
    // Both steps on a complete output that can be read back and seeked.
    void SignAfterSaving(Filters::Filter& output);

    // Spans and ranges, for the save passes and tests.
    const ByteRange& GetByteRangeSpan() const noexcept { return m_byte_range_span; }
    const ByteRange& GetContentsSpan() const noexcept { return m_contents_span; }
    bool RangesKnown() const noexcept { return m_ranges_known; }
    const ByteRange& GetFirstRange() const noexcept { return m_first_range; }
    const ByteRange& GetSecondRange() const noexcept { return m_second_range; }

private:
    // The trial signature's size: the room /Contents needs, less the margin.
    UInt64 MeasureSignature(SignatureHandler& handler, UInt64 handler_id);
    // The handler when the object is the pending dictionary that this
    // manager writes itself, else null; fails for a handler that cannot sign.
    SignatureHandler* HandlerWritingItself(Indirect& object);
    // Puts the placeholders into the dictionary and measures the room
    // (unless kept); answers the dictionary.
    Obj* PrepareReservedDictionary(Indirect& object, SignatureHandler& handler);
    // Writes the dictionary with the kept room; spans recorded when given.
    void WriteReservedDictionary(Filters::FilterWriter& writer, Indirect& object, Obj& dict, ByteRange* range_span,
                                 ByteRange* contents_span);

    SDFDocImpl& m_doc;
    std::map<UInt64, std::unique_ptr<SignatureHandler>> m_handlers;
    UInt64 m_next_id = 1;
    bool m_pending = false;
    UInt64 m_handler_id = 0;
    Obj* m_sig_dict = nullptr;
    Obj* m_lock_dict = nullptr;
    ByteRange m_byte_range_span;
    ByteRange m_contents_span;
    bool m_ranges_known = false;
    ByteRange m_first_range;
    ByteRange m_second_range;
    // The /Contents room in bytes, once measured for the pending request.
    bool m_room_measured = false;
    UInt64 m_room = 0;
};

// The two ranges that a signature dictionary's /ByteRange value names,
// checked against a file of file_size bytes as CheckSignedByteRanges
// (Common/ByteRange.h) checks them; fails as well when the value is not an
// array or holds something other than numbers.
SignedByteRanges ReadSignedByteRanges(Obj* byte_range, UInt64 file_size);

}  // namespace kzr::SDF
