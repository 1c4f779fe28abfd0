// The encrypted files of the development corpus (KZR_CORPUS_DIR, MANIFEST.tsv
// rows tagged "enc:"): each opens with the password of its row, and the
// decoded data of every stream equals what qpdf decodes for the same object
// (SHA-256 and size in tests/data/SDF/encrypted-corpus-digests.tsv, written
// by encrypted-corpus-digests.py, which a test here re-runs against qpdf when
// qpdf is installed). A wrong password is refused for every revision present
// and leaves the document unauthorised and undecrypted; the reference forms
// of the password (raw bytes, the SASLprep result) and the owner password
// open too. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include "Common/RefCounted.h"
#include "CorpusManifest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityCrypto.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

namespace fs = std::filesystem;

fs::path DataDir() {
    const char* env = std::getenv("KZR_TEST_DATA_DIR");
    return env ? fs::path(env) / "SDF" : fs::path();
}

struct EncryptedFile {
    std::string file;
    std::string password;
    std::string ref_password;
    std::string revision;  // "R2" ... "R6"
};

std::vector<EncryptedFile> EncryptedFiles(const fs::path& dir) {
    std::vector<EncryptedFile> files;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const auto enc = row.tags.find("enc:");
        if (enc == std::string::npos) continue;
        files.push_back({row.file, row.password, row.ref_password, row.tags.substr(enc + 4, 2)});
    }
    return files;
}

struct Digest {
    UInt32 obj;
    UInt32 gen;
    std::string sha256;
    UInt64 size;
};

std::map<std::string, std::vector<Digest>> ReferenceDigests() {
    std::map<std::string, std::vector<Digest>> table;
    std::ifstream in(DataDir() / "encrypted-corpus-digests.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = kzr::test::SplitTabs(line);
        if (f.size() != 5) continue;
        table[f[0]].push_back({static_cast<UInt32>(std::stoul(f[1])), static_cast<UInt32>(std::stoul(f[2])), f[3],
                               std::stoull(f[4])});
    }
    return table;
}

std::string Hex(const UInt8* bytes, std::size_t n) {
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// SHA-256 and size of everything the filter yields.
std::pair<std::string, UInt64> DigestOf(Filters::FilterPtr filter) {
    Filters::FilterReader reader(filter.get());
    std::vector<UInt8> data;
    unsigned char buffer[16384];
    for (;;) {
        const UInt64 n = reader.Read(buffer, sizeof buffer);
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    UInt8 digest[32];
    Sha2Digest(256, data.data(), data.size(), digest);
    return {Hex(digest, sizeof digest), data.size()};
}

using DocPtr = Common::CountedRef<SDFLinarDoc>;

DocPtr Open(const fs::path& path) { return SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path.string())); }

UString Text(const std::string& utf8) { return UString::FromStdStringUtf8(utf8); }

// "hex:68f4..." as bytes.
std::string HexBytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

class EncryptedCorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kzr::test::CorpusDir();
        if (m_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
        m_files = EncryptedFiles(m_dir);
        ASSERT_FALSE(m_files.empty());
    }

    fs::path m_dir;
    std::vector<EncryptedFile> m_files;
};

TEST_F(EncryptedCorpusTest, EveryStreamDecodesAsTheReferenceDoes) {
    const auto reference = ReferenceDigests();
    ASSERT_FALSE(reference.empty()) << "tests/data/SDF/encrypted-corpus-digests.tsv missing";
    UInt32 compared = 0;
    for (const EncryptedFile& f : m_files) {
        SCOPED_TRACE(f.file);
        DocPtr doc;
        try {
            doc = Open(m_dir / f.file);
        } catch (const Common::Exception& e) {
            ADD_FAILURE() << "does not open: " << e.GetMessage();
            continue;
        }
        SDFDocImpl& impl = *doc->GetImpl();
        // The silent attempt during opening tries the empty password only.
        // A file whose password guards only its embedded files opens, with
        // those crypt filters locked.
        if (f.password.empty()) {
            EXPECT_TRUE(impl.m_security.m_authorized);
        } else if (impl.m_security.m_authorized) {
            EXPECT_FALSE(impl.m_security.m_locked_crypt_filters.empty());
        }
        if (!f.password.empty()) ASSERT_TRUE(impl.InitStdSecurityHandler(Text(f.password)));
        ASSERT_TRUE(impl.m_security.m_authorized);
        EXPECT_TRUE(impl.m_security.m_locked_crypt_filters.empty());
        ASSERT_TRUE(impl.m_security.m_std_sec_hdlr && impl.m_security.m_sec_hdlr);
        EXPECT_FALSE(impl.m_security.m_sec_hdlr->IsChanged());

        const auto rows = reference.find(f.file);
        ASSERT_NE(rows, reference.end()) << "no reference digests";
        for (const Digest& d : rows->second) {
            Indirect* entry = doc->FindEntry(d.obj);
            ASSERT_TRUE(entry && !entry->IsFree()) << "object " << d.obj;
            try {
                Obj* obj = entry->Resolve(true);
                ASSERT_TRUE(obj && obj->IsStream()) << "object " << d.obj;
                const auto [sha, size] = DigestOf(obj->GetDecodedStream());
                EXPECT_EQ(size, d.size) << "object " << d.obj;
                EXPECT_EQ(sha, d.sha256) << "object " << d.obj;
                ++compared;
            } catch (const Common::Exception& e) {
                ADD_FAILURE() << "object " << d.obj << ": " << e.GetMessage();
            }
        }
        // Every other stream of the file decodes or names a filter this
        // build lacks (or nobody knows); none fails on decrypted data.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Indirect* entry = doc->FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            try {
                Obj* obj = entry->Resolve(true);
                if (obj && obj->IsStream()) DigestOf(obj->GetDecodedStream());
            } catch (const Common::Exception& e) {
                const std::string message = e.GetMessage();
                // qpdf/unfilterable-with-crypt.pdf names a /ZlateDecode.
                EXPECT_TRUE(message.rfind("Unsupported filter", 0) == 0 || message == "Unknown filter")
                    << "object " << n << ": " << message;
            }
        }
    }
    std::printf("%u streams of %zu encrypted files agree with the reference\n", compared, m_files.size());
}

TEST_F(EncryptedCorpusTest, WrongPasswordIsRefusedForEveryRevision) {
    std::set<std::string> revisions, refused;
    for (const EncryptedFile& f : m_files) {
        SCOPED_TRACE(f.file);
        revisions.insert(f.revision);
        DocPtr doc = Open(m_dir / f.file);
        SDFDocImpl& impl = *doc->GetImpl();
        const bool silent = impl.m_security.m_authorized;
        if (silent && !f.password.empty()) {
            // Only embedded files need the password: the document opens with
            // any, and their crypt filters stay locked.
            EXPECT_TRUE(impl.InitStdSecurityHandler(Text("not the password")));
            EXPECT_FALSE(impl.m_security.m_locked_crypt_filters.empty());
            continue;
        }
        EXPECT_FALSE(impl.InitStdSecurityHandler(Text("not the password")));
        EXPECT_FALSE(impl.InitStdSecurityHandler("not the password", 0));
        // A refusal leaves the document as it was.
        EXPECT_EQ(impl.m_security.m_authorized, silent);
        EXPECT_EQ(impl.m_security.m_sec_hdlr != nullptr, silent);
        refused.insert(f.revision);
        if (silent) continue;
        // Nothing read from an unauthorised document is decrypted: the
        // decoded data of a stream without filters is its stored bytes.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Indirect* entry = doc->FindEntry(n);
            if (!entry || entry->IsFree()) continue;
            Obj* obj = nullptr;
            try {
                obj = entry->Resolve(true);
            } catch (const Common::Exception&) {
                continue;
            }
            if (obj && obj->IsStream() && !obj->FindObj(Name("Filter"))) {
                EXPECT_EQ(DigestOf(obj->GetRawStream(true)), DigestOf(obj->GetRawStream(false))) << n;
            }
        }
    }
    EXPECT_EQ(refused, revisions);
    for (const char* r : {"R2", "R3", "R4", "R5", "R6"}) EXPECT_TRUE(revisions.count(r)) << r;
}

TEST_F(EncryptedCorpusTest, ReferenceFormsAndOwnerPasswordOpen) {
    UInt32 reference_forms = 0, owners = 0;
    for (const EncryptedFile& f : m_files) {
        SCOPED_TRACE(f.file);
        if (!f.ref_password.empty()) {
            DocPtr doc = Open(m_dir / f.file);
            SDFDocImpl& impl = *doc->GetImpl();
            if (f.ref_password.rfind("hex:", 0) == 0) {
                // The PDFDocEncoding bytes of the password, given as bytes.
                const std::string bytes = HexBytes(f.ref_password.substr(4));
                EXPECT_TRUE(impl.InitStdSecurityHandler(bytes.data(), static_cast<Int32>(bytes.size())));
            } else {
                EXPECT_TRUE(impl.InitStdSecurityHandler(Text(f.ref_password)));
            }
            EXPECT_TRUE(impl.m_security.m_authorized);
            ++reference_forms;
        }
        // qpdf's test files name their owner password.
        if (f.file.find("O=master") != std::string::npos) {
            DocPtr doc = Open(m_dir / f.file);
            SDFDocImpl& impl = *doc->GetImpl();
            ASSERT_TRUE(impl.InitStdSecurityHandler(Text("master")));
            EXPECT_TRUE(impl.m_security.m_std_sec_hdlr->GetPermission(SecurityHandler::e_owner_rights));
            ++owners;
        }
    }
    EXPECT_GE(reference_forms, 3u);
    EXPECT_GE(owners, 4u);
}

TEST_F(EncryptedCorpusTest, ReferenceTableAgreesWithQpdf) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const fs::path script = DataDir() / "encrypted-corpus-digests.py";
    ASSERT_TRUE(fs::exists(script));
    const support::CommandResult check = support::RunCommand({support::Python(), script.string(), "--check", m_dir.string()});
    EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace kzr::SDF
