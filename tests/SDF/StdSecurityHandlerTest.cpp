/*
 * Tests the standard PDF security handler from both ends: dictionaries taken from a corpus must
 * open with keys derived elsewhere, and dictionaries the handler writes itself must open again
 * with the same passwords. On the reading side a dictionary text goes through ParseObj, DocWithId
 * supplies the identifier, Open runs the handler over both, and KeyHex picks the key to compare.
 * On the writing side Write builds a document from an entry of kSetups, and tests then open its
 * dictionary or an altered clone of it. Key derivation is also compared with blocks assembled by
 * hand and hashed by OpenSSL directly. The last parts pin the exceptions for bad settings and the
 * process-wide registry that creates handlers.
 */
#include "SDF/StdSecurityHandler.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/CryptHandlers.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SecurityManager.h"

namespace kzr::SDF {
namespace {

// Helpers ---------------------------------------------------------------------------

std::vector<UInt8> FromHex(const std::string& hex) {
    std::vector<UInt8> out;
    // Two digits make one byte, and the bound i + 1 drops an odd last digit: "0a1" gives the
    // single byte 0A. Empty text gives an empty vector, and a pair that does not start with a hex
    // digit makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<UInt8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The digits come out in lower case, high half first. Comparisons are made on the text, so
// expected values in the corpus files must be lower case too.
std::string ToHex(const UInt8* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Objects are given back through ReleaseObj, not delete. Code that puts an ObjPtr into a
// dictionary calls release() first, so that this deleter does not run on an object the dictionary
// now holds.
struct ObjDeleter {
    void operator()(Obj* obj) const { ReleaseObj(obj); }
};
using ObjPtr = std::unique_ptr<Obj, ObjDeleter>;

// One object in PDF syntax, read by the object parser without a document.
ObjPtr ParseObj(const std::string& text) {
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ObjParser parser(nullptr, &input);
    // Text without a readable object gives a null pointer, which callers turn into a test failure
    // by asserting on the result.
    if (!parser.GetObj()) return nullptr;
    return ObjPtr(parser.TakeTopObj());
}

// A document whose trailer's ID holds the identifier twice.
std::unique_ptr<SDFDoc> DocWithId(const std::vector<UInt8>& id) {
    auto doc = std::make_unique<SDFDoc>();
    // An empty identifier leaves the trailer without an ID entry, rather than with two empty
    // strings, so the handler meets a document that has no identifier.
    if (!id.empty()) {
        Array* ids = PutArray(*doc->GetTrailer(), "ID");
        PushBackString(*ids, reinterpret_cast<const char*>(id.data()), static_cast<UInt32>(id.size()));
        PushBackString(*ids, reinterpret_cast<const char*>(id.data()), static_cast<UInt32>(id.size()));
    }
    return doc;
}

// Needs a trailer with a filled ID array, since neither lookup is checked. It is used on documents
// from Write, whose Encrypt dictionary has been built.
std::vector<UInt8> DocId(SDFDoc& doc) {
    Obj* ids = doc.GetTrailer()->FindObj(Name("ID"));
    Obj* first = ids->GetAt(0);
    return std::vector<UInt8>(first->GetBuffer(), first->GetBuffer() + first->Size());
}

// The creation parameters the document side reads: R (preset 3), V (0),
// Length (40).
SecHdlrInfo InfoOf(Obj& dict) {
    SecHdlrInfo info{3, 0, 40};
    if (Obj* v = dict.FindObj(Name("V"))) info.algorithm = static_cast<Int32>(v->GetNumber());
    if (Obj* l = dict.FindObj(Name("Length"))) info.key_bits = static_cast<Int32>(l->GetNumber());
    // Adding 0.5 before the cast rounds to the nearest whole revision: 2.6 becomes 3.1 and then 3,
    // where a plain cast would give 2.
    if (Obj* r = dict.FindObj(Name("R"))) info.revision = static_cast<Int32>(r->GetNumber() + 0.5);
    return info;
}

// A handler initialised from the dictionary with the password (UTF-8) and
// asked to open, as the document does it.
struct Opened {
    std::unique_ptr<DefaultSecurityHandler> handler;
    bool granted = false;
};

Opened Open(SDFDoc& doc, Obj& dict, const std::string& password) {
    Opened o;
    // The revision must be right at construction, because InitPassword already judges the text by
    // it, before Initialize has read the dictionary. U+65E5 is accepted under revision 6 but
    // throws under revision 3.
    o.handler = std::make_unique<DefaultSecurityHandler>(InfoOf(dict), "Standard");
    const UString text{StringRef(password)};
    o.handler->SetUnicodePassword(text);
    o.handler->InitPassword(text);
    o.handler->Initialize(&doc, &dict, nullptr);
    // This request is what checks the password. A wrong one is no exception: it leaves granted
    // false, and the handler stays available for further questions.
    o.granted = o.handler->GetPermission(SecurityHandler::e_doc_open);
    return o;
}

// The key that decrypts the document's data: the file key for V 1 to 3, a
// cipher crypt filter's key for V 4 and 5.
std::string KeyHex(const StdSecurityHandler& h, std::size_t length) {
    std::vector<const SecurityHandler*> candidates = {h.GetStreamCryptHandler(), h.GetStringCryptHandler(),
                                                      h.FindCryptFilter("StdCF")};
    // The first candidate that is an RC4 or AES handler supplies the key. A null candidate or one
    // of another type fails the three casts and is passed over, so StdCF is reached when neither
    // streams nor strings use a cipher filter. The length counts bytes and must not exceed the
    // key's size.
    for (const SecurityHandler* c : candidates) {
        if (auto* v2 = dynamic_cast<const V2CryptHandler*>(c)) return ToHex(v2->GetKey(), length);
        if (auto* a2 = dynamic_cast<const AESV2CryptHandler*>(c)) return ToHex(a2->GetKey(), length);
        if (auto* a3 = dynamic_cast<const AESV3CryptHandler*>(c)) return ToHex(a3->GetKey(), length);
    }
    return ToHex(h.GetFileKey(), length);
}

// Goes straight to OpenSSL, so that an expected key does not depend on the handler code it is
// compared with.
std::vector<UInt8> Md5(const std::vector<UInt8>& data) {
    std::vector<UInt8> out(16);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_md5(), nullptr);
    return out;
}

// Block appends bytes from the start of this table until the password part is 32 bytes long. An
// empty password takes the whole table, and one of 32 bytes or more takes none of it.
const UInt8 kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

ByteBuffer Bytes(const std::string& s) {
    ByteBuffer b;
    b.AppendBytes(s.data(), static_cast<UInt32>(s.size()));
    return b;
}

std::string Text(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// All bytes a filter delivers.
std::string Drain(Filters::Filter& filter) {
    // Reads on until the filter returns zero bytes. Each chunk is appended by its length, so zero
    // bytes in binary data are kept and the last chunk may be short.
    Filters::FilterReader reader(&filter);
    std::string out;
    unsigned char chunk[256];
    while (UInt64 n = reader.Read(chunk, sizeof chunk)) out.append(reinterpret_cast<char*>(chunk), n);
    return out;
}

// Vectors from the shared corpus, keys derived independently --------------------------

struct CorpusVector {
    // One row of the table. The password is already decoded to its bytes, while the identifier and
    // key stay in hex and the dictionary in PDF syntax. The role is compared with the text
    // "owner".
    std::string file, role, password, id_hex, dict, key_hex;
};

// A missing file gives an empty list and no error, so a caller has to check that it received rows.
std::vector<CorpusVector> LoadVectors() {
    std::vector<CorpusVector> out;
    const char* dir = std::getenv("KZR_TEST_DATA_DIR");
    std::ifstream in(std::string(dir ? dir : "tests/data") + "/SDF/security/vectors.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        // Rows with fewer than six columns are dropped silently. An empty column in the middle,
        // such as an empty password, still counts, but getline yields no field after a final tab,
        // so a row whose key is empty is dropped.
        if (f.size() < 6) continue;
        const std::vector<UInt8> pw = FromHex(f[2]);
        out.push_back({f[0], f[1], std::string(pw.begin(), pw.end()), f[3], f[4], f[5]});
    }
    return out;
}

TEST(StdSecurityCorpus, PasswordsOpenWithTheIndependentlyDerivedKey) {
    const std::vector<CorpusVector> vectors = LoadVectors();
    // Guards against a test that passes because it had nothing to do: without the table the loop
    // below would run zero times.
    ASSERT_GE(vectors.size(), 30u) << "tests/data/SDF/security/vectors.tsv not found or short";
    for (const CorpusVector& v : vectors) {
        SCOPED_TRACE(v.file);
        ObjPtr dict = ParseObj(v.dict);
        ASSERT_TRUE(dict && dict->IsDict());
        auto doc = DocWithId(FromHex(v.id_hex));
        Opened o = Open(*doc, *dict, v.password);
        if (v.file == "qpdf/bad-encryption-length.pdf") {
            // Its Length is misspelt: the 40 bits the standard prescribes
            // then do not fit the 128-bit key it was made with.
            EXPECT_FALSE(o.granted);
            continue;
        }
        ASSERT_TRUE(o.granted);
        // Two hex digits stand for one byte, so a key of 32 digits compares 16 bytes and one of 10
        // digits compares 5.
        EXPECT_EQ(KeyHex(*o.handler, v.key_hex.size() / 2), v.key_hex);
        EXPECT_EQ(o.handler->IsOwner(), v.role == "owner");
        // Perms is an encrypted copy of the permissions that belongs to revisions 5 and 6, so the
        // older dictionaries have nothing to compare.
        if (o.handler->GetRevision() >= 5) {
            EXPECT_EQ(o.handler->GetPermsCheck(), StdSecurityHandler::PermsCheck::e_agrees);
        }

        Opened wrong = Open(*doc, *dict, "wrong-password");
        // The exception is chosen by a part of the file name. Renaming such a row in the table
        // changes what is expected of it.
        if (v.file.find("nontrivial") == std::string::npos && v.file.find("unfilterable") == std::string::npos) {
            EXPECT_FALSE(wrong.granted);
        } else {
            // Only embedded files are encrypted: the document opens, without
            // owner rights.
            EXPECT_TRUE(wrong.granted);
            EXPECT_FALSE(wrong.handler->IsOwner());
        }
    }
}

// Stored content streams of the same files and their bytes decrypted
// independently (streams.tsv).
TEST(StdSecurityCorpus, StoredStreamsDecryptToTheIndependentResult) {
    const std::vector<CorpusVector> vectors = LoadVectors();
    const char* dir = std::getenv("KZR_TEST_DATA_DIR");
    std::ifstream in(std::string(dir ? dir : "tests/data") + "/SDF/security/streams.tsv");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        // The columns are file, object number, generation, stored bytes and plain bytes, the last
        // two in hex. Unlike LoadVectors, a row of another width fails the test instead of being
        // skipped.
        ASSERT_EQ(f.size(), 5u);
        SCOPED_TRACE(f[0]);
        const CorpusVector* v = nullptr;
        // A file can have several rows, one per password, and the loop keeps the last match. Any
        // of them will do, because user and owner password lead to the same file key.
        for (const CorpusVector& c : vectors)
            if (c.file == f[0]) v = &c;
        ASSERT_NE(v, nullptr);
        ObjPtr dict = ParseObj(v->dict);
        auto doc = DocWithId(FromHex(v->id_hex));
        Opened o = Open(*doc, *dict, v->password);
        if (!o.granted) continue;  // the misspelt Length, see above
        const std::vector<UInt8> stored = FromHex(f[3]);
        const UInt32 num = static_cast<UInt32>(std::stoul(f[1]));
        const UInt16 gen = static_cast<UInt16>(std::stoul(f[2]));
        auto source = std::make_unique<Filters::ExtBufInputFilter>(stored.data(), stored.size());
        // RC4 and AESV2 mix the object and generation number into the key, so both must be those
        // of the object the bytes were stored under. With another number the result would be
        // noise, not an error.
        FilterPtr dec = o.handler->MakeDecryptingFilter(std::move(source), num, gen);
        const std::string got = Drain(*dec);
        EXPECT_EQ(ToHex(reinterpret_cast<const UInt8*>(got.data()), got.size()), f[4]);
        ++checked;
    }
    // Fails when the table is missing, which leaves the count at 0, or when too many rows were
    // skipped because their document did not open.
    EXPECT_GE(checked, 25);
}

TEST(StdSecurityCorpus, SASLprepFormAndTypedFormBothOpen) {
    for (const CorpusVector& v : LoadVectors()) {
        if (v.file != "pdfjs/saslprep-r6.pdf") continue;
        ObjPtr dict = ParseObj(v.dict);
        auto doc = DocWithId(FromHex(v.id_hex));
        Opened typed = Open(*doc, *dict, v.password);  // "S\u00aaSL\u00adprep"
        ASSERT_TRUE(typed.granted);
        // The typed text differs from its SASLprep form, and it is the prepared form that fits
        // this file. The handler must therefore prepare the password itself and report which form
        // matched.
        EXPECT_EQ(typed.handler->GetMatchedPasswordForm(), StdSecurityHandler::PasswordForm::e_prepared);
        Opened prepared = Open(*doc, *dict, "SaSLprep");
        ASSERT_TRUE(prepared.granted);
        EXPECT_EQ(KeyHex(*prepared.handler, 32), v.key_hex);
        // One matching row is enough. Reaching the end of the loop means that the table lacks it,
        // and this must fail rather than pass without a check.
        return;
    }
    FAIL() << "saslprep vector missing";
}

// Key derivation of revisions 2 to 4 --------------------------------------------------

struct KeyCase {
    // One call of ComputeEncryptionKey and the block it should hash. key_len counts bytes, and p
    // is the signed 32-bit value whose low byte comes first in the block: -44 is FFFFFFD4 and is
    // hashed as D4 FF FF FF.
    const char* what;
    std::string password;
    std::vector<UInt8> id;
    Int32 p;
    Int32 revision;
    Int32 key_len;
    bool encrypt_metadata;
    // What the hashed block must be, built independently.
    std::vector<UInt8> expected_block;
};

// Builds the hashed input by hand: 32 bytes of password and padding, 32 bytes of O, 4 bytes of P,
// the identifier, and four FF bytes if asked for. "user" takes 28 padding bytes. With an empty
// password and no identifier the block has 32 + 32 + 4 = 68 bytes.
std::vector<UInt8> Block(const std::string& pw, const UInt8 o[32], std::vector<UInt8> p_bytes,
                         const std::vector<UInt8>& id, bool ff) {
    std::vector<UInt8> b(pw.begin(), pw.begin() + std::min<std::size_t>(pw.size(), 32));
    for (std::size_t i = 0; b.size() < 32; ++i) b.push_back(kPad[i]);
    b.insert(b.end(), o, o + 32);
    b.insert(b.end(), p_bytes.begin(), p_bytes.end());
    b.insert(b.end(), id.begin(), id.end());
    if (ff) b.insert(b.end(), 4, 0xFF);
    return b;
}

TEST(StdSecurityKeyDerivation, BlockAndRehashingMatchAnIndependentDigest) {
    UInt8 o[32];
    // O runs from A0 to BF with no value repeated, so a shifted or shortened copy of it would
    // change the digest.
    for (int i = 0; i < 32; ++i) o[i] = static_cast<UInt8>(0xA0 + i);
    const std::vector<UInt8> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string forty(40, 'k');
    const std::vector<KeyCase> cases = {
        {"empty password, no identifier, R2: 68 bytes", "", {}, -4, 2, 5, true,
         Block("", o, {0xFC, 0xFF, 0xFF, 0xFF}, {}, false)},
        {"P -3904 is C0 F0 FF FF", "user", id, -3904, 2, 5, true,
         Block("user", o, {0xC0, 0xF0, 0xFF, 0xFF}, id, false)},
        {"40-byte password: first 32 bytes", forty, id, -4, 2, 5, true,
         Block(forty, o, {0xFC, 0xFF, 0xFF, 0xFF}, id, false)},
        {"R3 ignores unencrypted metadata", "pw", id, -4, 3, 16, false,
         Block("pw", o, {0xFC, 0xFF, 0xFF, 0xFF}, id, false)},
        {"R4 with unencrypted metadata adds FF FF FF FF", "pw", id, -4, 4, 16, false,
         Block("pw", o, {0xFC, 0xFF, 0xFF, 0xFF}, id, true)},
        {"R4 with encrypted metadata", "pw", id, -4, 4, 16, true,
         Block("pw", o, {0xFC, 0xFF, 0xFF, 0xFF}, id, false)},
        {"R3 40-bit key re-hashes 5 bytes", "pw", id, -44, 3, 5, true,
         Block("pw", o, {0xD4, 0xFF, 0xFF, 0xFF}, id, false)},
        {"key length above 16 re-hashes the 16 digest bytes", "pw", id, -4, 4, 32, true,
         Block("pw", o, {0xFC, 0xFF, 0xFF, 0xFF}, id, false)},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UInt8> expected = Md5(c.expected_block);
        // From revision 3 on, the digest is hashed 50 more times over its first key_len bytes, 16
        // at most. A 40-bit key feeds back 5 bytes each round, and a key length of 32 still feeds
        // back 16.
        if (c.revision >= 3)
            for (int i = 0; i < 50; ++i)
                expected = Md5(std::vector<UInt8>(expected.begin(), expected.begin() + std::min(c.key_len, 16)));
        // The whole 16-byte digest is compared even for a 5-byte key, and a key length of 32 must
        // not write past these 16 bytes either.
        UInt8 out[16];
        StdSecurityHandler::ComputeEncryptionKey(c.id, reinterpret_cast<const UInt8*>(c.password.data()),
                                                 static_cast<UInt32>(c.password.size()), o, c.p, c.revision,
                                                 c.key_len, out, c.encrypt_metadata);
        EXPECT_EQ(ToHex(out, 16), ToHex(expected.data(), 16));
    }
}

// Revision 5 and 6 hashing: the plain SHA-256 of revision 5, and the 127-byte cut.
TEST(StdSecurityKeyDerivation, Revision5HashIsSha256AndPasswordsAreCutAt127) {
    const UInt8 salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string pw = "password";
    std::vector<UInt8> input(pw.begin(), pw.end());
    // The salt follows the password directly, without a length or a closing zero: 8 + 8 = 16 bytes
    // go into SHA-256.
    input.insert(input.end(), salt, salt + 8);
    UInt8 expected[32];
    unsigned int n = 0;
    EVP_Digest(input.data(), input.size(), expected, &n, EVP_sha256(), nullptr);
    UInt8 out[32];
    StdSecurityHandler::ComputeHashR56(5, reinterpret_cast<const UInt8*>(pw.data()), 8, salt, nullptr, out);
    EXPECT_EQ(ToHex(out, 32), ToHex(expected, 32));

    // The two passwords have 130 and 133 bytes and differ only after byte 127, so equal hashes
    // show that the tails are ignored. The third hash takes 126 bytes and must differ, which shows
    // that byte 127 still counts.
    const std::string a = std::string(127, 'x') + "AAA";
    const std::string b = std::string(127, 'x') + "BBBBBB";
    UInt8 ha[32], hb[32], hc[32];
    StdSecurityHandler::ComputeHashR56(6, reinterpret_cast<const UInt8*>(a.data()), 130, salt, nullptr, ha);
    StdSecurityHandler::ComputeHashR56(6, reinterpret_cast<const UInt8*>(b.data()), 133, salt, nullptr, hb);
    StdSecurityHandler::ComputeHashR56(6, reinterpret_cast<const UInt8*>(a.data()), 126, salt, nullptr, hc);
    EXPECT_EQ(ToHex(ha, 32), ToHex(hb, 32));
    EXPECT_NE(ToHex(ha, 32), ToHex(hc, 32));
}

// Passwords ---------------------------------------------------------------------------------

TEST(StdSecurityPasswords, ProcessPasswordByRevision) {
    SecretBytes out, unprepared;
    // PDFDocEncoding below revision 5: U+00F4 is the byte F4, U+2022 the byte 80.
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(3, UString(StringRef("h\xC3\xB4tel\xE2\x80\xA2")), out));
    EXPECT_EQ(ToHex(out.data(), out.size()), "68f474656c80");
    // At most 32 bytes; a zero character ends the password.
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(2, UString(StringRef(std::string(40, 'a'))), out));
    EXPECT_EQ(out.size(), 32u);
    const Unicode with_zero[] = {'a', 'b', 0, 'c'};
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(4, UString(with_zero, 4), out));
    EXPECT_EQ(out.size(), 2u);
    // Outside PDFDocEncoding: refused, never replaced by other bytes.
    EXPECT_FALSE(StdSecurityHandler::ProcessPassword(4, UString(StringRef("\xE6\x97\xA5")), out));
    // The call before left two bytes in out, so this also shows that a refusal empties the result
    // and does not leave the previous password behind.
    EXPECT_TRUE(out.empty());
    // UTF-8 for 5 and 6; SASLprep maps U+00AA to "a" and drops U+00AD.
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(6, UString(StringRef("S\xC2\xAASL\xC2\xADprep")), out, &unprepared));
    EXPECT_EQ(std::string(out.data(), out.data() + out.size()), "SaSLprep");
    // The second result keeps the typed text as UTF-8, here 11 bytes against the 8 of the prepared
    // form, so that a file made with the unprepared text can be tried too.
    EXPECT_EQ(ToHex(unprepared.data(), unprepared.size()), "53c2aa534cc2ad70726570");
    // A no-break space becomes a space.
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(5, UString(StringRef("a\xC2\xA0" "b")), out, &unprepared));
    EXPECT_EQ(std::string(out.data(), out.data() + out.size()), "a b");
    // Text SASLprep refuses (a control character) is used as typed.
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(6, UString(StringRef("a\x07" "b")), out, &unprepared));
    EXPECT_EQ(ToHex(out.data(), out.size()), "610762");
    // The earlier call filled this buffer, and it must now be cleared: the typed text is already
    // the main result, so there is no second form to try. The same holds below for text that
    // SASLprep leaves unchanged.
    EXPECT_TRUE(unprepared.empty());
    ASSERT_TRUE(StdSecurityHandler::ProcessPassword(6, UString(StringRef("\xE6\x97\xA5")), out, &unprepared));
    EXPECT_EQ(ToHex(out.data(), out.size()), "e697a5");
    EXPECT_TRUE(unprepared.empty());
    EXPECT_FALSE(StdSecurityHandler::ProcessPassword(7, UString(StringRef("x")), out));
    // An empty password is accepted even under a revision that refuses text, so emptiness has to
    // be decided before the revision is looked at.
    EXPECT_TRUE(StdSecurityHandler::ProcessPassword(7, UString(), out));
}

TEST(StdSecurityPasswords, InitPasswordRefusesTextOutsidePDFDocEncodingBelowRevision5) {
    StdSecurityHandler r3({3, 2, 128}, "Standard");
    try {
        r3.InitPassword(UString(StringRef("\xE6\x97\xA5")));
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(),
                     "Passwords for SecurityHandler v4 or earlier must be compatible with PDFDoc encoding");
        EXPECT_STREQ(e.GetConditionalExpression(), "passwords_ok");
        // The condition text and the line number are part of the expected exception along with the
        // message. The throwing code reports 2036 whatever its position in the source, and edits
        // there must keep it so.
        EXPECT_EQ(e.GetLineNumber(), 2036);
    }
    StdSecurityHandler r6({6, 5, 256}, "Standard");
    EXPECT_NO_THROW(r6.InitPassword(UString(StringRef("\xE6\x97\xA5"))));
}

// New security, then reading it back ----------------------------------------------------------

struct SecuritySetup {
    // The three numbers of info are revision, V and key bits, in this order. The passwords are
    // UTF-8 and not owned, so text built at run time must outlive the setup.
    const char* what;
    SecHdlrInfo info;
    const char* user;
    const char* owner;
};

// Other tests take entries by position: 0 is revision 2, 2 is RC4 with 128 bits, 4 is AES-128 and
// 6 is revision 6. Add new setups at the end, or those tests will run on different settings.
const SecuritySetup kSetups[] = {
    {"R2 RC4 40", {2, 1, 40}, "user", "owner"},
    {"R3 RC4 40", {3, 2, 40}, "user", "owner"},
    {"R3 RC4 128", {3, 2, 128}, "user", "owner"},
    {"R3 RC4 56", {3, 2, 56}, "user", "owner"},
    {"R4 AES-128", {4, 4, 128}, "user", "owner"},
    {"R5 AES-256", {5, 5, 256}, "user", "owner"},
    {"R6 AES-256", {6, 5, 256}, "user", "owner"},
    {"R6 non-ASCII", {6, 5, 256}, "\xC3\xA6\xC3\xB8\xC3\xA5", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"R3 empty user password", {3, 2, 40}, "", "owner"},
    {"R6 empty user password", {6, 5, 256}, "", "owner"},
};

// A document with new security: the handler that wrote the Encrypt dictionary.
struct Written {
    // The dictionary pointer does not own anything: it is the Encrypt entry of the document's
    // trailer. It stays usable while doc lives and its trailer keeps the entry.
    std::unique_ptr<SDFDoc> doc;
    std::unique_ptr<StdSecurityHandler> writer;
    Obj* dict = nullptr;
};

// The default -44 ends in the bits 1101 0100. Bit 3, printing, is set, while bit 4, changing, and
// bit 6, annotations, are clear, so a reader can tell it from -4, which grants these three.
Written Write(const SecuritySetup& s, Int32 p = -44, bool encrypt_metadata = true) {
    Written w;
    w.doc = std::make_unique<SDFDoc>();
    w.writer = std::make_unique<StdSecurityHandler>(s.info, "Standard");
    w.writer->SetPermissionFlags(p);
    w.writer->SetEncryptMetadata(encrypt_metadata);
    w.writer->SetUserPassword(UString(StringRef(s.user)));
    w.writer->SetOwnerPassword(UString(StringRef(s.owner)));
    w.writer->SetChanged(true);
    // Passwords, permissions and the metadata flag must be set by now, since the entries that
    // check them are computed here. A later change would not reach this dictionary.
    w.dict = w.writer->BuildEncryptDict(*w.doc);
    return w;
}

class NewSecurity : public ::testing::TestWithParam<SecuritySetup> {};

TEST_P(NewSecurity, UserAndOwnerPasswordsOpenWrongOnesDoNot) {
    const SecuritySetup& s = GetParam();
    Written w = Write(s);
    ASSERT_NE(w.dict, nullptr);
    EXPECT_EQ(w.doc->GetTrailer()->FindObj(Name("Encrypt")), w.dict);
    const std::vector<UInt8> id = DocId(*w.doc);
    ASSERT_EQ(id.size(), 16u);
    // Up to revision 4 the identifier is hashed into the key. The reader takes it from the
    // trailer, so the writer must have used exactly the bytes that stand there.
    EXPECT_EQ(id, w.writer->GetDocumentId());
    const std::size_t key_len = static_cast<std::size_t>(w.writer->GetKeyBytes());
    // Compares as many bytes as the key really has: 5 for 40 bits, 7 for 56 and 32 for 256.
    const std::string key = ToHex(w.writer->GetFileKey(), key_len);

    Opened as_user = Open(*w.doc, *w.dict, s.user);
    ASSERT_TRUE(as_user.granted);
    EXPECT_FALSE(as_user.handler->IsOwner());
    EXPECT_EQ(KeyHex(*as_user.handler, key_len), key);

    Opened as_owner = Open(*w.doc, *w.dict, s.owner);
    ASSERT_TRUE(as_owner.granted);
    EXPECT_TRUE(as_owner.handler->IsOwner());
    EXPECT_TRUE(as_owner.handler->GetPermission(SecurityHandler::e_owner_rights));
    EXPECT_EQ(KeyHex(*as_owner.handler, key_len), key);

    // This also runs for the setups with an empty user password: a wrong password must be refused
    // even there, and not be replaced by the empty one that would open the document.
    EXPECT_FALSE(Open(*w.doc, *w.dict, "wrong").granted);
    if (s.info.revision >= 5) {
        EXPECT_EQ(as_user.handler->GetPermsCheck(), StdSecurityHandler::PermsCheck::e_agrees);
    }

    // What the writer encrypts the reader decrypts, strings and streams.
    const std::string plain = "Some text (with bytes \x01\xFF) that is long enough to span blocks.";
    ByteBuffer bytes = Bytes(plain);
    // Both sides must name the same object, 12 0, because up to AES-128 its numbers are part of
    // the key. Strings are checked with the user's handler, and the stream below with the owner's
    // and a generation other than 0.
    w.writer->EncryptStringInPlace(bytes, 12, 0);
    EXPECT_NE(Text(bytes), plain);
    as_user.handler->DecryptStringInPlace(bytes, 12, 0);
    EXPECT_EQ(Text(bytes), plain);

    auto source = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    FilterPtr enc = w.writer->MakeEncryptingFilter(std::move(source), 9, 1);
    const std::string cipher = Drain(*enc);
    auto cipher_source = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
    FilterPtr dec = as_owner.handler->MakeDecryptingFilter(std::move(cipher_source), 9, 1);
    EXPECT_EQ(Drain(*dec), plain);
    // V 4 would allow RC4 crypt filters as well. The comparison holds because the one V 4 setup in
    // kSetups uses AES.
    EXPECT_EQ(as_user.handler->StreamsUseAES(), s.info.algorithm >= 4);
}

INSTANTIATE_TEST_SUITE_P(Setups, NewSecurity, ::testing::ValuesIn(kSetups));

TEST(StdSecurityHandlerRead, PermissionsFromP) {
    struct Case {
        const char* p;
        bool change, print, edit_annots;
    };
    // 4294967292 is 2^32 - 4, the same 32 bits as -4, so both spellings must grant the same. -3904
    // ends in C0, which leaves bits 3, 4 and 6 clear and refuses these three requests.
    for (const Case& c : {Case{"4294967292", true, true, true}, Case{"-4", true, true, true},
                          Case{"-44", false, true, false}, Case{"-3904", false, false, false}}) {
        SCOPED_TRACE(c.p);
        Written w = Write(kSetups[2]);
        ObjPtr p = ParseObj(c.p);
        // A clone is edited so that the dictionary in the document stays as written. No password
        // is given to the handler: the answers below come from the bits of P alone.
        ObjPtr dict(w.dict->Resolve(true)->Clone());
        dict->Put(Name("P"), p.release());
        StdSecurityHandler h({3, 2, 128}, "Standard");
        h.Initialize(w.doc.get(), dict.get(), nullptr);
        EXPECT_EQ(h.Authorize(SecurityHandler::e_change_doc), c.change);
        EXPECT_EQ(h.Authorize(SecurityHandler::e_print_doc), c.print);
        EXPECT_EQ(h.Authorize(SecurityHandler::e_edit_annots), c.edit_annots);
        // Codes 0 and 11 lie just outside the permission codes and must be refused for each P,
        // even for -4, which grants the whole range from 3 to 10 further down.
        EXPECT_FALSE(h.GetPermission(static_cast<SecurityHandler::PermissionCode>(0)));
        EXPECT_FALSE(h.GetPermission(static_cast<SecurityHandler::PermissionCode>(11)));
    }
    StdSecurityHandler h({3, 2, 128}, "Standard");
    ObjPtr dict = ParseObj("<< /R 3 /V 2 /O <" + std::string(64, '0') + "> /U <" + std::string(64, '0') +
                           "> /P 4294967292 >>");
    // No document is needed to read the flags. The unsigned P must come back as the signed -4, and
    // the zeros in O and U give both the 32 bytes revision 3 requires.
    h.Initialize(nullptr, dict.get(), nullptr);
    EXPECT_EQ(h.GetPermissionFlags(), -4);
    for (int code = 3; code <= 10; ++code)
        EXPECT_TRUE(h.Authorize(static_cast<SecurityHandler::PermissionCode>(code))) << code;
}

TEST(StdSecurityHandlerRead, Revision2ComparesAll32BytesOfURevisions3And4Only16) {
    for (const SecuritySetup& s : {kSetups[0], kSetups[2], kSetups[4]}) {
        SCOPED_TRACE(s.what);
        Written w = Write(s);
        ObjPtr dict(w.dict->Resolve(true)->Clone());
        Obj* u = dict->FindObj(Name("U"));
        std::vector<UInt8> bytes(u->GetBuffer(), u->GetBuffer() + u->Size());
        // Byte 20 lies behind the first 16. Revision 2 compares the whole of U and must refuse the
        // right password now, while revisions 3 and 4 do not look that far and still open.
        bytes[20] ^= 1;
        u->SetString(bytes.data(), static_cast<UInt32>(bytes.size()));
        EXPECT_EQ(Open(*w.doc, *dict, "user").granted, s.info.revision != 2);
    }
}

TEST(StdSecurityHandlerRead, EncryptMetadataFalseChangesTheKeyOfRevision4) {
    Written w = Write(kSetups[4], -4, false);
    EXPECT_FALSE(w.dict->FindObj(Name("EncryptMetadata"))->GetBool());
    Opened o = Open(*w.doc, *w.dict, "user");
    ASSERT_TRUE(o.granted);
    EXPECT_FALSE(o.handler->EncryptsMetadata());
    ObjPtr without(w.dict->Resolve(true)->Clone());
    // A missing entry means true. The key was made with four extra FF bytes for unencrypted
    // metadata, and without the entry the reader leaves them out, gets another key and refuses the
    // right password.
    without->Erase(Name("EncryptMetadata"));
    EXPECT_FALSE(Open(*w.doc, *without, "user").granted);
}

TEST(StdSecurityHandlerRead, PermsThatDisagreeWithPAreReportedButOpen) {
    Written w = Write(kSetups[6], -44);
    ObjPtr dict(w.dict->Resolve(true)->Clone());
    // In revision 6 P is not part of the key, so changing it does not lock the document. Perms
    // still holds the -44 it was written with, and the comparison with -4 shows the difference.
    dict->Put(Name("P"), ParseObj("-4").release());
    Opened o = Open(*w.doc, *dict, "user");
    ASSERT_TRUE(o.granted);
    EXPECT_EQ(o.handler->GetPermsCheck(), StdSecurityHandler::PermsCheck::e_disagrees);
    EXPECT_TRUE(o.handler->Authorize(SecurityHandler::e_change_doc));  // P decides

    Obj* perms = dict->FindObj(Name("Perms"));
    std::vector<UInt8> bytes(perms->GetBuffer(), perms->GetBuffer() + 16);
    // Perms is a single AES block, so changing one stored byte garbles the whole decrypted block.
    // That has to be reported apart from a readable block with other permissions, and the document
    // must still open.
    bytes[3] ^= 0x55;
    perms->SetString(bytes.data(), 16);
    Opened garbled = Open(*w.doc, *dict, "user");
    ASSERT_TRUE(garbled.granted);
    EXPECT_EQ(garbled.handler->GetPermsCheck(), StdSecurityHandler::PermsCheck::e_undecryptable);
}

TEST(StdSecurityHandlerRead, CryptFiltersChosenByStmFAndStrF) {
    Written w = Write(kSetups[4]);
    const std::vector<UInt8> id = DocId(*w.doc);
    ObjPtr dict(w.dict->Resolve(true)->Clone());
    dict->Put(Name("StrF"), new Name("Identity"));
    Opened o = Open(*w.doc, *dict, "user");
    ASSERT_TRUE(o.granted);
    EXPECT_TRUE(o.handler->StreamsUseAES());
    // Strings must get the handler's own identity object, and streams keep AES: the two choices do
    // not depend on each other.
    EXPECT_EQ(o.handler->GetStringCryptHandler(), o.handler->GetIdentityHandler());
    ByteBuffer bytes = Bytes("left alone");
    o.handler->DecryptStringInPlace(bytes, 3, 0);
    EXPECT_EQ(Text(bytes), "left alone");

    // Without StrF strings use RC4 under the handler's own key, not Identity.
    dict->Erase(Name("StrF"));
    Opened rc4 = Open(*w.doc, *dict, "user");
    ASSERT_TRUE(rc4.granted);
    // Null means that no crypt filter was chosen for strings, which is different from Identity:
    // decryption then falls back to RC4. As a stream cipher it changes the bytes but not their
    // number, hence the 14 below.
    EXPECT_EQ(rc4.handler->GetStringCryptHandler(), nullptr);
    ByteBuffer changed = Bytes("changed by RC4");
    rc4.handler->DecryptStringInPlace(changed, 3, 0);
    EXPECT_NE(Text(changed), "changed by RC4");
    EXPECT_EQ(changed.size(), 14u);
}

TEST(StdSecurityHandlerRead, AnEmptyCryptFilterDictionaryStillChecksThePassword) {
    Written w = Write(kSetups[4]);
    ObjPtr dict(w.dict->Resolve(true)->Clone());
    dict->Put(Name("CF"), ParseObj("<< >>").release());
    // Makes sure that InfoOf reads the 128 bits the document was keyed with. With its preset of 40
    // the right password would fail as well, and the test could not tell the two cases apart.
    dict->Put(Name("Length"), ParseObj("128").release());
    EXPECT_FALSE(Open(*w.doc, *dict, "wrong").granted);
    EXPECT_TRUE(Open(*w.doc, *dict, "user").granted);
}

TEST(StdSecurityHandlerRead, DuplicateIsChangedWithItsOwnCryptFilters) {
    Written w = Write(kSetups[6]);
    Opened o = Open(*w.doc, *w.dict, "user");
    ASSERT_TRUE(o.granted);
    EXPECT_FALSE(o.handler->IsChanged());
    // Reading leaves a handler unchanged, but a duplicate counts as changed from the start.
    std::unique_ptr<SecurityHandler> copy = o.handler->Duplicate();
    EXPECT_TRUE(copy->IsChanged());
    auto* std_copy = dynamic_cast<DefaultSecurityHandler*>(copy.get());
    ASSERT_NE(std_copy, nullptr);
    ASSERT_NE(std_copy->GetStreamCryptHandler(), nullptr);
    EXPECT_NE(std_copy->GetStreamCryptHandler(), o.handler->GetStreamCryptHandler());
    // Inside the copy, the stream handler and the table entry must be one object, as a second
    // instance could hold a different key. The owner link checked below must point to the copy for
    // the same reason.
    EXPECT_EQ(std_copy->GetStreamCryptHandler(), std_copy->FindCryptFilter("StdCF"));
    auto* crypt = dynamic_cast<CryptFilterHandler*>(std_copy->GetStreamCryptHandler());
    ASSERT_NE(crypt, nullptr);
    EXPECT_EQ(crypt->GetOwningHandler(), std_copy);
    // The copy authorises on its own, with the password and Perms it carries.
    EXPECT_TRUE(std_copy->GetPermission(SecurityHandler::e_doc_open));
    EXPECT_EQ(std_copy->GetPermsCheck(), StdSecurityHandler::PermsCheck::e_agrees);
    // The copy decrypts what the original's writer encrypted.
    ByteBuffer bytes = Bytes("copy");
    w.writer->EncryptStringInPlace(bytes, 5, 0);
    // The original is destroyed before the copy decrypts, so a copy that still leaned on the
    // original's filters or key could not pass reliably.
    o.handler.reset();
    copy->DecryptStringInPlace(bytes, 5, 0);
    EXPECT_EQ(Text(bytes), "copy");
}

TEST(StdSecurityHandlerRead, Revision6PasswordsAgreeingIn127BytesAreEquivalent) {
    const std::string a = std::string(127, 'p') + "tail-one";
    const std::string b = std::string(127, 'p') + "another-tail";
    // The setup keeps only a pointer into a, so a has to live until Write has read the password.
    SecuritySetup s{"long", {6, 5, 256}, a.c_str(), "owner"};
    Written w = Write(s);
    EXPECT_TRUE(Open(*w.doc, *w.dict, b).granted);
    EXPECT_FALSE(Open(*w.doc, *w.dict, std::string(126, 'p')).granted);
}

TEST(StdSecurityHandlerRead, DefaultHandlerTriesItsPasswordFourTimes) {
    Written w = Write(kSetups[2]);
    DefaultSecurityHandler h(InfoOf(*w.dict), "Standard");
    h.Initialize(w.doc.get(), w.dict, nullptr);
    EXPECT_FALSE(h.GetPermission(SecurityHandler::e_doc_open));  // no password: one attempt
    const std::string pw = "user";
    // The length is passed separately, as the password is raw bytes and not closed by a zero. The
    // refusal before must not be remembered: the next request has to try again with the new
    // password.
    h.SetPasswordBytes(reinterpret_cast<const UInt8*>(pw.data()), 4);
    EXPECT_TRUE(h.GetPermission(SecurityHandler::e_doc_open));
}

// Errors ------------------------------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    SecHdlrInfo info;
    const char* dict;  // null: the constructor fails
    const char* message;
    int line;          // 0: not fixed
};

// The number in each name counts bytes, and a byte takes two digits, so 32 bytes are 64 digits.
// The contents do not matter, since these tests fail on sizes and settings before a password is
// checked.
const std::string kO32 = "<" + std::string(64, '1') + ">";
const std::string kO48 = "<" + std::string(96, '1') + ">";
const std::string kE32 = "<" + std::string(64, '2') + ">";
const std::string kE16 = "<" + std::string(32, '3') + ">";

TEST(StdSecurityHandlerErrors, ConstructorAndInitializeReportBadSettings) {
    // Complete for revision 6 except OE, UE and Perms. Each case below spoils one of these three
    // and keeps the others at the right size, so that the expected error is the one that appears.
    const std::string r6_base = "/R 6 /V 5 /P -4 /O " + kO48 + " /U " + kO48;
    // The entry /R 1.9 must be refused, so the handler cuts it to 1 and does not round it to the
    // valid 2 as InfoOf would.
    const std::vector<std::pair<ErrorCase, std::string>> cases = {
        {{"V1 needs 40 bits", {2, 1, 128}, nullptr, "The encryption algorithm V=1 supports only 40 bits keys.", 1447}, ""},
        {{"V2 below 40 bits", {3, 2, 32}, nullptr, "Invalid key length for V=2 encryption.", 1451}, ""},
        {{"V2 above 128 bits", {3, 2, 136}, nullptr, "RC4 keys must have 40 to 128 bits in steps of 8 (not 136).", 0}, ""},
        {{"V2 not whole bytes", {3, 2, 41}, nullptr, "RC4 keys must have 40 to 128 bits in steps of 8 (not 41).", 0}, ""},
        {{"revision 7", {3, 2, 128}, "x", "Invalid revision number", 1540}, "<< /R 7 /O " + kO32 + " /U " + kO32 + " /P -4 >>"},
        {{"revision 1", {3, 2, 128}, "x", "Invalid revision number", 1540}, "<< /R 1.9 /O " + kO32 + " /U " + kO32 + " /P -4 >>"},
        {{"short O", {3, 2, 128}, "x", "Invalid O size", 0}, "<< /R 3 /O <0102> /U " + kO32 + " /P -4 >>"},
        {{"short U for R2", {2, 1, 40}, "x", "Invalid U size", 0}, "<< /R 2 /O " + kO32 + " /U " + kE16 + " /P -4 >>"},
        {{"short U for R6", {6, 5, 256}, "x", "Invalid U size", 0}, "<< /R 6 /O " + kO48 + " /U " + kO32 + " /P -4 >>"},
        {{"OE of 31 bytes", {6, 5, 256}, "x", "Invalid OE size", 1581},
         "<< " + r6_base + " /OE <" + std::string(62, '2') + "> /UE " + kE32 + " /Perms " + kE16 + " >>"},
        {{"UE of 33 bytes", {6, 5, 256}, "x", "Invalid UE size", 1585},
         "<< " + r6_base + " /OE " + kE32 + " /UE <" + std::string(66, '2') + "> /Perms " + kE16 + " >>"},
        {{"Perms of 15 bytes", {6, 5, 256}, "x", "Invalid Perms size", 1589},
         "<< " + r6_base + " /OE " + kE32 + " /UE " + kE32 + " /Perms <" + std::string(30, '3') + "> >>"},
        {{"unknown crypt filter method", {4, 4, 128}, "x", "Unsupported crypt filter method /AESV9 for revision 4.", 0},
         "<< /R 4 /V 4 /P -4 /O " + kO32 + " /U " + kO32 + " /CF << /F << /CFM /AESV9 >> >> /StmF /F >>"},
        {{"V2 crypt filter with R3", {3, 4, 128}, "x", "Unsupported crypt filter method /V2 for revision 3.", 0},
         "<< /R 3 /V 4 /P -4 /O " + kO32 + " /U " + kO32 + " /CF << /F << /CFM /V2 >> >> /StmF /F >>"},
        {{"RC4 crypt filter of 256 bits", {4, 4, 256}, "x", "RC4 keys must have 40 to 128 bits in steps of 8.", 0},
         "<< /R 4 /V 4 /Length 256 /P -4 /O " + kO32 + " /U " + kO32 + " /CF << /F << /CFM /V2 >> >> /StmF /F >>"},
        {{"AESV2 crypt filter of 132 bits", {4, 4, 132}, "x", "AESV2 keys must have 40 to 128 bits in steps of 8.", 0},
         "<< /R 4 /V 4 /Length 132 /P -4 /O " + kO32 + " /U " + kO32 + " /CF << /F << /CFM /AESV2 >> >> /StmF /F >>"},
    };
    for (const auto& [c, text] : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Construction stands inside the try because the first cases must already fail here.
            // If one of them is accepted, the next assertion reports it before any parsing is
            // done.
            StdSecurityHandler h(c.info, "Standard");
            ASSERT_NE(c.dict, nullptr) << "constructor accepted";
            ObjPtr dict = ParseObj(text);
            ASSERT_TRUE(dict);
            h.Initialize(nullptr, dict.get(), nullptr);
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
            if (c.line) {
                EXPECT_EQ(e.GetLineNumber(), c.line);
            }
        }
    }
}

TEST(StdSecurityHandlerErrors, MissingRequiredKeysFail) {
    for (const char* key : {"R", "O", "U", "P"}) {
        SCOPED_TRACE(key);
        // Complete for revision 3, so the one erased entry is the sole reason for the exception.
        ObjPtr dict = ParseObj("<< /R 3 /O " + kO32 + " /U " + kO32 + " /P -4 >>");
        dict->Erase(Name(key));
        StdSecurityHandler h({3, 2, 128}, "Standard");
        EXPECT_THROW(h.Initialize(nullptr, dict.get(), nullptr), Common::Exception);
    }
}

TEST(StdSecurityHandlerErrors, KeyLengthBelowOneByteOnThePasswordPath) {
    StdSecurityHandler h({3, 3, 0}, "Standard");
    ObjPtr dict = ParseObj("<< /R 3 /O " + kO32 + " /U " + kO32 + " /P -4 >>");
    // Outside the try on purpose: a key length of 0 must pass the constructor and Initialize, and
    // fail only when opening needs a key.
    h.Initialize(nullptr, dict.get(), nullptr);
    try {
        h.Authorize(SecurityHandler::e_doc_open);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid key length");
        EXPECT_EQ(e.GetLineNumber(), 1719);
    }
}

// Registry --------------------------------------------------------------------------------------

int g_other_factory_calls = 0;

std::unique_ptr<SecurityHandler> OtherFactory(const char* name, Int32 bits, Int32 v, void*) {
    ++g_other_factory_calls;
    // The factory receives the bits before V, while SecHdlrInfo takes revision, V and bits, so the
    // two change places here. The revision is fixed at 3.
    return std::make_unique<StdSecurityHandler>(SecHdlrInfo{3, v, bits}, name);
}

TEST(SecurityManager, StandardEntryAndLookups) {
    // There is one registry for the whole process, and entries added here stay for later tests.
    // The custom type therefore has a name of its own and leaves the standard entry alone.
    SecurityManager& manager = SecurityManager::Instance();
    EXPECT_EQ(&manager, &SecurityManager::Instance());
    const SecurityManager::Entry* standard = manager.FindEntry("Standard");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->display_name, "Standard Security");

    struct Case {
        Int32 v, bits, revision;
    };
    for (const Case& c : {Case{1, 40, 2}, Case{2, 128, 3}, Case{3, 128, 3}, Case{4, 128, 4}, Case{5, 256, 6}}) {
        // The revision 99 passed in must be ignored: the registry derives it from V, so V 1 gives
        // 2, V 2 and 3 give 3, V 4 gives 4 and V 5 gives 6.
        std::unique_ptr<SecurityHandler> h = manager.GetSecurityHandler("Standard", {99, c.v, c.bits}, nullptr, true);
        auto* std_handler = dynamic_cast<DefaultSecurityHandler*>(h.get());
        ASSERT_NE(std_handler, nullptr);
        EXPECT_EQ(std_handler->GetRevision(), c.revision) << "V " << c.v;
        EXPECT_EQ(std_handler->GetKeyBytes(), (c.bits + 7) / 8);
    }

    manager.AddHandlerType("KZR_Custom_Test", {"Test", &OtherFactory});
    g_other_factory_calls = 0;
    // With true as the last argument a type other than the standard one gives null, and its
    // factory is not even called, as the counter shows. With false the factory runs once.
    EXPECT_EQ(manager.GetSecurityHandler("KZR_Custom_Test", {3, 2, 128}, nullptr, true), nullptr);
    EXPECT_EQ(g_other_factory_calls, 0);
    EXPECT_NE(manager.GetSecurityHandler("KZR_Custom_Test", {3, 2, 128}, nullptr, false), nullptr);
    EXPECT_EQ(g_other_factory_calls, 1);
    // Registering a name again replaces its entry instead of failing or keeping the first.
    manager.AddHandlerType("KZR_Custom_Test", {"Replaced", &OtherFactory});
    EXPECT_EQ(manager.FindEntry("KZR_Custom_Test")->display_name, "Replaced");

    try {
        // Names are case-sensitive, so "standard" is unknown. An unknown name throws, unlike a
        // known type that was ruled out above, which gives null.
        manager.GetSecurityHandler("standard", {3, 2, 128}, nullptr, false);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Requested security handler was not found.");
        EXPECT_EQ(e.GetLineNumber(), 52);
        EXPECT_STREQ(e.GetFunction(), "GetSecurityHandler");
    }
    // The constructor's checks pass through.
    EXPECT_THROW(manager.GetSecurityHandler("Standard", {3, 1, 128}, nullptr, false), Common::Exception);
}

}  // namespace
}  // namespace kzr::SDF
