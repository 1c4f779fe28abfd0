// Fuzz target for saves that fail part-way. The input is a script: it
// builds a document (made in memory, or saved and opened again so that its
// objects lie in a file, packed or not, and load on demand), edits it (new
// dictionaries, arrays and streams, new stream data, strings, objects freed,
// objects and numbers exchanged, undo steps) and saves it in one mode (full
// with a classic table or object streams, pruning, incremental, data-only,
// linearized with or without object streams; to a buffer, through the
// handle's filter save, or straight into an output) made to fail at a
// fuzzed point: a progress step, a byte of the output, or an object too deep
// to write. The same script builds two more documents that are never saved
// with a failure: one for the bytes a save writes, one without undo steps for
// what the document reads.
// Contract: every operation returns or throws kzr::Common::Exception (caught
// here). After the failed save the document reads exactly what the document
// without undo steps reads (every entry, each object loaded, stream data
// decoded); saved again without a failure it writes exactly what its twin
// writes, or both saves fail. Anything else aborts. No sanitizer report; at
// most a few hundred objects per document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/SDF/SaveFailureUtil.h"
#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "PDF/LinearizedWrite.h"
#include "SDF/Array.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Container.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;
using fuzz::Script;

constexpr std::size_t kMaxInput = 4096;
constexpr int kMaxEdits = 64;
constexpr UInt32 kMaxEntries = 1000;
// Nesting no writer accepts (their limit is 1000).
constexpr int kTooDeep = 1100;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const char* const kWords[] = {"alpha", "beta", "gamma", "delta"};

// A catalog, a page tree with two pages and their contents, and a fixed
// identifier; the Info dictionary's dates are fixed too (they say when the
// document was made), so that documents built apart are alike.
void MakeBase(SDFDoc& doc) {
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    catalog->Put(Name("Type"), new Name("Catalog"));
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    pages->Put(Name("Type"), new Name("Pages"));
    auto* kids = new Array();
    pages->Put(Name("Kids"), kids);
    for (int i = 0; i < 2; ++i) {
        Indirect* page = SDFDoc::CreateIndirectDict(doc);
        page->Put(Name("Type"), new Name("Page"));
        page->Put(Name("Parent"), pages);
        auto* box = new Array();
        page->Put(Name("MediaBox"), box);
        for (double v : {0.0, 0.0, 200.0, 100.0 + i}) box->PushBack(new SDF::Number(v));
        page->Put(Name("Contents"), CreateIndirectStream(doc, StringRef(i ? "0 0 1 rg 1 1 9 9 re f" : "BT ET")));
        kids->PushBack(page);
    }
    pages->Put(Name("Count"), new SDF::Number(2));
    catalog->Put(Name("Pages"), pages);
    Obj* trailer = doc.GetTrailer();
    trailer->Put(Name("Root"), catalog);
    auto* id = new Array();
    trailer->Put(Name("ID"), id);
    for (int i = 0; i < 2; ++i) id->PushBack(new Str("0123456789abcdef"));
    if (Obj* info = trailer->FindObj(Name("Info")); info && info->IsDict()) {
        for (const char* key : {"CreationDate", "ModDate"}) info->Put(Name(key), new Str("D:20240101000000Z"));
    }
}

// The base the script asks for; a reopened one reads from `bytes`.
std::unique_ptr<SDFLinarDoc> OpenBase(unsigned kind, std::string& bytes) {
    if (kind == 0 || bytes.empty()) {
        auto doc = std::make_unique<SDFLinarDoc>();
        MakeBase(*doc);
        return doc;
    }
    return std::make_unique<SDFLinarDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0);
}

// The bytes of the base saved, for bases read from a file.
std::string BaseBytes(unsigned kind) {
    if (kind == 0) return std::string();
    SDFLinarDoc doc;
    MakeBase(doc);
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc.Save(data, size, kind == 1 ? 0u : UInt32{SDFDoc::e_no_object_streams}, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Put takes a value only when it succeeds (the script may have made the
// target something else than a dictionary).
Obj* PutNew(Obj& dict, const std::string& key, Obj* value) {
    try {
        return dict.Put(Name(key), value)->second;
    } catch (...) {
        ReleaseValue(value);
        throw;
    }
}

// One entry of the table chosen by the script (never 0).
Indirect* Pick(SDFDoc& doc, Script& s) {
    const UInt32 size = doc.XRefSize();
    if (size < 2) return nullptr;
    return doc.FindEntry(1 + s.Number() % (size - 1));
}

// Runs the script's edits; undo steps only when `with_undo`.
void EditDoc(SDFDoc& doc, Script s, bool with_undo, bool too_deep) {
    SDFDocImpl& impl = *doc.GetImpl();
    const unsigned head = s.Byte();
    if (with_undo && (head & 4)) doc.EnableUndo();
    for (int n = 0; n < kMaxEdits && !s.Done(); ++n) {
        const unsigned op = s.Byte() % 11;
        try {
            Obj* root = doc.GetRoot();
            switch (op) {
            case 0: {
                Indirect* dict = SDFDoc::CreateIndirectDict(doc);
                const char* key = kWords[s.Byte() % 4];
                PutNew(*dict, key, new Name(kWords[s.Byte() % 4]));
                root->Put(Name("D" + std::to_string(dict->GetObjNum())), dict);
                break;
            }
            case 1: {
                Indirect* array = SDFDoc::CreateIndirectArray(doc);
                for (unsigned i = s.Byte() % 5; i > 0; --i) array->PushBack(new SDF::Number(s.Byte()));
                root->Put(Name("A" + std::to_string(array->GetObjNum())), array);
                break;
            }
            case 2: {
                const std::string data(s.Byte() % 64, static_cast<char>('a' + s.Byte() % 26));
                Filters::FilterPtr encoder;
                if (s.Byte() & 1) encoder = std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096);
                Indirect* stream = CreateIndirectStream(doc, StringRef(data), std::move(encoder));
                root->Put(Name("S" + std::to_string(stream->GetObjNum())), stream);
                break;
            }
            case 3: {
                Indirect* entry = Pick(doc, s);
                const std::string data(1 + s.Byte() % 32, static_cast<char>('A' + s.Byte() % 26));
                if (entry && !entry->IsFree() && entry->IsStream()) {
                    entry->SetStreamData(reinterpret_cast<const UInt8*>(data.data()), data.size(), nullptr);
                }
                break;
            }
            case 4: {
                Indirect* entry = Pick(doc, s);
                const char* word = kWords[s.Byte() % 4];
                if (entry && !entry->IsFree() && (entry->IsDict() || entry->IsStream())) {
                    PutNew(*entry, "Str", new Str(word));
                }
                break;
            }
            case 5:
                if (Indirect* entry = Pick(doc, s)) impl.FreeObj(entry);
                break;
            case 6:
            case 7: {
                Indirect* a = Pick(doc, s);
                Indirect* b = Pick(doc, s);
                if (!a || !b) break;
                if (op == 6) {
                    impl.Swap(a->GetObjNum(), b->GetObjNum());
                } else {
                    // A reference read after the exchange names the other
                    // entry: everything is read first, so that the documents
                    // agree whatever each had loaded (undo steps load some).
                    fuzz::LoadAllEntries(doc, kMaxEntries);
                    impl.SwapObjectNumbers(a->GetObjNum(), b->GetObjNum());
                }
                break;
            }
            case 8:
                if (Indirect* entry = Pick(doc, s)) root->Put(Name("L" + std::to_string(s.Byte())), entry);
                break;
            case 9:
                if (Indirect* entry = Pick(doc, s)) {
                    if (!entry->IsFree()) entry->Resolve(true);
                }
                break;
            default:
                if (with_undo && doc.GetUndoList()) doc.GetUndoList()->TakeSnapshot();
                break;
            }
        } catch (const Common::Exception&) {
        }
    }
    if (too_deep) {
        try {
            Obj* root = doc.GetRoot();
            Obj* deep = PutNew(*root, "Deep", new Array());
            for (int i = 0; i < kTooDeep; ++i) deep = deep->PushBack(new Array());
        } catch (const Common::Exception&) {
        }
    }
}

struct Mode {
    UInt32 flags;
    bool handle_filter;
    bool direct;
};

constexpr Mode kModes[] = {
    {SDFDoc::e_no_object_streams, false, false},
    {0, false, false},
    {SDFDoc::e_no_object_streams | SDFDoc::e_drop_unreachable, false, false},
    {SDFDoc::e_incremental, false, false},
    {SDFDoc::e_incremental_data_only, false, false},
    {SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams, false, false},
    {SDFDoc::e_linear_layout, false, false},
    {0, true, false},
    {SDFDoc::e_linear_layout, true, false},
    {SDFDoc::e_no_object_streams, false, true},
    {SDFDoc::e_incremental, false, true},
};

// Saves the document; the output's bytes, or false when the save failed.
bool SaveDoc(SDFDoc& doc, const Mode& mode, iSaveProgress* progress, Filters::MemoryFilter* direct_out,
             std::string& out) {
    const UInt32 flags = mode.flags | SDFDoc::e_allow_missing_catalog;
    try {
        if (mode.direct) {
            Filters::MemoryFilter fallback(4096, false);
            Filters::MemoryFilter& target = direct_out ? *direct_out : fallback;
            doc.GetImpl()->SaveToFilter(target, flags, progress, "%PDF-1.7");
            out.assign(reinterpret_cast<const char*>(target.GetBuffer()), target.Count());
        } else if (mode.handle_filter) {
            out = test::SavedThroughFilter(doc, flags, progress, direct_out);
        } else {
            out = test::SavedToBuffer(doc, flags, progress);
        }
        return true;
    } catch (const Common::Exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > kMaxInput) return 0;
    PDF::InstallLinearizer();
    // Layout: base kind, failure kind, mode, failure point (2 bytes), then
    // the edit script (its first byte: undo on when bit 2 is set).
    const unsigned base_kind = data[0] % 3;
    const unsigned failure_kind = data[1] % 3;
    const Mode& mode = kModes[data[2] % (sizeof kModes / sizeof kModes[0])];
    const UInt32 point = data[3] | (size > 4 ? static_cast<UInt32>(data[4]) << 8 : 0);
    const Script edits{data + (size > 4 ? 5 : 4), data + size};
    const bool too_deep = failure_kind == 2;

    std::string base = BaseBytes(base_kind);
    std::unique_ptr<SDFLinarDoc> failing, twin, plain;
    try {
        failing = OpenBase(base_kind, base);
        twin = OpenBase(base_kind, base);
        plain = OpenBase(base_kind, base);
    } catch (const Common::Exception&) {
        return 0;
    }
    EditDoc(*failing, edits, true, too_deep);
    EditDoc(*twin, edits, true, too_deep);
    EditDoc(*plain, edits, false, too_deep);

    // The save that fails.
    std::string out;
    test::StopAtStep stop(1 + point % 512);
    iSaveProgress* progress = failure_kind == 0 ? &stop : nullptr;
    std::unique_ptr<Filters::MemoryFilter> full_disk;
    if (failure_kind == 1 && (mode.direct || mode.handle_filter)) {
        full_disk = std::make_unique<test::FullDiskOutput>(point);
    }
    if (SaveDoc(*failing, mode, progress, full_disk.get(), out)) return 0;

    const std::string after = test::DumpDocument(*failing);
    const std::string unsaved = test::DumpDocument(*plain);
    if (after != unsaved) {
        const std::string both = "after the failed save:\n" + after + "\nnever saved:\n" + unsaved + "\n";
        std::fwrite(both.data(), 1, both.size(), stderr);
        Fail("a failed save changed the document");
    }
    // Loaded alike before both saves.
    test::DumpDocument(*twin);

    // Saved again, as its twin is saved the first time.
    for (SDFDoc* doc : {static_cast<SDFDoc*>(failing.get()), static_cast<SDFDoc*>(twin.get())}) {
        if (!too_deep) continue;
        try {
            doc->GetRoot()->Erase(Name("Deep"));
        } catch (const Common::Exception&) {
        }
    }
    std::string again, reference;
    const bool saved_again = SaveDoc(*failing, mode, nullptr, nullptr, again);
    const bool saved_twin = SaveDoc(*twin, mode, nullptr, nullptr, reference);
    if (saved_again != saved_twin) Fail("a save after a failed one succeeds where its twin's does not");
    if (saved_again && again != reference) Fail("a save after a failed one writes other bytes");
    return 0;
}
