// The toolkit's own security scheme ("KZR_Custom<n>"): its Encrypt
// dictionary, the three cipher layers per object, the password attempts,
// and whole documents saved with it and read back by a host that registers
// the name (and refused when it does not).
#include "SDF/CustomSecurityHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "Common/UString.h"
#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/VantrelCustomDecryptFilter.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/SecurityManager.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using test::Contains;
using test::OpenBytes;
using test::SaveToString;
using test::U;

// The same key goes to the custom handler and to the separate filters that peel its layers, which
// is what makes the comparison possible.
const UInt8 kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The length is passed along explicitly, here and in Bytes, so zero bytes inside cipher text do
// not end the string early.
std::string Str(const ByteBuffer& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ByteBuffer Bytes(const std::string& text) {
    ByteBuffer out;
    out.AssignBytes(text.data(), static_cast<UInt32>(text.size()));
    return out;
}

// Takes over the filter chain, reads it to the end and destroys it on return.
std::string Through(FilterPtr chain) { return Filters::testing::ReadAll(*chain); }

// The filter is handed a pointer into data, so the string should outlive the reading. A temporary
// will do when Through drains the chain within the same expression, as in the layer test.
FilterPtr Reader(const std::string& data) {
    return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(data.data()),
                                                        data.size());
}

// A missing key or a value of another type gives an empty string, so the test fails on the
// comparison and does not crash on a null pointer.
std::string NameOf(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    return value && value->IsName() ? value->GetName() : "";
}

// -1 stands for "missing or not a number"; no test here expects it as a real value.
double NumberOf(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    return value && value->IsNumber() ? value->GetNumber() : -1;
}

// The handler -----------------------------------------------------------------------------------

TEST(CustomSecurityHandlerTest, EncryptDictionaryNamesTheSchemeAlsoWhenKept) {
    // Builds the dictionary twice from one handler. With the changed flag set the entries are
    // written anew; with it cleared the existing dictionary object is kept, but its Filter and V
    // are put right again.
    SDFDoc doc;
    VantrelCustomSecurityHandler handler(7, U("pw"));
    EXPECT_STREQ(handler.GetFilterName(), "KZR_Custom7");
    EXPECT_EQ(handler.GetRevision(), 6);
    EXPECT_EQ(handler.GetKeyBytes(), 32);
    EXPECT_TRUE(handler.IsOwner());
    EXPECT_FALSE(handler.IsChanged());
    // The number is signed in the constructor but printed unsigned, so -1 appears as 4294967295.
    EXPECT_STREQ(VantrelCustomSecurityHandler(-1, U("")).GetFilterName(), "KZR_Custom4294967295");

    handler.SetChanged(true);
    Obj* dict = handler.BuildEncryptDict(doc)->Resolve(true);
    EXPECT_EQ(NameOf(dict, "Filter"), "KZR_Custom7");
    EXPECT_EQ(NumberOf(dict, "V"), 7);
    EXPECT_EQ(NumberOf(dict, "R"), 6);
    Obj* std_cf = dict->FindObj(Name("CF"))->FindObj(Name("StdCF"));
    // The crypt filter method is the scheme's own: no CFM a reader could
    // mistake for plain AESV3.
    EXPECT_EQ(std_cf->FindObj(Name("CFM")), nullptr);
    EXPECT_NE(dynamic_cast<VantrelCustomCryptHandler*>(handler.GetStreamCryptHandler()), nullptr);

    // A dictionary kept as read still gets the scheme's V and Filter.
    PutNumberByName(*dict, "V", 5);
    PutName(*dict, "Filter", "Standard");
    handler.SetChanged(false);
    // Pointer equality shows that the dictionary was kept, not rebuilt. The two entries
    // overwritten just above must still come back as the scheme's own.
    EXPECT_EQ(handler.BuildEncryptDict(doc)->Resolve(true), dict);
    EXPECT_EQ(NameOf(dict, "Filter"), "KZR_Custom7");
    EXPECT_EQ(NumberOf(dict, "V"), 7);
}

// Counts the authorisation attempts by overriding Authorize and passing each call on to the real
// handler. It sees the retries because GetPermission reaches Authorize through the virtual call.
class CountingHandler : public VantrelCustomSecurityHandler {
public:
    using VantrelCustomSecurityHandler::VantrelCustomSecurityHandler;
    bool Authorize(PermissionCode permission) override {
        ++m_attempts;
        return VantrelCustomSecurityHandler::Authorize(permission);
    }
    int m_attempts = 0;
};

TEST(CustomSecurityHandlerTest, StoredPasswordDecidesHowOftenAuthorisationIsTried) {
    SDFDoc doc;
    VantrelCustomSecurityHandler maker(7, U("right"));
    // The flag must be set before BuildEncryptDict, so that the dictionary is made for the
    // password "right".
    maker.SetChanged(true);
    Obj* dict = maker.BuildEncryptDict(doc)->Resolve(true);
    struct Case {
        const char* password;
        bool granted;
        int attempts;
    };
    // An empty password has nothing to try again with; a wrong one is tried
    // four times, as the standard handler's.
    for (const Case& c : {Case{"", false, 1}, Case{"wrong", false, 4}, Case{"right", true, 1}}) {
        SCOPED_TRACE(c.password);
        // Each case gets a new handler, so the count starts at 0. Its password is the stored one
        // that GetPermission tries against the maker's dictionary.
        CountingHandler handler(7, U(c.password));
        handler.Initialize(&doc, dict, nullptr);
        EXPECT_EQ(handler.GetPermission(SecurityHandler::e_doc_open), c.granted);
        EXPECT_EQ(handler.m_attempts, c.attempts);
    }
}

// The part after "KZR_Custom" must be a plain decimal number that fits 32 unsigned bits. Leading
// zeros, a sign, trailing blanks or no digits at all give null. Thus 4294967295 is accepted and
// stored as -1, while 4294967296 is one too large.
TEST(CustomSecurityHandlerTest, RegistryFactoryTakesTheNumberFromTheName) {
    struct Case {
        const char* name;
        bool made;
        Int32 number;
    };
    const Case cases[] = {
        {"KZR_Custom7", true, 7},           {"KZR_Custom4294967295", true, -1}, {"KZR_Custom0", true, 0},
        {"KZR_Custom", false, 0},           {"KZR_Custom07", false, 0},         {"KZR_Custom-1", false, 0},
        {"KZR_Custom4294967296", false, 0}, {"KZR_Custom7 ", false, 0},         {"Standard", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SecurityHandler> made = CreateVantrelCustomSecurityHandler(c.name, 256, 5, nullptr);
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        auto* custom = dynamic_cast<VantrelCustomSecurityHandler*>(made.get());
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->GetCustomNumber(), c.number);
        // The name must survive the trip through the signed number unchanged, also for 4294967295.
        EXPECT_STREQ(custom->GetFilterName(), c.name);
    }
}

// The layers ------------------------------------------------------------------------------------

TEST(CustomCryptHandlerTest, LayersAreRC4ThenXorThenAES) {
    VantrelCustomCryptHandler handler(kKey, 6, 7);
    const std::string plain = "layered data of object five, longer than one AES block";
    ByteBuffer bytes = Bytes(plain);
    handler.EncryptStringInPlace(bytes, 5, 0);
    // The text has 54 bytes: 54 / 16 is 3, so four padded blocks make 64, and the IV brings it to
    // 80.
    EXPECT_EQ(bytes.size(), 16 + (plain.size() / 16 + 1) * 16);

    // Peeling the layers one by one, outermost first.
    AESV3CryptHandler aes(kKey, 6);
    // AES was applied last and so comes off first. A plain AESV3 handler with the same key can do
    // it, as this layer has nothing of the scheme in it.
    aes.DecryptStringInPlace(bytes, 5, 0);
    EXPECT_NE(Str(bytes), plain);
    // The XOR layer is keyed by the object number XOR the scheme number, here 5 ^ 7 = 2.
    const std::string rc4_only =
        Through(std::make_unique<Filters::VantrelCustomDecryptFilter>(Reader(Str(bytes)), 5u ^ 7u, 4096));
    // The innermost layer uses the whole 32-byte key with no object number or generation mixed in.
    // The object therefore enters through the XOR layer alone.
    const std::string peeled = Through(std::make_unique<Filters::CryptoFilter>(Reader(rc4_only), kKey, 32));
    EXPECT_EQ(peeled, plain);
}

// Writes once as object 5 under scheme 7, then reads with one value changed at a time. Object 6
// gives the XOR layer 6 ^ 7 = 1 and scheme 8 gives 5 ^ 8 = 13 in place of 2, so both must fail.
// The generation enters no layer.
TEST(CustomCryptHandlerTest, ObjectNumberAndSchemeNumberMatterButGenerationDoesNot) {
    const std::string plain(5000, 'x');  // beyond one XOR buffer
    struct Case {
        const char* what;
        UInt32 obj;
        UInt16 gen;
        Int32 scheme;
        bool same;
    };
    const Case cases[] = {
        {"same object", 5, 0, 7, true},
        {"other generation", 5, 3, 7, true},
        {"object 6", 6, 0, 7, false},
        {"other scheme number", 5, 0, 8, false},
    };
    VantrelCustomCryptHandler writer(kKey, 6, 7);
    ByteBuffer string = Bytes(plain);
    writer.EncryptStringInPlace(string, 5, 0);
    const std::string stream = Through(writer.MakeEncryptingFilter(Reader(plain), 5, 0));
    // Both forms have the same layout: 5000 bytes are padded to 5008, and the IV makes 5024.
    EXPECT_EQ(stream.size(), string.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VantrelCustomCryptHandler reader(kKey, 6, c.scheme);
        // Decryption works in place, so each case needs its own copy of the cipher text.
        ByteBuffer copy = string;
        reader.DecryptStringInPlace(copy, c.obj, c.gen);
        EXPECT_EQ(Str(copy) == plain, c.same);
        EXPECT_EQ(Through(reader.MakeDecryptingFilter(Reader(stream), c.obj, c.gen)) == plain, c.same);
    }
}

TEST(CustomCryptHandlerTest, StringsThatCannotBeCipherTextStayAsTheyAre) {
    VantrelCustomCryptHandler handler(kKey, 6, 7);
    // Real cipher text has an IV and at least one block, so 32 bytes or more in steps of 16. None
    // of these sizes qualifies.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 31u, 40u}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'q');
        ByteBuffer bytes = Bytes(text);
        handler.DecryptStringInPlace(bytes, 5, 0);
        EXPECT_EQ(Str(bytes), text);
    }
    // The empty string encrypts to IV and one block of padding and back.
    ByteBuffer empty;
    handler.EncryptStringInPlace(empty, 5, 0);
    EXPECT_EQ(empty.size(), 32u);
    handler.DecryptStringInPlace(empty, 5, 0);
    EXPECT_EQ(empty.size(), 0u);
}

// Whole documents ---------------------------------------------------------------------------

constexpr UInt32 kClassic = SDFDoc::e_no_object_streams;

// Strings (long, short, empty, binary, the same text in objects 5 and 6)
// and streams (short, and longer than the XOR layer's buffer).
std::string PlainPdf() {
    std::string long_stream = "q ";
    while (long_stream.size() < 10000) long_stream += "1 0 0 1 10 10 cm 0 0 m 5 5 l S ";
    testing::PdfFixture pdf;
    // /Extra refers to objects 5, 6 and 7 so that they can be reached from the catalog;
    // SamePlainContent compares nothing that lies outside its reach.
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Extra [5 0 R 6 0 R 7 0 R] /Title (short) /Empty () "
               "/Binary <00FF10EF80> /Long (a title well over thirty-two bytes long, so AES has work) >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 7 0 R] >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 12 Tf (Hello, secret) Tj ET\nendstream");
    pdf.Obj(5, "(same words in two objects)");
    pdf.Obj(6, "[(same words in two objects) (sixteen bytes!!!)]");
    pdf.Obj(7, "<< /Length LEN >>\nstream\n" + long_stream + "\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// The catalogs of both documents are equal, everything they reach included
// (streams by their decoded data), except the streams' Length: encryption
// lengthens the stored data.
::testing::AssertionResult SamePlainContent(SDFDoc& a, SDFDoc& b) {
    // The set holds the Length objects themselves, gathered from both documents, not the key name.
    // A Length entry in a dictionary that is no stream would still be compared.
    IgnoreSet ignore;
    for (SDFDoc* doc : {&a, &b}) {
        // Object 0 is the head of the free list in a PDF, so the walk starts at 1.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Obj* obj = doc->GetObj(n)->Resolve(true);
            if (obj && obj->IsStream()) ignore.objects.insert(obj->FindObj(Name("Length")));
        }
    }
    ComparisonOptions options;
    if (IsEqualValueIgnoring(*a.GetRoot(), b.GetRoot(), ignore, true, options))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the catalogs differ";
}

// A scheme number no other test uses, so that each run starts unregistered.
Int32 FreshSchemeNumber() {
    // Counts up from 4200 within one process; atomic, so two callers cannot get the same number.
    static std::atomic<Int32> next{4200};
    return next++;
}

// The registry is shared by the whole process and nothing here takes an entry out again. A test
// that needs the name to be unknown must do that part before calling this.
void Register(Int32 number) {
    SecurityManager::Instance().AddHandlerType("KZR_Custom" + std::to_string(number),
                                               {"Custom (test host)", &CreateVantrelCustomSecurityHandler});
}

std::string SaveWithScheme(SDFDoc& doc, Int32 number, const char* password, UInt32 flags) {
    // The document takes ownership through SecurityHandlerPtr below. The changed flag has to be
    // set before saving, so that a new Encrypt dictionary is written for this password.
    auto* handler = new VantrelCustomSecurityHandler(number, U(password));
    handler->SetChanged(true);
    doc.GetImpl()->m_security.m_std_sec_hdlr = SecurityHandlerPtr(handler);
    return SaveToString(doc, flags);
}

std::string Failure(SDFDocImpl& impl, const char* password) {
    // Cleared only once the call has returned, so it stays true if the call throws. A wrong
    // password that merely returns false therefore reads as "no error".
    bool threw = true;
    const std::string message = support::MessageOf([&] {
        impl.InitStdSecurityHandler(U(password));
        threw = false;
    });
    return threw ? message : "no error";
}

// The parameter is the set of save flags, used for the first save and for the second.
class CustomSecurityRoundTrip : public ::testing::TestWithParam<UInt32> {};

TEST_P(CustomSecurityRoundTrip, SavedDocumentReadsBackOnlyWhenTheHostRegisteredTheName) {
    const std::string plain = PlainPdf();
    // Two copies are opened because SaveWithScheme changes the one it saves; the other stays as
    // the plain reference.
    auto original = OpenBytes(plain);
    auto source = OpenBytes(plain);
    const Int32 number = FreshSchemeNumber();
    const std::string name = "KZR_Custom" + std::to_string(number);
    const std::string saved = SaveWithScheme(*source, number, "pass", GetParam());
    // Both spellings are valid PDF, with or without a space before the name, and the test does not
    // depend on which one the writer picks.
    EXPECT_TRUE(Contains(saved, "/Filter/" + name) || Contains(saved, "/Filter /" + name));
    for (const char* clear : {"Hello, secret", "same words", "thirty-two", "sixteen", "0 0 m 5 5 l"})
        EXPECT_FALSE(Contains(saved, clear)) << clear;

    // Without the host's registration: opens, but cannot be authorised.
    auto refused = OpenBytes(saved);
    EXPECT_FALSE(refused->IsAuthorized());
    // Must run before Register: once the name is known, this message can no longer come up.
    EXPECT_EQ(Failure(*refused->GetImpl(), "pass"), "Requested security handler was not found.");
    EXPECT_FALSE(refused->IsAuthorized());

    Register(number);
    // The bytes are opened afresh, so that nothing from the refused document plays a part.
    auto reopened = OpenBytes(saved);
    SDFDocImpl& impl = *reopened->GetImpl();
    // The silent attempt admits only the standard factory.
    EXPECT_FALSE(impl.m_security.m_authorized);
    // A wrong password is reported by the return value, not by an exception, and the same document
    // can then be tried again with the right one.
    EXPECT_FALSE(impl.InitStdSecurityHandler(U("wrong")));
    EXPECT_FALSE(impl.m_security.m_authorized);
    ASSERT_TRUE(impl.InitStdSecurityHandler(U("pass")));
    ASSERT_NE(dynamic_cast<VantrelCustomSecurityHandler*>(impl.m_security.m_std_sec_hdlr.get()), nullptr);
    EXPECT_TRUE(SamePlainContent(*original, *reopened));

    // Saved again under the security it was read with: still the scheme,
    // still the same content.
    const std::string again = SaveToString(*reopened, GetParam());
    EXPECT_TRUE(Contains(again, name));
    EXPECT_FALSE(Contains(again, "Hello, secret"));
    auto third = OpenBytes(again);
    ASSERT_TRUE(third->InitStdSecurityHandler(U("pass")));
    EXPECT_TRUE(SamePlainContent(*original, *third));
}

// Each save is tested twice: without object streams, and with no flags set.
INSTANTIATE_TEST_SUITE_P(Saves, CustomSecurityRoundTrip, ::testing::Values(kClassic, 0u));

TEST(CustomSecurityDocumentTest, KeyConstantMustMatchBetweenWriterAndReader) {
    const std::string plain = PlainPdf();
    auto original = OpenBytes(plain);
    auto source = OpenBytes(plain);
    const Int32 number = FreshSchemeNumber();
    const std::string saved = SaveWithScheme(*source, number, "pass", kClassic);
    Register(number);

    // The constant is global to the process, so the old value is kept for putting back.
    const UInt32 constant = Filters::GetVantrelCustomKeyConstant();
    // Flips one bit in each of the four bytes, so the result differs from the constant whatever
    // its value is.
    Filters::SetVantrelCustomKeyConstant(constant ^ 0x01010101u);
    auto other = OpenBytes(saved);
    // The password check does not involve the constant; the content does.
    const bool authorised = other->InitStdSecurityHandler(U("pass"));
    // The comparison has to run while the altered constant is in force, since it is what decodes
    // the streams. It is skipped if the password was refused.
    const bool same = authorised && SamePlainContent(*original, *other);
    // Put back before any check, so that a failed expectation cannot leave the altered constant to
    // later tests.
    Filters::SetVantrelCustomKeyConstant(constant);
    EXPECT_TRUE(authorised);
    EXPECT_FALSE(same);

    auto matching = OpenBytes(saved);
    ASSERT_TRUE(matching->InitStdSecurityHandler(U("pass")));
    EXPECT_TRUE(SamePlainContent(*original, *matching));
}

TEST(CustomSecurityDocumentTest, EmptyUserPasswordOpensThroughTheRegisteredFactory) {
    auto source = OpenBytes(PlainPdf());
    const Int32 number = FreshSchemeNumber();
    const std::string saved = SaveWithScheme(*source, number, "", kClassic);
    Register(number);
    auto doc = OpenBytes(saved);
    // Even an empty password does not open the document by itself, as the silent attempt on
    // opening admits only the standard factory. The explicit call below goes through the registry.
    EXPECT_FALSE(doc->IsAuthorized());
    ASSERT_TRUE(doc->InitSecurityHandler(nullptr));
    auto original = OpenBytes(PlainPdf());
    EXPECT_TRUE(SamePlainContent(*original, *doc));
}

TEST(CustomSecurityDocumentTest, EncryptDictionaryWithoutNumericVIsRefused) {
    const Int32 number = FreshSchemeNumber();
    // The name is registered first, so that the refusal comes from the check of V and not from an
    // unknown handler.
    Register(number);
    const std::string filter = "/Filter /KZR_Custom" + std::to_string(number);
    // V is missing, then a name instead of a number, then a reference to an object that does not
    // exist. All three must end in the same message.
    const std::string cases[] = {"<< " + filter + " /R 6 >>", "<< " + filter + " /R 6 /V /Five >>",
                                 "<< " + filter + " /R 6 /V 8 0 R >>"};  // 8 is free
    for (const std::string& encrypt : cases) {
        SCOPED_TRACE(encrypt);
        testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        pdf.Obj(9, encrypt);
        auto doc = OpenBytes(pdf.Build("/Root 1 0 R /Encrypt 9 0 R"));
        EXPECT_EQ(Failure(*doc->GetImpl(), "pass"), "Invalid Vantrel Custom security handler.");
    }
}

}  // namespace
}  // namespace kzr::SDF
