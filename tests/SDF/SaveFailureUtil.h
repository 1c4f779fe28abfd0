#pragma once
// Helpers of the tests of saves that fail part-way: a progress reporter that
// stops a save at a chosen step, an output that refuses bytes past a limit,
// and a text dump of everything a document reads (every entry of its table,
// each object loaded, stream data decoded), to compare a document after a
// failed save with one that was never saved.
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"

namespace kzr::SDF::test {

// Throws at the given step (from 1) of a save's progress; a save that takes
// fewer steps completes.
class StopAtStep : public iSaveProgress {
public:
    explicit StopAtStep(UInt32 stop_at) : m_stop_at(stop_at) {}
    void SetRange(UInt32, UInt32) override {}
    void SetValue(UInt32) override {}
    void Step() override {
        if (++m_steps == m_stop_at) {
            throw Common::Exception("false", __LINE__, __FILE__, "Step", "The save was stopped", 0);
        }
    }

private:
    UInt32 m_stop_at;
    UInt32 m_steps = 0;
};

// A seekable output that holds at most `limit` bytes: a write past them
// fails, as on a full disk.
class FullDiskOutput : public Filters::MemoryFilter {
public:
    explicit FullDiskOutput(UInt64 limit) : MemoryFilter(limit + 64, false), m_limit(limit) {}
    void Consume(UInt64 n) override {
        if (Tell() + static_cast<Int64>(n) > static_cast<Int64>(m_limit)) {
            throw Common::Exception("false", __LINE__, __FILE__, "Consume", "No space left on the device", 0);
        }
        MemoryFilter::Consume(n);
    }

private:
    UInt64 m_limit;
};

// The bytes of a save to memory.
inline std::string SavedToBuffer(SDFDoc& doc, UInt32 flags, iSaveProgress* progress = nullptr) {
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, flags, progress, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The bytes of the handle's filter save into `out`.
inline std::string SavedThroughFilter(SDFDoc& doc, UInt32 flags, iSaveProgress* progress = nullptr,
                                      Filters::MemoryFilter* out = nullptr) {
    Filters::MemoryFilter own(4096, false);
    Filters::MemoryFilter& target = out ? *out : own;
    doc.Save(target, flags, progress, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(target.GetBuffer()), target.Count());
}

// The object as text: streams as their dictionary and decoded data.
inline std::string ObjectText(Obj& value) {
    Filters::MemoryFilter text(256, false);
    {
        Filters::FilterWriter writer(&text);
        if (value.IsStream()) {
            static_cast<Stream&>(value).GetDict().Write(writer, nullptr);
        } else {
            value.Write(writer, nullptr);
        }
        writer.Flush();
    }
    std::string out(reinterpret_cast<const char*>(text.GetBuffer()), text.Count());
    if (value.IsStream()) {
        out += " stream ";
        try {
            Filters::FilterPtr data = value.GetDecodedStream();
            Filters::FilterReader reader(data.get());
            char buffer[4096];
            for (UInt64 n; (n = reader.Read(reinterpret_cast<UInt8*>(buffer), sizeof buffer)) != 0;) out.append(buffer, n);
        } catch (const Common::Exception& e) {
            out += std::string("<unreadable: ") + e.GetMessage() + ">";
        }
    }
    return out;
}

// Every entry of the table: its number, type and generation, and the object
// it reads (loaded now when it was not), the trailer for entry 0.
inline std::string DumpDocument(SDFDoc& doc) {
    SDFDocImpl& impl = *doc.GetImpl();
    std::string out = "size " + std::to_string(impl.m_xref.size()) + "\n";
    for (UInt32 num = 0; num < impl.m_xref.size(); ++num) {
        Indirect* entry = impl.m_xref.Get(num);
        out += std::to_string(num) + ": ";
        if (!entry) {
            out += "empty\n";
            continue;
        }
        out += entry->IsFree() ? "free " : "used ";
        out += std::to_string(entry->GetGenNum()) + " ";
        if (num == 0) {
            if (Obj* trailer = impl.GetTrailer()) out += ObjectText(*trailer);
        } else if (!entry->IsFree()) {
            try {
                out += ObjectText(*entry->GetRefObj());
            } catch (const Common::Exception& e) {
                out += std::string("<unreadable: ") + e.GetMessage() + ">";
            }
        }
        out += "\n";
    }
    return out;
}

}  // namespace kzr::SDF::test
