// Writing a stream on save: the dictionary, the keywords and the raw data.
//
// Data of the document's file is read decrypted with the document's reading
// handler and, when the document has a handler for saving, encrypted again
// for the object's numbers; streams whose Filter starts with Crypt, and
// those stored unencrypted (cross-reference and exempt metadata streams),
// are copied as stored.
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

void FileStream::Write(Filters::FilterWriter& writer, SaveContext* context) const {
    const_cast<FileStream*>(this)->WriteStream(writer, context);
}

UInt64 FileStream::WriteStream(Filters::FilterWriter& writer, SaveContext* context) {
    // /Length and the data's place change below.
    PrepareChange();
    UInt64 written = 0;
    const UInt64 offset = WriteImpl(writer, context, true, &written);
    // The data now lies in the file just written, with the length it has
    // there.
    if (written != GetRawStreamLength()) SetLengthEntry(written);
    m_data_offset = offset;
    m_checked_length.store(0, std::memory_order_relaxed);
    MoveToWrittenFile();
    return offset;
}

UInt64 FileStream::WriteMeasured(Filters::FilterWriter& writer, SaveContext* context, bool write_data) const {
    return const_cast<FileStream*>(this)->WriteImpl(writer, context, write_data);
}

FileStream::DataPlace FileStream::GetDataPlace() const {
    DataPlace place;
    place.data_offset = m_data_offset;
    place.obj_num = m_obj_num;
    place.gen_num = m_gen_num;
    place.in_temp = m_in_temp;
    place.in_memory = m_in_memory;
    place.mem_data = m_mem_data;
    place.mem_size = m_mem_size;
    place.temp = m_temp;
    place.calc_length = GetComputedLength();
    return place;
}

void FileStream::SetDataPlace(const DataPlace& place) {
    m_data_offset = place.data_offset;
    m_obj_num = place.obj_num;
    m_gen_num = place.gen_num;
    m_in_temp = place.in_temp;
    m_in_memory = place.in_memory;
    m_mem_data = place.mem_data;
    m_mem_size = place.mem_size;
    m_temp = place.temp;
    m_calc_length.store(place.calc_length, std::memory_order_relaxed);
    m_checked_length.store(0, std::memory_order_relaxed);
}

void FileStream::MoveToWrittenFile() {
    if (const Indirect* owner = GetIndirect()) {
        m_obj_num = owner->GetObjNum();
        m_gen_num = owner->GetGenNum();
    }
    m_in_temp = false;
    m_in_memory = false;
    m_mem_data.Reset();
    m_mem_size = 0;
    m_temp.reset();
}

namespace {

bool StreamsUseAES(const SecurityHandler* handler) {
    const auto* standard = dynamic_cast<const StdSecurityHandler*>(handler);
    return standard && standard->StreamsUseAES();
}

// A /Filter that begins with Crypt: the entry, not the document, says how
// the data is encrypted, so the stored bytes are written as they are.
bool HasCryptFilter(const Obj* filter) {
    if (!filter) return false;
    if (filter->IsName()) return std::strcmp(filter->GetName(), "Crypt") == 0;
    if (!filter->IsArray() || filter->Size() == 0) return false;
    const Obj* first = const_cast<Obj*>(filter)->GetAt(0);
    return first && first->IsName() && std::strcmp(first->GetName(), "Crypt") == 0;
}

}  // namespace

UInt64 FileStream::WriteImpl(Filters::FilterWriter& writer, SaveContext* context, bool write_data,
                             UInt64* written_out) {
    // The true length is found before the dictionary goes out, so that a
    // /Length that disagrees with the data is written corrected.
    const UInt64 length = GetRawStreamLength();
    // A /Length that cannot be read (a reference to a broken object) counts
    // as wrong: the reader measured the data without it.
    bool declared_matches = false;
    try {
        const Obj* declared = Lookup("Length");
        declared_matches = declared && declared->IsNumber() && declared->GetNumber() == static_cast<double>(length);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    if (GetComputedLength() != 0 || !declared_matches) SetLengthEntry(length);

    // Data of the file is read with the document's reading handler; a save
    // with a handler encrypts again. AES data carries an IV and padding, so
    // its length changes when only one side uses AES.
    SDFDocImpl* doc = DocImpl();
    SecurityHandler* reading = doc ? doc->m_security.m_sec_hdlr.get() : nullptr;
    SecurityHandler* saving = doc ? doc->m_security.m_std_sec_hdlr.get() : nullptr;
    const bool in_file = !m_in_temp && !m_in_memory;
    const bool as_stored = HasCryptFilter(Lookup("Filter"));
    const bool encrypt = saving && !as_stored && !IsStoredUnencrypted(*saving);
    const bool source_aes =
        !as_stored && in_file && reading && StreamsUseAES(reading) && !IsStoredUnencrypted(*reading);
    const bool target_aes = encrypt && StreamsUseAES(saving);
    UInt64 written = length;
    if (target_aes && !source_aes) {
        written = length - length % 16 + 32;
    } else if (source_aes && !target_aes) {
        FilterPtr plain = GetRawStream(true);
        Filters::FilterReader reader(plain.get());
        unsigned char buffer[4096];
        written = 0;
        for (UInt64 n; (n = reader.Read(buffer, sizeof buffer)) != 0;) written += n;
    }
    if (written != length) SetLengthEntry(written);
    m_dict.Write(writer, context);
    if (written != length) SetLengthEntry(length);
    writer.WriteUChar('\r');
    writer.WriteString("stream\n");
    writer.Commit();
    // A file knows its position; a sink that cannot seek counts its bytes.
    Filters::Filter& out = *writer.GetFilter();
    const UInt64 offset = out.CanSeek() ? static_cast<UInt64>(out.Tell()) : out.Count();

    if (write_data) {
        FilterPtr data = GetRawStream(!as_stored);
        if (encrypt) {
            UInt32 obj_num = m_obj_num;
            UInt16 gen_num = m_gen_num;
            if (const Indirect* owner = GetIndirect()) {
                obj_num = owner->GetObjNum();
                gen_num = owner->GetGenNum();
            }
            data = saving->MakeEncryptingFilter(std::move(data), obj_num, gen_num);
        }
        Filters::FilterReader reader(data.get());
        writer.WriteFilter(reader);
    } else {
        unsigned char zeros[1024];
        std::memset(zeros, 0, sizeof zeros);
        for (UInt64 left = written; left != 0;) {
            const UInt64 n = left < sizeof zeros ? left : sizeof zeros;
            writer.WriteBuffer(zeros, n);
            left -= n;
        }
    }
    writer.WriteUChar('\n');
    writer.WriteString("endstream");
    if (written_out) *written_out = written;
    return offset;
}

}  // namespace kzr::SDF
