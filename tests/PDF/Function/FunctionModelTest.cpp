// The function model: the factory, identity, exponential and stitching
// functions, sharing through the document, and the failures of each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FunctionTestUtil.h"
#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using testing::FailureOf;
using testing::FunctionDoc;

double Eval1(const Function& f, double x) {
    double out[8] = {};
    f.Eval(&x, out);
    return out[0];
}

TEST(FunctionFactory, IdentityNamesInAnyCaseAndOtherNamesFail) {
    for (const char* text : {"Identity", "IDENTITY", "identity"}) {
        SDF::Name name(text);
        Function f(&name);
        EXPECT_EQ(f.GetImpl()->GetType(), FunctionImpl::e_identity) << text;
        EXPECT_EQ(f.GetInputCardinality(), 1);
        EXPECT_EQ(f.GetOutputCardinality(), 1);
        EXPECT_EQ(Eval1(f, 7.5), 7.5);  // no clipping
    }
    SDF::Name foo("Foo");
    EXPECT_EQ(FailureOf([&] { Function f(&foo); }), "Unknown function type.");
}

struct BuildCase {
    const char* defect;
    std::string object;
    const char* message;  // "" for a function that builds
};

std::string Repeat(const char* item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += item;
    return out;
}

TEST(FunctionFactory, ConstructionChecksEachKey) {
    const std::vector<BuildCase> cases = {
        {"type truncated", "<< /FunctionType 2.9 /Domain [0 1] /N 1 >>", ""},
        {"type 1 unknown", "<< /FunctionType 1 /Domain [0 1] /N 1 >>", "Unknown function type."},
        {"no type", "<< /Domain [0 1] /N 1 >>", "The dictionary does not contain required key: FunctionType"},
        {"no domain", "<< /FunctionType 2 /N 1 >>", "The dictionary does not contain required key: Domain"},
        {"2050 domain numbers", "<< /FunctionType 2 /N 1 /Domain [" + Repeat("0 ", 2050) + "] >>",
         "Function has invalid number of inputs."},
        {"2050 range numbers", "<< /FunctionType 2 /N 1 /Domain [0 1] /Range [" + Repeat("0 ", 2050) + "] >>",
         "Function has invalid number of outputs."},
        {"exponential of two inputs", "<< /FunctionType 2 /N 1 /Domain [0 1 0 1] >>",
         "Exponential function expects a single input."},
        {"C0 against range", "<< /FunctionType 2 /N 1 /Domain [0 1] /Range [0 1] /C0 [0 0] >>",
         "Invalid size of function's C0 array."},
        {"C1 against range", "<< /FunctionType 2 /N 1 /Domain [0 1] /Range [0 1] /C1 [0 0] >>",
         "Invalid size of function's C1 array."},
        {"no N", "<< /FunctionType 2 /Domain [0 1] >>", "The dictionary does not contain required key: N"},
        {"stitching of two inputs", "<< /FunctionType 3 /Domain [0 1 0 1] /Functions [] /Bounds [] /Encode [] >>",
         "Stitching function expects a single input value"},
        {"no subfunctions", "<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
         "Invalid size of Stitching Bounds array"},
        {"bounds of k", "<< /FunctionType 3 /Domain [0 1] /Functions [/Identity /Identity] /Bounds [0.2 0.5] "
                        "/Encode [0 1 0 1] >>",
         "Invalid size of Stitching Bounds array"},
        {"encode of 2k-1", "<< /FunctionType 3 /Domain [0 1] /Functions [/Identity /Identity] /Bounds [0.5] "
                           "/Encode [0 1 0] >>",
         "Invalid size of Stitching Encode array"},
        {"subfunctions differ in outputs",
         "<< /FunctionType 3 /Domain [0 1] /Functions [/Identity << /FunctionType 2 /Domain [0 1] /N 1 "
         "/C0 [0 0] /C1 [1 1] >>] /Bounds [0.5] /Encode [0 1 0 1] >>",
         "Stitching functions must have the same cardinality"},
        // The caller sizes its buffer by the stitching function's own
        // /Range, so a subfunction writing more outputs is refused.
        {"own range narrower than subfunctions",
         "<< /FunctionType 3 /Domain [0 1] /Range [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 "
         "/C0 [0 0] /C1 [1 1] >>] /Bounds [] /Encode [0 1] >>",
         "Stitching functions must have the same cardinality"},
    };
    for (const BuildCase& c : cases) {
        FunctionDoc doc({c.object});
        EXPECT_EQ(FailureOf([&] { Function f(doc.Get(2)); }), c.message) << c.defect;
    }
}

TEST(FunctionFactory, DomainCountsHalvesRoundedDown) {
    FunctionDoc doc({"<< /FunctionType 4 /Domain [" + Repeat("0 1 ", 1024) + "] /Range [0 1] /Length 3 >>\n"
                     "stream\n{ }\nendstream",
                     "<< /FunctionType 2 /Domain [0 1 5] /N 1 >>"});
    EXPECT_EQ(Function(doc.Get(2)).GetInputCardinality(), 1024);
    EXPECT_EQ(Function(doc.Get(3)).GetInputCardinality(), 1);
}

TEST(Exponential, EvaluatesAndLimits) {
    FunctionDoc doc({"<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [0] /C1 [1] >>",
                     "<< /FunctionType 2 /Domain [0 4] /N 3 >>",
                     "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] >>",
                     "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0.5] /C1 [1 1.5] /Range [0 1 0 1] >>",
                     // /C1 wins without /Range; the shorter /C0 reads as zeros.
                     "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0.5] /C1 [1 1 1] >>"});
    const Function square(doc.Get(2));
    EXPECT_EQ(Eval1(square, 0.5), 0.25);
    EXPECT_EQ(Eval1(square, 2), 1);
    EXPECT_EQ(Eval1(square, -1), 0);
    EXPECT_EQ(Eval1(Function(doc.Get(3)), 2), 8);  // x^N without C0 and C1
    EXPECT_EQ(Function(doc.Get(4)).GetOutputCardinality(), 3);
    double out[3];
    double x = 1;
    Function(doc.Get(5)).Eval(&x, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);  // 1.5 limited to the range
    const Function padded(doc.Get(6));
    ASSERT_EQ(padded.GetOutputCardinality(), 3);
    x = 0;
    padded.Eval(&x, out);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
}

// Subfunctions that report their input: N 1, C0 [0], C1 [1] over a wide
// domain, plus an offset that tells which one ran.
std::string Tagged(int tag) {
    return "<< /FunctionType 2 /Domain [-100 100] /N 1 /C0 [" + std::to_string(tag * 10) + "] /C1 [" +
           std::to_string(tag * 10 + 1) + "] >>";
}

TEST(Stitching, ChoosesTheSubfunctionAndEncodes) {
    struct Case {
        std::string bounds;
        int k;
        double x;
        double expected;  // 10 * subfunction + t
    };
    const std::vector<Case> cases = {
        {"[0.5]", 2, 0.5, 10 + 0},      // an inner boundary goes right, t = 0
        {"[0.5]", 2, 1, 10 + 1},        // the last interval includes Domain high
        {"[0.5]", 2, 0.25, 0 + 0.5},
        {"[0.5]", 2, 7, 10 + 1},        // limited to the domain
        {"[0.5 0.5]", 3, 0.5, 20 + 0},  // equal bounds: the third one
        {"[1]", 2, 1, 10 + 0},          // zero-width interval: t = E[2]
    };
    for (const Case& c : cases) {
        std::string funcs;
        std::string encode;
        for (int i = 0; i < c.k; ++i) {
            funcs += Tagged(i) + " ";
            encode += "0 1 ";
        }
        FunctionDoc doc({"<< /FunctionType 3 /Domain [0 1] /Functions [" + funcs + "] /Bounds " + c.bounds +
                         " /Encode [" + encode + "] >>"});
        EXPECT_DOUBLE_EQ(Eval1(Function(doc.Get(2)), c.x), c.expected) << c.bounds << " at " << c.x;
    }
}

// A stitching function that lists itself, directly or through another,
// would build its subfunctions without end before it is ever registered.
TEST(Stitching, ThatContainsItselfFailsInsteadOfRecursing) {
    const std::vector<std::vector<std::string>> files = {
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity 3 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
         "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>"},
    };
    for (const auto& objects : files) {
        FunctionDoc doc(objects);
        EXPECT_EQ(FailureOf([&] { Function f(doc.Get(2)); }),
                  "Functions are nested too deeply (a function may contain itself).");
    }
    // A deep but finite chain still builds.
    std::vector<std::string> chain;
    for (int i = 0; i < 20; ++i) {
        chain.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(i + 3) +
                        " 0 R] /Bounds [] /Encode [1 0] >>");
    }
    chain.push_back("/Identity");
    FunctionDoc doc(chain);
    EXPECT_DOUBLE_EQ(Eval1(Function(doc.Get(2)), 0.25), 0.25);  // reversed an even number of times
}

TEST(FunctionHandle, SharesOneImplementationPerDocumentObject) {
    FunctionDoc doc({"<< /FunctionType 2 /Domain [0 1] /N 1 >>"});
    FunctionImpl* impl = nullptr;
    {
        Function a(doc.Get(2));
        Function b(doc.Get(2));
        impl = a.GetImpl();
        EXPECT_EQ(b.GetImpl(), impl);
        Function c = a;
        EXPECT_EQ(c.GetImpl(), impl);
    }
    // The registry keeps it after its handles are gone.
    Function again(doc.Get(2));
    EXPECT_EQ(again.GetImpl(), impl);

    // Outside any document: an implementation of its own per handle chain,
    // deleted with its last handle (ASan sees a leak or a double free).
    SDF::Dict dict;
    SDF::PutNumber(dict, SDF::BuiltinName::kFunctionType, 2);
    SDF::PutNumber(dict, SDF::BuiltinName::kN, 1);
    SDF::Array* domain = SDF::PutArray(dict, SDF::BuiltinName::kDomain);
    SDF::PushBackNumber(*domain, 0);
    SDF::PushBackNumber(*domain, 1);
    Function free1(&dict);
    Function free2 = free1;
    EXPECT_EQ(free1.GetImpl(), free2.GetImpl());
    EXPECT_EQ(Eval1(free2, 0.5), 0.5);
    EXPECT_TRUE(Function(nullptr).IsEmpty());
}

// A default-constructed handle (a colour space or shading without its
// function) reports instead of following a null implementation.
TEST(FunctionHandle, OperationsOfAnEmptyHandleFail) {
    const Function empty;
    ASSERT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetImpl(), nullptr);
    double in[1] = {0.5}, out[4] = {};
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"GetInputCardinality", [&] { empty.GetInputCardinality(); }},
        {"GetOutputCardinality", [&] { empty.GetOutputCardinality(); }},
        {"Eval", [&] { empty.Eval(in, out); }},
    };
    for (const auto& c : cases) {
        const support::ExceptionReport report = support::CatchReport(c.call);
        EXPECT_TRUE(report.thrown) << c.operation;
        EXPECT_EQ(report.message, "NULL Function") << c.operation;
        EXPECT_EQ(report.condition, "GetImpl()") << c.operation;
    }
    EXPECT_EQ(out[0], 0);
    // A copy of an empty handle is empty and fails alike.
    const Function copy = empty;
    EXPECT_EQ(support::MessageOf([&] { copy.Eval(in, out); }), "NULL Function");
}

// Another kind of shared resource registered for the same object.
class OtherResource : public SDF::SharedResource {
public:
    explicit OtherResource(SDF::Obj* obj) : mp_obj(obj) {}
    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    SDF::SDFDoc* GetDoc() const override { return mp_obj->GetDoc(); }

private:
    SDF::Obj* mp_obj;
};

TEST(FunctionHandle, ObjectRegisteredAsAnotherResourceGetsAFunctionOfItsOwn) {
    FunctionDoc doc({"<< /FunctionType 2 /Domain [0 1] /N 2 >>"});
    SDF::ResourceHandle other;
    ASSERT_TRUE(other.Register(new OtherResource(doc.Get(2))));
    const Function f(doc.Get(2));
    ASSERT_NE(f.GetImpl(), nullptr);
    EXPECT_NE(static_cast<SDF::SharedResource*>(f.GetImpl()), other.Get());
    EXPECT_EQ(f.GetImpl()->GetType(), FunctionImpl::e_exponential);
    EXPECT_EQ(Eval1(f, 0.5), 0.25);
}

}  // namespace
}  // namespace kzr::PDF
