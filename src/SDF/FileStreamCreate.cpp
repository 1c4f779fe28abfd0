// Creating stream data: new indirect streams and new data for existing ones.
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/StreamDocServices.h"
#include "SDF/TempFile.h"

namespace kzr::SDF {
namespace {

constexpr const char* kFile = "SDF/FileStream";

// Stores a new object under key; the object is released when that fails.
template <class T>
void PutNew(Obj& target, const char* key, std::unique_ptr<T> value) {
    // Released only after Put has returned: if Put throws, the unique_ptr still frees the value.
    target.Put(Name(key), value.get());
    value.release();
}

}  // namespace

void FileStream::SetLengthEntry(UInt64 length) {
    PrepareChange();
    const Name key("Length");
    const DictIterator it = m_dict.FindStored(key);
    // FindStored gives the entry as stored, so a reference shows up as one. Changing the number
    // behind it could alter an object that others share.
    if (it != m_dict.DictEnd() && it->second && !it->second->IsIndirect() && it->second->IsNumber()) {
        it->second->SetNumber(static_cast<double>(length));
        return;
    }
    // Absent, a reference (which a writer never follows) or not a number.
    PutNew(*this, "Length", std::make_unique<Number>(static_cast<double>(length)));
}

// The steps depend on their order: open the target, register the stream, set /Filter, write
// through the encoders, measure, then switch the data place. The place fields come last, so a
// failed write leaves an updated stream pointing at its old bytes.
Indirect* FileStream::CreateIndirectHelper(SDFDocImpl& doc, Filters::FilterReader* source, const UInt8* data,
                                           UInt64 size, FilterPtr encoder, std::unique_ptr<Dict> dict,
                                           Obj* update) {
    if (!data && size != 0) {
        Common::ReportText({"data || size == 0", __LINE__, kFile, "CreateIndirectHelper"}, "Stream data missing");
    }
    // The stream to update is checked before anything is written.
    FileStream* stream = nullptr;
    Indirect* entry = nullptr;
    if (update) {
        // Both are required: the Indirect is what gets marked dirty and returned, and its value is
        // what takes the data.
        if (!update->IsIndirect() || !update->IsStream()) {
            Common::ReportText({"stm.IsIndirect() && stm.IsStream()", __LINE__, kFile, "CreateIndirectHelper"},
                               "Wrong object type");
        }
        stream = dynamic_cast<FileStream*>(update->Resolve(true));
        if (!stream) {
            Common::ReportText({"dynamic_cast<FileStream*>(stm)", __LINE__, kFile, "CreateIndirectHelper"},
                               "Wrong object type");
        }
        entry = update->GetIndirect();
        // The data and its place change, whatever the dictionary does.
        stream->PrepareChange();
    }

    // The target: the end of the temporary file, or a new block of memory.
    const bool to_disk = IsDiskCachingOn(doc);
    std::shared_ptr<TempFileStorage> temp;
    FilterPtr chain;
    UInt64 offset = 0;
    if (to_disk) {
        temp = GetStreamTempStorage(doc);
        try {
            chain = temp->CreateWriteFilter();
        } catch (const Common::Exception&) {
            throw;
        } catch (const std::exception& e) {
            Common::RethrowForeign(e, __LINE__, kFile, "CreateIndirectHelper");
        }
        // New data is appended, so bytes that other streams still refer to in this file are not
        // overwritten.
        chain->Seek(0, Filters::e_end);
        Filters::FilterWriter head(chain.get());
        head.WriteString("stream\r");
        // Buffered bytes must reach the file before Tell, or the offset would point before the end
        // of "stream\r".
        head.Flush();
        offset = static_cast<UInt64>(chain->Tell());
    } else {
        chain = std::make_unique<Filters::MemoryFilter>(size, false);
    }
    // The chain is about to move into the encoder, so this plain pointer remains the way to
    // measure and read the target.
    Filters::Filter* const target = chain.get();

    if (!stream) {
        // The object numbers serve decryption only, and data the program creates is never
        // decrypted, so 0 will do.
        auto fresh = std::make_unique<FileStream>(std::move(dict), offset, 0, 0);
        fresh->m_in_temp = true;
        fresh->m_temp = temp;
        stream = fresh.get();
        entry = doc.AddObj(stream);
        // The document holds the stream only once AddObj has returned; if it throws, fresh still
        // frees it.
        fresh.release();
    }
    entry->SetDirty(true, nullptr);

    if (encoder) {
        // Walking from the outermost encoder inward, each decode name goes to
        // the front: the list reads in the order a reader decodes.
        std::vector<const char*> names;
        Filters::Filter* innermost = encoder.get();
        for (Filters::Filter* f = encoder.get(); f; f = f->GetAttachedFilter()) {
            names.insert(names.begin(), f->GetDecodeName());
            innermost = f;
        }
        // The target goes under the innermost encoder, so bytes written to the outermost pass
        // through each encoder before they are stored.
        innermost->AttachFilter(std::move(chain));
        chain = std::move(encoder);
        if (names.size() == 1) {
            PutNew(*stream, "Filter", std::make_unique<Name>(names.front()));
        } else {
            auto list = std::make_unique<Array>();
            for (const char* n : names) {
                auto item = std::make_unique<Name>(n);
                list->PushBack(item.get());
                item.release();
            }
            PutNew(*stream, "Filter", std::move(list));
        }
    } else {
        // An updated stream may still name the filters of its old data, which would be applied to
        // the new plain bytes.
        stream->Erase(Name("Filter"));
    }

    Filters::FilterWriter writer(chain.get());
    if (data) {
        writer.WriteBuffer(data, size);
    } else if (source) {
        writer.WriteFilter(*source);
    }
    // Encoders may hold back their last bytes until flushed, so the size can be measured only
    // after this.
    writer.FlushAll();

    // This counts encoded bytes, not input: an offset of 507 and an end position of 1507 give a
    // /Length of 1000.
    const UInt64 written = to_disk ? static_cast<UInt64>(target->Tell()) - offset : target->Count();
    stream->SetLengthEntry(written);

    Filters::LargeBufferRef block;
    if (to_disk) {
        Filters::FilterWriter tail(target);
        // Written after the measurement, so the closing keyword is not counted in /Length.
        tail.WriteString("\rendstream\r");
        tail.Flush();
    } else if (written) {
        // The memory filter dies with the chain on return, so its bytes are copied into a block
        // that the stream and its readers can share. Empty data gets no block.
        block = Filters::LargeBufferRef::Adopt(RefCountedLargeBuffer::Create(written));
        if (!block) {
            Common::ReportText<Common::BadAllocException>({"block", __LINE__, kFile, "CreateIndirectHelper"},
                                                          "Bad Allocation");
        }
        std::memcpy(block.GetData(), static_cast<Filters::MemoryFilter*>(target)->GetBuffer(), written);
    }

    // The data is complete: the stream moves to it.
    stream->m_data_offset = offset;
    stream->m_in_temp = true;
    // Both remembered lengths describe the old bytes; a stale one would be taken for the length of
    // the new data.
    stream->m_calc_length.store(0, std::memory_order_relaxed);
    stream->m_checked_length.store(0, std::memory_order_relaxed);
    stream->m_temp = std::move(temp);
    stream->m_mem_data = std::move(block);
    // OpenRaw handles memory data with size 0 as an empty stream, so the null block is not read.
    stream->m_mem_size = to_disk ? 0 : written;
    stream->m_in_memory = !to_disk;
    return entry;
}

Indirect* CreateIndirectStream(SDFDoc& doc, const UInt8* data, UInt64 size, FilterPtr encoder) {
    return FileStream::CreateIndirectHelper(*doc.GetImpl(), nullptr, data, size, std::move(encoder),
                                            std::make_unique<Dict>(), nullptr);
}

Indirect* CreateIndirectStream(SDFDoc& doc, StringRef data, FilterPtr encoder) {
    return CreateIndirectStream(doc, reinterpret_cast<const UInt8*>(data.data()), data.size(), std::move(encoder));
}

Indirect* CreateIndirectStream(SDFDoc& doc, Filters::FilterReader& source, FilterPtr encoder) {
    // With null data the helper takes everything the source yields, and the 0 is just the starting
    // size passed to the memory target.
    return FileStream::CreateIndirectHelper(*doc.GetImpl(), &source, nullptr, 0, std::move(encoder),
                                            std::make_unique<Dict>(), nullptr);
}

}  // namespace kzr::SDF
