// Fuzz target for name and number trees. The input first describes a graph
// of up to 16 node dictionaries ("Kids" naming any nodes, loops included;
// "Names"/"Nums" arrays with keys and values of any kind; "Limits" of any
// shape), then runs keyed searches, walks through Next with Key and Value,
// and insertions on it. A second part inserts keys from the input into an
// empty root and checks the tree against a map of the same insertions.
// Contract: every operation on the damaged graph returns or throws
// kzr::Common::Exception; the tree built from an empty root finds every key
// with its last value and walks the keys in ascending order (abort
// otherwise); no sanitizer report. Walks stop after 4096 steps, since a graph
// of shared subtrees may unfold into exponentially many entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace {

using kzr::Int32;
using kzr::StringRef;
using kzr::UInt32;
using kzr::UInt8;
using namespace kzr::SDF;

constexpr int kMaxWalkSteps = 4096;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Input {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool Done() const { return p >= end; }
    unsigned Byte() { return p < end ? *p++ : 0; }
};

std::string KeyText(unsigned b) {
    // Short keys over a few bytes, so that equal keys are common.
    std::string key;
    for (unsigned n = b % 4; n > 0; --n) key += "a\x00\xFF"[(b >> (2 * n)) % 3];
    return key;
}

Obj* NewStr(const std::string& s) {
    return new Str(reinterpret_cast<const UInt8*>(s.data()), static_cast<UInt32>(s.size()));
}

// A key or value of a kind chosen by the input: mostly numbers and strings,
// sometimes a name, a null or a reference to a node.
Obj* Element(Input& in, const std::vector<Indirect*>& nodes) {
    const unsigned b = in.Byte();
    switch (b % 8) {
    case 0: return new Null();
    case 1: return new Name("k");
    case 2: return nodes[(b >> 3) % nodes.size()];
    case 3:
    case 4: return NewStr(KeyText(b >> 3));
    default: return new Number(static_cast<double>(b >> 3) / ((b & 1) ? 1 : 2));
    }
}

Obj* ArrayOf(Input& in, const std::vector<Indirect*>& nodes, unsigned count) {
    auto* arr = new Array();
    for (unsigned i = 0; i < count; ++i) arr->PushBack(Element(in, nodes));
    return arr;
}

void Walk(Obj* root, bool names) {
    NNTreeIterator it = NNTreeIterator::Begin(root, names);
    for (int steps = 0; !it.IsEnd() && steps < kMaxWalkSteps; ++steps) {
        const NNTreeIterator copy = it;
        Check(copy == it);
        it.Key();
        it.Value();
        it.Next();
    }
}

void RunDamaged(Input& in) {
    SDFDoc doc;
    std::vector<Indirect*> nodes;
    const unsigned count = in.Byte() % 16 + 1;
    for (unsigned i = 0; i < count; ++i) nodes.push_back(SDFDoc::CreateIndirectDict(doc));

    const unsigned entries = in.Byte() % 48;
    for (unsigned e = 0; e < entries && !in.Done(); ++e) {
        const unsigned op = in.Byte();
        Indirect* node = nodes[(op >> 3) % count];
        const unsigned n = in.Byte() % 9;
        try {
            switch (op % 5) {
            case 0: {
                auto* kids = new Array();
                for (unsigned i = 0; i < n % 5; ++i) kids->PushBack(nodes[in.Byte() % count]);
                node->Put(Name("Kids"), kids);
                break;
            }
            case 1: node->Put(Name("Nums"), ArrayOf(in, nodes, n)); break;
            case 2: node->Put(Name("Names"), ArrayOf(in, nodes, n)); break;
            case 3: node->Put(Name("Limits"), ArrayOf(in, nodes, n % 4)); break;
            default: node->Put(Name("Limits"), Element(in, nodes)); break;
            }
        } catch (const kzr::Common::Exception&) {
        }
    }

    Obj* root = nodes[0];
    const unsigned ops = in.Byte() % 32;
    for (unsigned i = 0; i < ops && !in.Done(); ++i) {
        const unsigned op = in.Byte();
        try {
            switch (op % 6) {
            case 0: NNTreeIterator::FindImpl(root, static_cast<Int32>(op >> 3) / 2); break;
            case 1: {
                const std::string key = KeyText(op >> 3);
                NNTreeIterator::FindImplNames(root, StringRef(key.data(), static_cast<UInt32>(key.size())));
                break;
            }
            case 2: Walk(root, false); break;
            case 3: Walk(root, true); break;
            case 4: NNTreeIterator::PutNode(root, Number(static_cast<double>(op >> 3) / 2), nodes[op % count]); break;
            default: {
                const std::string key = KeyText(op >> 3);
                NNTreeIterator::PutNode(root, StringRef(key.data(), static_cast<UInt32>(key.size())),
                                        nodes[op % count]);
                break;
            }
            }
        } catch (const kzr::Common::Exception&) {
        }
    }
}

// Insertions into an empty root must behave like a sorted map.
void RunModel(Input& in) {
    SDFDoc doc;
    Indirect* root = SDFDoc::CreateIndirectDict(doc);
    const bool names = (in.Byte() & 1) != 0;
    std::map<std::string, double> by_name;
    std::map<double, double> by_number;
    for (int i = 0; !in.Done() && i < 2048; ++i) {
        const unsigned b = in.Byte() | (in.Byte() << 8);
        const double value = i;
        if (names) {
            const std::string key = KeyText(b) + KeyText(b >> 8);
            NNTreeIterator::PutNode(root, StringRef(key.data(), static_cast<UInt32>(key.size())),
                                    new Number(value));
            by_name[key] = value;
        } else {
            const double key = static_cast<double>(b % 1024);
            NNTreeIterator::PutNode(root, Number(key), new Number(value));
            by_number[key] = value;
        }
    }
    std::size_t walked = 0;
    Obj* previous = nullptr;
    for (NNTreeIterator it = NNTreeIterator::Begin(root, names); !it.IsEnd(); it.Next()) {
        Check(previous == nullptr || CompareKeys(*previous, *it.Key()) < 0);
        previous = it.Key();
        ++walked;
    }
    Check(walked == (names ? by_name.size() : by_number.size()));
    for (const auto& [key, value] : by_name) {
        NNTreeIterator it =
            NNTreeIterator::FindImplNames(root, StringRef(key.data(), static_cast<UInt32>(key.size())));
        Check(!it.IsEnd() && it.Value()->GetNumber() == value);
    }
    for (const auto& [key, value] : by_number) {
        NNTreeIterator it = NNTreeIterator::FindImpl(root, static_cast<Int32>(key));
        Check(!it.IsEnd() && it.Value()->GetNumber() == value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    Input in{data, data + size};
    RunDamaged(in);
    RunModel(in);
    return 0;
}
