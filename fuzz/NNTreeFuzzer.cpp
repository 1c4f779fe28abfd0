// Fuzz target for name and number trees read from a file: the input is a
// PDF opened through the buffer entry point. The trees the catalog names
// (named destinations, embedded files, page labels, the structure tree's
// ID and parent trees) and each of the first objects of the file taken as
// a root are walked (Begin, Next, Key, Value), searched for keys seen in the
// walk and for fixed ones, given new pairs, and walked again.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every tree operation returns or throws kzr::Common::Exception (caught
// here), whatever the input holds in "Kids", "Names", "Nums" and "Limits"
// (loops, shared subtrees, wrong kinds, odd arrays); no sanitizer report;
// time and memory in proportion to the input and the caps below. A walk
// stops after kMaxWalkSteps entries, since shared subtrees may legitimately
// repeat entries exponentially often.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

constexpr int kMaxWalkSteps = 2048;
constexpr UInt32 kObjectRoots = 12;  // objects 1 .. 12 are tried as roots too
constexpr std::size_t kMaxKeysKept = 16;

struct Keys {
    std::vector<std::string> names;
    std::vector<Int32> numbers;
};

void Walk(Obj* root, bool is_name_tree, Keys* keep) {
    NNTreeIterator it = NNTreeIterator::Begin(root, is_name_tree);
    for (int steps = 0; !it.IsEnd() && steps < kMaxWalkSteps; ++steps) {
        Obj* key = it.Key();
        it.Value();
        if (keep && key->IsString() && keep->names.size() < kMaxKeysKept) {
            keep->names.emplace_back(reinterpret_cast<const char*>(key->GetBuffer()), key->Size());
        }
        if (keep && key->IsNumber() && keep->numbers.size() < kMaxKeysKept) {
            const double v = key->GetNumber();
            if (v > -1e9 && v < 1e9) keep->numbers.push_back(static_cast<Int32>(v));
        }
        it.Next();
    }
}

// Each step on its own: a failure ends that step only.
template <class F>
void Try(F f) {
    try {
        f();
    } catch (const Common::Exception&) {
    }
}

void Exercise(SDFDoc& doc, Obj* root, bool is_name_tree, UInt32 salt) {
    if (!root) return;
    Keys keys;
    Try([&] { Walk(root, is_name_tree, &keys); });
    keys.names.push_back("");
    keys.names.push_back(std::string("\xFF", 1));
    keys.numbers.push_back(-1);
    keys.numbers.push_back(static_cast<Int32>(salt % 1000));
    for (const std::string& k : keys.names) {
        Try([&] { NNTreeIterator::FindImplNames(root, StringRef(k.data(), static_cast<UInt32>(k.size()))); });
    }
    for (Int32 k : keys.numbers) Try([&] { NNTreeIterator::FindImpl(root, k); });

    // New pairs between, beside and equal to the keys found. The values are
    // indirect: a failure after the value was stored leaves it in the tree.
    for (int i = 0; i < 24; ++i) {
        Try([&] {
            Indirect* value = SDFDoc::CreateIndirectDict(doc);
            if (is_name_tree) {
                std::string key = keys.names[static_cast<std::size_t>(i) % keys.names.size()];
                if (i % 3 == 1) key += static_cast<char>('a' + (salt + static_cast<UInt32>(i)) % 26);
                NNTreeIterator::PutNode(root, StringRef(key.data(), static_cast<UInt32>(key.size())), value);
            } else {
                const Int32 base = keys.numbers[static_cast<std::size_t>(i) % keys.numbers.size()];
                NNTreeIterator::PutNode(root, Number(base + (i % 3) - 1), value);
            }
        });
    }
    Try([&] { Walk(root, is_name_tree, nullptr); });
}

Obj* Entry(Obj* dict, const char* key) {
    try {
        return dict && dict->IsDict() ? dict->FindObj(Name(key)) : nullptr;
    } catch (const Common::Exception&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    Common::CountedRef<SDFLinarDoc> doc;
    try {
        doc = SDFLinarDoc::OpenBuffer(data, size);
    } catch (const Common::Exception&) {
        return 0;
    }
    UInt32 salt = 0;
    for (std::size_t i = 0; i < size; ++i) salt = salt * 31 + data[i];

    Obj* catalog = nullptr;
    Try([&] { catalog = doc->GetRoot(); });
    Obj* names = Entry(catalog, "Names");
    Obj* structure = Entry(catalog, "StructTreeRoot");
    Exercise(*doc, Entry(names, "Dests"), true, salt);
    Exercise(*doc, Entry(names, "EmbeddedFiles"), true, salt);
    Exercise(*doc, Entry(structure, "IDTree"), true, salt);
    Exercise(*doc, Entry(catalog, "PageLabels"), false, salt);
    Exercise(*doc, Entry(structure, "ParentTree"), false, salt);

    const UInt32 last = doc->XRefSize() < kObjectRoots + 1 ? doc->XRefSize() : kObjectRoots + 1;
    for (UInt32 n = 1; n < last; ++n) {
        Obj* root = nullptr;
        Try([&] {
            Indirect* entry = doc->FindEntry(n);
            if (entry && !entry->IsFree() && entry->IsDict()) root = entry;
        });
        Exercise(*doc, root, (n + salt) % 2 == 0, salt);
    }
    return 0;
}
