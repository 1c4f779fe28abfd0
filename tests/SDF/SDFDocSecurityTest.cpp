// Security set-up of documents: small files encrypted here (RC4 revision 3,
// AES-256 revision 6) open unauthorised without their password, refuse a
// wrong one without decrypting anything, and decrypt strings and streams
// (but not the Encrypt dictionary) once the user or owner password is
// given; damaged or foreign Encrypt entries; the trailer prepared for a save.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <string>

#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/PdfFixture.h"

namespace kzr::SDF {
namespace {

using testing::PdfFixture;

// The lengths matter below: the content is 26 bytes, which is no multiple of the 16-byte AES
// block, so padding shows in the stored size.
const char kSecret[] = "secret text";
const char kContent[] = "BT /F1 12 Tf (Hello) Tj ET";

UString Text(const char* utf8) { return UString::FromStdStringUtf8(utf8); }

// Returns the object as the writer puts it out. The flush has to come before the sink is read, so
// that nothing is still held in the writer.
std::string Written(const Obj& obj) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter writer(&sink);
    obj.Write(writer, nullptr);
    writer.Flush();
    return sink.m_out;
}

// Writes a PDF hex string, high digit first: byte 0x4F gives "4F" and an empty buffer gives "<>".
// The digits are upper case, which the comparison of stored and rewritten strings depends on. In
// hex, encrypted bytes need no escaping inside the fixture's text.
std::string Hex(const ByteBuffer& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out = "<";
    for (UInt32 i = 0; i < bytes.size(); ++i) {
        out += kDigits[bytes.data()[i] >> 4];
        out += kDigits[bytes.data()[i] & 15];
    }
    return out + ">";
}

// Up to revision 4 the key is mixed with the object number, so `obj_num` must be the number of the
// object that will hold the bytes. The generation 0 matches the "0 obj" that the fixture writes.
// The length comes from strlen, so the text may not contain a zero.
ByteBuffer Encrypted(SecurityHandler& handler, const char* text, UInt32 obj_num) {
    ByteBuffer bytes;
    bytes.AssignBytes(reinterpret_cast<const UInt8*>(text), static_cast<UInt32>(std::strlen(text)));
    handler.EncryptStringInPlace(bytes, obj_num, 0);
    return bytes;
}

struct EncryptedFile {
    std::string bytes;
    std::string stored_string;  // object 4's string as stored (hex)
};

// A catalog, a page, a string in object 4 and a content stream in object 5,
// encrypted for the passwords; the Encrypt dictionary is object 9.
EncryptedFile MakeEncryptedFile(const SecHdlrInfo& info, const char* user, const char* owner) {
    // Lends the handler a document to build its dictionary in and supplies the file identifier; it
    // is not part of the resulting file.
    SDFDoc scratch;
    DefaultSecurityHandler handler(info, "Standard");
    handler.SetUserPassword(Text(user));
    handler.SetOwnerPassword(Text(owner));
    handler.SetChanged(true);
    Obj* encrypt = handler.BuildEncryptDict(scratch)->Resolve(false);
    // The identifier has to go into the finished file together with the dictionary. Up to revision
    // 4 it enters the key, so with another one the right passwords would be refused.
    Obj* ids = scratch.GetTrailer()->FindObj(Name("ID"));

    // The handler that built the dictionary also encrypts the data, so the passwords stored there
    // unlock it. The numbers 4 and 5 must agree with the objects written below.
    const ByteBuffer string = Encrypted(handler, kSecret, 4);
    const ByteBuffer content = Encrypted(handler, kContent, 5);
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    pdf.Obj(4, "[" + Hex(string) + "]");
    pdf.Obj(5, "<< /Length LEN >>\nstream\n" +
                   std::string(reinterpret_cast<const char*>(content.data()), content.size()) + "\nendstream");
    // The dictionary goes in unencrypted, since a reader needs its entries before it can have a
    // key.
    pdf.Obj(9, Written(*encrypt));
    return {pdf.Build("/Root 1 0 R /Encrypt 9 0 R /ID " + Written(*ids)), Hex(string)};
}

using DocPtr = Common::CountedRef<SDFDoc>;

// Some tests pass a temporary string that is gone before they read the document, so the document
// cannot go on using the caller's buffer.
DocPtr OpenBytes(const std::string& bytes) {
    return DocPtr(new SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0));
}

// Fetches object 4 from the document on each call instead of keeping a pointer. The same call
// therefore gives the stored bytes while the document is locked and the plain text once a password
// has been accepted.
std::string StringOf(SDFDoc& doc) {
    Obj* array = doc.GetObj(4)->Resolve(true);
    Obj* str = array->GetAt(0);
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

// Reads blocks of up to 256 bytes until a read returns 0. `data` owns the filter and is declared
// before the reader, which uses it through a raw pointer and so is destroyed first.
std::string DecodedOf(SDFDoc& doc, UInt32 n) {
    Filters::FilterPtr data = doc.GetObj(n)->Resolve(true)->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::string out;
    char buffer[256];
    for (UInt64 got; (got = reader.Read(reinterpret_cast<UInt8*>(buffer), sizeof buffer)) != 0;) out.append(buffer, got);
    return out;
}

struct Revision {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    SecHdlrInfo info;
};

class SDFDocSecurityTest : public ::testing::TestWithParam<Revision> {};

// Goes through one document's states in order: locked, refused, opened as user, opened as owner.
// The order matters, because each step starts from what the previous one left behind.
TEST_P(SDFDocSecurityTest, PasswordsOpenAndOnlyTheRightKeyDecrypts) {
    const EncryptedFile file = MakeEncryptedFile(GetParam().info, "user", "owner");
    DocPtr doc = OpenBytes(file.bytes);
    SDFDocImpl& impl = *doc->GetImpl();
    // The silent attempt with the empty password fails; the document opens.
    EXPECT_FALSE(impl.m_security.m_authorized);
    // Reading uses m_sec_hdlr, while m_std_sec_hdlr holds the settings and encrypts on a save. The
    // reading one stays null until a password is accepted.
    EXPECT_FALSE(impl.m_security.m_sec_hdlr);
    // Reading the string now also loads object 4 while locked, which gives the later check
    // something that has to be read again.
    const std::string stored = StringOf(*doc);
    EXPECT_NE(stored, kSecret);

    // Both overloads are tried with a near miss, "usr" for "user" and "owne" for "owner". A
    // refusal must leave no handler behind, and the string must still read as stored rather than
    // decrypted with a wrong key.
    EXPECT_FALSE(impl.InitStdSecurityHandler(Text("usr")));
    EXPECT_FALSE(impl.InitStdSecurityHandler("owne", 4));
    EXPECT_FALSE(impl.m_security.m_authorized);
    EXPECT_FALSE(impl.m_security.m_sec_hdlr);
    EXPECT_EQ(StringOf(*doc), stored);

    ASSERT_TRUE(impl.InitStdSecurityHandler(Text("user")));
    EXPECT_TRUE(impl.m_security.m_authorized);
    // Objects read before are read again with the key.
    EXPECT_EQ(StringOf(*doc), kSecret);
    EXPECT_EQ(DecodedOf(*doc, 5), kContent);
    EXPECT_FALSE(impl.m_security.m_std_sec_hdlr->GetPermission(SecurityHandler::e_owner_rights));
    EXPECT_FALSE(impl.m_security.m_sec_hdlr->IsChanged());
    // The Encrypt dictionary's strings are stored as they are.
    Obj* encrypt = doc->GetObj(9)->Resolve(true);
    // The user entry is 32 bytes up to revision 4. From revision 5 it is 48: a 32-byte hash
    // followed by two salts of 8 bytes.
    EXPECT_EQ(encrypt->FindObj(Name("U"))->Size(), GetParam().info.revision >= 5 ? 48u : 32u);

    // The owner password opens with owner rights; "owne" given as bytes
    // with length 0 is read up to its terminating zero.
    ASSERT_TRUE(impl.InitStdSecurityHandler("owner", 0));
    EXPECT_TRUE(impl.m_security.m_std_sec_hdlr->GetPermission(SecurityHandler::e_owner_rights));
    EXPECT_EQ(DecodedOf(*doc, 5), kContent);
    // Marking the settings changed leaves the reading copy alone.
    impl.m_security.m_std_sec_hdlr->SetChanged(true);
    EXPECT_FALSE(impl.m_security.m_sec_hdlr->IsChanged());
}

// No password is given here: the attempt with the empty one while opening has to succeed by
// itself. It counts as the user password, so it brings no owner rights.
TEST_P(SDFDocSecurityTest, EmptyUserPasswordOpensSilently) {
    const EncryptedFile file = MakeEncryptedFile(GetParam().info, "", "owner");
    DocPtr doc = OpenBytes(file.bytes);
    SDFDocImpl& impl = *doc->GetImpl();
    EXPECT_TRUE(impl.m_security.m_authorized);
    ASSERT_TRUE(impl.m_security.m_std_sec_hdlr);
    EXPECT_FALSE(impl.m_security.m_std_sec_hdlr->GetPermission(SecurityHandler::e_owner_rights));
    EXPECT_EQ(StringOf(*doc), kSecret);
    EXPECT_EQ(DecodedOf(*doc, 5), kContent);
}

// Uses the document's own queries instead of its internal state, and gives the password through
// the document as well.
TEST_P(SDFDocSecurityTest, HandleTellsWhetherEncryptedAndAuthorised) {
    struct Case {
        const char* what;
        const char* user;
        const char* password;  // null: none given after opening
        bool authorised;
    };
    const Case cases[] = {
        {"user password, none given", "user", nullptr, false},
        {"wrong password", "user", "usr", false},
        {"user password", "user", "user", true},
        {"owner password", "user", "owner", true},
        {"empty user password opens silently", "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = OpenBytes(MakeEncryptedFile(GetParam().info, c.user, "owner").bytes);
        // The returned value is not needed, because a refusal shows in IsAuthorized below.
        if (c.password) doc->InitStdSecurityHandler(Text(c.password));
        EXPECT_TRUE(doc->IsEncrypted());
        EXPECT_EQ(doc->IsAuthorized(), c.authorised);
        // The queries agree with what can be read.
        EXPECT_EQ(StringOf(*doc) == kSecret, c.authorised);
    }
}

// The three numbers are the revision, the algorithm and the key length in bits. Together the rows
// cover RC4 and AES, with short and long keys.
INSTANTIATE_TEST_SUITE_P(Revisions, SDFDocSecurityTest,
                         ::testing::Values(Revision{"RC4_R3", {3, 2, 128}}, Revision{"RC4_R2", {2, 1, 40}},
                                           Revision{"AESV2_R4", {4, 4, 128}}, Revision{"AESV3_R6", {6, 5, 256}}),
                         [](const ::testing::TestParamInfo<Revision>& p) { return std::string(p.param.name); });

// What a save writes for the stream: its dictionary's Length and its data.
std::pair<double, std::string> WrittenStream(SDFDoc& doc, UInt32 n) {
    // WriteMeasured is called on the file-backed stream type, so the resolved object has to be
    // one.
    auto* stream = dynamic_cast<FileStream*>(doc.GetObj(n)->Resolve(true));
    EXPECT_TRUE(stream);
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter writer(&sink);
    stream->WriteMeasured(writer, nullptr, true);
    writer.Flush();
    const std::string out = sink.m_out;
    // The first "stream\n" ends the dictionary, and 7 is its length. The end is searched from the
    // back, because encrypted data may by chance contain the same bytes as the keyword.
    const std::size_t data = out.find("stream\n") + 7;
    const std::size_t end = out.rfind("\nendstream");
    const std::size_t length = out.find("/Length ");
    // Skips the 8 characters of "/Length "; atof then stops at the first character that does not
    // belong to the number.
    return {std::atof(out.c_str() + length + 8), out.substr(data, end - data)};
}

TEST(SDFDocSecuritySetUp, SavedStreamsAreEncryptedAgainWithLengthsThatFitTheirData) {
    for (const SecHdlrInfo& info : {SecHdlrInfo{3, 2, 128}, SecHdlrInfo{4, 4, 128}, SecHdlrInfo{6, 5, 256}}) {
        SCOPED_TRACE(info.revision);
        const EncryptedFile file = MakeEncryptedFile(info, "", "owner");
        DocPtr doc = OpenBytes(file.bytes);
        SDFDocImpl& impl = *doc->GetImpl();
        ASSERT_TRUE(impl.m_security.m_authorized);
        // In this list, algorithm 2 is RC4 and the algorithms 4 and 5 are AES.
        const bool aes = info.algorithm >= 4;
        // Encrypted again under the same handler: as long as stored.
        auto [length, data] = WrittenStream(*doc, 5);
        EXPECT_EQ(length, static_cast<double>(data.size()));
        const std::size_t plain = std::strlen(kContent);
        // RC4 keeps the 26 bytes. AES gives 26 - 10 + 32 = 48: a 16-byte initialisation vector and
        // the text padded to two full blocks of 16.
        EXPECT_EQ(data.size(), aes ? plain - plain % 16 + 32 : plain);
        EXPECT_NE(data, kContent);
        // Without a handler for saving the plain data goes out, with its
        // own length.
        SecurityHandlerPtr saving = std::move(impl.m_security.m_std_sec_hdlr);
        std::tie(length, data) = WrittenStream(*doc, 5);
        EXPECT_EQ(data, kContent);
        EXPECT_EQ(length, static_cast<double>(plain));
        // Gives the handler back, so that the document ends in the state in which it was opened.
        impl.m_security.m_std_sec_hdlr = std::move(saving);
    }
}

// RC4 combines the text with a key stream fixed by key and object number, so encrypting again must
// reproduce the stored string. AES starts from a fresh initialisation vector and would not allow
// this comparison.
TEST(SDFDocSecuritySetUp, WrittenStringsAreEncryptedButNotTheEncryptDictionaryNorTheTrailer) {
    // RC4 gives the stored bytes back for the same object.
    const EncryptedFile file = MakeEncryptedFile({3, 2, 128}, "", "owner");
    DocPtr doc = OpenBytes(file.bytes);
    ASSERT_TRUE(doc->IsAuthorized());
    std::string written = Written(*doc->GetObj(4)->Resolve(true));
    // Hex digits may be written in either case. The text holds nothing but digits and brackets, so
    // raising the case hides no other difference.
    for (char& c : written) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(written, "[" + file.stored_string + "]");
    Obj* encrypt = doc->GetObj(9)->Resolve(true);
    const std::string o = Written(*encrypt->FindObj(Name("O")));
    const std::string id = Written(*doc->GetTrailer()->FindObj(Name("ID"))->GetAt(0));
    // Stored strings are written in literal form unless encrypted (hex).
    EXPECT_EQ(o.front(), '(');
    EXPECT_EQ(id.front(), '(');
}

// Object 9 serves two purposes: it is what DocMDP refers to, and a test can make it the Encrypt
// dictionary through `extra_trailer`. Rights and UR3 are there for the trailer test, which expects
// them to go while their neighbours stay.
std::string PlainFile(const std::string& extra_trailer, const std::string& object9 = "<< >>") {
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /ViewerPreferences << /Rights 7 /HideToolbar true >> "
               "/Perms << /UR3 8 /DocMDP 9 0 R >> >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(9, object9);
    return pdf.Build("/Root 1 0 R " + extra_trailer);
}

TEST(SDFDocSecuritySetUp, DamagedOrForeignEncryptEntries) {
    struct Case {
        const char* what;
        std::string trailer;
        std::string object9;
        bool opens_authorised;
        // The text "false" is a marker, not a message: the call must then return false without
        // throwing. Other texts are the exact message of the expected exception.
        const char* std_error;  // of InitStdSecurityHandler, or null for true
    };
    // The first three rows name no encryption at all and open as plain files. The next two name a
    // filter that cannot be used here, which is an error of its own kind, and the last two are
    // Standard dictionaries that no password can open.
    const Case cases[] = {
        {"Encrypt is an array", "/Encrypt [1 2]", "<< >>", true, nullptr},
        {"Encrypt names an array", "/Encrypt 9 0 R", "[/Standard]", true, nullptr},
        {"Encrypt without Filter", "/Encrypt 9 0 R", "<< /V 2 /R 3 >>", true, nullptr},
        {"unregistered custom filter", "/Encrypt 9 0 R", "<< /Filter /KZR_Custom7 /V 5 /R 6 >>", false,
         "Requested security handler was not found."},
        {"foreign filter", "/Encrypt 9 0 R", "<< /Filter /FooSecurity /V 2 /R 3 >>", false,
         "Not a standard security handler. The custom filter needs to be registered."},
        {"Standard without O and U", "/Encrypt 9 0 R", "<< /Filter /Standard /V 2 /R 3 /P -4 >>", false, "false"},
        {"Standard with revision 1", "/Encrypt 9 0 R",
         "<< /Filter /Standard /V 2 /R 1 /P -4 /O <00> /U <00> >>", false, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = OpenBytes(PlainFile(c.trailer, c.object9));
        SDFDocImpl& impl = *doc->GetImpl();
        EXPECT_EQ(doc->IsAuthorized(), c.opens_authorised);
        // An entry that names no usable encryption does not count.
        EXPECT_EQ(doc->IsEncrypted(), !c.opens_authorised);
        // With nothing to unlock, any password is accepted and no handler is made.
        if (!c.std_error) {
            EXPECT_TRUE(impl.InitStdSecurityHandler(Text("x")));
            EXPECT_FALSE(impl.m_security.m_std_sec_hdlr);
        } else if (std::string(c.std_error) == "false") {
            EXPECT_FALSE(impl.InitStdSecurityHandler(Text("x")));
            EXPECT_FALSE(impl.InitStdSecurityHandler("x", 1));
        } else {
            try {
                impl.InitStdSecurityHandler(Text("x"));
                // Reached when the call returns normally; without it a missing exception would
                // pass unnoticed.
                ADD_FAILURE() << "no report";
            } catch (const Common::Exception& e) {
                EXPECT_STREQ(e.GetMessage(), c.std_error);
            }
        }
        // Holds for each row, whichever way the call ended: no handler for reading may be left.
        EXPECT_FALSE(impl.m_security.m_sec_hdlr);
    }

    // Plain: a file without Encrypt, and a document made in memory.
    DocPtr plain = OpenBytes(PlainFile(""));
    SDFDoc made;
    // The pointers are to const, so both queries have to be callable on a const document.
    for (const SDFDoc* doc : {static_cast<const SDFDoc*>(plain.Get()), static_cast<const SDFDoc*>(&made)}) {
        EXPECT_FALSE(doc->IsEncrypted());
        EXPECT_TRUE(doc->IsAuthorized());
    }
}

// Revisions up to 4 take passwords in PDFDoc encoding, which has no code for this character. The
// caller gets an exception rather than false, and can so tell an unusable password from a wrong
// one.
TEST(SDFDocSecuritySetUp, PasswordOutsidePDFDocEncodingIsReportedBelowRevision5) {
    const EncryptedFile file = MakeEncryptedFile({3, 2, 128}, "user", "owner");
    DocPtr doc = OpenBytes(file.bytes);
    try {
        doc->InitStdSecurityHandler(Text("\xE4\xB8\xAD"));
        ADD_FAILURE() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(),
                     "Passwords for SecurityHandler v4 or earlier must be compatible with PDFDoc encoding");
        // The password is not part of the report.
        EXPECT_EQ(std::string(e.GetDescription()).find("\xE4\xB8\xAD"), std::string::npos);
    }
    // The exception must leave the document locked, as a refused password does.
    EXPECT_FALSE(doc->IsAuthorized());
}

// The Encrypt array is no usable encryption, so the preparation returns null and takes the entry
// out; if it stayed, the saved plain file would still claim to be encrypted.
TEST(SDFDocSecuritySetUp, PrepareTrailerForAnUnencryptedSave) {
    DocPtr doc = OpenBytes(PlainFile("/Encrypt [1 2]"));
    SDFDocImpl& impl = *doc->GetImpl();
    EXPECT_EQ(impl.PrepareTrailer(), nullptr);
    Obj* trailer = doc->GetTrailer();
    EXPECT_FALSE(trailer->FindObj(Name("Encrypt")));
    Obj* ids = trailer->FindObj(Name("ID"));
    ASSERT_TRUE(ids && ids->IsArray() && ids->Size() == 2);
    // The file had no identifier, so one of 16 bytes is made and used for both halves of the
    // array.
    EXPECT_EQ(ids->GetAt(0)->Size(), 16u);
    EXPECT_EQ(Written(*ids->GetAt(0)), Written(*ids->GetAt(1)));
    // A second preparation keeps the identifier.
    const std::string first = Written(*ids);
    impl.PrepareTrailer();
    EXPECT_EQ(Written(*trailer->FindObj(Name("ID"))), first);

    Obj* root = doc->GetRoot()->Resolve(true);
    Obj* prefs = root->FindObj(Name("ViewerPreferences"));
    EXPECT_FALSE(prefs->FindObj(Name("Rights")));
    EXPECT_TRUE(prefs->FindObj(Name("HideToolbar")));
    Obj* perms = root->FindObj(Name("Perms"));
    EXPECT_FALSE(perms->FindObj(Name("UR3")));
    EXPECT_TRUE(perms->FindObj(Name("DocMDP")));

    // The identifier follows the document, not the moment: made again it is
    // the same, and a changed object changes it.
    UInt8 a[16], b[16], c[16];
    // Two identifiers are made before the catalog is touched and one after, so the first pair must
    // agree and the third must differ.
    impl.CreateFileIdentifier(a);
    impl.CreateFileIdentifier(b);
    PutName(*root, "Touched", "Yes");
    impl.CreateFileIdentifier(c);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 16), std::string(reinterpret_cast<char*>(b), 16));
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 16), std::string(reinterpret_cast<char*>(c), 16));
}

TEST(SDFDocSecuritySetUp, PrepareTrailerOfAnEncryptedDocumentKeepsItsEncryptDictionary) {
    const EncryptedFile file = MakeEncryptedFile({3, 2, 128}, "", "owner");
    DocPtr doc = OpenBytes(file.bytes);
    SDFDocImpl& impl = *doc->GetImpl();
    ASSERT_TRUE(impl.m_security.m_authorized);
    // Kept as text, because the preparation works on the trailer itself and a pointer would show
    // just its later state.
    const std::string ids = Written(*doc->GetTrailer()->FindObj(Name("ID")));
    Obj* encrypt = impl.PrepareTrailer();
    ASSERT_TRUE(encrypt);
    // Both sides resolve to the same object in memory: the file's own dictionary is used again,
    // not an equal copy. The identifier must stay as well, since at revision 3 the key is derived
    // from it.
    EXPECT_EQ(encrypt->Resolve(true), doc->GetObj(9)->Resolve(true));
    EXPECT_EQ(Written(*doc->GetTrailer()->FindObj(Name("ID"))), ids);
}

}  // namespace
}  // namespace kzr::SDF
