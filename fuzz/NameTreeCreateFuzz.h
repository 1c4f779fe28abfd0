#pragma once
// The body of the NameTreeCreateFuzzer target, shared with the unit test
// that replays its seeds. The input is a document whose catalog, /Names
// and trees may be damaged. For a few tree keys the tree is found or made
// (SDFDoc::GetOrCreateNameTree), filled with entries and searched; then a
// fixed source page with document scripts is imported into the document
// (which merges its script tree there) and the document is saved and
// opened again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace kzr::fuzz {

namespace name_tree_create {

constexpr std::size_t kMaxInput = 128 * 1024;
// More than one node holds, so that a made tree splits.
constexpr int kEntries = 3 * SDF::NNTreeIterator::kMaxNodeSize / 2;

inline bool Same(SDF::Obj* a, SDF::Obj* b) { return a && b && SDF::StructIdentity(a) == SDF::StructIdentity(b); }

// The catalog's /Names entry under key when each link of the chain is a dictionary.
inline SDF::Obj* ExistingTree(SDF::SDFDoc& doc, const char* key) {
    SDF::Obj* trailer = doc.GetTrailer();
    if (!trailer) return nullptr;
    SDF::Obj* root = trailer->FindObj(SDF::Name("Root"));
    if (!root || !root->IsDict()) return nullptr;
    SDF::Obj* names = root->FindObj(SDF::Name("Names"));
    if (!names || !names->IsDict()) return nullptr;
    SDF::Obj* tree = names->FindObj(SDF::Name(key));
    return tree && tree->IsDict() ? tree : nullptr;
}

inline std::string EntryKey(int k) { return "entry-" + std::to_string(1000 + k); }

// "" when the tree answers the contract for key; what is wrong otherwise.
inline std::string FillTree(SDF::SDFDoc& doc, const char* key) {
    const bool made = ExistingTree(doc, key) == nullptr;
    SDF::Obj* tree = doc.GetOrCreateNameTree(key);
    if (!tree || !tree->IsDict()) return std::string("no tree dictionary for ") + key;
    if (!Same(ExistingTree(doc, key), tree)) return std::string("the tree is not the catalog's /Names ") + key;
    SDF::Obj* kids = tree->FindObj(SDF::Name("Kids"));
    if (!(kids && kids->IsArray()) && !tree->FindObj(SDF::Name("Names"))) return "the tree has neither Kids nor Names";
    if (!Same(doc.GetOrCreateNameTree(key), tree)) return "a second call answered another tree";
    std::vector<SDF::Obj*> values;
    for (int k = 0; k < kEntries; ++k) {
        SDF::Obj* value = SDF::SDFDoc::CreateIndirectDict(doc);
        try {
            SDF::NNTreeIterator::PutNode(tree, EntryKey(k), value);
        } catch (const Common::Exception&) {
            // A made tree is whole: nothing may fail there.
            if (made) return "an insertion into a made tree failed";
            return "";
        }
        values.push_back(value);
    }
    // Every hit is exact; in a made tree every key is there.
    for (int k = 0; k < kEntries; ++k) {
        SDF::NNTreeIterator it = SDF::NNTreeIterator::FindImplNames(tree, EntryKey(k));
        if (it.IsEnd()) {
            if (made) return "a key put into a made tree is not found";
            continue;
        }
        if (!Same(it.Value(), values[std::size_t(k)])) return "a search answered another value";
    }
    return "";
}

inline const std::string& ScriptSource() {
    static const std::string file = FileOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript << /Names [(open) << /S /JavaScript /JS (1) >>] >> "
         ">> >>",
         "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
    return file;
}

}  // namespace name_tree_create

inline std::string NameTreeCreateFuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace name_tree_create;
    if (size > kMaxInput) return "";
    std::string wrong;
    try {
        PDF::PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        for (const char* key : {"Dests", "JavaScript", "EmbeddedFiles"}) {
            try {
                wrong = FillTree(sdf, key);
            } catch (const Common::Exception&) {
            }
            if (!wrong.empty()) return wrong;
        }
        const std::string& script = ScriptSource();
        PDF::PDFDoc source(reinterpret_cast<const UInt8*>(script.data()), script.size());
        try {
            PDF::ImportPagesWithNewClonerMap(sdf, {source.GetPage(1)}, 0, PDF::kImportAtEnd);
        } catch (const Common::Exception&) {
        }
        try {
            const UInt8* saved = nullptr;
            UInt64 saved_size = 0;
            sdf.Save(saved, saved_size, 0, nullptr, "%PDF-1.7");
            PDF::PDFDoc again(saved, saved_size);
            (void)PDF::FindNameTree(*again.GetSDFDoc(), "JavaScript");
        } catch (const Common::Exception&) {
        }
    } catch (const Common::Exception&) {
    }
    return wrong;
}

}  // namespace kzr::fuzz
