#pragma once
// kzr::SDF::FileStream: the stream kind of the COS object model. It keeps no
// copy of data that lies in a file: it records where its bytes are and opens
// a fresh filter chain over them on every read, so two readers never share a
// position. The bytes lie in one of three places:
//
//   document file   parsed from the file: the offset of the first data byte,
//                   and the object number and generation that decrypt it;
//   temporary file  created by the program while disk caching is on: the
//                   offset in the document's temporary file (never encrypted);
//   memory          created while disk caching is off: the bytes themselves,
//                   shared with the readers handed out, so a reader stays
//                   valid when the stream gets new data or goes away.
//
// Length. The raw data of a stream in the document's file is as long as its
// /Length says only when the file agrees: the bytes after the declared data
// must be "endstream" (white space and comments aside), else the data is
// taken up to the white space before the first "endstream" that "endobj"
// follows, with filters or without. No length ever reaches past the end of the file,
// and none is used to size an allocation. A repaired length is remembered
// and written into /Length when the stream is saved.
//
// Failures are kzr::Common::Exception reports from "SDF/FileStream": a stream
// without a document cannot reach file data ("Stm -> NULL doc"), nor one in a
// document without an input file. Decoding reports as StreamDecode.h says.
#include <atomic>
#include <memory>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/LargeBufferRef.h"
#include "SDF/Stream.h"

namespace kzr::Filters {
class FilterReader;
}  // namespace kzr::Filters

namespace kzr::SDF {

class TempFileStorage;
class iStreamDecryptor;

class FileStream : public Stream {
public:
    // A stream of the document's file whose data starts at data_offset; the
    // dictionary is filled by the caller (Put, or GetDict()).
    FileStream(UInt64 data_offset, UInt32 obj_num, UInt16 gen_num) noexcept;
    // The same with the entries of `dict`, which is consumed.
    FileStream(std::unique_ptr<Dict> dict, UInt64 data_offset, UInt32 obj_num, UInt16 gen_num);
    ~FileStream() override;

    // The owner Indirect: a stream is not copied by value. A stream without
    // owner answers a copy (same dictionary values, same data place).
    Obj* Clone() const override;
    // Writes the dictionary, "stream", the raw data and "endstream" (see
    // WriteStream); the save's object header and "endobj" are the caller's.
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    void AddToHash(HashState& state) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // True for data created by the program (in the temporary file or memory).
    bool IsNewStream() const override;
    // The number of bytes GetRawStream(false) yields.
    UInt64 GetRawStreamLength() const override;
    // The stored bytes, decrypted when decrypt is set, the data lies in the
    // document's file and the document has a decryptor.
    FilterPtr GetRawStream(bool decrypt) const override;
    // The raw data (decrypted) through the decoders /Filter names, all of
    // them or all but the last. See StreamDecode.h.
    FilterPtr GetDecodedStream(bool skip_last) const override;
    using Obj::GetDecodedStream;
    // New data through the encoder chain (may be empty); see
    // CreateIndirectHelper. The stream must be the value of an Indirect.
    void SetStreamData(const UInt8* data, UInt64 size, FilterPtr encoder) override;

    // The data length found by scanning `reader` (positioned at the data) for
    // "endstream" followed by "endobj"; the white space before "endstream"
    // is not data. Answers the remembered length when there is one. Throws
    // "Unexpected end of stream" when the data ends first, unless a zero
    // length was declared (then 0).
    UInt64 CalcStmLength(Filters::Filter& reader, bool zero_length_declared) const;

    // Writes the dictionary (with /Length set to the data's true length when
    // that was repaired), a carriage return, "stream", a line feed, the raw
    // data, a line feed and "endstream"; answers the output offset of the
    // first data byte. Afterwards the data counts as lying in the file just
    // written, at that offset.
    UInt64 WriteStream(Filters::FilterWriter& writer, SaveContext* context);
    // The same bytes without changing the stream; with write_data false the
    // data is replaced by as many zero bytes (for measuring object lengths).
    UInt64 WriteMeasured(Filters::FilterWriter& writer, SaveContext* context, bool write_data) const;

    // Creates stream data: the single route for the program's new streams.
    // The data (data and size, else everything source yields) goes through
    // the encoder chain (its outermost filter first; may be empty) into the
    // document's temporary file, or into memory when disk caching is off.
    // /Filter gets the decode names of the encoders in the order a reader
    // applies them (erased without encoders); /Length the encoded length.
    // Without a stream to update, a new stream with `dict`'s entries is added
    // to the document; otherwise `update` (an Indirect whose object is a
    // FileStream, else "Wrong object type") gets the data and keeps its
    // dictionary. Answers the stream's Indirect, marked dirty.
    static Indirect* CreateIndirectHelper(SDFDocImpl& doc, Filters::FilterReader* source, const UInt8* data,
                                          UInt64 size, FilterPtr encoder, std::unique_ptr<Dict> dict,
                                          Obj* update);

    // Where the data lies, as a whole: what writing the stream in a save
    // moves, and what a save that fails puts back (SaveRollback).
    struct DataPlace {
        UInt64 data_offset = 0;
        UInt32 obj_num = 0;
        UInt16 gen_num = 0;
        bool in_temp = false;
        bool in_memory = false;
        Filters::LargeBufferRef mem_data;
        UInt64 mem_size = 0;
        std::shared_ptr<TempFileStorage> temp;
        UInt64 calc_length = 0;
    };
    DataPlace GetDataPlace() const;
    void SetDataPlace(const DataPlace& place);

    // Where the data lies.
    UInt64 GetDataOffset() const noexcept { return m_data_offset; }
    UInt32 GetStreamObjNum() const noexcept { return m_obj_num; }
    UInt16 GetStreamGenNum() const noexcept { return m_gen_num; }
    bool IsInMemory() const noexcept { return m_in_memory; }
    // The length found by a scan or fixed after a failed check; 0: none.
    UInt64 GetComputedLength() const noexcept { return m_calc_length.load(std::memory_order_relaxed); }

private:
    struct RawData {
        FilterPtr filter;
        UInt64 length;
    };
    // The stored bytes, limited to their length, not decrypted.
    RawData OpenRaw() const;
    // The length of the data of a stream in the document's file, tested
    // against the file (see the header comment); `input` is positioned at
    // the data and `available` bytes follow it.
    UInt64 CheckedLength(SDFDocImpl& doc, UInt64 declared, bool zero_declared, UInt64 available) const;
    Obj* Lookup(const char* key) const;
    // Data of the file that is stored as it is in an encrypted document.
    bool IsStoredUnencrypted(const iStreamDecryptor& decryptor) const;
    // The document of the owner; null without one.
    SDFDocImpl* DocImpl() const;
    // Sets /Length to a direct number (replacing an indirect or other value).
    void SetLengthEntry(UInt64 length);
    // Writes the stream; `written_out` receives the data's length in the
    // output. Leaves /Length as the stored data needs it.
    UInt64 WriteImpl(Filters::FilterWriter& writer, SaveContext* context, bool write_data,
                     UInt64* written_out = nullptr);
    // After a save: the data lies in the file just written.
    void MoveToWrittenFile();

    UInt64 m_data_offset = 0;
    UInt32 m_obj_num = 0;
    UInt16 m_gen_num = 0;
    // The data was created by the program (temporary file or memory).
    bool m_in_temp = false;
    // Set by a read that repaired the length; concurrent readers store the
    // same value.
    mutable std::atomic<UInt64> m_calc_length{0};
    // A non-zero /Length already found to end at "endstream" at the current
    // data offset, so that later reads skip the test; reset where the data
    // moves.
    mutable std::atomic<UInt64> m_checked_length{0};
    // The memory data: the first m_mem_size bytes of the block.
    Filters::LargeBufferRef m_mem_data;
    UInt64 m_mem_size = 0;
    // The memory data is the stream's data (before every other place).
    bool m_in_memory = false;
    // The temporary file holding the data while m_in_temp and not in memory.
    std::shared_ptr<TempFileStorage> m_temp;
};

// New indirect streams of the document (see FileStream::CreateIndirectHelper):
// an empty dictionary but for /Length and /Filter.
Indirect* CreateIndirectStream(SDFDoc& doc, const UInt8* data, UInt64 size, FilterPtr encoder = nullptr);
Indirect* CreateIndirectStream(SDFDoc& doc, StringRef data, FilterPtr encoder = nullptr);
Indirect* CreateIndirectStream(SDFDoc& doc, Filters::FilterReader& source, FilterPtr encoder = nullptr);

}  // namespace kzr::SDF
