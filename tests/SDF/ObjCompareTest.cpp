// Comparison of objects by value (IsEqualValue) and the deep comparison with
// left-out objects and a memo of equal pairs (IsEqualValueIgnoring): kinds,
// tolerance, references by number or by content, cycles, depth, streams.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/TestFilters.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using support::MessageOf;

// A stream whose decoded data is a fixed text, handed out in windows of a
// chosen size (so that two equal streams can cut their data differently).
class DataStream : public Stream {
public:
    DataStream(std::string data, UInt64 window) : m_data(std::move(data)), m_window(window) {}
    // The copy has the same data and window but starts with no reads counted and without the
    // entries put into this stream's dictionary.
    Obj* Clone() const override { return new DataStream(m_data, m_window); }
    void Write(Filters::FilterWriter&, SaveContext*) const override {}
    void WriteXML(XmlWriter&, const char*, ObjSet&) const override {}
    void AddToHash(HashState&) const override {}
    void ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const override {}
    void FromWorkerVar(const WorkerVar&, const WorkerVarContext*) override {}
    // Each call hands out a new source that starts at the beginning of the data, so one stream can
    // be compared several times. The argument is ignored, as there is no encoding here.
    FilterPtr GetDecodedStream(bool) const override {
        ++m_reads;
        return std::make_unique<Filters::testing::ChunkSource>(m_data, m_window);
    }
    // Counts the requests for decoded data, which lets a test show that a comparison answered
    // without reading. It is mutable because GetDecodedStream is const.
    mutable int m_reads = 0;

private:
    std::string m_data;
    UInt64 m_window;
};

// The size comes from the string and not from a terminator, so zero bytes, as in UTF-16 text, are
// kept. The caller owns the result.
Obj* Bytes(const std::string& s) {
    return new Str(reinterpret_cast<const UInt8*>(s.data()), static_cast<UInt32>(s.size()));
}

// Objects of one document; direct objects made here are freed at the end.
class Objects {
public:
    Objects() : impl(*doc.GetImpl()) {}

    // The document takes over value, so it must not be passed to Keep as well.
    Indirect* Ind(Obj* value) { return impl.AddObj(value); }
    // An indirect dictionary with a single entry. Put on the Indirect stores into the dictionary
    // behind it, so callers can go on adding entries through the returned pointer.
    Indirect* Dict1(const char* key, Obj* value) {
        Indirect* d = SDFDoc::CreateIndirectDict(doc);
        d->Put(Name(key), value);
        return d;
    }
    // Takes ownership of a direct object and returns it with its own type, so that an array or
    // dictionary can be filled afterwards. Use it for the outermost object only: values put into a
    // container are freed by that container and would be freed twice if kept here too.
    template <class T>
    T* Keep(T* direct) {
        m_kept.emplace_back(direct);
        return direct;
    }

    // The order of the members matters. doc must be built before impl, which is bound to its
    // implementation, and m_kept comes last so that it is destroyed first: kept containers may
    // hold references to entries of doc, which still exists at that point.
    SDFDoc doc;
    SDFDocImpl& impl;

private:
    std::vector<std::unique_ptr<Obj>> m_kept;
};

// Sets the tolerance and leaves the other options at their defaults, with an empty memo of equal
// pairs.
ComparisonOptions WithTolerance(double tolerance) {
    ComparisonOptions options;
    options.tolerance = tolerance;
    return options;
}

// IsEqualValue ------------------------------------------------------------------

struct ValueCase {
    const char* what;
    // Builds the two sides inside the Objects of the running test, which must outlive the pair.
    // The table itself therefore holds no objects of a document.
    std::function<std::pair<Obj*, Obj*>(Objects&)> make;
    // False compares references by object number, true by the values they lead to.
    bool follow_refs;
    double tolerance;
    bool equal;
};

const ValueCase kValueCases[] = {
    {"numbers within the tolerance",
     [](Objects& o) { return std::make_pair(o.Keep(new Number(1.0)), o.Keep(new Number(1.005))); },
     false, 0.006, true},
    {"numbers beyond a tighter tolerance",
     [](Objects& o) { return std::make_pair(o.Keep(new Number(1.0)), o.Keep(new Number(1.005))); },
     false, 0.001, false},
    {"equal numbers with tolerance 0 (strict comparison)",
     [](Objects& o) { return std::make_pair(o.Keep(new Number(1.0)), o.Keep(new Number(1.0))); },
     false, 0.0, false},
    {"strings of equal length, different bytes",
     [](Objects& o) { return std::make_pair(o.Keep(Bytes("AB")), o.Keep(Bytes("AC"))); }, false,
     0.006, false},
    {"PDFDocEncoding A against UTF-16BE A",
     [](Objects& o) {
         // The literal is split after \x00 because the A would otherwise be read as another hex
         // digit of the escape. The length 4 keeps the zero byte: FE FF 00 41, the byte order mark
         // and a UTF-16BE "A".
         return std::make_pair(o.Keep(Bytes("A")), o.Keep(Bytes(std::string("\xFE\xFF\x00" "A", 4))));
     },
     false, 0.006, true},
    {"a name and a string of the same bytes",
     [](Objects& o) { return std::make_pair(o.Keep(new Name("ab")), o.Keep(Bytes("ab"))); }, false,
     0.006, false},
    {"arrays of different sizes",
     [](Objects& o) {
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(new Number(1));
         b->PushBack(new Number(1));
         b->PushBack(new Number(2));
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, 0.006, false},
    {"nulls and booleans",
     [](Objects& o) {
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(new Null());
         a->PushBack(new Bool(true));
         b->PushBack(new Null());
         b->PushBack(new Bool(true));
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, 0.006, true},
    {"a reference and a direct value",
     [](Objects& o) { return std::make_pair<Obj*, Obj*>(o.Ind(new Number(3)), o.Keep(new Number(3))); },
     false, 0.006, false},
    {"a reference by its target's value",
     [](Objects& o) { return std::make_pair<Obj*, Obj*>(o.Ind(new Number(3)), o.Keep(new Number(3))); },
     true, 0.006, true},
    {"references to different objects of equal value, by number",
     [](Objects& o) { return std::make_pair<Obj*, Obj*>(o.Ind(new Number(3)), o.Ind(new Number(3))); },
     false, 0.006, false},
    {"references to different objects of equal value, by value",
     [](Objects& o) { return std::make_pair<Obj*, Obj*>(o.Ind(new Number(3)), o.Ind(new Number(3))); },
     true, 0.006, true},
    {"dictionaries with the same entries",
     [](Objects& o) {
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         for (Dict* d : {a, b}) {
             d->Put(Name("A"), new Number(1));
             d->Put(Name("B"), new Name("x"));
         }
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, 0.006, true},
    {"a dictionary with an extra entry holding a new value",
     [](Objects& o) {
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("A"), new Number(1));
         b->Put(Name("A"), new Number(1));
         // This value has no partner in a and was not met before, so it counts as a difference.
         // The next case differs in just that point.
         b->Put(Name("B"), new Number(2));
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, 0.006, false},
    {"a dictionary with an extra entry whose value was compared earlier",
     [](Objects& o) {
         // b holds this object under both A and B. Comparing A meets it first, so when the extra
         // entry B leads to it again it no longer makes the dictionaries unequal.
         Indirect* shared = o.Ind(new Number(1));
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("A"), o.Ind(new Number(1)));
         b->Put(Name("A"), shared);
         b->Put(Name("B"), shared);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, 0.006, true},
    {"a structure referring back to itself",
     [](Objects& o) {
         Indirect* a = o.Dict1("V", new Number(1));
         Indirect* b = o.Dict1("V", new Number(1));
         // Following Self from the pair (a, b) arrives at (a, b) again. The comparison has to
         // notice that and take the pair as equal so far, or it would not end.
         a->Put(Name("Self"), a);
         b->Put(Name("Self"), b);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, 0.006, true},
    {"self-referring structures that differ beside the loop",
     [](Objects& o) {
         Indirect* a = o.Dict1("V", new Number(1));
         // The values 1 and 2 differ, and taking the pair as equal when Self leads back to it must
         // not cover that up.
         Indirect* b = o.Dict1("V", new Number(2));
         a->Put(Name("Self"), a);
         b->Put(Name("Self"), b);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, 0.006, false},
    // A second side that holds one object twice: meeting it again beside a
    // different first object is no reason to call the two equal.
    {"an object shared on one side, compared by value",
     [](Objects& o) {
         Indirect* five = o.Ind(new Number(5));
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(o.Ind(new Number(5)));
         // The first elements are 5 and five, which are equal. Here 7 meets five, an object
         // already seen but in another pair, so the values have to be compared again.
         a->PushBack(o.Ind(new Number(7)));
         b->PushBack(five);
         b->PushBack(five);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, 0.006, false},
};

class IsEqualValueCases : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IsEqualValueCases, Compare) {
    const ValueCase& c = GetParam();
    // Owns or keeps both sides of the pair, so it has to live until the comparison is done.
    Objects objects;
    const auto pair = c.make(objects);
    const ComparisonOptions options = WithTolerance(c.tolerance);
    EXPECT_EQ(pair.first->IsEqualValue(pair.second, c.follow_refs, options), c.equal) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Value, IsEqualValueCases, ::testing::ValuesIn(kValueCases));

TEST(IsEqualValue, SameNumberReferencesAreEqualWithoutLoading) {
    // Two documents without files: loading either entry would fail.
    SDFDoc doc_a;
    SDFDoc doc_b;
    SDFDocImpl& a = *doc_a.GetImpl();
    SDFDocImpl& b = *doc_b.GetImpl();
    // Makes an in-use entry numbered n without an object, so that asking for its value has to load
    // it. The table is first resized to n + 1 entries so that index n exists; for b, 5 is
    // therefore set up before 6.
    auto unloaded = [](SDFDocImpl& impl, UInt32 n) {
        impl.m_xref.Resize(n + 1);
        auto* e = new Indirect(&impl, nullptr, 100, n, 0, Indirect::e_used);
        impl.m_xref.Set(n, e);
        return e;
    };
    Indirect* a5 = unloaded(a, 5);
    Indirect* b5 = unloaded(b, 5);
    Indirect* b6 = unloaded(b, 6);
    const ComparisonOptions options = WithTolerance(0.006);
    // The entries belong to two documents, yet by number 5 equals 5 and differs from 6.
    EXPECT_TRUE(a5->IsEqualValue(b5, false, options));
    EXPECT_FALSE(a5->IsEqualValue(b6, false, options));
    EXPECT_FALSE(a5->IsLoaded());
    // Following the references needs the targets, and loading fails without a file. This shows
    // that the equal answer above came from the numbers alone.
    EXPECT_EQ(MessageOf([&] { a5->IsEqualValue(b5, true, options); }),
              "Document is not attached to a file");
}

// Null is answered with false and does not throw. Identity is tested before the tolerance applies,
// since by tolerance 0 a number would differ from an equal one.
TEST(IsEqualValue, NullOtherIsUnequalAndSameObjectIsEqual) {
    Number n(1);
    const ComparisonOptions options = WithTolerance(0);
    EXPECT_FALSE(n.IsEqualValue(nullptr, true, options));
    EXPECT_TRUE(n.IsEqualValue(&n, true, options));  // even with tolerance 0
}

// A chain of n indirect dictionaries, each naming the next under "Next".
Indirect* Chain(SDFDoc& doc, UInt32 n, double last) {
    // The head counts as the first dictionary and the loop adds n - 1 more: for n = 3 it runs with
    // i = 1 and 2. Only the last one gets V, so two chains of the same length with different last
    // values differ at the deepest level alone.
    Indirect* head = SDFDoc::CreateIndirectDict(doc);
    Indirect* cur = head;
    for (UInt32 i = 1; i < n; ++i) {
        Indirect* next = SDFDoc::CreateIndirectDict(doc);
        cur->Put(Name("Next"), next);
        cur = next;
    }
    cur->Put(Name("V"), new Number(last));
    return head;
}

TEST(IsEqualValue, LongReferenceChainsStopAtTheNestingLimit) {
    SDFDoc doc;
    const ComparisonOptions options = WithTolerance(0.006);
    // Half the limit leaves room for the nesting a comparison adds itself, so these chains are
    // followed to their ends and the last value decides.
    const UInt32 shallow = kMaxNestingDepth / 2;
    EXPECT_TRUE(Chain(doc, shallow, 1)->IsEqualValue(Chain(doc, shallow, 1), true, options));
    EXPECT_FALSE(Chain(doc, shallow, 1)->IsEqualValue(Chain(doc, shallow, 2), true, options));

    // The chains are equal, so no difference can end the walk early and it runs into the limit.
    // The exception takes the place of an answer or a stack overflow, in both forms of the
    // comparison.
    Indirect* a = Chain(doc, 4 * kMaxNestingDepth, 1);
    Indirect* b = Chain(doc, 4 * kMaxNestingDepth, 1);
    EXPECT_EQ(MessageOf([&] { a->IsEqualValue(b, true, options); }), "Exceeds maximum nesting level");
    ComparisonOptions deep;
    EXPECT_EQ(MessageOf([&] { IsEqualValueIgnoring(*a, b, IgnoreSet(), true, deep); }),
              "Exceeds maximum nesting level");
}

// Streams ------------------------------------------------------------------------

struct StreamCase {
    const char* what;
    std::string data_a;
    // The largest piece the stream hands out at a time, which may differ between the two sides.
    UInt64 window_a;
    std::string data_b;
    UInt64 window_b;
    bool equal;
};

// Must be defined before kStreamCases, which copies it: objects of one source file are initialised
// in the order of their definitions. Its 3000 bytes span many windows of 64.
const std::string kLong(3000, 'x');

// With a window of 64 the 3004 bytes of the third case make 46 full pieces (2944 bytes) and one of
// 60, and "tail" and "tall" differ within that last piece. In the fourth case the first 3000 bytes
// agree, so only the leftover byte tells the sides apart.
const StreamCase kStreamCases[] = {
    {"empty data", "", 16, "", 7, true},
    {"same data, different windows", kLong + "tail", 7, kLong + "tail", 1000, true},
    {"a difference in the last partial chunk", kLong + "tail", 64, kLong + "tall", 64, false},
    {"one side longer by one byte", kLong, 64, kLong + "!", 64, false},
    {"one side empty", "", 64, "a", 64, false},
};

class StreamCompareCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamCompareCases, DataAndDictionary) {
    const StreamCase& c = GetParam();
    DataStream a(c.data_a, c.window_a);
    DataStream b(c.data_b, c.window_b);
    // Both dictionaries are still empty, so the data alone decide and the three forms of the
    // comparison have to agree.
    EXPECT_EQ(CompareDecodedStreams(a, b), c.equal) << c.what;
    const ComparisonOptions options;
    EXPECT_EQ(a.IsEqualValue(&b, false, options), c.equal) << c.what;
    ComparisonOptions deep;
    EXPECT_EQ(a.IsEqualValueIgnoring(&b, ObjSet(), false, deep), c.equal) << c.what;
    // Equal data with different dictionaries: unequal.
    a.Put(Name("K"), new Name("x"));
    // For the cases with equal data K is now the only difference; the others stay unequal as
    // before.
    b.Put(Name("K"), new Name("y"));
    EXPECT_FALSE(a.IsEqualValue(&b, false, options)) << c.what;
    ComparisonOptions fresh;  // the memo would still answer the first call's pair
    EXPECT_FALSE(a.IsEqualValueIgnoring(&b, ObjSet(), false, fresh)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamCompareCases, ::testing::ValuesIn(kStreamCases));

TEST(IsEqualValueIgnoring, SameOffsetStreamsSkipTheirDataOnlyWhenStoredInTheFile) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    // The document takes over both streams below. These pointers are kept to reach the read
    // counters, which an Indirect does not offer.
    auto* da = new DataStream("one", 64);
    auto* db = new DataStream("two", 64);
    Indirect* a = impl.AddObj(da);
    Indirect* b = impl.AddObj(db);

    ComparisonOptions options;
    options.same_offset_streams = true;
    // New objects are not stored anywhere yet: the data decide.
    EXPECT_FALSE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));

    a->SetOffset(4000);
    b->SetOffset(4000);
    // The comparison above has read the data, so the counters start again from zero here.
    da->m_reads = db->m_reads = 0;
    // The data are "one" and "two", so the answer true can only come from the equal offsets, and
    // the zero reads confirm it.
    EXPECT_TRUE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
    EXPECT_EQ(da->m_reads + db->m_reads, 0);

    b->SetOffset(5000);
    // The true answer above recorded the pair, and the memo would repeat it here although the
    // offsets now differ.
    options.equal_pairs.clear();
    EXPECT_FALSE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
    // The offsets are made equal again with the option off, so the data decide. The memo needs no
    // clearing this time, because the unequal result before was not recorded.
    options.same_offset_streams = false;
    b->SetOffset(4000);
    EXPECT_FALSE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
}

// IsEqualValueIgnoring -------------------------------------------------------------

struct DeepCase {
    const char* what;
    // Fills the ignore set as it builds the two sides.
    std::function<std::pair<Obj*, Obj*>(Objects&, IgnoreSet&)> make;
    // False compares references by number, true by the content of their targets.
    bool by_content;
    bool equal;
};

const DeepCase kDeepCases[] = {
    {"numbers within the tolerance",
     [](Objects& o, IgnoreSet&) {
         return std::make_pair<Obj*, Obj*>(o.Keep(new Number(1.0)), o.Keep(new Number(1.004)));
     },
     false, true},
    {"numbers exactly the tolerance apart",
     [](Objects& o, IgnoreSet&) {
         return std::make_pair<Obj*, Obj*>(o.Keep(new Number(1.0)), o.Keep(new Number(1.006)));
     },
     false, false},
    {"two dictionaries referring to each other",
     [](Objects& o, IgnoreSet&) {
         Indirect* a = o.Dict1("V", new Number(1));
         Indirect* b = o.Dict1("V", new Number(1));
         // The pair (a, b) leads through Other to (b, a) and from there back to (a, b), so the
         // loop closes after two steps and the equal values of V decide.
         a->Put(Name("Other"), b);
         b->Put(Name("Other"), a);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, true},
    {"references to different objects with the same content, by number",
     [](Objects& o, IgnoreSet&) {
         return std::make_pair<Obj*, Obj*>(o.Dict1("V", new Number(1)), o.Dict1("V", new Number(1)));
     },
     false, false},
    {"references to different objects with the same content, by content",
     [](Objects& o, IgnoreSet&) {
         // The same two objects as in the case before: only by_content changes, and with it the
         // answer.
         return std::make_pair<Obj*, Obj*>(o.Dict1("V", new Number(1)), o.Dict1("V", new Number(1)));
     },
     true, true},
    {"dictionaries differing only in a left-out value",
     [](Objects& o, IgnoreSet& ignore) {
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("A"), new Number(1));
         b->Put(Name("A"), new Number(1));
         // Put answers the stored entry, whose second part is the value. What is left out is this
         // very object, not the key Extra, so another value under that key would still count.
         ignore.objects.insert(b->Put(Name("Extra"), new Number(9))->second);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, true},
    {"a left-out reference matched by one of the same number",
     [](Objects& o, IgnoreSet& ignore) {
         Indirect* r = o.Ind(new Number(1));
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("P"), r);
         b->Put(Name("P"), r);
         ignore.objects.insert(r);
         // With this set a left-out reference is not just skipped: the other side must have a
         // reference of the same number in its place. Both sides hold r here, so they match.
         ignore.match_references = true;
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, true},
    {"a left-out reference with nothing left out on the other side",
     [](Objects& o, IgnoreSet& ignore) {
         Indirect* r = o.Ind(new Number(1));
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("P"), r);
         ignore.objects.insert(r);
         // b has no entry to match r with, so leaving r out does not help. Without this flag the
         // same two dictionaries are equal, as a later case shows.
         ignore.match_references = true;
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, false},
    {"left-out references to different numbers",
     [](Objects& o, IgnoreSet& ignore) {
         Indirect* r = o.Ind(new Number(1));
         Indirect* s = o.Ind(new Number(1));
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(r);
         b->PushBack(s);
         // Both targets hold 1 and both references are left out, yet matching goes by number, and
         // r and s have different ones.
         ignore.objects = {r, s};
         ignore.match_references = true;
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, false},
    {"left-out references without matching: simply skipped",
     [](Objects& o, IgnoreSet& ignore) {
         Indirect* r = o.Ind(new Number(1));
         auto* a = o.Keep(new Dict());
         auto* b = o.Keep(new Dict());
         a->Put(Name("P"), r);
         ignore.objects.insert(r);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, true},
    {"PDFDocEncoding AB against UTF-16BE AB",
     [](Objects& o, IgnoreSet&) {
         // One byte per character on this side against FE FF 00 41 00 42 on the other. As A and B
         // are hex digits, the literal is split after each \x00, and the length 6 keeps the zero
         // bytes.
         return std::make_pair(o.Keep(Bytes("AB")),
                               o.Keep(Bytes(std::string("\xFE\xFF\x00" "A\x00" "B", 6))));
     },
     false, true},
    {"strings of equal length, different bytes",
     [](Objects& o, IgnoreSet&) { return std::make_pair(o.Keep(Bytes("AB")), o.Keep(Bytes("BA"))); },
     false, false},
    {"an array and a dictionary",
     [](Objects& o, IgnoreSet&) { return std::make_pair<Obj*, Obj*>(o.Keep(new Array()), o.Keep(new Dict())); },
     false, false},
    {"arrays of different length",
     [](Objects& o, IgnoreSet&) {
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(new Number(1));
         b->PushBack(new Number(1));
         b->PushBack(new Number(2));
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, false},
    {"arrays of different length whose extra elements are left out",
     [](Objects& o, IgnoreSet& ignore) {
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         a->PushBack(new Number(1));
         // PushBack answers the stored element, which goes straight into the ignore set. b becomes
         // [7 1 2], and without 7 and 2 it leaves [1]: elements are paired after skipping, not by
         // their index.
         ignore.objects.insert(b->PushBack(new Number(7)));
         b->PushBack(new Number(1));
         ignore.objects.insert(b->PushBack(new Number(2)));
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     false, true},
    // The second side loops back on itself while the first goes on to a value
    // of another kind: the loop must not hide the difference.
    {"a loop on one side against a longer chain on the other",
     [](Objects& o, IgnoreSet&) {
         // The walk goes from (a, b) to (inner, b) and then to (99, b), a number against a
         // dictionary. Stopping as soon as b is met again would miss that, so a repeat has to mean
         // the same pair and not the same object.
         Indirect* inner = o.Dict1("K", new Number(99));
         Indirect* a = o.Dict1("K", inner);
         Indirect* b = SDFDoc::CreateIndirectDict(o.doc);
         b->Put(Name("K"), b);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, false},
    {"one object met twice on the second side beside different first objects",
     [](Objects& o, IgnoreSet&) {
         Indirect* five = o.Ind(new Number(5));
         auto* a = o.Keep(new Array());
         auto* b = o.Keep(new Array());
         // This pair of 5 and five is equal and goes into the memo. The next one, 7 and five, is a
         // different pair, so the memo must not answer for it.
         a->PushBack(o.Ind(new Number(5)));
         a->PushBack(o.Ind(new Number(7)));
         b->PushBack(five);
         b->PushBack(five);
         return std::make_pair<Obj*, Obj*>(a, b);
     },
     true, false},
};

class DeepCompareCases : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepCompareCases, Compare) {
    const DeepCase& c = GetParam();
    Objects objects;
    IgnoreSet ignore;
    const auto pair = c.make(objects, ignore);
    ComparisonOptions options = WithTolerance(0.006);
    EXPECT_EQ(IsEqualValueIgnoring(*pair.first, pair.second, ignore, c.by_content, options), c.equal)
        << c.what;
    // The virtual form agrees whenever references need no matching.
    if (!ignore.match_references) {
        // The first call may have filled the memo in options, which would then answer for this
        // call instead of letting it compare.
        ComparisonOptions fresh = WithTolerance(0.006);
        EXPECT_EQ(pair.first->IsEqualValueIgnoring(pair.second, ignore.objects, c.by_content, fresh),
                  c.equal)
            << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepCompareCases, ::testing::ValuesIn(kDeepCases));

TEST(IsEqualValueIgnoring, FreeObjectsCompareByNumber) {
    SDFDoc doc_a;
    SDFDoc doc_b;
    Indirect* a_live = doc_a.GetImpl()->AddObj(new Number(1));
    Indirect* a_free = doc_a.GetImpl()->AddObj(new Number(1));
    // Fills a place so that the next object of this document gets the same number as a_free, the
    // second one added to its own document.
    doc_b.GetImpl()->AddObj(new Number(0));
    Indirect* b_free = doc_b.GetImpl()->AddObj(new Number(2));
    ASSERT_EQ(a_free->GetObjNum(), b_free->GetObjNum());
    doc_a.GetImpl()->FreeObj(a_free);
    doc_b.GetImpl()->FreeObj(b_free);

    ComparisonOptions options;
    // The values were 1 and 2, but for two free entries only the equal numbers count.
    EXPECT_TRUE(IsEqualValueIgnoring(*a_free, b_free, IgnoreSet(), true, options));
    // In this check and the next a free entry faces a live one, which also has another number.
    EXPECT_FALSE(IsEqualValueIgnoring(*a_live, b_free, IgnoreSet(), true, options));
    EXPECT_FALSE(IsEqualValueIgnoring(*a_free, a_live, IgnoreSet(), true, options));
}

TEST(IsEqualValueIgnoring, EqualPairsAreRecordedAndAnsweredInLaterCalls) {
    Objects o;
    Indirect* a = o.Dict1("V", new Number(1));
    Indirect* b = o.Dict1("V", new Number(1));
    ComparisonOptions options = WithTolerance(0.006);
    ASSERT_TRUE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
    // The memo is kept by the addresses of the two objects, first side first.
    EXPECT_EQ(options.equal_pairs.count({a, b}), 1u);
    // Scalars inside are recorded too.
    EXPECT_EQ(options.equal_pairs.count({a->FindObj(Name("V")), b->FindObj(Name("V"))}), 1u);

    // The memo answers before anything is looked at.
    b->Put(Name("V"), new Number(2));
    EXPECT_TRUE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
    options.equal_pairs.clear();
    EXPECT_FALSE(IsEqualValueIgnoring(*a, b, IgnoreSet(), true, options));
    // Unequal pairs are not recorded, and nothing found equal by identity.
    EXPECT_EQ(options.equal_pairs.count({a, b}), 0u);
    // An object compared with itself is answered by identity, so there is nothing worth storing
    // for the pair (a, a).
    EXPECT_TRUE(IsEqualValueIgnoring(*a, a, IgnoreSet(), true, options));
    EXPECT_EQ(options.equal_pairs.count({a, a}), 0u);
}

}  // namespace
}  // namespace kzr::SDF
