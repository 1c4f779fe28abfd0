// Hashes of objects: the bytes each kind feeds (checked against the digest
// of the same bytes computed apart), shallow hashes, references that hash
// their number inside containers and their content at the top, and the
// nesting bound.
#include "SDF/HashState.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// The kind code (or any 32-bit integer) as its four little-endian bytes.
std::string Int(UInt32 v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// XXH32 with the toolkit's seed, as the string views compute it.
UInt32 Digest(const std::string& bytes) { return StringRef(bytes).Hash(); }

TEST(HashState, SeedsLazilyAndFeedsIntegersLittleEndian) {
    HashState state;
    EXPECT_FALSE(state.IsStarted());
    EXPECT_EQ(state.Digest(), 0u);
    state.Update(nullptr, 0);
    EXPECT_TRUE(state.IsStarted());
    EXPECT_NE(state.Digest(), 0u);  // the seeded digest of nothing
    state.UpdateInt32(-2);
    state.Update(StringRef("abc"));
    EXPECT_EQ(state.Digest(), Digest(Int(0xFFFFFFFEu) + "abc"));
}

struct HashCase {
    const char* what;
    std::function<Obj*()> make;
    std::string bytes;      // what AddToHash feeds
    std::string shallow;    // what AddShallowToHash feeds
};

const HashCase kHashCases[] = {
    {"null", [] { return new Null(); }, Int(0), Int(0)},
    {"true", [] { return new Bool(true); }, Int(1) + Int(1), Int(1) + Int(1)},
    {"false", [] { return new Bool(false); }, Int(1) + Int(0), Int(1) + Int(0)},
    {"integer", [] { return new Number(3); }, Int(2) + "3", Int(2) + "3"},
    {"real as PDF writes it", [] { return new Number(1.0000001); }, Int(2) + "1.0000001", Int(2) + "1.0000001"},
    {"negative zero as zero", [] { return new Number(-0.0); }, Int(2) + "0", Int(2) + "0"},
    {"name", [] { return new Name("Type"); }, Int(3) + "Type", Int(3) + "Type"},
    {"empty name", [] { return new Name(""); }, Int(3), Int(3)},
    {"string bytes", [] { return new Str(reinterpret_cast<const UInt8*>("a\0b"), 3); },
     Int(4) + std::string("a\0b", 3), Int(4) + std::string("a\0b", 3)},
    {"array", [] {
         auto* a = new Array();
         a->PushBack(new Number(1));
         a->PushBack(new Array());
         return a;
     }, Int(6) + Int(2) + "1" + Int(6), Int(6)},
    {"dictionary in key order", [] {
         auto* d = new Dict();
         d->Put(Name("B"), new Bool(true));
         d->Put(Name("A"), new Null());
         return d;
     }, Int(5) + Int(3) + "A" + Int(0) + Int(3) + "B" + Int(1) + Int(1), Int(5)},
};

class ObjHashCases : public ::testing::TestWithParam<HashCase> {};

TEST_P(ObjHashCases, FeedsKindAndContent) {
    const HashCase& c = GetParam();
    std::unique_ptr<Obj> obj(c.make());
    EXPECT_EQ(obj->GetHash(), Digest(c.bytes)) << c.what;
    EXPECT_EQ(obj->GetShallowHash(), Digest(c.shallow)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjHashCases, ::testing::ValuesIn(kHashCases));

TEST(ObjHash, EqualAndDistinctValues) {
    EXPECT_NE(Number(1).GetHash(), Number(1.0000001).GetHash());
    EXPECT_EQ(Number(0.0).GetHash(), Number(-0.0).GetHash());
    EXPECT_NE(Name("ab").GetHash(), Str("ab").GetHash());
    Array a;
    a.PushBack(new Number(1));
    Array b;
    b.PushBack(new Name("x"));
    EXPECT_NE(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetShallowHash(), b.GetShallowHash());
}

TEST(ObjHash, ReferencesHashTheirNumberInsideAndTheirContentOnTop) {
    SDFDoc doc;
    Indirect* five = SDFDoc::CreateIndirectArray(doc);
    Indirect* six = SDFDoc::CreateIndirectArray(doc);
    five->PushBack(new Number(7));
    six->PushBack(new Number(7));
    Indirect* holder = SDFDoc::CreateIndirectArray(doc);
    holder->PushBack(five);
    const UInt32 with_five = holder->Resolve(true)->GetHash();
    EXPECT_EQ(with_five, Digest(Int(6) + Int(five->GetObjNum())));
    five->PushBack(new Number(8));  // the content of the target does not count
    EXPECT_EQ(holder->Resolve(true)->GetHash(), with_five);
    holder->Replace(0, six);
    EXPECT_NE(holder->Resolve(true)->GetHash(), with_five);

    // On top, a reference hashes kind 8 and its target's content: equal
    // content gives equal hashes.
    six->PushBack(new Number(8));
    EXPECT_EQ(five->GetHash(), six->GetHash());
    EXPECT_EQ(five->GetHash(), Digest(Int(8) + Int(6) + Int(2) + "7" + Int(2) + "8"));
    // Its shallow hash is its number alone.
    EXPECT_EQ(five->GetShallowHash(), Digest(Int(five->GetObjNum())));

    // A free entry hashes 8 alone.
    Indirect* free_entry = SDFDoc::CreateIndirectDict(doc);
    free_entry->SetEntryType(Indirect::e_free);
    EXPECT_EQ(free_entry->GetHash(), Digest(Int(8)));
}

// A tree deeper than the nesting bound (built top-down, which the containers
// accept) fails cleanly instead of exhausting the stack.
TEST(ObjHash, DeepTreesStopAtTheNestingBound) {
    Array root;
    Obj* cur = &root;
    for (int i = 0; i < 1200; ++i) cur = cur->PushBack(new Array());
    try {
        root.GetHash();
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Exceeds maximum nesting level");
        EXPECT_STREQ(e.GetFunction(), "AddToHash");
    }
    // The shallow hash does not walk.
    EXPECT_EQ(root.GetShallowHash(), Digest(Int(6)));
}

}  // namespace
}  // namespace kzr::SDF
