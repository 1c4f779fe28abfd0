/*
 * Signs a document as part of saving it, by leaving a gap in the file and filling it afterwards.
 * While the objects are written, the signature dictionary goes out with a placeholder /ByteRange
 * and a zero-filled /Contents sized by a trial signature, and the positions of both are noted.
 * Once the file is complete, SignAfterSaving writes the real ranges over the placeholder, digests
 * everything outside /Contents, and writes the signature into the gap without moving a byte. One
 * request is pending at a time, and its spans, ranges and measured room last until CancelPending,
 * which SignDoc calls when it is done.
 */
#include "SDF/SignatureManager.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SignatureHandler.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

// The trial signature runs over these bytes only to learn its size.
constexpr UInt8 kTrialBytes[8] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
// Room beyond the trial signature's size: the final signature has the same
// certificates and structure, but its integers may be a byte longer.
constexpr UInt64 kSignatureMargin = 64;
// The /ByteRange placeholder: four numbers wide enough for any file below
// 4 GiB; the real array is written over it, padded with spaces.
constexpr double kByteRangePlaceholder = 4294967295.0;
constexpr UInt64 kDigestChunk = 4096;

// Where the writer's next byte goes in its (seekable) output.
UInt64 Position(Filters::FilterWriter& writer) {
    // The offsets noted here are sought again after the save, so an output that cannot seek is
    // refused before anything relies on them.
    KZR_VERIFY(writer.GetFilter()->CanSeek(), "Signing a document needs an output that can seek.");
    return writer.Position();
}

void SeekWriter(Filters::FilterWriter& writer, UInt64 offset) {
    // Bytes still in the writer's buffer must reach the filter first, or they would land at the
    // new offset.
    writer.Flush();
    writer.GetFilter()->Seek(static_cast<Int64>(offset), Filters::e_begin);
}

// The entry that holds `obj` as its value, or `obj` itself when it is an
// entry; null for a value nested deeper.
Indirect* EntryOf(Obj* obj) {
    if (!obj) return nullptr;
    if (obj->IsIndirect()) return obj->GetIndirect();
    // A nested value can have an owner as well, so the owner's own value is compared: the outer
    // dictionary of an entry gives the entry, a dictionary inside it gives null.
    Indirect* owner = obj->GetIndirect();
    return owner && owner->Resolve(false) == obj ? owner : nullptr;
}

// Null for other kinds of handler, which are driven without seed values.
StdSignatureHandler* AsStd(SignatureHandler* handler) { return dynamic_cast<StdSignatureHandler*>(handler); }

}  // namespace

SignatureManager::SignatureManager(SDFDocImpl& doc) noexcept : m_doc(doc) {}

SignatureManager::~SignatureManager() { Reset(); }

// Requests ------------------------------------------------------------------------------------

UInt64 SignatureManager::AddSignatureHandler(std::unique_ptr<SignatureHandler> handler) {
    KZR_VERIFY(handler != nullptr, "No signature handler given.");
    // Ids count upwards and are not handed out again after a removal, so an old id cannot come to
    // mean another handler.
    const UInt64 id = m_next_id++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

std::unique_ptr<SignatureHandler> SignatureManager::RemoveSignatureHandler(UInt64 handler_id, bool destroy) {
    auto it = m_handlers.find(handler_id);
    if (it == m_handlers.end()) return nullptr;
    std::unique_ptr<SignatureHandler> handler = std::move(it->second);
    m_handlers.erase(it);
    // The answer is then null, the same as for an unknown id.
    if (destroy) handler.reset();
    return handler;
}

SignatureHandler* SignatureManager::GetSignatureHandler(UInt64 handler_id) const {
    auto it = m_handlers.find(handler_id);
    return it == m_handlers.end() ? nullptr : it->second.get();
}

void SignatureManager::RequestSignature(UInt64 handler_id, Obj* sig_dict, Obj* lock_dict) {
    KZR_VERIFY(GetSignatureHandler(handler_id) != nullptr, "Signature handler %llu is not registered.",
               static_cast<unsigned long long>(handler_id));
    // The caller may pass the entry or the dictionary it holds; both lead to the same entry.
    Indirect* entry = EntryOf(sig_dict);
    KZR_VERIFY(entry != nullptr && entry->GetDocImpl() == &m_doc && !entry->IsFree(),
               "The signature dictionary must be an indirect object of the document being signed.");
    Obj* value = entry->Resolve(true);
    KZR_VERIFY(value != nullptr && value->IsDict() && !value->IsStream(), "The signature dictionary is not a dictionary.");
    // Comes after the checks, so a refused request leaves an earlier one pending. The spans and
    // the measured room go with the old request, as they fit no other dictionary or handler.
    CancelPending();
    m_handler_id = handler_id;
    m_sig_dict = entry;
    m_lock_dict = lock_dict;
    m_pending = true;
    // An incremental save writes only what changed.
    entry->SetDirty(true, nullptr);
}

// The spans must be cleared along with the request: WriteByteRanges and SignDoc judge by them
// whether this save wrote the dictionary, and old ones would pass for new.
void SignatureManager::CancelPending() noexcept {
    m_pending = false;
    m_handler_id = 0;
    m_sig_dict = nullptr;
    m_lock_dict = nullptr;
    m_byte_range_span = ByteRange();
    m_contents_span = ByteRange();
    m_ranges_known = false;
    m_first_range = ByteRange();
    m_second_range = ByteRange();
    ForgetMeasuredRoom();
}

void SignatureManager::ClearPendingSignature(const Obj* obj) noexcept {
    if (!m_pending || !obj) return;
    // m_sig_dict is a plain pointer, so the request is dropped for the entry itself and also for a
    // value that belongs to it.
    if (obj == m_sig_dict || obj->GetIndirect() == m_sig_dict) CancelPending();
}

void SignatureManager::Reset() noexcept {
    m_handlers.clear();
    CancelPending();
}

// The save passes --------------------------------------------------------------------------------

Obj* SignatureManager::GetSeedValueDict() {
    if (!m_pending) return nullptr;
    Obj* trailer = m_doc.GetTrailer();
    Obj* root = trailer ? trailer->FindObj(Name("Root")) : nullptr;
    if (!root || !root->IsDict()) {
        Common::Report({"root", 456, __FILE__, "GetSeedValueDict"}, "%s: internal error: could not find document root.",
                       "GetSeedValueDict");
    }
    iFormFieldAccess* forms = GetFormFieldAccess();
    KZR_VERIFY(forms != nullptr, "Signing needs the form-field access, which is not installed.");
    Obj* field = nullptr;
    forms->ForEachField(*m_doc.GetFacade(), [&](Obj* field_dict) {
        Obj* value = forms->GetFieldValue(field_dict);
        // A field may give its value as the entry or as the dictionary inside it, so both forms
        // are compared. The callback answers false once the field is found.
        if (value && (value == m_sig_dict || EntryOf(value) == m_sig_dict)) {
            field = field_dict;
            return false;
        }
        return true;
    });
    if (!field) {
        Common::Report({"curr_sig_field_ptr", 467, __FILE__, "GetSeedValueDict"},
                       "%s: internal error: could not find curr sig field.", "GetSeedValueDict");
    }
    // Null when the field has no /SV; the standard handler then signs with SHA-256 in the PKCS#7
    // form.
    return field->FindObj(Name("SV"));
}

// Data enters a signature as a digest of fixed size, so a few bytes measure as well as a whole
// file.
UInt64 SignatureManager::MeasureSignature(SignatureHandler& handler, UInt64 handler_id) {
    if (!handler.Reset()) {
        Common::Report({"sigHandler->Reset()", 161, __FILE__, "WriteSignatureDictionaryWithReservedPadding"},
                       "Could not reset SignatureHandler with ID %zu", static_cast<size_t>(handler_id));
    }
    std::vector<UInt8> trial;
    if (StdSignatureHandler* std_handler = AsStd(&handler)) {
        // The same seed values as in SignDoc, because the digest and the signature's form affect
        // its size.
        Obj* seed_values = GetSeedValueDict();
        std_handler->AppendData(kTrialBytes, sizeof kTrialBytes, seed_values);
        trial = std_handler->CreateSignature(seed_values);
    } else {
        handler.AppendData(kTrialBytes, sizeof kTrialBytes);
        trial = handler.CreateSignature();
    }
    // Without this second reset the trial bytes could end up in the digest of the document.
    if (!handler.Reset()) {
        Common::Report({"sigHandler->Reset()", 177, __FILE__, "WriteSignatureDictionaryWithReservedPadding"},
                       "Could not reset SignatureHandler with ID %zu", static_cast<size_t>(handler_id));
    }
    return static_cast<UInt64>(trial.size());
}

// Null means that the object is not this manager's to write: nothing is pending, it is another
// entry, or the handler has been removed since the request. A handler that can only verify fails
// here, before the dictionary is changed.
SignatureHandler* SignatureManager::HandlerWritingItself(Indirect& object) {
    if (!m_pending || &object != m_sig_dict) return nullptr;
    SignatureHandler* handler = GetSignatureHandler(m_handler_id);
    if (!handler) return nullptr;
    StdSignatureHandler* std_handler = AsStd(handler);
    if (std_handler && !std_handler->CanSign()) {
        Common::ReportText({"!std_sighandler_ptr || std_sighandler_ptr->CanSign()", 139, __FILE__,
                            "WriteSignatureDictionaryWithReservedPadding"},
                           "Signature handler not capable of signing.");
    }
    return handler;
}

Obj* SignatureManager::PrepareReservedDictionary(Indirect& object, SignatureHandler& handler) {
    Obj* dict = object.Resolve(true);
    KZR_VERIFY(dict && dict->IsDict() && !dict->IsStream(), "The signature dictionary is not a dictionary.");

    // Always exactly four placeholders: a /ByteRange left over from an
    // earlier attempt (or given by the caller) would otherwise grow past
    // four numbers, which no reader accepts.
    auto* ranges = new Array(4);
    for (int i = 0; i < 4; ++i) ranges->PushBack(new Number(kByteRangePlaceholder));
    dict->Put(Name("ByteRange"), ranges);
    // The empty string just makes the key exist. WriteReservedDictionary reserves the room when it
    // meets /Contents and does not write the value itself.
    if (!dict->FindObj(Name("Contents"))) dict->Put(Name("Contents"), new Str());

    // Measured once and kept: a trial signature's size may vary by a byte
    // from one run to the next (ECDSA), and a linearized save counts the
    // dictionary's length before it writes it.
    if (!m_room_measured) {
        // A trial signature of 2000 bytes reserves 2064.
        const UInt64 reserved = MeasureSignature(handler, m_handler_id) + kSignatureMargin;
        // The margin stands on both sides, so a reserving handler of the largest accepted size
        // still passes.
        KZR_VERIFY(reserved <= DummySignatureHandler::kMaxTrialSize + kSignatureMargin,
                   "The signature would need %llu bytes, more than a signature dictionary may reserve.",
                   static_cast<unsigned long long>(reserved));
        // Stored after the check, so a size that was refused is not taken for a measured one
        // later.
        m_room = reserved;
        m_room_measured = true;
    }
    return dict;
}

// Counting and writing both run through this method, so the length announced beforehand matches
// the bytes written later, as long as the dictionary and m_room stay the same.
void SignatureManager::WriteReservedDictionary(Filters::FilterWriter& writer, Indirect& object, Obj& dict,
                                               ByteRange* range_span, ByteRange* contents_span) {
    // Spans are taken only where they are wanted: a counting writer cannot
    // tell positions.
    auto position = [&]() { return range_span ? Position(writer) : 0; };
    writer.WriteUInt32(object.GetObjNum());
    writer.WriteUChar(' ');
    writer.WriteInt32(object.GetGenNum());
    writer.WriteString(" obj\r<<");
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
        it->first->Write(writer, nullptr);
        writer.WriteUChar(' ');
        const UInt64 value_start = position();
        const std::string key = it->first->GetName();
        if (key == "Contents") {
            writer.WriteUChar('<');
            static const char kZeros[64] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                            '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                            '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                            '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                            '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
            // Each byte takes two hex digits: a room of 2064 gives 4128 zeros, written as 64
            // blocks of 64 and one of 32.
            for (UInt64 left = m_room * 2; left > 0;) {
                const UInt64 n = std::min<UInt64>(left, sizeof kZeros);
                writer.WriteBuffer(kZeros, n);
                left -= n;
            }
            writer.WriteUChar('>');
            // The span includes the angle brackets, so a room of 2064 bytes makes it 4130 long.
            // SignDoc takes the two off again.
            if (contents_span) *contents_span = ByteRange(value_start, position() - value_start);
        } else {
            it->second->Write(writer, nullptr);
            if (key == "ByteRange" && range_span) *range_span = ByteRange(value_start, position() - value_start);
        }
    }
    writer.WriteString(">>\rendobj\r");
    // GetReservedDictionaryLength reads the counter right after this, and bytes still buffered
    // would be missing from the count.
    writer.Flush();
}

bool SignatureManager::WriteSignatureDictionaryWithReservedPadding(Filters::FilterWriter& writer, Indirect& object) {
    SignatureHandler* handler = HandlerWritingItself(object);
    // False leaves the writing of the object to the caller.
    if (!handler) return false;
    Obj* dict = PrepareReservedDictionary(object, *handler);
    ByteRange range_span;
    ByteRange contents_span;
    WriteReservedDictionary(writer, object, *dict, &range_span, &contents_span);
    // Stored after the whole dictionary is out, so a write that fails midway leaves no half-filled
    // spans behind.
    m_byte_range_span = range_span;
    m_contents_span = contents_span;
    // Ranges computed for an earlier position no longer hold; SignDoc refuses to run until
    // WriteByteRanges has set them anew.
    m_ranges_known = false;
    return true;
}

// Writes the dictionary into a counter to learn its length, and answers 0 when the object is not
// the pending signature dictionary. The placeholders and the measured room remain for the real
// write.
UInt64 SignatureManager::GetReservedDictionaryLength(Indirect& object) {
    SignatureHandler* handler = HandlerWritingItself(object);
    if (!handler) return 0;
    Obj* dict = PrepareReservedDictionary(object, *handler);
    Filters::CountFilter counter;
    Filters::FilterWriter writer(&counter);
    WriteReservedDictionary(writer, object, *dict, nullptr, nullptr);
    return static_cast<UInt64>(counter.Tell());
}

void SignatureManager::ForgetMeasuredRoom() noexcept {
    m_room_measured = false;
    m_room = 0;
}

void SignatureManager::WriteByteRanges(Filters::FilterWriter& writer) {
    if (!m_pending) return;
    // The pending dictionary must have been written by this save with its
    // placeholders (an incremental save that did not write it, say).
    KZR_VERIFY(m_contents_span.length >= 2 && m_byte_range_span.length > 0,
               "The save did not write the signature dictionary with room for the signature.");
    writer.Flush();
    Filters::Filter& out = *writer.GetFilter();
    KZR_VERIFY(out.CanSeek(), "Signing a document needs an output that can seek.");
    // The file's size is needed for the second range, so this has to run after the last byte of
    // the save is written.
    out.Seek(0, Filters::e_end);
    const UInt64 file_size = static_cast<UInt64>(out.Tell());
    const UInt64 contents_end = m_contents_span.GetEndOffset();
    KZR_VERIFY(contents_end <= file_size && m_byte_range_span.GetEndOffset() <= file_size,
               "The reserved signature room lies outside the saved file.");
    // The gap between the ranges is the /Contents value with its brackets. With the value at 1000,
    // 4130 long, in a file of 9000 bytes, the ranges are 0 to 1000 and 3870 bytes from 5130 on.
    const ByteRange first(0, m_contents_span.start);
    const ByteRange second(contents_end, file_size - contents_end);

    // Below 4 GiB a number has at most ten digits, so the text needs no more than 45 characters:
    // 40 digits, three spaces and two brackets.
    std::string text = "[" + std::to_string(first.start) + " " + std::to_string(first.length) + " " +
                       std::to_string(second.start) + " " + std::to_string(second.length) + "]";
    // Never write past the reserved span: the bytes after it are the
    // dictionary's other entries.
    KZR_VERIFY(text.size() <= m_byte_range_span.length,
               "The byte ranges %s do not fit in the %llu bytes reserved for them.", text.c_str(),
               static_cast<unsigned long long>(m_byte_range_span.length));
    // White space after the array means nothing to a PDF parser, and filling the whole span
    // overwrites what is left of the placeholder.
    text.append(m_byte_range_span.length - text.size(), ' ');
    SeekWriter(writer, m_byte_range_span.start);
    writer.WriteBuffer(text.data(), text.size());
    writer.Flush();
    // Kept for SignDoc, which digests exactly the ranges that the file now states.
    m_first_range = first;
    m_second_range = second;
    m_ranges_known = true;
}

void SignatureManager::SignDoc(Filters::Filter& input, Filters::Filter& output) {
    if (!m_pending) return;
    SignatureHandler* handler = GetSignatureHandler(m_handler_id);
    if (!handler) return;
    // The input reads what the output wrote, so bytes still buffered on either side would be
    // missing from the digest.
    Filters::FlushFilterChain(&input);
    Filters::FlushFilterChain(&output);
    KZR_VERIFY(m_ranges_known, "The byte ranges of the signature were not written.");
    if (!handler->Reset()) {
        Common::Report({"sigHandler->Reset()", 370, __FILE__, "SignDoc"},
                       "Could not reset SignatureHandler with ID %zu", static_cast<size_t>(m_handler_id));
    }
    StdSignatureHandler* std_handler = AsStd(handler);
    // Fetched once and passed to every call below, so that all of them choose the same digest.
    Obj* seed_values = std_handler ? GetSeedValueDict() : nullptr;

    std::vector<UInt8> chunk(kDigestChunk);
    for (const ByteRange* range : {&m_first_range, &m_second_range}) {
        if (range->length == 0) continue;
        input.Seek(static_cast<Int64>(range->start), Filters::e_begin);
        // Made after the seek and anew for each range, so nothing buffered from the first range is
        // carried into the second.
        Filters::FilterReader reader(&input);
        for (UInt64 left = range->length; left > 0;) {
            // A read may give less than was asked for, so the loop counts what arrived: 10000
            // bytes come at best as 4096, 4096 and 1808. Zero bytes means the file has ended, and
            // without the check the loop would not end.
            const UInt64 got = reader.Read(chunk.data(), std::min<UInt64>(left, kDigestChunk));
            KZR_VERIFY(got > 0, "The saved file ends inside a signed range.");
            if (std_handler) {
                std_handler->AppendData(chunk.data(), got, seed_values);
            } else {
                handler->AppendData(chunk.data(), got);
            }
            left -= got;
        }
    }
    const std::vector<UInt8> signature =
        std_handler ? std_handler->CreateSignature(seed_values) : handler->CreateSignature();
    if (!handler->Reset()) {
        Common::Report({"sigHandler->Reset()", 384, __FILE__, "SignDoc"},
                       "Could not reset SignatureHandler with ID %zu", static_cast<size_t>(m_handler_id));
    }

    // Checked before a byte is written: a signature cut short, or one that
    // runs over ">" into the rest of the dictionary, would be worse than none.
    const UInt64 room = (m_contents_span.length - 2) / 2;
    // For a span of 4130 characters the room is (4130 - 2) / 2 = 2064 bytes.
    KZR_VERIFY(signature.size() <= room,
               "The signature (%llu bytes) is larger than the room reserved for it (%llu bytes).",
               static_cast<unsigned long long>(signature.size()), static_cast<unsigned long long>(room));
    Filters::FilterWriter writer(&output);
    SeekWriter(writer, m_contents_span.start);
    writer.WriteUChar('<');
    writer.WriteHex(signature.data(), signature.size());
    // Fills the gap to its old length. A signature of 2001 bytes takes 4002 of 4128 digits, and
    // 126 zeros follow; a CMS structure carries its own length, so readers can tell where it ends.
    const std::string padding((m_contents_span.length - 2) - signature.size() * 2, '0');
    writer.WriteBuffer(padding.data(), padding.size());
    writer.WriteUChar('>');
    writer.Flush();

    Indirect* entry = static_cast<Indirect*>(m_sig_dict);
    {
        // Read again from the saved bytes, with the final /ByteRange and /Contents.
        std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
        // The value in memory still has the placeholders. An entry that is not loaded has nothing
        // to drop.
        if (entry->IsLoaded()) entry->ReleaseRefObj();
    }
    const bool dummy = dynamic_cast<DummySignatureHandler*>(handler) != nullptr;
    // Copied first, because CancelPending sets m_handler_id to 0.
    const UInt64 id = m_handler_id;
    CancelPending();
    // A reserving handler serves one save; handler must not be used after this.
    if (dummy) RemoveSignatureHandler(id, true);
}

SignedByteRanges ReadSignedByteRanges(Obj* byte_range, UInt64 file_size) {
    KZR_VERIFY(byte_range != nullptr && byte_range->IsArray(), "The signature's ByteRange is not an array.");
    const UInt32 count = byte_range->Size();
    double values[4] = {0, 0, 0, 0};
    // Values past the fourth are not read and missing ones stay 0. The real count is passed on, so
    // that an array of three or six numbers can be told from one of four.
    for (UInt32 i = 0; i < count && i < 4; ++i) {
        Obj* n = byte_range->GetAt(i);
        KZR_VERIFY(n != nullptr && n->IsNumber(), "Value %u of the signature's ByteRange is not a number.",
                   static_cast<unsigned>(i));
        values[i] = n->GetNumber();
    }
    return CheckSignedByteRanges(values, count, file_size);
}

void SignatureManager::SignAfterSaving(Filters::Filter& output) {
    if (!m_pending) return;
    {
        // /ByteRange lies inside the signed bytes, so its final text must be in the file before
        // the digest is taken; changing it later would break the signature. The block ends the
        // writer before the file is read.
        Filters::FilterWriter writer(&output);
        WriteByteRanges(writer);
        writer.Flush();
    }
    // SignDoc reads through an iterator of its own while the signature goes to the output.
    Filters::FilterPtr input = output.CreateInputIterator();
    SignDoc(*input, output);
}

}  // namespace kzr::SDF
