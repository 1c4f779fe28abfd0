// The bridge between engine objects and the toolkit's COS objects: kinds,
// number equality, conversion, the engine's catalog dictionaries, dictionary
// copies and comparisons, record references kept in strings, debug text.
// What reaches a saved file is read back with pikepdf.
#include "PageModel/ZQBridge.h"

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kzr::PageModel;
namespace SDF = kzr::SDF;
using kzr::PDF::PDFDoc;

namespace zqbridge_test {

// One page with an image XObject.
PDFDoc SmallDoc() {
    // Tests reach these objects by number, so renumbering them breaks tests far from here: 3 is
    // the page, 4 the image stream, and 6 a font that the page's resources do not name.
    return kzr::PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 4 0 R >> >> "
            "/Contents 5 0 R >>"},
        {4, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Length LEN >>\nstream\n\x80\nendstream"},
        {5, "<< /Length LEN >>\nstream\nq 100 0 0 100 50 50 cm /Im1 Do Q\nendstream"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Bodoni /Name /F1 /FirstChar 32 /LastChar 33 /Widths [250 300] >>"},
    });
}

// Each test gets a restarted engine, its own PDF and one engine document bound to that PDF.
// Handles, interned names and identity numbers therefore start afresh, which tests that expect
// exact numbers rely on.
class ZQBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears global state that an earlier test in the same process may have left, so that
        // zqdInit starts from nothing. It also runs before the very first test, when there is no
        // engine to end.
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_pdf = std::make_unique<PDFDoc>(SmallDoc());
        // The engine document is given a plain pointer to the PDF, so m_pdf must outlive m_doc.
        m_doc = zqDocCreate(m_pdf.get(), "/data/in/report.pdf");
        ASSERT_NE(m_doc, nullptr) << vqnGetErrorMessage();
    }
    void TearDown() override {
        // The order mirrors SetUp: the engine document goes while its PDF and the engine still
        // exist, then the PDF, then the engine. GoogleTest runs TearDown even after a failed
        // assertion in SetUp, so m_doc can be null here.
        zqDocFree(m_doc);
        m_pdf.reset();
        zqdTerm();
    }

    // The object stays the property of the PDF; callers only borrow it and must not delete it.
    SDF::Obj* Obj(unsigned n) { return m_pdf->GetSDFDoc()->GetObj(n); }

    // The saved file, uncompressed and without object streams.
    std::string Saved() {
        const kzr::UInt8* bytes = nullptr;
        kzr::UInt64 size = 0;
        m_pdf->GetSDFDoc()->Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        // Copied by length, because the stream data of a saved PDF may hold zero bytes that would
        // end a C string early.
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }

    std::unique_ptr<PDFDoc> m_pdf;
    ZQDoc* m_doc = nullptr;
};

// Runs a pikepdf script on the saved file (its path is argv[1]); skips when
// pikepdf is missing.
std::string Pikepdf(const std::string& file, const char* script) {
    // Error output is kept, so a Python traceback becomes part of the returned text. A failing
    // script then shows up in the caller's comparison with its reason, without an assertion in
    // this helper.
    const kzr::support::CommandResult result = kzr::support::RunCommand(
        {kzr::support::Python(), "-c", script, file}, kzr::support::ErrorOutput::e_keep);
    if (!result.ran || result.status != 0) return "pikepdf failed: " + result.output;
    return result.output;
}

// A macro and not a function, so that KZR_SKIP_MISSING expands in the body of the test itself. It
// belongs at the top of a test, before any work that a skip would waste.
#define KZR_NEED_PIKEPDF()                                                                                \
    do {                                                                                                  \
        const kzr::support::CommandResult probe_ = kzr::support::RunCommand(                             \
            {kzr::support::Python(), "-c", "import pikepdf"}, kzr::support::ErrorOutput::e_discard);      \
        if (!probe_.ran || probe_.status != 0) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");            \
    } while (0)

TEST_F(ZQBridgeTest, EngineKindsOfCosObjects) {
    SDF::Obj* image = Obj(4);
    // A row either owns a fresh object in obj or borrows one of the PDF's in shared. The last row
    // has neither and so tests a null pointer.
    const struct {
        std::unique_ptr<SDF::Obj> obj;
        SDF::Obj* shared;
        std::uint8_t kind;
        const char* why;
    } cases[] = {
        {std::make_unique<SDF::Number>(3.0004), nullptr, kZQInt, "within 0.0005 of its integer part"},
        {std::make_unique<SDF::Number>(3.0005), nullptr, kZQReal, "at 0.0005 it is a real"},
        {std::make_unique<SDF::Number>(-2.0003), nullptr, kZQInt, "truncation towards zero"},
        {std::make_unique<SDF::Number>(-2.9998), nullptr, kZQReal, "not rounded to -3"},
        {std::make_unique<SDF::Name>("A"), nullptr, kZQName, "name"},
        {std::make_unique<SDF::Str>("A"), nullptr, kZQString, "string"},
        {std::make_unique<SDF::Bool>(true), nullptr, kZQBool, "bool"},
        {std::make_unique<SDF::Dict>(), nullptr, kZQDict, "dict"},
        {std::make_unique<SDF::Array>(), nullptr, kZQArray, "array"},
        {std::make_unique<SDF::Null>(), nullptr, kZQNull, "null"},
        {nullptr, image, kZQCosStream, "stream (through its reference)"},
        {nullptr, nullptr, kZQNull, "no object"},
    };
    // The integer test measures the distance to the truncated value. For -2.0003 that is 0.0003
    // from -2, an integer; -2.9998 truncates to -2 as well, lies 0.9998 away, and so is a real
    // although -3 is much nearer.
    for (const auto& c : cases) {
        const SDF::Obj* obj = c.obj ? c.obj.get() : c.shared;
        EXPECT_EQ(zqCosKind(obj), c.kind) << c.why;
        EXPECT_TRUE(zqCosIsKind(obj, c.kind)) << c.why;
    }
    // zqCosKind gives one kind for a number, but zqCosIsKind accepts either number kind for it.
    // Code that must tell integers from reals therefore has to compare the result of zqCosKind.
    SDF::Number integral(2);
    EXPECT_TRUE(zqCosIsKind(&integral, kZQReal)) << "both number kinds stand for Number";
    EXPECT_FALSE(zqCosIsKind(&integral, kZQName));
}

TEST_F(ZQBridgeTest, ObjectEquality) {
    auto num = [](double v) { return std::make_unique<SDF::Number>(v); };
    // Numbers must agree in kind before their values count. 3.0004 and 3.9 both truncate to 3, yet
    // one is an integer and the other a real, so they differ. 2.0007 is 0.0007 away from 2, hence
    // a real, and does not equal 2.0. Two empty dictionaries are unequal as well: comparing
    // contents is the work of zqDictsDiffer.
    const struct {
        std::unique_ptr<SDF::Obj> a, b;
        bool equal;
        const char* why;
    } cases[] = {
        {num(2.0), num(2.0003), true, "both integral"},
        {num(2.5), num(2.5004), true, "reals within the tolerance"},
        {num(2.5), num(2.6), false, "reals apart"},
        {num(2.0), num(2.0007), false, "a real beside an integer"},
        {num(3.0004), num(3.9), false, "integral 3 against real 3.9"},
        {num(-2.0003), num(-2.0), true, "negative integral"},
        {std::make_unique<SDF::Name>("Helv"), std::make_unique<SDF::Str>("Helv"), false, "name against string"},
        {std::make_unique<SDF::Name>("Helv"), std::make_unique<SDF::Name>("Helv"), true, "names of one text"},
        {std::make_unique<SDF::Name>("Helv"), std::make_unique<SDF::Name>("Helvx"), false, "names differ"},
        {std::make_unique<SDF::Str>("ab"), std::make_unique<SDF::Str>("ab"), true, "strings of one value"},
        {std::make_unique<SDF::Bool>(true), std::make_unique<SDF::Bool>(false), false, "bools"},
        {std::make_unique<SDF::Null>(), nullptr, true, "Null and nothing"},
        {num(1), nullptr, false, "one missing"},
        {std::make_unique<SDF::Dict>(), std::make_unique<SDF::Dict>(), false, "distinct dictionaries"},
    };
    // Each pair is tried both ways round, since a check that looks at the kind or the null of its
    // first argument alone would pass in one direction only.
    for (const auto& c : cases) {
        EXPECT_EQ(zqObjectsEqual(c.a.get(), c.b.get()), c.equal) << c.why;
        EXPECT_EQ(zqObjectsEqual(c.b.get(), c.a.get()), c.equal) << c.why << " (swapped)";
    }
}

TEST_F(ZQBridgeTest, DictionaryComparisonAndCopy) {
    // Two requests give two separate dictionaries, so a and b can be filled independently.
    SDF::Obj* a = zqDocAnonDict(m_doc);
    SDF::Obj* b = zqDocAnonDict(m_doc);
    zqCosPutInt(a, "W", 1);
    zqCosPutReal(b, "W", 1.0003f);
    zqCosPutName(a, "N", "X");
    zqCosPutName(b, "N", "X");
    EXPECT_EQ(zqDictsDiffer(a, b), 0) << "1 and 1.0003 are the same width";
    zqCosPutName(b, "N", "Y");
    // The status is sticky, so it is cleared first; otherwise the next check could read one left
    // by an earlier call.
    vqnClearError();
    EXPECT_EQ(zqDictsDiffer(a, b), 1);
    EXPECT_EQ(vqnGetError(), kVqnCancelled);
    EXPECT_STREQ(vqnGetErrorMessage(), "dicts differ");
    // Now a holds W and N while b holds W and M. Both have two entries, so comparing sizes would
    // not reveal the difference; the keys themselves must be looked up.
    zqCosErase(b, "N");
    zqCosPutInt(b, "M", 0);
    vqnClearError();
    EXPECT_EQ(zqDictsDiffer(a, b), 1) << "a key missing from the other";
    EXPECT_EQ(vqnGetError(), 0) << "a missing key differs without a status";
    EXPECT_EQ(zqDictsDiffer(a, nullptr), 1);
    EXPECT_EQ(zqDictsDiffer(nullptr, nullptr), 0);

    // VQUID is the one entry that a copy leaves out, while W and N come across unchanged. The
    // indirect case below gets an object number of its own, so that changes to the copy cannot
    // land in the source object.
    zqCosPutInt(a, "VQUID", 77);
    SDF::Obj* copy = zqDocCopyDict(m_doc, a);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsIndirect()) << "a direct dictionary is copied as an anonymous one";
    EXPECT_EQ(zqCosGetAny(copy, "VQUID"), nullptr);
    EXPECT_EQ(zqCosNumberI(zqCosGetNumber(copy, "W")), 1);
    EXPECT_TRUE(zqCosIsName(zqCosGetAny(copy, "N"), "X"));
    SDF::Obj* indirect = zqDocNewIndirectDict(m_doc);
    zqCosPutInt(indirect, "K", 5);
    SDF::Obj* copy2 = zqDocCopyDict(m_doc, indirect);
    ASSERT_NE(copy2, nullptr);
    EXPECT_TRUE(copy2->IsIndirect());
    EXPECT_NE(copy2->GetObjNum(), indirect->GetObjNum());
    EXPECT_EQ(zqCosNumberI(zqCosGetNumber(copy2, "K")), 5);
}

// Engine values reach the file as the engine stores them; pikepdf reads them.
TEST_F(ZQBridgeTest, ConvertedEngineValuesReadBackFromTheFile) {
    // Comes first, so that nothing is built when the values could not be read back anyway.
    KZR_NEED_PIKEPDF();
    VqnChainBlock* pool = m_doc->pool;
    ZQDict* dict = zqDictCreate(m_doc, pool);
    ASSERT_NE(dict, nullptr);
    // This one value is refilled for every put below. That works because zqDictPut keeps what it
    // was given: Big and Half both come back with their own values at the end.
    ZQObj v{};
    // 16777217 is 2^24 + 1, the first whole number that a 32-bit float cannot hold. Passing
    // through one rounds it to 16777216, the value expected from the file.
    ASSERT_EQ(zqDictPut(dict, pool, "Big", zqObjMakeInt(&v, 16777217)), 0);
    ASSERT_EQ(zqDictPut(dict, pool, "Half", zqObjMakeReal(&v, 0.5f)), 0);
    ASSERT_EQ(zqDictPut(dict, pool, "Kind", zqObjMakeName(&v, "Morwen")), 0);
    ASSERT_EQ(zqDictPut(dict, pool, "On", zqObjMakeBool(&v, 1)), 0);
    // The length is given because the text has a zero byte in the middle. All three bytes must
    // survive, which the script shows as hex 610062.
    ZQString* text = zqStringCreate(pool, "a\0b", 3);
    ASSERT_EQ(zqDictPut(dict, pool, "Bytes", zqObjMakeString(&v, text)), 0);
    ZQArray* array = zqArrayCreate(m_doc, 0);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(zqArrayAppend(array, zqObjMakeInt(&v, 3)), 0);
    ZQObj ref{};
    // Inside an array a reference turns into null and keeps its place, so the list still has two
    // items. The same kind converted on its own, further down, is an error.
    zqObjMakeRef(&ref, 9);
    ASSERT_EQ(zqArrayAppend(array, &ref), 0);
    ASSERT_EQ(zqDictPut(dict, pool, "List", zqObjMakeArray(&v, array)), 0);
    // The engine dictionary accepts a value of this kind, and converting that dictionary succeeds
    // too; the entry is simply left out of the result. As the value of a scratch key it yields no
    // object.
    ZQObj skipped{};
    skipped.kind = kZQIntKind139;
    ASSERT_EQ(zqDictPut(dict, pool, "Skipped", &skipped), 0);
    ZQObj value{};
    SDF::Obj* stored = zqScratchPut(m_doc, "Engine", zqObjMakeDict(&value, dict));
    ASSERT_NE(stored, nullptr);
    // The scratch stays out of saved files: its value is read through a
    // copy in one of the document's objects.
    zqCosPutClone(Obj(4), "Engine", stored);
    EXPECT_EQ(zqScratchPut(m_doc, "None", &skipped), nullptr);

    ZQObj unknown{};
    unknown.kind = kZQRef;
    EXPECT_EQ(zqScratchPut(m_doc, "Ref", &unknown), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnNoSuchObject);
    EXPECT_STREQ(vqnGetErrorMessage(), "Dont know how to deal with object\n");

    // Stays in scope until pikepdf has read the file written into it.
    kzr::support::ScratchDir dir;
    const std::string file = dir.Write("out.pdf", Saved());
    const std::string out = Pikepdf(file, R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
e = pdf.get_object(4, 0)['/Engine']
print('/__MorwenScratch' in pdf.Root, int(e['/Big']), float(e['/Half']), str(e['/Kind']), bool(e['/On']),
      bytes(e['/Bytes']).hex(), [repr(x) for x in e['/List']], '/Skipped' in e)
)");
    // A conversion that yields nothing must not leave an empty or half-made entry under its key.
    EXPECT_EQ(zqCosGetAny(zqDocScratch(m_doc), "None"), nullptr);
    EXPECT_EQ(zqCosGetAny(zqDocScratch(m_doc), "Ref"), nullptr);
    EXPECT_EQ(out, "False 16777216 0.5 /Morwen True 610062 ['3', 'None'] False\n")
        << "an integer passes through a 32-bit float; a reference item becomes null";
}

// A dictionary that reaches itself through references is imported once,
// its loop kept as a loop.
TEST_F(ZQBridgeTest, ImportingADictionaryThatReachesItself) {
    // Two loops in one graph: object 7 names itself directly through Me, and again by way of its
    // kid, object 8. An import that followed references without remembering what it had already
    // copied would never return.
    PDFDoc other = kzr::PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {7, "<< /Me 7 0 R /Kids [8 0 R] >>"},
        {8, "<< /Parent 7 0 R >>"},
    });
    SDF::Obj* imported = zqDocImportDict(m_doc, nullptr, other.GetSDFDoc()->GetObj(7));
    ASSERT_NE(imported, nullptr);
    // The copy belongs to the destination document, not to the one it was read from.
    EXPECT_EQ(imported->GetDoc(), m_pdf->GetSDFDoc());
    SDF::Obj* me = zqCosGetAny(imported, "Me");
    ASSERT_NE(me, nullptr);
    EXPECT_TRUE(me->IsEqual(imported)) << "the loop points at the copy itself";
    SDF::Obj* kid = zqCosAt(zqCosGet(imported, "Kids", kZQArray), 0);
    ASSERT_NE(kid, nullptr);
    // The longer loop must close on the same copy. A second copy of object 7 under Parent would
    // look right entry by entry but would fail this check.
    EXPECT_TRUE(zqCosGetAny(kid, "Parent")->IsEqual(imported));
    // Without a source dictionary or a destination document there is nothing to import, and the
    // answer is null.
    EXPECT_EQ(zqDocImportDict(m_doc, nullptr, nullptr), nullptr);
    EXPECT_EQ(zqDocImportDict(nullptr, nullptr, imported), nullptr);
}

TEST_F(ZQBridgeTest, CatalogDictionariesAndInternedNames) {
    SDF::Obj* brenlow = zqDocBrenlowDict(m_doc);
    ASSERT_NE(brenlow, nullptr);
    // The dictionary is made on first request and found again afterwards, so callers may ask
    // repeatedly without piling up copies.
    EXPECT_EQ(zqDocBrenlowDict(m_doc), brenlow);
    SDF::Obj* scratch = zqDocScratch(m_doc);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(zqCosNumberI(zqCosGetNumber(scratch, "Count")), 0);

    SDF::Obj* first = zqDocInternName(m_doc, "Heading");
    SDF::Obj* again = zqDocInternName(m_doc, "Heading");
    ASSERT_NE(first, nullptr);
    // Interning gives one object per text, so equal names can be compared by pointer. The size
    // check below confirms that the second request added no entry.
    EXPECT_EQ(first, again);
    EXPECT_TRUE(zqCosIsName(first, "Heading"));
    // This key is spelt with a double n, unlike "Anon Dicts" below. Both spellings are the literal
    // keys in the scratch dictionary, so a lookup must use them as they are.
    EXPECT_EQ(zqCosSize(zqCosGet(scratch, "Annon Names", kZQDict)), 1u);

    SDF::Obj* d1 = zqDocAnonDict(m_doc);
    SDF::Obj* d2 = zqDocAnonDict(m_doc);
    EXPECT_NE(d1, d2);
    // Unlike names, anonymous dictionaries are never shared: each request appends a new one to
    // this array, giving two after two requests.
    EXPECT_EQ(zqCosSize(zqCosGet(scratch, "Anon Dicts", kZQArray)), 2u);
    // Anonymous integers share a single slot. After requests for 4 and then 9 it holds 9, so a
    // caller must use or copy the value before asking for another.
    zqDocAnonInt(m_doc, 4);
    EXPECT_EQ(zqCosNumberI(zqDocAnonInt(m_doc, 9)), 9) << "overwritten on every request";

    SDF::Obj* styles = zqDocStyles(m_doc, nullptr);
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(zqDocStyles(m_doc, nullptr), styles);

    // No bound document: nothing is made.
    ZQDoc bare{};
    // A zeroed ZQDoc has no PDF to hold the catalog entries. The accessors answer null for it, as
    // they do for a null document, and callers have to check.
    EXPECT_EQ(zqDocScratch(&bare), nullptr);
    EXPECT_EQ(zqDocInternName(&bare, "X"), nullptr);
    EXPECT_EQ(zqDocStyles(nullptr, nullptr), nullptr);
}

TEST_F(ZQBridgeTest, AccessorsAndStatuses) {
    SDF::Obj* dict = zqDocAnonDict(m_doc);
    SDF::Obj* array = zqCosPutArray(dict, "A");
    // The pushed objects are handed over for good: nothing here deletes them, because the array
    // owns them from now on.
    zqCosPush(array, new SDF::Number(1.5));
    zqCosPush(array, new SDF::Name("n"));
    EXPECT_FLOAT_EQ(zqCosNumberAt(array, 0), 1.5f);
    // An item that is no number reads as 0, which cannot be told from a real 0. Where that
    // matters, zqCosReal is the call to use, as it reports a status.
    EXPECT_FLOAT_EQ(zqCosNumberAt(array, 1), 0.0f);
    EXPECT_EQ(zqCosAt(array, 2), nullptr);
    // The largest index is tried because a bounds check written as index + 1 would wrap round to 0
    // and let it through.
    EXPECT_EQ(zqCosAt(array, 0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(zqCosNameText(zqCosAt(array, 1)), "n");
    EXPECT_EQ(zqCosGet(dict, "A", kZQDict), nullptr) << "of another kind";

    float value = 7;
    // The two failures stay distinct: no object at all gives kVqnNoSuchObject, an object of
    // another kind kVqnTypeCheck.
    EXPECT_EQ(zqCosReal(&value, nullptr), kVqnNoSuchObject);
    EXPECT_STREQ(vqnGetErrorMessage(), "Bad real object");
    EXPECT_EQ(zqCosReal(&value, zqCosAt(array, 1)), kVqnTypeCheck);
    EXPECT_STREQ(vqnGetErrorMessage(), "Cannot convert to real");
    EXPECT_EQ(zqCosReal(&value, zqCosAt(array, 0)), 0);
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(zqCosPutBool(nullptr, "B", true), kVqnBadExpression);
    EXPECT_STREQ(vqnGetErrorMessage(), "Bang");
    EXPECT_EQ(zqCosPutBool(array, "B", true), kVqnBadExpression) << "an array takes no keys";
    EXPECT_EQ(zqCosPutBool(dict, "B", true), 0);
    EXPECT_EQ(zqCosPutDict(nullptr, "X"), nullptr);
    // 3e9 is above 2147483647, the largest 32-bit integer. A plain cast of such a float is
    // undefined in C++, so the conversion has to limit it.
    EXPECT_EQ(zqCosNumberI(zqCosPutReal(dict, "Big", 3e9f)), 0x7FFFFFFF) << "saturates";

    SDF::Obj* engineDict = zqCosPutDict(dict, "D");
    EXPECT_EQ(zqDictEntryToCos("K", nullptr, engineDict), kVqnNoSuchObject) << "no value: no kind to convert";
    ZQObj skipped{};
    skipped.kind = kZQIntKind139;
    // A status of 0 does not mean that an entry was written: this kind is passed over quietly, and
    // the dictionary stays empty.
    EXPECT_EQ(zqDictEntryToCos("K", &skipped, engineDict), 0);
    EXPECT_EQ(zqCosSize(engineDict), 0u);

    // An engine dictionary that holds itself ends in a status, not a crash.
    ZQDict* loop = zqDictCreate(m_doc, m_doc->pool);
    ZQObj self{};
    // self refers to the very dictionary it is then stored in, so converting it would descend
    // without end. The conversion gives up at a limit and leaves no partial result in the scratch.
    zqObjMakeDict(&self, loop);
    ASSERT_EQ(zqDictPut(loop, m_doc->pool, "Self", &self), 0);
    EXPECT_EQ(zqScratchPut(m_doc, "Loop", &self), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnLimitExceeded);
    EXPECT_EQ(zqCosGetAny(zqDocScratch(m_doc), "Loop"), nullptr);
}

// A callback may change the dictionary it walks; the walk stops at the first
// non-zero answer.
TEST_F(ZQBridgeTest, WalkingEntries) {
    SDF::Obj* dict = zqDocAnonDict(m_doc);
    for (const char* key : {"a", "b", "c", "d"}) zqCosPutInt(dict, key, 1);
    // Longer than the 350 characters that a callback is given of a key, to show the cut.
    const std::string longKey(400, 'k');
    zqCosPutInt(dict, longKey.c_str(), 2);
    struct Seen {
        std::vector<std::string> keys;
        SDF::Obj* dict;
    } seen{{}, dict};
    // The lambda captures nothing, so it can serve as a plain function pointer; its state travels
    // through arg instead.
    auto proc = [](const char* key, SDF::Obj*, void* arg) -> int {
        auto* s = static_cast<Seen*>(arg);
        s->keys.emplace_back(key);
        // Erases an entry that the walk has not reached yet. The walk has to notice that b is gone
        // and neither report it nor touch the erased object.
        if (std::strcmp(key, "a") == 0) zqCosErase(s->dict, "b");
        // The comma sets the status first and then returns 1. The walk's own result is that
        // status, kVqnCancelled.
        if (std::strcmp(key, "c") == 0) return VQN_SET_ERROR(kVqnCancelled, "stop"), 1;
        return 0;
    };
    EXPECT_EQ(zqCosForEach(dict, proc, &seen), kVqnCancelled);
    EXPECT_EQ(seen.keys, (std::vector<std::string>{"a", "c"})) << "b was erased on the way; c stopped it";
    seen.keys.clear();
    auto all = [](const char* key, SDF::Obj*, void* arg) -> int {
        static_cast<Seen*>(arg)->keys.emplace_back(key);
        return 0;
    };
    EXPECT_EQ(zqCosForEach(dict, all, &seen), 0);
    // Four remain of the five entries: a, c, d and the long key. The first walk erased b for good.
    ASSERT_EQ(seen.keys.size(), 4u);
    EXPECT_EQ(seen.keys[2], "d");
    EXPECT_EQ(seen.keys[3], std::string(350, 'k')) << "keys are cut at 350 characters";
}

// A record reference names a handle of the document's table, never an
// address, and only this document's own strings lead back to the record.
TEST_F(ZQBridgeTest, RecordReferencesAreCheckedHandles) {
    // Plain integers serve as records, because only their addresses matter; nothing reads through
    // the pointers.
    int font = 0;
    int picture = 0;
    SDF::Obj* style = zqDocAnonDict(m_doc);
    SDF::Obj* stored = zqCosPutPtrRef(style, "Font", &font);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(zqCosGetPtrRef(stored), &font);
    // Object 4 is a stream, so a reference can be kept in a stream's dictionary as well as in a
    // plain one.
    EXPECT_EQ(zqCosGetPtrRef(zqCosPutPtrRef(Obj(4), "PicInfo", &picture)), &picture);
    // A record stored a second time keeps its handle. font and picture therefore use up only 1 and
    // 2, which is why #3 can serve below as a handle not given out.
    EXPECT_EQ(zqCosGetPtrRef(zqCosPutPtrRef(style, "Again", &font)), &font);
    const std::string text(reinterpret_cast<const char*>(stored->GetBuffer()), stored->Size());
    EXPECT_LE(text.size(), 37u);
    // The text is the identity of 19 characters (zqd- and 15 digits), a # and the handle in
    // decimal. The limit of 37 bytes thus leaves at most 17 digits for the handle.
    EXPECT_EQ(text.compare(0, 19, m_doc->identity), 0);

    char address[64];
    std::snprintf(address, sizeof address, "%s%p", m_doc->identity, static_cast<void*>(&font));
    const std::string identity(m_doc->identity);
    // Each row breaks one rule and keeps the others where it can. The identity cut to 18
    // characters is followed by two # signs, so a # still stands where one is expected and only
    // the comparison of the identity can reject it.
    const struct {
        std::string bytes;
        const char* why;
    } forged[] = {
        {address, "the identity followed by the record's address"},
        {identity + "#0", "handle 0"},
        {identity + "#3", "a handle not given out"},
        {identity + "#01", "a leading zero"},
        {identity + "#1x", "trailing bytes"},
        {identity + "#", "no number"},
        {identity + "#99999999999999999", "a number past every handle"},
        {"zqd-000000000000000#1", "another identity"},
        {identity.substr(0, 18) + "##1", "an identity one character short"},
        {identity + "#1" + std::string(20, ' '), "longer than 37 bytes"},
    };
    for (const auto& c : forged) {
        // The forged text is stored in the document's own dictionary, so the string does belong to
        // the document and its bytes alone decide. Put returns an iterator, whose second is the
        // stored object.
        SDF::Obj* s = style->Put(SDF::Name("Forged"), new SDF::Str(reinterpret_cast<const kzr::UInt8*>(c.bytes.data()),
                                                                   static_cast<kzr::UInt32>(c.bytes.size())))
                          ->second;
        EXPECT_EQ(zqCosGetPtrRef(s), nullptr) << c.why;
    }
    // Valid bytes are not enough: the lookup starts from the document that owns the string, and
    // this one has none.
    SDF::Str loose(text.c_str());
    EXPECT_EQ(zqCosGetPtrRef(&loose), nullptr) << "a string of no document";

    // The same bytes in another page-model document lead nowhere.
    PDFDoc otherPdf = SmallDoc();
    ZQDoc* other = zqDocCreate(&otherPdf, "/data/in/other.pdf");
    ASSERT_NE(other, nullptr);
    EXPECT_STRNE(other->identity, m_doc->identity);
    // The text of m_doc's reference, placed in an object of the other PDF. Its identity does not
    // match the document that now owns it, though both documents are alive.
    SDF::Obj* copied = SDF::PutString(*otherPdf.GetSDFDoc()->GetObj(3), "Font", text.c_str());
    EXPECT_EQ(zqCosGetPtrRef(copied), nullptr);
    int otherFont = 0;
    SDF::Obj* own = zqCosPutPtrRef(otherPdf.GetSDFDoc()->GetObj(3), "Own", &otherFont);
    EXPECT_EQ(zqCosGetPtrRef(own), &otherFont);
    // Closed: its strings are stale.
    zqDocFree(other);
    EXPECT_EQ(zqCosGetPtrRef(own), nullptr);

    // The engine's own strings carry the same text: an engine style converted
    // into the file keeps a reference that still leads to the record.
    char engineText[kZQPtrRefMax + 1];
    const int length = zqDocPtrRefText(m_doc, &picture, engineText, sizeof engineText);
    ASSERT_GT(length, 0);
    EXPECT_EQ(zqDocPtrRefLookup(m_doc, engineText, static_cast<std::size_t>(length)), &picture);
    // The handle has one digit here, so dropping the last character leaves a # with no number
    // after it.
    EXPECT_EQ(zqDocPtrRefLookup(m_doc, engineText, static_cast<std::size_t>(length) - 1), nullptr);
    ZQObj engineString{};
    zqObjMakeString(&engineString, zqStringCreate(m_doc->pool, engineText, static_cast<std::uint64_t>(length)));
    EXPECT_EQ(zqCosGetPtrRef(zqScratchPut(m_doc, "StyleFont", &engineString)), &picture);
    // Eight bytes cannot hold even the identity. The result is 0 and not a shortened text, which
    // could be taken for a reference.
    EXPECT_EQ(zqDocPtrRefText(m_doc, &picture, engineText, 8), 0) << "too small an output";

    EXPECT_EQ(zqCosPutPtrRef(style, "Font", nullptr), nullptr);
    EXPECT_EQ(zqCosGetAny(style, "Font"), nullptr) << "no record erases the key";
    // With no document there is no handle table to enter the record in, so the call fails and must
    // leave the dictionary empty.
    SDF::Dict free;
    EXPECT_EQ(zqCosPutPtrRef(&free, "Font", &font), nullptr) << "a dictionary of no document";
    EXPECT_EQ(free.Size(), 0u);
}

// The identity depends only on the documents living beside it, never on
// the process: the same document made again after the first is closed
// writes the same bytes, and a fresh process numbers its first one alike.
TEST_F(ZQBridgeTest, IdentityAndSavedBytesAreReproducible) {
    EXPECT_STREQ(m_doc->identity, "zqd-000000000000001") << "the only living document";
    struct Made {
        std::string identity;
        std::string saved;
    };
    // Makes the same two edits on whichever PDF it is given. m_doc stays open throughout and holds
    // number 1, so the document made here takes 2 each time.
    auto make = [this](PDFDoc& pdf) {
        ZQDoc* doc = zqDocCreate(&pdf, "/data/in/report.pdf");
        EXPECT_NE(doc, nullptr) << vqnGetErrorMessage();
        if (!doc) return Made{};
        // Only two distinct addresses are needed, record and record + 8; the bytes are never set
        // or read.
        char record[16];
        EXPECT_NE(zqCosPutPtrRef(pdf.GetSDFDoc()->GetObj(4), "PicInfo", record), nullptr);
        EXPECT_NE(zqCosPutPtrRef(zqCosPutDict(zqDocStyles(doc, nullptr), "Body"), "Font", record + 8), nullptr);
        const kzr::UInt8* bytes = nullptr;
        kzr::UInt64 size = 0;
        pdf.GetSDFDoc()->Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        // The identity and the saved bytes are copied into strings before the document is freed
        // below. Freeing it gives its number back, so that the next call can have the same one.
        Made made{doc->identity, std::string(reinterpret_cast<const char*>(bytes), size)};
        EXPECT_NE(made.identity, m_doc->identity);
        zqDocFree(doc);
        return made;
    };
    PDFDoc firstPdf = SmallDoc();
    const Made first = make(firstPdf);
    PDFDoc secondPdf = SmallDoc();
    const Made second = make(secondPdf);
    EXPECT_EQ(first.identity, "zqd-000000000000002");
    EXPECT_EQ(second.identity, first.identity);
    // Handles are counted per document, so the first record stored, PicInfo, has handle 1. The
    // style's reference does not reach the file, as the scratch is left out of it.
    EXPECT_NE(first.saved.find(first.identity + "#1"), std::string::npos) << "the reference reached the file";
    // Compared with EXPECT_TRUE so that a failure does not print two whole binary files.
    EXPECT_TRUE(first.saved == second.saved) << "the same edits saved twice differ";

    // Living side by side, documents still tell their strings apart; a
    // closed one's number is taken again.
    PDFDoc aPdf = SmallDoc();
    PDFDoc bPdf = SmallDoc();
    // With m_doc at 1, a takes 2 and b takes 3. Freeing a opens a gap, and c gets 2 and not 4: the
    // lowest free number is used. A null path is accepted.
    ZQDoc* a = zqDocCreate(&aPdf, nullptr);
    ZQDoc* b = zqDocCreate(&bPdf, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->identity, "zqd-000000000000003");
    zqDocFree(a);
    PDFDoc cPdf = SmallDoc();
    ZQDoc* c = zqDocCreate(&cPdf, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->identity, "zqd-000000000000002");
    int record = 0;
    SDF::Obj* own = zqCosPutPtrRef(bPdf.GetSDFDoc()->GetObj(4), "PicInfo", &record);
    ASSERT_NE(own, nullptr);
    const std::string text(reinterpret_cast<const char*>(own->GetBuffer()), own->Size());
    // The text carries number 3, the identity of b, but sits in the document of c, which has
    // number 2. The lookup must not go on to find b's record, although b is still open.
    EXPECT_EQ(zqCosGetPtrRef(SDF::PutString(*cPdf.GetSDFDoc()->GetObj(4), "PicInfo", text.c_str())), nullptr)
        << "another living document's reference";
    zqDocFree(b);
    zqDocFree(c);
}

// The file never carries an address of the process that saved it.
TEST_F(ZQBridgeTest, SavedFilesHoldNoAddresses) {
    KZR_NEED_PIKEPDF();
    char font[64];
    char picture[64];
    SDF::Obj* styles = zqDocStyles(m_doc, nullptr);
    SDF::Obj* style = zqCosPutDict(styles, "Body");
    // One reference goes into the style store, which is not saved, and one into object 4, which
    // is. The test thus covers both places where a record can be named.
    ASSERT_NE(zqCosPutPtrRef(style, "Font", font), nullptr);
    ASSERT_NE(zqCosPutPtrRef(Obj(4), "PicInfo", picture), nullptr);
    const std::string saved = Saved();
    for (const void* record : {static_cast<const void*>(font), static_cast<const void*>(picture)}) {
        char text[64];
        // Searches for the exact text that %p produces, then for the digits alone. Skipping two
        // characters relies on %p writing a 0x prefix, as it does on Linux.
        std::snprintf(text, sizeof text, "%p", record);
        EXPECT_EQ(saved.find(text), std::string::npos) << text;
        EXPECT_EQ(saved.find(text + 2), std::string::npos) << "the address without 0x: " << text;
    }
    kzr::support::ScratchDir dir;
    const std::string file = dir.Write("out.pdf", saved);
    const std::string out = Pikepdf(file, R"(
import sys, re, pikepdf
pdf = pikepdf.open(sys.argv[1])
b = bytes(pdf.get_object(4, 0)['/PicInfo'])
ok = lambda s: re.fullmatch(rb'zqd-[0-9a-f]{15}#[1-9][0-9]*', s) is not None
print('/__MorwenScratch' in pdf.Root, ok(b))
)");
    EXPECT_EQ(out, "False True\n") << "the style store stays in the engine";
    // Looked up after saving, which shows that leaving the scratch out of the file does not take
    // it away from the open document.
    EXPECT_EQ(zqCosGetPtrRef(zqCosGetAny(style, "Font")), font) << "a reference in the scratch finds its document";
}

// The engine's name and mark of a registered font stay in its own records:
// the user's font dictionary saves as it was.
TEST_F(ZQBridgeTest, RegisteringAFontLeavesItsDictionary) {
    KZR_NEED_PIKEPDF();
    kzr::PDF::VqnFont* font = kzr::PDF::zqDocFontForDict(m_doc, Obj(6));
    ASSERT_NE(font, nullptr);
    // The second request finds the record made by the first, so one font dictionary never has two
    // engine fonts.
    EXPECT_EQ(kzr::PDF::zqDocFontForDict(m_doc, Obj(6)), font) << "registered once";
    SDF::Obj* style = zqCosPutDict(zqDocStyles(m_doc, nullptr), "Body");
    ASSERT_NE(zqCosPutPtrRef(style, "Font", font), nullptr);
    EXPECT_EQ(zqCosGetPtrRef(zqCosGetAny(style, "Font")), font);
    kzr::support::ScratchDir dir;
    const std::string file = dir.Write("out.pdf", Saved());
    const std::string out = Pikepdf(file, R"(
import sys, pikepdf
f = pikepdf.open(sys.argv[1]).get_object(6, 0)
print(sorted(f.keys()), str(f["/Name"]), str(f["/BaseFont"]))
)");
    // These are the seven keys that object 6 was opened with, in sorted order. An added key would
    // lengthen the list, and an engine name written over /Name would replace F1.
    EXPECT_EQ(out, "['/BaseFont', '/FirstChar', '/LastChar', '/Name', '/Subtype', '/Type', '/Widths'] /F1 /Bodoni\n");
}

TEST_F(ZQBridgeTest, DebugText) {
    char buffer[200];
    SDF::Str shortText("Hello");
    const std::string binary("\x01\x00\xff", 3);
    // The length is passed because the second byte is zero. Bytes that are not printable text are
    // shown as hex between the brackets.
    SDF::Str bytes(reinterpret_cast<const kzr::UInt8*>(binary.data()), 3);
    SDF::Str longText("abcdefghijklmnopqrstuvwxyz");
    SDF::Number number(2.345);
    SDF::Name name("Font");
    SDF::Bool yes(true);
    SDF::Null null;
    // Only the start of each text is compared; what follows 0x is not fixed here. The 26 letters
    // are cut after 20, at t, and marked with dots.
    const struct {
        const SDF::Obj* obj;
        std::string prefix;
    } cases[] = {
        {&null, "null"},
        {nullptr, "null"},
        {&yes, "true"},
        {&number, "2.35"},
        {&name, "/Font"},
        {&shortText, "(Hello) 0x"},
        {&bytes, "(0100ff) 0x"},
        {&longText, "(abcdefghijklmnopqrst...) 0x"},
        {Obj(4), "<stream>"},
    };
    for (const auto& c : cases) {
        // Copied into a string at once, as every call writes into the same buffer.
        const std::string text = zqCosDebugText(c.obj, buffer, sizeof buffer);
        EXPECT_EQ(text.compare(0, c.prefix.size(), c.prefix), 0) << text;
    }
    // An indirect object shows its object and generation number, here 3 0. A dictionary outside
    // any document is marked as having none.
    const std::string page = zqCosDebugText(Obj(3), buffer, sizeof buffer);
    EXPECT_NE(page.find(" (3 0 obj) "), std::string::npos) << page;
    EXPECT_NE(page.find(" pairs"), std::string::npos) << page;
    SDF::Dict loose;
    EXPECT_NE(std::string(zqCosDebugText(&loose, buffer, sizeof buffer)).find("*** NO DOC! ***"), std::string::npos);
    // A text that does not fit is cut to the buffer.
    const std::string longName(300, 'n');
    SDF::Name big(longName.c_str());
    char small[16];
    // The name needs 301 characters with its slash, but the buffer has room for 15 and the
    // terminating zero. The result must still be a proper C string.
    EXPECT_EQ(std::strlen(zqCosDebugText(&big, small, sizeof small)), sizeof small - 1);
}

}  // namespace zqbridge_test
