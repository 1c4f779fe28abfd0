/*
 * Opens a stream's stored bytes as a fresh filter limited to their length and layers decryption
 * and decoding on top. OpenRaw picks the source: memory, the temporary file or the document's
 * input. GetRawStream adds decryption for document data, and GetDecodedStream wraps that in the
 * decoders from /Filter. For document data, CheckedLength tests /Length against the bytes and
 * falls back to the CalcStmLength scan; both keep their result in mutable atomics, so later const
 * reads skip the work. File data needs an owning Indirect with a document, because the input and
 * the decryptor are reached through it.
 */
#include "SDF/FileStream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/PdfCharClass.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StreamDecode.h"
#include "SDF/StreamDocServices.h"
#include "SDF/TempFile.h"

namespace kzr::SDF {
namespace {

constexpr const char* kFile = "SDF/FileStream";

// Reads bytes one at a time with a small push-back stack, counting the bytes
// taken from the start.
class ByteScanner {
public:
    explicit ByteScanner(Filters::Filter& filter) noexcept : m_reader(&filter) {}

    int Next() {
        // Pushed-back bytes come out last in, first out, before the reader is asked for more.
        const int c = m_back_count ? m_back[--m_back_count] : m_reader.Get();
        // The end (-1) is not a byte, so it leaves the position alone.
        if (c >= 0) ++m_pos;
        return c;
    }
    // Takes the bytes up to the next 'e' and that 'e', which it answers; -1
    // once everything is taken. white: the white-space bytes just before
    // the 'e', counting on from the run before the call, as a walk of Next
    // counts them.
    int NextE(UInt64& white) {
        // Pushed-back bytes lie before the reader's window, so they are used up singly before the
        // bulk search starts.
        while (m_back_count) {
            const int c = Next();
            if (c == 'e') return c;
            white = Filters::IsPdfWhiteSpace(static_cast<unsigned char>(c)) ? white + 1 : 0;
        }
        for (;;) {
            const unsigned char* bytes = nullptr;
            const UInt64 n = m_reader.Window(bytes);
            if (n == 0) return -1;
            // Searching a whole window at once spares a call for each byte of large stream data.
            const void* e = std::memchr(bytes, 'e', static_cast<std::size_t>(n));
            const UInt64 run = e ? static_cast<UInt64>(static_cast<const unsigned char*>(e) - bytes) : n;
            // The white space that ends the run, or the whole run and the
            // white space before it.
            UInt64 other = run;
            while (other > 0 && Filters::IsPdfWhiteSpace(bytes[other - 1])) --other;
            // With white at 2, a window of two line feeds and no 'e' gives 4. A window "ab",
            // space, line feed, 'e' gives 2, because "ab" breaks the earlier run.
            white = other == 0 ? white + run : run - other;
            if (!e) {
                m_reader.Take(run);
                m_pos += run;
                continue;
            }
            // The 'e' itself is taken too, so Pos() then stands just after it.
            m_reader.Take(run + 1);
            m_pos += run + 1;
            return 'e';
        }
    }
    // The byte comes back before everything pushed earlier.
    void PushBack(int c) noexcept {
        m_back[m_back_count++] = static_cast<unsigned char>(c);
        // Taking and pushing back cancel out, which keeps Pos() exact for the length computed in
        // CalcStmLength.
        --m_pos;
    }
    UInt64 Pos() const noexcept { return m_pos; }

private:
    Filters::FilterReader m_reader;
    // The scans here push back at most eight bytes: a match of "ndstream" that fails on its last
    // byte returns seven matched bytes and the wrong one.
    unsigned char m_back[16];
    int m_back_count = 0;
    UInt64 m_pos = 0;
};

// Takes the bytes of `rest` when they come next; otherwise takes nothing.
bool MatchNext(ByteScanner& s, const char* rest) {
    int taken = 0;
    for (; rest[taken]; ++taken) {
        const int c = s.Next();
        if (c == static_cast<unsigned char>(rest[taken])) continue;
        // The mismatched byte goes back first and the matched ones after it in reverse, so they
        // are read again in their file order.
        if (c >= 0) s.PushBack(c);
        while (taken > 0) s.PushBack(static_cast<unsigned char>(rest[--taken]));
        return false;
    }
    return true;
}

// Takes PDF white space and comments; answers the next other byte (taken), or
// -1 at the end. `trailing_white` counts the white-space bytes just before it.
int SkipWhiteAndComments(ByteScanner& s, UInt64& trailing_white) {
    trailing_white = 0;
    for (;;) {
        int c = s.Next();
        if (c < 0) return c;
        if (Filters::IsPdfWhiteSpace(static_cast<unsigned char>(c))) {
            ++trailing_white;
            continue;
        }
        if (c != '%') return c;
        // Comment text is not white space, so the count starts again after it.
        trailing_white = 0;
        do {
            c = s.Next();
        } while (c >= 0 && c != '\n' && c != '\r');
        if (c < 0) return c;
        // The line end that closed the comment was taken by the inner loop and counts as the first
        // white-space byte; a line feed after a carriage return makes it 2.
        trailing_white = 1;
    }
}


// Puts a copy of value under key; the copy is released when the put fails.
void PutCopy(Obj& target, const Name& key, const Obj* value) {
    Obj* copy = value->Clone();
    try {
        target.Put(key, copy);
    } catch (...) {
        ReleaseValue(copy);
        throw;
    }
}

}  // namespace

FileStream::FileStream(UInt64 data_offset, UInt32 obj_num, UInt16 gen_num) noexcept
    : m_data_offset(data_offset), m_obj_num(obj_num), m_gen_num(gen_num) {}

FileStream::FileStream(std::unique_ptr<Dict> dict, UInt64 data_offset, UInt32 obj_num, UInt16 gen_num)
    : FileStream(data_offset, obj_num, gen_num) {
    if (!dict) return;
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) PutCopy(m_dict, *it->first, it->second);
}

FileStream::~FileStream() = default;

Obj* FileStream::Clone() const {
    // The const_cast is needed because the caller gets the shared owner itself, not a new object.
    if (const Indirect* owner = GetIndirect()) return const_cast<Indirect*>(owner);
    auto copy = std::make_unique<FileStream>(m_data_offset, m_obj_num, m_gen_num);
    for (auto it = m_dict.DictBegin(); it != m_dict.DictEnd(); ++it) PutCopy(copy->m_dict, *it->first, it->second);
    copy->m_in_temp = m_in_temp;
    // A repaired length goes along with the data place; the checked length does not, so the copy
    // tests /Length once more on its first read.
    copy->m_calc_length.store(GetComputedLength(), std::memory_order_relaxed);
    copy->m_mem_data = m_mem_data;
    copy->m_mem_size = m_mem_size;
    copy->m_in_memory = m_in_memory;
    // Sharing the storage keeps the temporary file available to the copy even if this stream moves
    // to other data.
    copy->m_temp = m_temp;
    return copy.release();
}

bool FileStream::IsNewStream() const { return m_in_temp; }

Obj* FileStream::Lookup(const char* key) const { return const_cast<Dict&>(m_dict).FindObj(Name(key)); }

SDFDocImpl* FileStream::DocImpl() const {
    const Indirect* owner = GetIndirect();
    return owner ? owner->GetDocImpl() : nullptr;
}

// Reading -----------------------------------------------------------------------

UInt64 FileStream::CalcStmLength(Filters::Filter& reader, bool zero_length_declared) const {
    // 0 stands for no remembered length.
    if (const UInt64 known = GetComputedLength()) return known;
    Common::Warn({"false", __LINE__, kFile, "CalcStmLength"}, "Bad stream");

    ByteScanner s(reader);
    UInt64 white = 0;  // white-space bytes just before the current one
    for (;;) {
        int c = s.NextE(white);
        if (c < 0) break;
        const UInt64 white_before = white;
        // The 'e' just taken is not white space; if it turns out to be data, the run before it no
        // longer counts.
        white = 0;
        // A failed match puts its bytes back, so in "eendstream" the second 'e' is still found as
        // a new start.
        if (!MatchNext(s, "ndstream")) continue;
        const UInt64 after = s.Pos();
        UInt64 trailing = 0;
        c = SkipWhiteAndComments(s, trailing);
        if (c == 'e' && MatchNext(s, "ndobj")) {
            // The 9 is the size of "endstream". For "abc", a line feed and "endstream", after is
            // 13 and white_before is 1, so the length is 13 - 9 - 1 = 3.
            const UInt64 length = after - 9 - white_before;
            m_calc_length.store(length, std::memory_order_relaxed);
            return length;
        }
        // Not the end of the object: go on with the byte that broke the
        // match (an "end" there may start the real "endstream").
        if (c >= 0) s.PushBack(c);
        // The white space already skipped lies just before the byte put back. If that byte starts
        // the real "endstream", this run must still be left out of the data.
        white = trailing;
    }
    // Only a usable /Length of 0 makes an empty result acceptable; without it the missing end is
    // an error.
    if (zero_length_declared) return 0;
    Common::ReportText({"false", __LINE__, kFile, "CalcStmLength"}, "Unexpected end of stream");
}

UInt64 FileStream::CheckedLength(SDFDocImpl& doc, UInt64 declared, bool zero_declared, UInt64 available) const {
    if (const UInt64 known = GetComputedLength()) return known;
    // A /Length that was edited since the last test differs from the remembered value and is
    // tested again.
    if (declared != 0 && declared == m_checked_length.load(std::memory_order_relaxed)) return declared;
    // Unfiltered data is tested too: a content stream whose /Length stops
    // short would otherwise lose its last operators without a word.
    try {
        // The test runs on its own iterator, so the position of the caller's input is not moved.
        FilterPtr probe = doc.m_source.m_input->CreateInputIterator();
        // A declared length that reaches past the file is wrong: scan at once.
        if (declared != 0 && declared <= available) {
            // With data at 5000 and a declared length of 100, the test starts at 5100 and expects
            // "endstream" there. The sum cannot wrap, because declared is at most the bytes
            // available.
            probe->Seek(static_cast<Int64>(m_data_offset + declared), Filters::e_begin);
            ByteScanner s(*probe);
            UInt64 trailing = 0;
            if (SkipWhiteAndComments(s, trailing) == 'e' && MatchNext(s, "ndstream")) {
                m_checked_length.store(declared, std::memory_order_relaxed);
                return declared;
            }
        }
        // The test moved the probe, so the scan has to start again at the first data byte.
        probe->Seek(static_cast<Int64>(m_data_offset), Filters::e_begin);
        return CalcStmLength(*probe, zero_declared);
    } catch (const Common::Exception& e) {
        // Running out of resources says nothing about the file, so it must not be remembered as a
        // repaired length.
        if (Common::IsResourceFailure(e)) throw;
        // When no end is found, the declared length is kept but capped: 500 declared with 300
        // bytes available gives 300.
        const UInt64 length = std::min(declared, available);
        m_calc_length.store(length, std::memory_order_relaxed);
        return length;
    }
}

FileStream::RawData FileStream::OpenRaw() const {
    // Memory data needs neither a document nor a file, so it is handled before the document is
    // looked up.
    if (m_in_memory) {
        FilterPtr memory;
        if (m_mem_size) {
            memory = std::make_unique<Filters::ExtSharedBufInputFilter>(m_mem_data.Get(), m_mem_size);
        } else {
            // Empty data has no block to share, so the reader gets a plain empty buffer.
            memory = std::make_unique<Filters::ExtBufInputFilter>(nullptr, 0);
        }
        return {std::move(memory), m_mem_size};
    }
    SDFDocImpl* doc = DocImpl();
    if (!doc) Common::ReportText({"doc", __LINE__, kFile, "GetRawStream"}, "Stm -> NULL doc");

    FilterPtr input;
    if (m_in_temp) {
        // A stream with no storage of its own uses the document's current one.
        std::shared_ptr<TempFileStorage> temp = m_temp ? m_temp : GetStreamTempStorage(*doc);
        try {
            input = temp->CreateReadFilter();
        } catch (const Common::Exception&) {
            throw;
        } catch (const std::exception& e) {
            Common::RethrowForeign(e, __LINE__, kFile, "GetRawStream");
        }
    } else {
        if (!doc->m_source.m_input) {
            Common::ReportText({"doc->m_input", __LINE__, kFile, "GetRawStream"},
                               "The stream's data lies in a file, but the document has no input file");
        }
        input = doc->m_source.m_input->CreateInputIterator();
    }
    const Int64 size = Filters::GetSeekableSize(*input);
    // This test must precede the unsigned subtraction below, which would wrap to a huge count for
    // an offset beyond the end.
    if (size < 0 || m_data_offset > static_cast<UInt64>(size)) {
        Common::ReportText({"m_data_offset <= file size", __LINE__, kFile, "GetRawStream"},
                           "The stream's data starts beyond the end of the file");
    }
    const UInt64 available = static_cast<UInt64>(size) - m_data_offset;
    input->Seek(static_cast<Int64>(m_data_offset), Filters::e_begin);

    // A /Length that is not a usable number (absent, negative, not a number,
    // a broken reference) counts as missing.
    UInt64 declared = 0;
    bool has_length = false;
    try {
        if (const Obj* length = Lookup("Length"); length && length->IsNumber()) {
            const double value = length->GetNumber();
            // The bounds keep the conversion defined: the upper one is 2 to the power 64, and a
            // NaN fails the first comparison.
            if (value >= 0 && value < 18446744073709551616.0) {
                declared = static_cast<UInt64>(value);
                has_length = true;
            }
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }

    UInt64 length;
    if (m_in_temp) {
        // Data the program wrote is not scanned for "endstream"; /Length is only capped at what
        // the file holds.
        length = std::min(declared, available);
    } else {
        // A missing /Length also leaves declared at 0, so has_length is what tells it from a real
        // 0.
        length = CheckedLength(*doc, declared, has_length && declared == 0, available);
    }
    // Readers stop here instead of running on into "endstream" and the next objects.
    input->SetStreamLength(length);
    return {std::move(input), length};
}

namespace {

bool HasType(const Obj* type, const char* name) {
    return type && type->IsName() && std::strcmp(type->GetName(), name) == 0;
}

}  // namespace

bool FileStream::IsStoredUnencrypted(const iStreamDecryptor& decryptor) const {
    const Obj* type = nullptr;
    try {
        type = Lookup("Type");
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // An unreadable /Type exempts nothing, so the data is treated as encrypted.
        return false;
    }
    // Cross-reference streams are never encrypted; metadata streams are not
    // when the Encrypt dictionary says EncryptMetadata false.
    if (HasType(type, "XRef")) return true;
    if (HasType(type, "Metadata")) {
        // A decryptor that is not a SecurityHandler cannot report on metadata, so its metadata
        // streams are decrypted like others.
        const auto* handler = dynamic_cast<const SecurityHandler*>(&decryptor);
        return handler && !handler->EncryptsMetadata();
    }
    return false;
}

FilterPtr FileStream::GetRawStream(bool decrypt) const {
    RawData raw = OpenRaw();
    // Only bytes from the document's input can be encrypted; DocImpl() is not null here, because
    // OpenRaw has reported that case.
    if (decrypt && !m_in_memory && !m_in_temp) {
        if (iStreamDecryptor* decryptor = GetStreamDecryptor(*DocImpl())) {
            if (IsStoredUnencrypted(*decryptor)) return std::move(raw.filter);
            // The key depends on the numbers the data was stored under, which the stream keeps
            // itself instead of asking its owner.
            return decryptor->CreateDecryptFilter(std::move(raw.filter), m_obj_num, m_gen_num);
        }
    }
    return std::move(raw.filter);
}

UInt64 FileStream::GetRawStreamLength() const { return OpenRaw().length; }

FilterPtr FileStream::GetDecodedStream(bool skip_last) const {
    FilterPtr chain = GetRawStream(true);
    Obj* filter = Lookup("Filter");
    if (!filter) return chain;
    Obj* params = Lookup("DecodeParms");
    Obj* self = const_cast<FileStream*>(this);

    if (filter->IsArray()) {
        const UInt32 listed = filter->Size();
        // The limit is checked before a filter is built, so a huge list costs nothing.
        if (listed > kMaxDecodeFilters) {
            Common::ReportText({"filter_spec_sz <= kMaxDecodeFilters", __LINE__, kFile, "GetDecodedStreamHlp"},
                               "Too many filters");
        }
        // With three filters and skip_last the count is 2, which leaves the output still encoded
        // by the third; an empty list stays at 0 instead of wrapping.
        const UInt32 count = skip_last && listed ? listed - 1 : listed;
        if (params && count && params->Size() != count) {
            Common::Warn({"decode_param->Size() == filter_spec_sz", __LINE__, kFile, "GetDecodedStreamHlp"},
                                  "Decode parameters do not match filter list");
        }
        for (UInt32 i = 0; i < count; ++i) {
            Obj* entry_params = nullptr;
            if (params) {
                try {
                    entry_params = params->GetAt(i);
                } catch (const Common::Exception& e) {
                    // Broken parameters for one entry leave it with null parameters; the rest of
                    // the chain is still built.
                    if (Common::IsResourceFailure(e)) throw;
                }
            }
            FilterPtr next = StreamCreateDecodeFilter(filter->GetAt(i), entry_params, chain, self);
            // The new decoder becomes the input of the next one, so the list is applied from first
            // to last.
            chain = std::move(next);
        }
        return chain;
    }
    // A single name is also the last filter, so skip_last leaves the raw data as it is.
    if (filter->IsName() && !skip_last) return StreamCreateDecodeFilter(filter, params, chain, self);
    return chain;
}

void FileStream::SetStreamData(const UInt8* data, UInt64 size, FilterPtr encoder) {
    Indirect* owner = GetIndirect();
    if (!owner) Common::ReportText({"stm.IsIndirect()", __LINE__, kFile, "SetStreamData"}, "Wrong object type");
    SDFDocImpl* doc = owner->GetDocImpl();
    if (!doc) Common::ReportText({"doc", __LINE__, kFile, "SetStreamData"}, "Stm -> NULL doc");
    // The owner goes in as the object to update, so the stream keeps its Indirect and no
    // dictionary is passed.
    CreateIndirectHelper(*doc, nullptr, data, size, std::move(encoder), nullptr, owner);
}

}  // namespace kzr::SDF
