// Objects as worker values: the encoding of every kind and its reserved
// prefixes, reading back through FromWorkerVar and the factory, reference
// records (short, full, expanded), filling entries of a document, and the
// faults: missing members, records that would delete what is being filled,
// values that contain themselves and over-deep trees.
#include "SDF/ObjWorkerVar.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using support::MessageOf;

WorkerVar ToVar(const Obj& obj, bool plain = false, bool full = false, bool expand = false) {
    WorkerVarOptions options;
    options.m_plain_names = plain;
    options.m_full_references = full;
    options.m_expand_references = expand;
    WorkerVar out;
    obj.ToWorkerVar(out, &options);
    return out;
}

std::unique_ptr<Obj> Made(const WorkerVar& value, SDFDoc* doc = nullptr) {
    WorkerVarContext context;
    context.mp_doc = doc;
    std::unique_ptr<Obj> holder;
    Indirect* existing = nullptr;
    ObjFromWorkerVar(value, &context, holder, existing);
    EXPECT_EQ(existing, nullptr);
    return holder;
}

struct NameCase {
    const char* what;
    std::string bytes;
    std::string tagged;
    std::string plain;
};

const NameCase kNameCases[] = {
    {"text", "Type", "|N|Type", "Type"},
    {"UTF-8 text", "\xC3\xA9t\xC3\xA9", "|N|\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    {"empty", "", "|Nh|", "|Nh|"},
    {"not UTF-8", "A\xFF", "|Nh|41ff", "|Nh|41ff"},
    {"begins with the tag mark", "|x", "|Nh|7c78", "|Nh|7c78"},
};

class ObjWorkerVarNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ObjWorkerVarNames, ConvertAndReadBack) {
    const NameCase& c = GetParam();
    const Name name{StringRef(c.bytes)};
    EXPECT_EQ(ToVar(name).AsStdString(), c.tagged) << c.what;
    EXPECT_EQ(ToVar(name, true).AsStdString(), c.plain) << c.what;
    Name back("Other");
    back.FromWorkerVar(ToVar(name), nullptr);
    EXPECT_EQ(std::string(back.GetName()), c.bytes) << c.what;
    // The factory reads the tagged form as a name.
    std::unique_ptr<Obj> made = Made(ToVar(name));
    ASSERT_TRUE(made && made->IsName()) << c.what;
    EXPECT_EQ(std::string(made->GetName()), c.bytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjWorkerVarNames, ::testing::ValuesIn(kNameCases));

TEST(ObjWorkerVar, TagsAreDroppedWhenReading) {
    struct Case {
        WorkerVar value;
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {WorkerVar::FromString("|Nh|414"), "A", "414"},  // odd last digit ignored; strings do not decode
        {WorkerVar::FromString("|abc"), "bc", "bc"},          // no second mark: two bytes go
        {WorkerVar::FromString("|S||abc"), "|abc", "|abc"},
        {WorkerVar::FromString("|"), "", ""},
        {WorkerVar::FromString("plain"), "plain", "plain"},
        {WorkerVar(5), "", ""},                                 // wrong kind: empty text
    };
    for (const Case& c : cases) {
        Name name("Before");
        name.FromWorkerVar(c.value, nullptr);
        EXPECT_EQ(std::string(name.GetName()), c.name) << c.value.AsStdString();
        Str str("before");
        str.FromWorkerVar(c.value, nullptr);
        EXPECT_EQ(str.GetAsPDFText(), c.text) << c.value.AsStdString();
    }
}

TEST(ObjWorkerVar, StringsAndScalars) {
    Str bar("|abc");
    EXPECT_EQ(ToVar(bar).AsStdString(), "|S||abc");
    std::unique_ptr<Obj> back = Made(ToVar(bar));
    ASSERT_TRUE(back && back->IsString());
    EXPECT_EQ(back->GetAsPDFText(), "|abc");

    // Text that needs UTF-16 goes out as UTF-8 and comes back as a PDF text
    // string with a byte-order mark.
    const Str wide{UString(StringRef("\xE2\x86\x92 \xE4\xB8\xAD"))};
    EXPECT_EQ(ToVar(wide).AsStdString(), "\xE2\x86\x92 \xE4\xB8\xAD");
    Str filled;
    filled.FromWorkerVar(ToVar(wide), nullptr);
    EXPECT_EQ(filled.GetBytes(), wide.GetBytes());
    EXPECT_EQ(filled.GetBuffer()[0], 0xFE);

    // A plain-written name outside a dictionary key reads back as a string.
    std::unique_ptr<Obj> plain = Made(ToVar(Name("Type"), true));
    ASSERT_TRUE(plain && plain->IsString());

    EXPECT_EQ(ToVar(Null()).GetType(), WorkerVar::e_null);
    EXPECT_TRUE(ToVar(Bool(true)).AsBool());
    EXPECT_EQ(ToVar(Number(3)).GetType(), WorkerVar::e_double);
    Number n(1);
    n.FromWorkerVar(WorkerVar(7), nullptr);
    EXPECT_EQ(n.GetNumber(), 7);
    n.FromWorkerVar(WorkerVar::FromString("8"), nullptr);
    EXPECT_EQ(n.GetNumber(), 0);
    Bool b(true);
    b.FromWorkerVar(WorkerVar(1), nullptr);
    EXPECT_FALSE(b.GetBool());

    // The factory by kind; the null it makes is a new one.
    std::unique_ptr<Obj> made_null = Made(WorkerVar(WorkerVar::kNull));
    ASSERT_TRUE(made_null && made_null->IsNull());
    EXPECT_FALSE(made_null->IsDocOwned());
    EXPECT_EQ(Made(WorkerVar(2))->GetNumber(), 2);
    EXPECT_TRUE(Made(WorkerVar(false))->IsBool());
    EXPECT_EQ(Made(WorkerVar()), nullptr);
}

// A tree converts and comes back with the same content (same hash).
TEST(ObjWorkerVar, ContainersRoundTrip) {
    Dict dict;
    dict.Put(Name("Type"), new Name("Page"));
    dict.Put(Name("|odd"), new Str("text"));
    Obj* kids = dict.Put(Name("Kids"), new Array())->second;
    kids->PushBack(new Number(1.5));
    kids->PushBack(new Null());
    kids->PushBack(new Dict());
    kids->PushBack(new Bool(false));

    const WorkerVar v = ToVar(dict, true);
    ASSERT_TRUE(v.IsDict());
    // Keys are always plain; values follow the options.
    EXPECT_EQ(v.GetByKey(std::string("Type")).AsStdString(), "Page");
    EXPECT_EQ(ToVar(dict).GetByKey(std::string("Type")).AsStdString(), "|N|Page");
    EXPECT_TRUE(v.HasKey(std::string("|Nh|7c6f6464")));
    EXPECT_EQ(v.GetByKey(std::string("Kids")).Size(), 4u);

    std::unique_ptr<Obj> back = Made(ToVar(dict));
    ASSERT_TRUE(back && back->IsDict());
    EXPECT_EQ(back->GetHash(), dict.GetHash());

    // FromWorkerVar replaces the content.
    Array array;
    array.PushBack(new Number(9));
    array.FromWorkerVar(v.GetByKey(std::string("Kids")), nullptr);
    EXPECT_EQ(array.GetHash(), kids->GetHash());
}

TEST(ObjWorkerVar, MissingMembersFailAfterTheMembersBeforeThem) {
    WorkerVar value = WorkerVar::NewArray();
    value.SetAt(0, WorkerVar(1));
    value.SetAt(2, WorkerVar(3));  // element 1 stays undefined
    Array array;
    EXPECT_NE(MessageOf([&] { array.FromWorkerVar(value, nullptr); }), "");
    EXPECT_EQ(array.Size(), 1u);

    // A full reference record is not resolved: the dictionary fails there.
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put(StringRef("A"), WorkerVar(1));
    WorkerVar record = WorkerVar::NewDict();
    record.Put(StringRef("__|P"), "I");
    dict.Put(StringRef("B"), record);
    dict.Put(StringRef("C"), WorkerVar(3));
    Dict target;
    EXPECT_NE(MessageOf([&] { target.FromWorkerVar(dict, nullptr); }), "");
    EXPECT_EQ(target.Size(), 1u);
}

// An entry made for a reference, at a file position, not loaded.
Indirect* AddUnloaded(SDFDocImpl& impl, UInt64 offset) {
    const UInt32 n = impl.m_xref.size();
    impl.m_xref.Resize(n + 1);
    auto* e = new Indirect(&impl, nullptr, offset, n, 0, Indirect::e_used);
    impl.m_xref.Set(n, e);
    return e;
}

TEST(ObjWorkerVar, ReferenceRecords) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    while (impl.m_xref.size() < 12) AddUnloaded(impl, 10);
    Indirect* twelve = AddUnloaded(impl, 5000000000ull);
    ASSERT_EQ(twelve->GetObjNum(), 12u);
    twelve->SetGenWord(3);

    const WorkerVar short_record = ToVar(*twelve);
    EXPECT_EQ(short_record.GetByKey(std::string("__|P")).AsStdString(), "X");
    EXPECT_EQ(short_record.GetByKey(std::string("obj")).AsDouble(), 12);
    EXPECT_EQ(short_record.DictSize(), 2u);

    const WorkerVar full = ToVar(*twelve, false, true);
    EXPECT_EQ(full.GetByKey(std::string("__|P")).AsStdString(), "I");
    EXPECT_EQ(full.GetByKey(std::string("type")).GetType(), WorkerVar::e_int);
    EXPECT_EQ(full.GetByKey(std::string("type")).AsInt(), 1);
    EXPECT_EQ(full.GetByKey(std::string("offset")).AsDouble(), 705032704.0);
    EXPECT_EQ(full.GetByKey(std::string("offset_h")).AsDouble(), 1.0);
    EXPECT_EQ(full.GetByKey(std::string("gen_num")).AsDouble(), 3.0);
    EXPECT_FALSE(ToVar(*AddUnloaded(impl, 10), false, true).HasKey(std::string("offset_h")));

    // Read back into another entry: the whole cross-reference state.
    Indirect* other = AddUnloaded(impl, 0);
    other->FromWorkerVar(full, nullptr);
    EXPECT_EQ(other->GetOffset(), 5000000000ull);
    EXPECT_EQ(other->GetObjNum(), 12u);
    EXPECT_EQ(other->GetGenWord(), 3u);
    EXPECT_EQ(other->GetEntryType(), Indirect::e_used);
    other->SetObjNum(13);

    // Only the two type bits are taken: 7 would set dirty and mark bits
    // behind the back of the dirty-object registry.
    WorkerVar odd = full.CopyDict();
    odd.Put(StringRef("type"), 7);
    const UInt32 flags = other->GetFlags();
    other->FromWorkerVar(odd, nullptr);
    EXPECT_EQ(other->GetFlags(), flags);
    odd.Put(StringRef("type"), 2);
    other->FromWorkerVar(odd, nullptr);
    EXPECT_EQ(other->GetEntryType(), Indirect::e_compressed);
    other->SetObjNum(13);
}

TEST(ObjWorkerVar, ExpandedReferencesCarryOneLevel) {
    SDFDoc doc;
    Indirect* inner = SDFDoc::CreateIndirectArray(doc);
    inner->PushBack(new Number(4));
    Indirect* outer = SDFDoc::CreateIndirectDict(doc);
    outer->Put(Name("Inner"), inner);

    const WorkerVar record = ToVar(*outer, false, false, true);
    const WorkerVar direct = record.GetByKey(std::string("direct"));
    ASSERT_TRUE(direct.IsDict());
    const WorkerVar nested = direct.GetByKey(std::string("Inner"));
    EXPECT_EQ(nested.GetByKey(std::string("__|P")).AsStdString(), "X");
    EXPECT_FALSE(nested.HasKey(std::string("direct")));

    // A target that cannot be loaded leaves "direct" out; a free entry has
    // none; entry 0 (the trailer) is expanded although it is free.
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* unloaded = AddUnloaded(impl, 10);
    EXPECT_FALSE(ToVar(*unloaded, false, false, true).HasKey(std::string("direct")));
    Indirect* free_entry = SDFDoc::CreateIndirectDict(doc);
    free_entry->SetEntryType(Indirect::e_free);
    EXPECT_FALSE(ToVar(*free_entry, false, false, true).HasKey(std::string("direct")));
    Indirect* trailer = impl.GetObj(0);
    ASSERT_TRUE(trailer->IsFree());
    EXPECT_TRUE(ToVar(*trailer, false, false, true).GetByKey(std::string("direct")).IsDict());
}

TEST(ObjWorkerVar, FillingEntriesOfADocument) {
    SDFDoc doc;
    Indirect* entry = SDFDoc::CreateIndirectDict(doc);
    WorkerVarContext context;
    context.mp_doc = &doc;

    // A dictionary without "__|P" is the whole new target.
    WorkerVar value = WorkerVar::NewDict();
    value.Put(StringRef("A"), WorkerVar(1));
    entry->FromWorkerVar(value, &context);
    ASSERT_TRUE(entry->IsDict());
    EXPECT_EQ(entry->FindObj(Name("A"))->GetNumber(), 1);
    EXPECT_EQ(entry->FindObj(Name("A"))->GetIndirect(), entry);
    // Without a document nothing is stored.
    WorkerVar ignored = WorkerVar::NewArray();
    entry->FromWorkerVar(ignored, nullptr);
    EXPECT_TRUE(entry->IsDict());

    // The factory answers the existing entry for a short record and fills
    // it from "direct"; a number beyond the table gives nothing.
    WorkerVar record = WorkerVar::NewDict();
    record.Put(StringRef("__|P"), "X");
    record.Put(StringRef("obj"), static_cast<double>(entry->GetObjNum()));
    WorkerVar direct = WorkerVar::NewArray();
    direct.PushBack(WorkerVar::FromString("|N|Name"));
    record.Put(StringRef("direct"), direct);
    WorkerVar holder_value = WorkerVar::NewArray();
    holder_value.PushBack(record);
    Indirect* list = SDFDoc::CreateIndirectArray(doc);
    list->Resolve(true)->FromWorkerVar(holder_value, nullptr);  // the array's own document is used
    ASSERT_EQ(list->Size(), 1u);
    EXPECT_EQ(list->GetAt(0), entry);
    ASSERT_TRUE(entry->IsArray());
    EXPECT_STREQ(entry->GetAt(0)->GetName(), "Name");

    std::unique_ptr<Obj> made;
    Indirect* existing = nullptr;
    record.Put(StringRef("obj"), 1e12);
    ObjFromWorkerVar(record, &context, made, existing);
    EXPECT_EQ(existing, nullptr);
    EXPECT_EQ(made, nullptr);
}

// A record of an entry inside the value that fills that entry's own target
// would delete the container being filled: the record's value is ignored.
TEST(ObjWorkerVar, ARecordCannotDeleteWhatIsBeingFilled) {
    SDFDoc doc;
    Indirect* entry = SDFDoc::CreateIndirectArray(doc);
    Obj* target = entry->Resolve(true);
    WorkerVar record = WorkerVar::NewDict();
    record.Put(StringRef("__|P"), "X");
    record.Put(StringRef("obj"), static_cast<double>(entry->GetObjNum()));
    record.Put(StringRef("direct"), WorkerVar::NewDict());
    WorkerVar value = WorkerVar::NewArray();
    value.PushBack(WorkerVar(1));
    value.PushBack(record);
    value.PushBack(WorkerVar(3));
    target->FromWorkerVar(value, nullptr);
    EXPECT_EQ(entry->Resolve(true), target);
    ASSERT_EQ(target->Size(), 3u);
    EXPECT_EQ(target->GetAt(1), entry);
}

TEST(ObjWorkerVar, SelfContainingAndDeepValuesStopAtTheNestingBound) {
    WorkerVar loop = WorkerVar::NewArray();
    loop.PushBack(loop);
    Array array;
    EXPECT_EQ(MessageOf([&] { array.FromWorkerVar(loop, nullptr); }), "Exceeds maximum nesting level");
    loop.Resize(0);  // break the cycle so the value is freed

    Array deep;
    Obj* cur = &deep;
    for (int i = 0; i < 1100; ++i) cur = cur->PushBack(new Array());
    WorkerVar out;
    EXPECT_EQ(MessageOf([&] { deep.ToWorkerVar(out, nullptr); }), "Exceeds maximum nesting level");
    EXPECT_TRUE(out.IsUndefined());
}

}  // namespace
}  // namespace kzr::SDF
