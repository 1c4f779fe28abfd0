#pragma once
// Helpers of the undo tests: a small file with a catalog list, plain
// objects, an array and a stream (in a classic table, or packed into object
// streams by a full save of ours), a chain of edits of every kind, and the
// serialised form of every object in use, compared step by step.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"
#include "Filters/FilterReader.h"
#include "SDF/XRefWrite.h"

namespace kzr::SDF::test {

// Objects 1-3 catalog, pages, page; 4 a string, 5 an array, 6-9 strings, 10
// a stream. The catalog's /List names 4 to 10.
inline std::string UndoFixture(bool object_streams) {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /List [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.Obj(4, "(four)");
    pdf.Obj(5, "[1 2 3]");
    for (unsigned n = 6; n <= 9; ++n) pdf.Obj(n, "(object " + std::to_string(n) + ")");
    pdf.Obj(10, "<< /Length LEN >>\nstream\nBT /F1 12 Tf (Hello) Tj ET\nendstream");
    const std::string classic = pdf.Build("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                                          "<00112233445566778899AABBCCDDEEFF>]");
    if (!object_streams) return classic;
    std::unique_ptr<SDFDoc> doc = OpenBytes(classic);
    doc->GetObj(4)->SetString(U("four"));  // something to save
    return SaveToString(*doc, 0);
}

// Every object in use but object and cross-reference streams, as a save
// writes it (raw stream bytes included), by number.
inline std::map<UInt32, std::string> Serialise(SDFDoc& doc) {
    std::map<UInt32, std::string> out;
    const UInt32 count = doc.XRefSize();
    for (UInt32 num = 1; num < count; ++num) {
        Indirect* entry = doc.FindEntry(num);
        if (!entry || entry->IsFree()) continue;
        Obj* object = entry->GetRefObj();
        if (object->IsStream()) {
            // Containers a save makes or drops: the objects are compared, not how they are stored.
            Obj* type = object->FindObj(Name("Type"));
            if (type && type->IsName() && (std::string(type->GetName()) == "XRef" || std::string(type->GetName()) == "ObjStm"))
                continue;
        }
        Filters::MemoryFilter memory(1024, false);
        {
            Filters::FilterWriter writer(&memory);
            writer.WriteString((std::to_string(num) + " " + std::to_string(entry->GetGenNum()) + " obj ").c_str());
            if (auto* stream = dynamic_cast<Stream*>(object)) {
                // A stream's Write moves its data to where it writes it:
                // the dictionary and the raw bytes are read instead.
                stream->GetDict().Write(writer, nullptr);
                writer.WriteString(" stream ");
                Filters::FilterPtr raw = stream->GetRawStream(false);
                Filters::FilterReader reader(raw.get());
                writer.WriteFilter(reader);
            } else {
                object->Write(writer, nullptr);
            }
            writer.Flush();
        }
        out[num] = std::string(reinterpret_cast<const char*>(memory.GetBuffer()), memory.Count());
    }
    return out;
}

inline std::string Describe(const std::map<UInt32, std::string>& a, const std::map<UInt32, std::string>& b) {
    for (const auto& [num, text] : a) {
        auto it = b.find(num);
        if (it == b.end()) return "object " + std::to_string(num) + " missing on the right";
        if (it->second != text) return "object " + std::to_string(num) + ":\n" + text + "\n---\n" + it->second;
    }
    for (const auto& [num, text] : b) {
        if (!a.count(num)) return "object " + std::to_string(num) + " missing on the left";
    }
    return "same";
}

inline Obj* ListOf(SDFDoc& doc) { return doc.GetRoot()->FindObj(Name("List")); }

inline std::string Filler(std::size_t size, char seed) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (seed + i * 7) % 26);
    return bytes;
}

// One edit per step, each a different kind of change.
struct UndoEdit {
    const char* what;
    std::function<void(SDFDoc&)> apply;
};

inline std::vector<UndoEdit> UndoEdits() {
    return {
        {"string replaced", [](SDFDoc& d) { d.GetObj(4)->SetString(U("four, edited")); }},
        {"new indirect dictionary put into the catalog",
         [](SDFDoc& d) {
             Indirect* extra = SDFDoc::CreateIndirectDict(d);
             extra->Put(Name("Value"), new Number(1));
             d.GetRoot()->Put(Name("Extra"), extra);
         }},
        {"array grown", [](SDFDoc& d) { d.GetObj(5)->PushBack(new Number(4.5)); }},
        {"stream data replaced",
         [](SDFDoc& d) {
             const std::string data = "BT /F1 24 Tf (Replaced) Tj ET";
             d.GetObj(10)->SetStreamData(reinterpret_cast<const UInt8*>(data.data()), data.size(), nullptr);
         }},
        {"object freed and its reference dropped",
         [](SDFDoc& d) {
             ListOf(d)->EraseAt(2);
             d.GetImpl()->FreeObj(d.GetObj(6));
         }},
        {"freed number reused by a new array",
         [](SDFDoc& d) {
             Indirect* array = SDFDoc::CreateIndirectArray(d);
             array->PushBack(new Str("in the reused slot"));
             ListOf(d)->PushBack(array);
         }},
        {"same string edited again", [](SDFDoc& d) { d.GetObj(4)->SetString(U("four, edited twice")); }},
        {"new dictionary edited", [](SDFDoc& d) { d.GetRoot()->FindObj(Name("Extra"))->Put(Name("Value"), new Number(2)); }},
        {"several objects in one step",
         [](SDFDoc& d) {
             for (UInt32 n = 7; n <= 9; ++n) d.GetObj(n)->SetString(U("step " + std::to_string(n)));
         }},
        {"new large stream",
         [](SDFDoc& d) {
             const std::string data = Filler(70000, 3);
             Indirect* stream = CreateIndirectStream(d, reinterpret_cast<const UInt8*>(data.data()), data.size());
             ListOf(d)->PushBack(stream);
         }},
    };
}

// Waits (bounded) until no snapshot task of the process is alive.
inline bool WaitForUndoTasks() {
    for (int i = 0; i < 20000; ++i) {
        if (CompressedSnapshotList::LiveTaskCount() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace kzr::SDF::test
