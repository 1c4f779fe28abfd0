// The XML form, the hash and the worker value of streams.
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/WorkerVar.h"
#include "Filters/FilterReader.h"
#include "Filters/XmlWriter.h"
#include "SDF/FileStream.h"
#include "SDF/HashState.h"
#include "SDF/Name.h"
#include "SDF/ObjWorkerVar.h"
#include "SDF/ObjXml.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {
namespace {


int HexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The decoded data when it is short text that may stand in XML as it is:
// at most 4095 bytes that pass the ASCII test. False when it is not, and
// when it cannot be decoded (the encoded data is written instead).
bool ReadDecodedText(const FileStream& stream, std::string& text) {
    try {
        FilterPtr decoded = stream.GetDecodedStream(false);
        Filters::FilterReader reader(decoded.get());
        char block[4096];
        const UInt64 got = reader.Read(reinterpret_cast<unsigned char*>(block), sizeof block);
        if (got == sizeof block) return false;  // longer than the test allows
        text.assign(block, static_cast<std::size_t>(got));
        return PassesXmlAsciiTest(StringRef(text));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

// Holds a container in the set of containers being written while it writes.
class WritingScope {
public:
    WritingScope(ObjSet& written, const Obj* container) : m_written(written), m_container(container) {
        m_written.insert(m_container);
    }
    ~WritingScope() { m_written.erase(m_container); }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    ObjSet& m_written;
    const Obj* m_container;
};

}  // namespace

void FileStream::WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const {
    if (written.count(this)) return;
    WalkGuard guard("WriteXML");
    WritingScope scope(written, this);
    if (key) writer.AddAttribute(StringRef("KEY"), StringRef(key));
    writer.StartElement(StringRef("STREAM"));
    for (auto it = m_dict.DictBegin(); it != m_dict.DictEnd(); ++it) {
        if (it->second) it->second->WriteXML(writer, it->first->GetNameText(), written);
    }
    std::string text;
    if (ReadDecodedText(*this, text)) {
        WriteXmlDataElement(writer, StringRef("DATA"), StringRef(text), true, XmlDataEncoding::e_ascii);
    } else {
        FilterPtr raw = GetRawStream(true);
        Filters::FilterReader reader(raw.get());
        WriteXmlDataElement(writer, StringRef("DATA"), reader, true, XmlDataEncoding::e_hex);
    }
    writer.EndElement();
}

// The dictionary, then the kind code 7 and the encoded data. (The shallow
// hash of the interface ends here too: the stream has no shallow form of
// its own.)
void FileStream::AddToHash(HashState& state) const {
    WalkGuard guard("AddToHash");
    m_dict.AddToHash(state);
    state.UpdateInt32(e_stream);
    FilterPtr raw = GetRawStream(true);
    Filters::FilterReader reader(raw.get());
    unsigned char piece[1024];
    while (const UInt64 got = reader.Read(piece, sizeof piece)) state.Update(piece, static_cast<std::size_t>(got));
}

// The stream record: "__|P" "F" for data in the document's file (found
// again by "offset", "offset_h", "gen_num" and "obj"), "FM" with the stored
// bytes in hexadecimal under "data" for data the program made (in memory or
// in the temporary file, which no other document can read).
void FileStream::ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const {
    WalkGuard guard("ToWorkerVar");
    WorkerVar record = WorkerVar::NewDict();
    WorkerVar dict;
    m_dict.ToWorkerVar(dict, options);
    record.Put(StringRef("dict"), dict);
    record.Put(StringRef("offset"), static_cast<double>(static_cast<UInt32>(m_data_offset)));
    if (m_data_offset >> 32) record.Put(StringRef("offset_h"), static_cast<double>(m_data_offset >> 32));
    record.Put(StringRef("gen_num"), static_cast<double>(m_gen_num));
    record.Put(StringRef("obj"), static_cast<double>(m_obj_num));
    if (m_in_memory || m_in_temp) {
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        FilterPtr raw = GetRawStream(false);
        Filters::FilterReader reader(raw.get());
        unsigned char piece[4096];
        while (const UInt64 got = reader.Read(piece, sizeof piece)) {
            for (UInt64 i = 0; i < got; ++i) {
                hex.push_back(kDigits[piece[i] >> 4]);
                hex.push_back(kDigits[piece[i] & 15]);
            }
        }
        record.Put(StringRef(kWorkerVarRecordKey), "FM");
        record.Put(StringRef("data"), StringRef(hex));
    } else {
        record.Put(StringRef(kWorkerVarRecordKey), "F");
    }
    out = record;
}

void FileStream::FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) {
    WalkGuard guard("FromWorkerVar");
    WorkerVarFillGuard filling(this);
    WorkerVarContext own = context ? *context : WorkerVarContext{};
    if (!own.mp_doc) own.mp_doc = GetDoc();
    LinkedDict().FromWorkerVar(value.GetByKey(StringRef("dict")), &own);

    const auto number = [&](const char* key) {
        return RoundWorkerVarNumber(value.GetByKey(StringRef(key)).AsDouble());
    };
    const UInt64 high = static_cast<UInt32>(number("offset_h"));
    const UInt64 low = static_cast<UInt32>(number("offset"));
    m_data_offset = (high << 32) | low;
    m_gen_num = static_cast<UInt16>(number("gen_num"));
    m_obj_num = static_cast<UInt32>(number("obj"));
    m_calc_length.store(0, std::memory_order_relaxed);
    m_checked_length.store(0, std::memory_order_relaxed);
    m_temp.reset();

    const WorkerVar data = value.GetByKey(StringRef("data"));
    if (!data.IsString()) {
        // The data lies in the document's file.
        m_mem_data.Reset();
        m_mem_size = 0;
        m_in_memory = false;
        m_in_temp = false;
        return;
    }
    // Pairs of hexadecimal digits; an odd last digit is ignored.
    const StringRef hex = data.AsStringRef();
    const UInt64 size = hex.size() / 2;
    Filters::LargeBufferRef block;
    if (size) {
        block = Filters::LargeBufferRef::Adopt(RefCountedLargeBuffer::Create(size));
        if (!block) {
            Common::ReportText<Common::BadAllocException>({"block", __LINE__, "SDF/FileStream", "FromWorkerVar"},
                                                          "Bad Allocation");
        }
        unsigned char* bytes = block.GetData();
        for (UInt64 i = 0; i < size; ++i) {
            const int h = HexDigit(hex[static_cast<UInt32>(2 * i)]);
            const int l = HexDigit(hex[static_cast<UInt32>(2 * i + 1)]);
            bytes[i] = static_cast<unsigned char>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
        }
    }
    m_mem_data = std::move(block);
    m_mem_size = size;
    m_in_memory = true;
    m_in_temp = true;
}

Obj* StreamFromWorkerVar(const WorkerVar& record, const WorkerVarContext* context) {
    auto stream = std::make_unique<FileStream>(0, 0, 0);
    stream->FromWorkerVar(record, context);
    return stream.release();
}

}  // namespace kzr::SDF
