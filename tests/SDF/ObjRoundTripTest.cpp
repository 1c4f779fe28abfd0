// Written objects read back: random trees of every kind (all byte values in
// names and strings, numbers of the whole double range, references, deep and
// wide containers) are written, parsed again and compared by value.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/Str.h"
#include "SDF/ParserTestUtil.h"

namespace kzr::SDF {
namespace {

std::string Written(const Obj& obj) {
    Filters::testing::StringSink sink(4096);
    Filters::FilterWriter writer(&sink);
    obj.Write(writer, nullptr);
    writer.Flush();
    return sink.m_out;
}

// Reads exactly one object from the text; references become doc's entries.
std::unique_ptr<Obj> Parse(const std::string& text, SDFDocImpl* doc) {
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
    ObjParser parser(doc, &input);
    EXPECT_TRUE(parser.GetObj()) << text;
    std::unique_ptr<Obj> obj(parser.TakeTopObj());
    parser.ReadToken();
    EXPECT_EQ(parser.GetTokenSize(), 0u) << "left after the object: " << parser.GetToken();
    return obj;
}

// Every number written reads back as the same double (-0 as 0).
bool SameNumber(double a, double b) { return a == b; }

bool SameValue(const Obj* a, const Obj* b) {
    if (!a || !b) return a == b;
    if (a->IsIndirect() || b->IsIndirect()) return a == b;
    if (a->GetType() != b->GetType()) return false;
    switch (a->GetType()) {
    case Obj::e_null: return true;
    case Obj::e_bool: return a->GetBool() == b->GetBool();
    case Obj::e_number: return SameNumber(a->GetNumber(), b->GetNumber());
    case Obj::e_name: return std::string(a->GetName()) == b->GetName();
    case Obj::e_string:
        return a->Size() == b->Size() &&
               std::string(reinterpret_cast<const char*>(a->GetBuffer()), a->Size()) ==
                   std::string(reinterpret_cast<const char*>(b->GetBuffer()), b->Size());
    case Obj::e_array:
        if (a->Size() != b->Size()) return false;
        for (UInt32 i = 0; i < a->Size(); ++i) {
            if (!SameValue(a->GetAt(i), b->GetAt(i))) return false;
        }
        return true;
    case Obj::e_dict: {
        if (a->Size() != b->Size()) return false;
        for (auto i = a->DictBegin(), j = b->DictBegin(); i != a->DictEnd(); ++i, ++j) {
            if (std::string(i->first->GetName()) != j->first->GetName()) return false;
            if (!SameValue(i->second, j->second)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// Where two trees first differ, as the path down to it and both values.
std::string FirstDifference(const Obj* a, const Obj* b, const std::string& where = "") {
    if (SameValue(a, b)) return "";
    if (a && b && !a->IsIndirect() && !b->IsIndirect() && a->GetType() == b->GetType()) {
        if (a->IsArray() && a->Size() == b->Size()) {
            for (UInt32 i = 0; i < a->Size(); ++i) {
                std::string d = FirstDifference(a->GetAt(i), b->GetAt(i), where + "/" + std::to_string(i));
                if (!d.empty()) return d;
            }
        }
        if (a->IsDict() && a->Size() == b->Size()) {
            for (auto i = a->DictBegin(), j = b->DictBegin(); i != a->DictEnd(); ++i, ++j) {
                std::string d = FirstDifference(i->second, j->second, where + "/" + test::Describe(i->first));
                if (!d.empty()) return d;
            }
        }
    }
    std::string out = "at " + where + ": " + test::Describe(a) + " became " + test::Describe(b);
    if (a && !a->IsIndirect() && !a->IsContainer()) out += " (written " + Written(*a) + ")";
    return out;
}

// A fixed-seed source of random object trees.
class TreeMaker {
public:
    TreeMaker(UInt32 seed, SDFDoc* doc) : m_random(seed), mp_doc(doc) {
        if (!doc) return;
        for (int i = 0; i < 4; ++i) m_refs[i] = doc->GetImpl()->AddObj(new Number(i));
    }

    Obj* Make(int depth) {
        const int kinds = depth > 0 ? 10 : 7;
        switch (Below(kinds)) {
        case 0: return new Null();
        case 1: return new Bool(Below(2) == 1);
        case 2: return new Number(MakeNumber());
        case 3: return MakeName();
        case 4: return MakeString();
        case 5: return MakeString();
        case 6: return mp_doc ? static_cast<Obj*>(m_refs[Below(4)]) : new Number(MakeNumber());
        case 7: case 8: return MakeArray(depth - 1);
        default: return MakeDict(depth - 1);
        }
    }

    double MakeNumber() {
        static const double kExtremes[] = {
            0.0, -0.0, 1, -1, 2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0,
            2251799813685246.0,   // the largest whole number written as an integer
            -2251799813685248.0,  // the smallest
            0.5, -0.000001, 1e-37, 123456e30, 999999e32, 1e38, 1e41, -1e42,
            1.7976931348623157e308, 4.9406564584124654e-324, 0.1, 595.275591,
        };
        switch (Below(5)) {
        case 0: return kExtremes[Below(sizeof kExtremes / sizeof kExtremes[0])];
        case 1: return static_cast<double>(static_cast<Int64>(m_random() % 4000001) - 2000000);
        case 2: {
            // Any finite double.
            for (;;) {
                const UInt64 bits = (UInt64{m_random()} << 32) | m_random();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                if (std::isfinite(value)) return value;
            }
        }
        default: {
            // Up to six significant digits, from 1e-37 to 1e28.
            const double mantissa = static_cast<double>(1 + Below(999999));
            const int exponent = static_cast<int>(Below(60)) - 37;
            const double value = mantissa * std::pow(10.0, exponent);
            return Below(2) ? -value : value;
        }
        }
    }

    // Any bytes but zero, which ends a name's text.
    std::string MakeNameText() {
        std::string text(Below(9), '\0');
        for (char& c : text) c = static_cast<char>(1 + Below(255));
        return text;
    }

    Obj* MakeName() { return new Name(MakeNameText()); }

    Obj* MakeString() {
        std::string bytes(Below(3) == 0 ? Below(300) : Below(12), '\0');
        for (char& c : bytes) c = static_cast<char>(Below(256));
        return new Str(reinterpret_cast<const UInt8*>(bytes.data()), static_cast<UInt32>(bytes.size()));
    }

    Obj* MakeArray(int depth) {
        auto array = std::make_unique<Array>();
        const UInt32 n = Below(8) == 0 ? 40 + Below(80) : Below(6);
        for (UInt32 i = 0; i < n; ++i) array->PushBack(Make(depth));
        return array.release();
    }

    Obj* MakeDict(int depth) {
        auto dict = std::make_unique<Dict>();
        const UInt32 n = Below(7);
        for (UInt32 i = 0; i < n; ++i) dict->Put(Name(MakeNameText()), Make(depth));
        return dict.release();
    }

    UInt32 Below(UInt32 n) { return static_cast<UInt32>(m_random() % n); }

private:
    std::mt19937 m_random;
    SDFDoc* mp_doc;
    Indirect* m_refs[4] = {};
};

TEST(ObjRoundTrip, RandomTreesReadBackAsWritten) {
    TreeMaker maker(20240611, nullptr);
    for (int round = 0; round < 400; ++round) {
        std::unique_ptr<Obj> tree(maker.Make(5));
        const std::string text = Written(*tree);
        std::unique_ptr<Obj> back = Parse(text, nullptr);
        ASSERT_EQ(FirstDifference(tree.get(), back.get()), "") << "round " << round;
        // Writing what was read gives the same bytes again.
        EXPECT_EQ(Written(*back), text) << "round " << round;
    }
}

TEST(ObjRoundTrip, ReferencesAndHexadecimalStringsInADocument) {
    for (bool hex : {false, true}) {
        SDFDoc doc;
        SDFDocImpl& impl = *doc.GetImpl();
        impl.m_save.m_hex_strings = hex;
        TreeMaker maker(hex ? 7 : 8, &doc);
        for (int round = 0; round < 200; ++round) {
            auto* tree = new Array();
            impl.AddObj(tree);  // its strings now belong to the document
            for (int i = 0; i < 3; ++i) tree->PushBack(maker.Make(4));
            const std::string text = Written(*tree);
            std::unique_ptr<Obj> back = Parse(text, &impl);
            ASSERT_EQ(FirstDifference(tree, back.get()), "") << "hex " << hex << " round " << round;
        }
    }
}

TEST(ObjRoundTrip, DelimiterNeighbours) {
    // Values that end right where the next token begins.
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_save.m_hex_strings = true;
    auto* dict = new Dict();
    impl.AddObj(dict);
    dict->Put(Name("H"), new Str("A"));
    dict->Put(Name(""), new Name(""));
    auto* inner = new Dict();
    inner->Put(Name("Z"), new Str(""));
    dict->Put(Name("I"), inner);
    const std::string text = Written(*dict);
    EXPECT_EQ(text, "<<///H<41>/I<</Z<>>>>>");
    EXPECT_TRUE(SameValue(dict, Parse(text, &impl).get()));
}

// The writer and the reader share one nesting bound: the deepest object
// written reads back, and one level more is refused by the writer rather
// than written into a file that cannot be read.
TEST(ObjRoundTrip, TheDeepestObjectWrittenReadsBack) {
    auto deep = std::make_unique<Array>();
    deep->PushBack(new Str("\\)"));
    for (UInt32 i = 1; i < kMaxSyntaxNesting; ++i) {
        auto outer = std::make_unique<Array>();
        outer->PushBack(deep.release());
        deep = std::move(outer);
    }
    const std::string text = Written(*deep);
    EXPECT_EQ(text.find_first_not_of('['), kMaxSyntaxNesting);
    EXPECT_TRUE(SameValue(deep.get(), Parse(text, nullptr).get()));

    // A dictionary around it is one level too many for both.
    Dict too_deep;
    too_deep.Put(Name("K"), deep.release());
    EXPECT_THROW(Written(too_deep), Common::Exception);
    const std::string deeper = "<</K " + text + ">>";
    Filters::ExtBufInputFilter deeper_input(reinterpret_cast<const unsigned char*>(deeper.data()), deeper.size());
    ObjParser parser(nullptr, &deeper_input);
    EXPECT_THROW(parser.GetObj(), Common::Exception);
}

// Saves walk and write the deepest object as well, and the saved file
// gives it back.
TEST(ObjRoundTrip, TheDeepestObjectSurvivesASaveAndReopening) {
    // A bare document without a catalog: only the deep object matters here.
    for (const UInt32 flags : {UInt32{SDFDoc::e_no_object_streams | SDFDoc::e_allow_missing_catalog},
                               UInt32{SDFDoc::e_allow_missing_catalog}}) {
        SDFDoc doc;
        auto deep = std::make_unique<Array>();
        deep->PushBack(new Number(0.1));
        for (UInt32 i = 1; i < kMaxSyntaxNesting; ++i) {
            auto outer = std::make_unique<Array>();
            outer->PushBack(deep.release());
            deep = std::move(outer);
        }
        Indirect* entry = doc.GetImpl()->AddObj(deep.release());
        doc.GetTrailer()->Put(Name("KzrDeep"), entry);
        const std::string saved = test::SaveToString(doc, flags);
        auto back = test::OpenBytes(saved);
        Obj* read = back->GetImpl()->GetObj(entry->GetObjNum())->Resolve(true);
        EXPECT_EQ(FirstDifference(entry->Resolve(false), read), "") << flags;
    }
}

}  // namespace
}  // namespace kzr::SDF
