// Writing a stream on save: the dictionary, the keywords and the raw data.
//
// Data is written as it is read (GetRawStream with decryption); the
// encrypting filter of a save with a security handler is not applied here,
// so documents are saved unencrypted.
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"

namespace kzr::SDF {

void FileStream::Write(Filters::FilterWriter& writer, SaveContext* context) const {
    const_cast<FileStream*>(this)->WriteStream(writer, context);
}

UInt64 FileStream::WriteStream(Filters::FilterWriter& writer, SaveContext* context) {
    const UInt64 offset = WriteImpl(writer, context, true);
    m_data_offset = offset;
    MoveToWrittenFile();
    return offset;
}

UInt64 FileStream::WriteMeasured(Filters::FilterWriter& writer, SaveContext* context, bool write_data) const {
    return const_cast<FileStream*>(this)->WriteImpl(writer, context, write_data);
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

UInt64 FileStream::WriteImpl(Filters::FilterWriter& writer, SaveContext* context, bool write_data) {
    // The true length is found before the dictionary goes out, so that a
    // /Length that disagrees with the data is written corrected.
    const UInt64 length = GetRawStreamLength();
    const Obj* declared = Lookup("Length");
    const bool declared_matches = declared && declared->IsNumber() &&
                                  declared->GetNumber() == static_cast<double>(length);
    if (GetComputedLength() != 0 || !declared_matches) SetLengthEntry(length);

    m_dict.Write(writer, context);
    writer.WriteUChar('\r');
    writer.WriteString("stream\n");
    writer.Commit();
    const UInt64 offset = static_cast<UInt64>(writer.GetFilter()->Tell());

    if (write_data) {
        FilterPtr raw = GetRawStream(true);
        Filters::FilterReader reader(raw.get());
        writer.WriteFilter(reader);
    } else {
        unsigned char zeros[1024];
        std::memset(zeros, 0, sizeof zeros);
        for (UInt64 left = length; left != 0;) {
            const UInt64 n = left < sizeof zeros ? left : sizeof zeros;
            writer.WriteBuffer(zeros, n);
            left -= n;
        }
    }
    writer.WriteUChar('\n');
    writer.WriteString("endstream");
    return offset;
}

}  // namespace kzr::SDF
