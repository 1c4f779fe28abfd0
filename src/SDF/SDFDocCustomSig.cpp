// Signing around saves: preparing the form before a save that signs, the
// signing steps once the file is complete, and saving a copy of the file
// with a signature made outside the toolkit patched into the room a
// previous save reserved.
//
// The patch touches only the reserved hex digits of the one /Contents that
// the signature dictionary's /ByteRange leaves out, and only after the
// room was found big enough; a save to a path writes beside the target and
// renames (SaveThroughReplacingFile), so a failure leaves the file as it was.
#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/SaveMessages.h"
#include "SDF/SaveRollback.h"
#include "SDF/SignatureManager.h"

namespace kzr::SDF {

namespace {

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The field's own /V, else the nearest one up its /Parent chain.
Obj* FieldValue(Obj* field) {
    const Name v_key("V");
    Obj* value = nullptr;
    WalkParents(field, kMaxFieldDepth, [&](Obj* node) {
        value = node->FindObj(v_key);
        return value == nullptr;
    });
    return value;
}

// The signature dictionary of a field (valid, with a value), or a report.
Obj* SignatureDictOf(Obj* sig_field) {
    Obj* field = sig_field ? sig_field->Resolve(true) : nullptr;
    if (!field || !field->IsDict() || (sig_field->IsIndirect() && sig_field->IsFree())) {
        Common::ReportText(KZR_SITE("field_obj", "SaveCustomSignature"), "Invalid signature field.");
    }
    Obj* dict = FieldValue(field);
    Obj* resolved = dict ? dict->Resolve(true) : nullptr;
    if (!resolved || !resolved->IsDict()) {
        Common::ReportText(KZR_SITE("digsig_dict_obj", "SaveCustomSignature"), "Invalid digital signature dict.");
    }
    return resolved;
}

// Reads the document's input from an offset, one byte at a time.
class InputScanner {
public:
    InputScanner(Filters::Filter& input, UInt64 offset) : m_iter(input.CreateInputIterator()) {
        m_iter->Seek(static_cast<Int64>(offset), Filters::e_begin);
        m_reader = std::make_unique<Filters::FilterReader>(m_iter.get());
        m_pos = offset;
    }
    int Get() {
        const int c = m_reader->Get();
        if (c >= 0) ++m_pos;
        return c;
    }
    UInt64 Position() const { return m_pos; }

private:
    Filters::FilterPtr m_iter;
    std::unique_ptr<Filters::FilterReader> m_reader;
    UInt64 m_pos = 0;
};

}  // namespace

// Preparing the form -------------------------------------------------------------------------

void SDFDocImpl::UpdateAcroFormForSigs() {
    if (!m_form.m_sig_manager.IsPending()) return;
    iFormFieldAccess* forms = GetFormFieldAccess();
    KZR_VERIFY(forms != nullptr, "Signing needs the form-field access, which is not installed.");
    Obj* acro_form = m_source.m_complete ? forms->GetAcroFormDict(*m_doc) : nullptr;
    if (acro_form) acro_form = acro_form->Resolve(true);
    if (!acro_form || !acro_form->IsDict()) {
        Common::ReportText({"acro_form", 2432, __FILE__, "UpdateAcroFormForSigs"},
                           "Bad state. No AcroForm dictionary, but signatures pending.");
    }
    Obj* flags = acro_form->FindObj(Name("SigFlags"));
    if (!flags || !flags->IsNumber() || flags->GetNumber() != 3) acro_form->Put(Name("SigFlags"), new Number(3));

    Obj* lock = m_form.m_sig_manager.GetLockDict();
    if (!lock || (lock->IsIndirect() && lock->IsFree())) return;
    lock = lock->Resolve(true);
    if (!lock || !lock->IsDict()) return;
    Obj* action = lock->FindObj(Name("Action"));
    if (!action || !action->IsName()) return;
    const std::string verb = action->GetName();

    // Fields are gathered first and locked afterwards: locking changes
    // the dictionaries the walk reads.
    std::vector<Obj*> to_lock;
    if (verb == "All") {
        forms->ForEachField(*m_doc, [&](Obj* field) {
            to_lock.push_back(field);
            return true;
        });
    } else if (verb == "Include" || verb == "Exclude") {
        Obj* names = lock->FindObj(Name("Fields"));
        if (!names || (names->IsIndirect() && names->IsFree()) || !names->IsArray()) return;
        std::set<std::string> listed;
        const UInt32 count = names->Size();
        for (UInt32 i = 0; i < count; ++i) {
            Obj* name = names->GetAt(i);
            if (name && name->IsString()) listed.insert(name->GetAsPDFText());
        }
        const bool include = verb == "Include";
        forms->ForEachField(*m_doc, [&](Obj* field) {
            const bool named = listed.count(forms->GetFullFieldName(field).ConvertToUtf8()) != 0;
            if (named == include) to_lock.push_back(field);
            return true;
        });
    }
    for (Obj* field : to_lock) forms->SetReadOnly(field);
}

void SDFDocImpl::SignAfterSaving(Filters::Filter& output) { m_form.m_sig_manager.SignAfterSaving(output); }

// The reserved /Contents --------------------------------------------------------------------

UInt64 SDFDocImpl::FindDigSigContents(Obj* sig_field) {
    Obj* dict = SignatureDictOf(sig_field);
    Obj* contents = dict->FindObj(Name("Contents"));
    if (!contents) {
        Common::ReportText(KZR_SITE("contents", "FindDigSigContents"),
                           "Could not find Contents entry in digsig dictionary");
    }
    KZR_VERIFY(m_source.m_input != nullptr, "The document has no saved file to sign.");
    // The scan starts where the object holding /Contents starts and stays
    // inside it: running on into a later object could patch another
    // signature's room.
    Indirect* holder = dict->GetIndirect();
    if (!holder || holder->GetEntryType() != Indirect::e_used) {
        Common::ReportText(KZR_SITE("false", "FindDigSigContents"), "Could not find position for writing signature");
    }
    static const char kKey[] = "/Contents";
    static const char kEnd[] = "endobj";
    InputScanner scan(*m_source.m_input, holder->GetOffset());
    size_t matched = 0;
    size_t end_matched = 0;
    for (int c = scan.Get(); c >= 0; c = scan.Get()) {
        end_matched = c == kEnd[end_matched] ? end_matched + 1 : (c == kEnd[0] ? 1 : 0);
        if (end_matched == sizeof kEnd - 1) break;
        if (matched < sizeof kKey - 1) {
            matched = c == kKey[matched] ? matched + 1 : (c == '/' ? 1 : 0);
            continue;
        }
        // "/Contents" seen: "<" or one space and "<" must follow.
        int next = c;
        if (next == ' ') next = scan.Get();
        if (next == '<') return scan.Position();
        matched = next == '/' ? 1 : 0;
        end_matched = next == kEnd[0] ? 1 : 0;
    }
    Common::ReportText(KZR_SITE("false", "FindDigSigContents"), "Could not find position for writing signature");
}

UInt64 SDFDocImpl::FindDigSigContentsEnd(Obj*, UInt64 start) {
    KZR_VERIFY(m_source.m_input != nullptr, "The document has no saved file to sign.");
    InputScanner scan(*m_source.m_input, start);
    for (int c = scan.Get(); c != '>'; c = scan.Get()) {
        if (!IsHexDigit(c)) {
            Common::ReportText(KZR_SITE("(c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')",
                                        "FindDigSigContentsEnd"),
                               "Digsig Contents not a (terminated) hex string");
        }
    }
    return scan.Position();
}

namespace {

struct Placeholder {
    UInt64 start;  // the first digit
    UInt64 end;    // just past ">"
};

}  // namespace

// Finds the room and checks that the signature fits, before anything is written.
static Placeholder CheckedPlaceholder(SDFDocImpl& doc, const UInt8* signature, UInt64 size, Obj* sig_field) {
    if (size >= static_cast<UInt64>(std::numeric_limits<Int64>::max())) {
        Common::ReportText(KZR_SITE("u64_sig_size < std::numeric_limits<UInt64>::max() / 2", "CustomSigSaveImpl"),
                           "Signature too long. Must be shorter than 2^63 bytes.");
    }
    KZR_VERIFY(signature != nullptr || size == 0, "No signature bytes given.");
    const UInt64 start = doc.FindDigSigContents(sig_field);
    const UInt64 end = doc.FindDigSigContentsEnd(sig_field, start);
    const UInt64 available = (end - 1 - start) / 2;
    if (!(available > 0 && available >= size)) {
        std::string message;
        Common::FormatString(message,
                     "Insufficient space reserved for signature within DigitalSignatureField digital signature "
                            "dictionary's Contents string. To fix, clear this signature if editing an existing "
                            "signature, then create a new signature dictionary with more space, then attempt to sign "
                            "again. Required space (bytes): %lu, available space (bytes): %lu",
                            static_cast<unsigned long>(size), static_cast<unsigned long>(available));
        Common::ReportText(
            KZR_SITE("available_contents_space > 0 && ((UInt64) available_contents_space >= required_space)",
                     "CustomSigSaveImpl"),
            message.c_str());
    }
    // The signature covers what /ByteRange names: the room must be exactly
    // the gap it leaves, or the bytes signed are not the bytes kept.
    // A /ByteRange that is there but malformed is refused as well: patching
    // the room under it would report a signature that cannot verify.
    if (Obj* byte_range = SignatureDictOf(sig_field)->FindObj(Name("ByteRange"))) {
        // The patch copies the file as it stands: its size is the input's.
        const Int64 file_size = Filters::GetSeekableSize(*doc.m_source.m_input);
        const SignedByteRanges ranges =
            ReadSignedByteRanges(byte_range, file_size > 0 ? static_cast<UInt64>(file_size) : 0);
        KZR_VERIFY(ranges.first.start == 0 && ranges.first.length == start - 1 && ranges.second.start == end,
                   "The reserved Contents (offsets %llu to %llu) is not the gap the ByteRange leaves.",
                   static_cast<unsigned long long>(start - 1), static_cast<unsigned long long>(end));
    }
    return {start, end};
}

void SDFDocImpl::CustomSigSaveImpl(Filters::Filter& output, const UInt8* signature, UInt64 size, Obj* sig_field) {
    const Placeholder room = CheckedPlaceholder(*this, signature, size, sig_field);
    Filters::FilterWriter writer(&output);
    writer.Flush();
    output.Seek(static_cast<Int64>(room.start), Filters::e_begin);
    writer.WriteHex(signature, size);
    writer.Flush();
}

// Reading the signature dictionary again from the patched bytes.
static void ReleaseSignatureDict(SDFDocImpl& doc, Obj* sig_field) {
    Obj* field = sig_field ? sig_field->Resolve(true) : nullptr;
    Obj* value = field ? FieldValue(field) : nullptr;
    Indirect* entry = value ? value->GetIndirect() : nullptr;
    if (!entry || !value->IsIndirect()) return;
    std::lock_guard<std::recursive_mutex> lock(doc.GetLoadMutex());
    if (entry->IsLoaded() && !entry->IsDirty()) entry->ReleaseRefObj();
}

// The copy is taken from the document's input, which must be its file: undo
// steps appended behind the file hold changes the file lacks, and a patched
// copy of the file alone would lose them while the document went on reading
// them from offsets the copy does not have.
void SDFDocImpl::ResetUndoForCustomSignature() {
    CompressedSnapshotList* undo = m_history.m_undo.load();
    if (!undo) return;
    const Int64 input_size = m_source.m_input ? Filters::GetSeekableSize(*m_source.m_input) : 0;
    if (input_size > 0 && static_cast<UInt64>(input_size) > undo->GetBaseLength()) {
        Common::ReportText(KZR_SITE("!has_unsaved_undo_steps", "SaveCustomSignature"),
                           "The document has undo steps its file does not hold; save it before patching a signature.");
    }
    undo->ResetForFullSave();
}

void SDFDocImpl::SaveCustomSignatureToPath(const UInt8* signature, UInt64 size, Obj* sig_field, const UString& path) {
    SaveRollback rollback(*this);
    m_save.m_hex_strings = false;
    if (path.Empty()) {
        Common::ReportText(KZR_SITE("!in_path.Empty()", "SaveCustomSignatureToPath"), "Cannot save to empty path");
    }
    SignatureDictOf(sig_field);
    ResetUndoForCustomSignature();
    try {
        CheckedPlaceholder(*this, signature, size, sig_field);
        SaveThroughReplacingFile(path.ConvertToUtf8(), m_save.m_save_flags, [&](Filters::Filter& out) {
            CopyOriginalFile(out);
            CustomSigSaveImpl(out, signature, size, sig_field);
        });
        ReleaseSignatureDict(*this, sig_field);
    } catch (...) {
        RethrowSaveFailure(kFileSaveFailed, kFileSaveUnknown, "SaveCustomSignatureToPath");
    }
    rollback.Commit();
}

void SDFDocImpl::SaveCustomSignatureToBuffer(const UInt8* signature, UInt64 size, Obj* sig_field,
                                             const UInt8*& out_buf, UInt64& out_size) {
    SaveRollback rollback(*this);
    m_save.m_hex_strings = false;
    SignatureDictOf(sig_field);
    ResetUndoForCustomSignature();
    try {
        CheckedPlaceholder(*this, signature, size, sig_field);
        auto memory = std::make_unique<Filters::MemoryFilter>(std::max<UInt64>(65536, GetSourceSize()), false);
        CopyOriginalFile(*memory);
        CustomSigSaveImpl(*memory, signature, size, sig_field);
        out_size = memory->Count();
        memory->SetAsInputFilter();
        out_buf = memory->GetBuffer();
        AttachSavedOutput(std::move(memory), out_buf, out_size);
        m_source.m_file_path = UString();
        ReleaseSignatureDict(*this, sig_field);
    } catch (...) {
        RethrowSaveFailure(kBufferSaveFailed, kBufferSaveUnknown, "SaveCustomSignatureToBuffer");
    }
    rollback.Commit();
}

// The handle ---------------------------------------------------------------------------------

SignatureManager& SDFDoc::GetSignatureManager() { return m_impl->m_form.m_sig_manager; }

void SDFDoc::SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, const UString& path) {
    m_impl->SaveCustomSignatureToPath(signature, size, sig_field, path);
}

void SDFDoc::SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, const UInt8*& out_buf,
                                 UInt64& out_size) {
    m_impl->SaveCustomSignatureToBuffer(signature, size, sig_field, out_buf, out_size);
}

void SDFDoc::SaveCustomSignature(const UInt8* signature, UInt64 size, Obj* sig_field, Filters::Filter& output) {
    // The copy is made before the document reads the patched bytes: when it
    // fails, the document stays as it was.
    SaveRollback rollback(*m_impl);
    rollback.DeliverTo(output);
    const UInt8* data = nullptr;
    UInt64 data_size = 0;
    m_impl->SaveCustomSignatureToBuffer(signature, size, sig_field, data, data_size);
    rollback.Commit();
}

}  // namespace kzr::SDF
