// The signature manager around saves, without real cryptography: requests
// and handlers, the room reserved in the signature dictionary, the byte
// ranges written over their placeholder, a signature too large for its
// room, byte ranges too long for their slot, and the form's preparation
// (signature flags, locked fields).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/StreamTestUtil.h"
#include "SDF/Array.h"
#include "SDF/FakeFormFieldAccess.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveContext.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/SigningTestUtil.h"
#include "SDF/Str.h"

namespace kzr::SDF::test {
namespace {

class SignatureManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<SDFDoc> Open(const std::string& bytes = SignableFixture()) { return OpenBytes(bytes); }
    static UInt64 Request(SDFDoc& doc, std::unique_ptr<SignatureHandler> handler, Obj* lock = nullptr) {
        SignatureManager& manager = doc.GetSignatureManager();
        const UInt64 id = manager.AddSignatureHandler(std::move(handler));
        manager.RequestSignature(id, doc.GetObj(kSigDictNum), lock);
        return id;
    }
    // The text of the signature dictionary's /Contents value, "<" to ">".
    static std::string ContentsText(const std::string& file) {
        const std::size_t key = file.rfind("/Contents <");
        if (key == std::string::npos) return std::string();
        const std::size_t open = key + 10;
        return file.substr(open, file.find('>', open) - open + 1);
    }

    ScopedFakeFormAccess m_forms;
    ScratchDir m_dir;
};

TEST(ByteRangeTest, EndAndCopy) {
    const ByteRange r(4000, 2000);
    EXPECT_EQ(r.GetEndOffset(), 6000u);
    ByteRange copy(r);
    EXPECT_EQ(copy, r);
    EXPECT_STREQ(copy.RefCountedClassName(), "ByteRange");
    EXPECT_EQ(ByteRange(~UInt64{0} - 1, 10).GetEndOffset(), ~UInt64{0});
}

TEST_F(SignatureManagerTest, HandlersAndRequests) {
    std::unique_ptr<SDFDoc> doc = Open();
    SignatureManager& manager = doc->GetSignatureManager();
    const UInt64 a = manager.AddSignatureHandler(std::make_unique<DummySignatureHandler>(10));
    const UInt64 b = manager.AddSignatureHandler(std::make_unique<DummySignatureHandler>(20));
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(manager.RemoveSignatureHandler(999, false), nullptr);
    std::unique_ptr<SignatureHandler> back = manager.RemoveSignatureHandler(b, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(manager.GetSignatureHandler(b), nullptr);
    EXPECT_EQ(manager.RemoveSignatureHandler(a, true), nullptr);
    EXPECT_EQ(manager.GetSignatureHandler(a), nullptr);

    const UInt64 id = manager.AddSignatureHandler(std::move(back));
    // Unknown handler, a value nested inside an object, no object at all.
    EXPECT_THROW(manager.RequestSignature(id + 1, doc->GetObj(kSigDictNum), nullptr), Common::Exception);
    Obj* nested = doc->GetRoot()->FindObj(Name("AcroForm"));
    EXPECT_THROW(manager.RequestSignature(id, nested, nullptr), Common::Exception);
    EXPECT_THROW(manager.RequestSignature(id, nullptr, nullptr), Common::Exception);
    SDFDoc other;
    EXPECT_THROW(manager.RequestSignature(id, SDFDoc::CreateIndirectDict(other), nullptr), Common::Exception);
    EXPECT_FALSE(manager.IsPending());

    manager.RequestSignature(id, doc->GetObj(kSigDictNum), nullptr);
    EXPECT_TRUE(manager.IsPending());
    EXPECT_EQ(manager.GetPendingSignatureDict(), doc->GetObj(kSigDictNum));
    manager.ClearPendingSignature(doc->GetObj(kSigFieldNum));
    EXPECT_TRUE(manager.IsPending()) << "another object leaves the request alone";
    manager.ClearPendingSignature(doc->GetObj(kSigDictNum)->Resolve(true));
    EXPECT_FALSE(manager.IsPending());
    EXPECT_EQ(manager.GetPendingSignatureDict(), nullptr);
    EXPECT_NE(manager.GetSignatureHandler(id), nullptr) << "cancelling keeps the handler";
}

TEST_F(SignatureManagerTest, NoPendingSignatureWritesEveryObjectNormally) {
    std::unique_ptr<SDFDoc> plain = Open();
    std::unique_ptr<SDFDoc> with_handler = Open();
    with_handler->GetSignatureManager().AddSignatureHandler(std::make_unique<DummySignatureHandler>(100));
    for (SDFDoc* doc : {plain.get(), with_handler.get()}) {
        auto* id = new Array();
        id->PushBack(new Str("0123456789abcdef"));
        id->PushBack(new Str("0123456789abcdef"));
        doc->GetTrailer()->Put(Name("ID"), id);
    }
    for (UInt32 flags : {0u, static_cast<UInt32>(SDFDoc::e_no_object_streams)}) {
        EXPECT_EQ(SaveToString(*with_handler, flags), SaveToString(*plain, flags));
    }
}

// A trial of 1500 bytes reserves 1564 (3128 hex digits); a final signature
// of 1480 bytes is followed by 168 "0" digits. The byte ranges leave out
// exactly the /Contents value and are padded to the placeholder's width.
TEST_F(SignatureManagerTest, ReservedRoomAndByteRanges) {
    struct Case {
        const char* what;
        UInt32 flags;
    };
    for (const Case& c : {Case{"full, object streams", 0u}, Case{"full, classic", SDFDoc::e_no_object_streams},
                          Case{"incremental", SDFDoc::e_incremental}}) {
        SCOPED_TRACE(c.what);
        const std::string source = SignableFixture();
        std::unique_ptr<SDFDoc> doc = Open(source);
        Request(*doc, std::make_unique<FixedSizeHandler>(1500, 1480));
        const std::string file = SaveToString(*doc, c.flags);
        EXPECT_FALSE(doc->GetSignatureManager().IsPending());
        if (c.flags & SDFDoc::e_incremental) EXPECT_EQ(file.compare(0, source.size(), source), 0);

        const std::string contents = ContentsText(file);
        ASSERT_EQ(contents.size(), 3128u + 2);
        std::string hex;
        for (int i = 0; i < 1480; ++i) hex += "AB";
        EXPECT_EQ(contents, "<" + hex + std::string(168, '0') + ">");

        const std::size_t c_start = file.rfind("/Contents <") + 10;
        const std::size_t c_end = c_start + contents.size();
        const std::string expected = "[0 " + std::to_string(c_start) + " " + std::to_string(c_end) + " " +
                                     std::to_string(file.size() - c_end) + "]";
        const std::size_t br = file.rfind("/ByteRange ") + 11;
        const std::string placeholder = "[4294967295 4294967295 4294967295 4294967295]";
        EXPECT_EQ(file.substr(br, placeholder.size()),
                  expected + std::string(placeholder.size() - expected.size(), ' '));
        EXPECT_EQ(QpdfCheckBytes(m_dir, file), "");

        // The document reads the final dictionary back from what it saved.
        Obj* ranges = doc->GetObj(kSigDictNum)->Resolve(true)->FindObj(Name("ByteRange"));
        ASSERT_TRUE(ranges && ranges->IsArray() && ranges->Size() == 4);
        EXPECT_EQ(ranges->GetAt(1)->GetNumber(), static_cast<double>(c_start));
    }
}

// The final signature may be up to 64 bytes longer than the trial; one
// more fails before anything is written: a save to a path leaves the file
// there as it was, and no other file behind.
TEST_F(SignatureManagerTest, SignatureLargerThanItsRoomFailsAndLeavesTheFile) {
    for (UInt64 extra : {64u, 65u}) {
        SCOPED_TRACE(extra);
        for (UInt32 flags : {0u, static_cast<UInt32>(SDFDoc::e_incremental)}) {
            ScratchDir dir;
            const std::string path = dir.File("target.pdf");
            const std::string before = SignableFixture();
            WriteFile(path, before);
            std::unique_ptr<SDFDoc> doc = OpenPath(path);
            doc->GetRoot()->Put(Name("Lang"), new Str("en"));
            // An edited stream: the failed save writes it into its output and
            // drops the copy in memory.
            const std::string edited = "1 0 0 rg 5 5 20 20 re f";
            doc->GetObj(6)->Resolve(true)->SetStreamData(reinterpret_cast<const UInt8*>(edited.data()),
                                                         edited.size(), nullptr);
            Request(*doc, std::make_unique<FixedSizeHandler>(200, 200 + extra));
            if (extra == 64) {
                doc->Save(U(path), flags, nullptr, "%PDF-1.7");
                std::string hex;
                for (int i = 0; i < 264; ++i) hex += "AB";
                EXPECT_EQ(ContentsText(ReadFile(path)), "<" + hex + ">") << "exactly full";
                continue;
            }
            try {
                doc->Save(U(path), flags, nullptr, "%PDF-1.7");
                ADD_FAILURE() << "a signature larger than its room was written";
            } catch (const Common::Exception& e) {
                EXPECT_NE(std::strstr(e.GetMessage(), "larger than the room reserved for it"), nullptr)
                    << e.GetMessage();
            }
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(dir.Entries(), std::set<std::string>{"target.pdf"});
            EXPECT_TRUE(doc->GetSignatureManager().IsPending()) << "the request stays for another attempt";
            // Nor is a buffer handed out.
            const UInt8* data = nullptr;
            UInt64 size = 0;
            EXPECT_THROW(doc->Save(data, size, flags, nullptr, "%PDF-1.7"), Common::Exception);

            // The document is as before the failed saves: a retry that fits
            // writes the edit made before them too.
            Request(*doc, std::make_unique<FixedSizeHandler>(200, 200));
            doc->Save(U(path), flags, nullptr, "%PDF-1.7");
            const std::string after = ReadFile(path);
            EXPECT_EQ(QpdfCheck(path), "");
            std::unique_ptr<SDFDoc> reread = OpenBytes(after);
            Obj* lang = reread->GetRoot()->FindObj(Name("Lang"));
            EXPECT_TRUE(lang && lang->IsString());
            // The failed save had moved the streams into its output: their
            // data must still be read from where it is.
            Obj* content = reread->GetObj(6)->Resolve(true);
            EXPECT_EQ(ReadAll(content->GetDecodedStream()), edited) << "stream data intact";
            EXPECT_EQ(after.size() > before.size() && after.compare(0, before.size(), before) == 0,
                      (flags & SDFDoc::e_incremental) != 0);
        }
    }
}

// An output whose first byte lies `base` bytes into the file: a signature
// dictionary written that far into a very large file, without the file.
class FarOutput : public Filters::MemoryFilter {
public:
    explicit FarOutput(Int64 base) : MemoryFilter(4096, false), m_base(base) {}
    void Seek(Int64 offset, int origin) override {
        MemoryFilter::Seek(origin == Filters::e_begin ? offset - m_base : offset, origin);
    }
    Int64 Tell() override { return MemoryFilter::Tell() + m_base; }
    std::string Written() { return std::string(reinterpret_cast<const char*>(GetBuffer()), Count()); }

private:
    Int64 m_base;
};

// The /ByteRange slot holds four 10-digit placeholders. Offsets of 18
// digits still fit it exactly; offsets of 19 digits make an array longer
// than the slot, and the signing fails before a byte is written: the slot
// and the dictionary's entries after it stay as they were, and the request
// stays pending.
TEST_F(SignatureManagerTest, ByteRangesLongerThanTheirSlotFailAndWriteNothing) {
    struct Case {
        const char* what;
        Int64 base;
        bool fits;
        bool full;  // the array takes the whole slot, no space after it
    };
    for (const Case& c : {Case{"near the start", 0, true, false},
                          Case{"filling the slot", 100000000000000000, true, true},
                          Case{"two bytes too long", 1000000000000000000, false, false},
                          Case{"near the largest offset", 9000000000000000000, false, false}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SDFDoc> doc = Open();
        Request(*doc, std::make_unique<FixedSizeHandler>(100, 100));
        SignatureManager& manager = doc->GetSignatureManager();
        FarOutput out(c.base);
        {
            Filters::FilterWriter writer(&out);
            ASSERT_TRUE(manager.WriteSignatureDictionaryWithReservedPadding(writer, *doc->GetObj(kSigDictNum)));
            // The rest of the file: 101 bytes, so the second range's length
            // has three digits.
            const std::string tail = "%" + std::string(99, 'x') + "\n";
            writer.WriteBuffer(tail.data(), tail.size());
            writer.Flush();
        }
        const std::string before = out.Written();
        const ByteRange slot = manager.GetByteRangeSpan();
        const ByteRange contents = manager.GetContentsSpan();
        ASSERT_EQ(slot.length, 45u);
        const std::size_t at = static_cast<std::size_t>(slot.start - static_cast<UInt64>(c.base));
        ASSERT_EQ(before.substr(at, slot.length), "[4294967295 4294967295 4294967295 4294967295]");
        const std::string ranges = "[0 " + std::to_string(contents.start) + " " +
                                   std::to_string(contents.GetEndOffset()) + " " +
                                   std::to_string(static_cast<UInt64>(c.base) + before.size() - contents.GetEndOffset()) +
                                   "]";
        if (c.fits) {
            EXPECT_EQ(ranges.size() == slot.length, c.full);
            Filters::FilterWriter writer(&out);
            manager.WriteByteRanges(writer);
            const std::string after = out.Written();
            ASSERT_EQ(after.size(), before.size());
            EXPECT_EQ(after.substr(at, slot.length), ranges + std::string(slot.length - ranges.size(), ' '));
            EXPECT_EQ(after.substr(0, at) + after.substr(at + slot.length),
                      before.substr(0, at) + before.substr(at + slot.length));
            EXPECT_TRUE(manager.RangesKnown());
            continue;
        }
        ASSERT_GT(ranges.size(), slot.length);
        try {
            manager.SignAfterSaving(out);
            ADD_FAILURE() << "byte ranges longer than their slot were written";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::strstr(e.GetMessage(), "do not fit in the 45 bytes reserved for them"), nullptr)
                << e.GetMessage();
        }
        EXPECT_EQ(out.Written(), before);
        EXPECT_FALSE(manager.RangesKnown());
        EXPECT_TRUE(manager.IsPending());
    }
}

TEST_F(SignatureManagerTest, DummyHandlerReservesTheChosenRoomAndGoes) {
    std::unique_ptr<SDFDoc> doc = Open();
    const UInt64 id = Request(*doc, std::make_unique<DummySignatureHandler>(4000));
    const std::string file = SaveToString(*doc, 0);
    EXPECT_EQ(ContentsText(file), "<" + std::string(2 * 4064, '0') + ">");
    EXPECT_EQ(doc->GetSignatureManager().GetSignatureHandler(id), nullptr);
    EXPECT_THROW(DummySignatureHandler(DummySignatureHandler::kMaxTrialSize + 1), Common::Exception);
}

// A linearized save counts the dictionary's length before writing it: the
// count is what the write then writes, with one trial signature between
// them although every trial of this handler is longer than the last.
TEST_F(SignatureManagerTest, CountedLengthIsWhatTheWriteWrites) {
    std::unique_ptr<SDFDoc> doc = Open();
    auto handler = std::make_unique<FixedSizeHandler>(300, 100, 16);
    FixedSizeHandler* trials = handler.get();
    Request(*doc, std::move(handler));
    SignatureManager& manager = doc->GetSignatureManager();
    Indirect& sig = *doc->GetObj(kSigDictNum);
    EXPECT_EQ(manager.GetReservedDictionaryLength(*doc->GetObj(1)), 0u) << "not the pending dictionary";

    const UInt64 counted = manager.GetReservedDictionaryLength(sig);
    EXPECT_EQ(manager.GetReservedDictionaryLength(sig), counted);
    Filters::MemoryFilter out(4096, false);
    {
        Filters::FilterWriter writer(&out);
        ASSERT_TRUE(manager.WriteSignatureDictionaryWithReservedPadding(writer, sig));
    }
    EXPECT_EQ(out.Count(), counted);
    EXPECT_EQ(trials->Trials(), 1);
    EXPECT_EQ(manager.GetContentsSpan().length, 2 + 2 * (300 + 64));

    // Forgetting the room measures again: a longer trial, a longer dictionary.
    manager.ForgetMeasuredRoom();
    EXPECT_EQ(manager.GetReservedDictionaryLength(sig), counted + 2 * 16);
    EXPECT_EQ(trials->Trials(), 2);
}

// The writing context of an incremental pass tells whether the document
// already holds a signature (a signature field whose /V has /Contents),
// as the installed form-field access finds it; without one, no.
TEST_F(SignatureManagerTest, IncrementalContextKnowsOfSignatures) {
    struct Row {
        const char* name;
        std::string bytes;
        bool install;
        bool expected;
    };
    std::string unsigned_field = SignableFixture();
    const std::size_t contents = unsigned_field.find("/Contents <>");
    ASSERT_NE(contents, std::string::npos);
    unsigned_field.replace(contents, 12, "            ");
    const Row rows[] = {{"signed", SignableFixture(), true, true},
                        {"no /Contents", unsigned_field, true, false},
                        {"no access", SignableFixture(), false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<SDFDoc> doc = OpenBytes(row.bytes);
        iFormFieldAccess* installed = row.install ? nullptr : SetFormFieldAccess(nullptr);
        SaveContext context;
        doc->GetImpl()->InitIncrementalContext(context);
        if (!row.install) SetFormFieldAccess(installed);
        EXPECT_EQ(context.m_has_crypto_signatures, row.expected);
    }
}

// The form before a save that signs: /SigFlags and the fields a lock
// dictionary names. Fields: Signature1, a, a.b, c.
struct LockCase {
    const char* what;
    const char* lock;  // dictionary text, or "" for none
    std::vector<std::string> locked;
};

class LockTest : public SignatureManagerTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, LocksTheNamedFields) {
    const LockCase& c = GetParam();
    std::unique_ptr<SDFDoc> doc = Open(SignableFixture("adbe.pkcs7.detached", "/SigFlags 1"));
    Obj* lock = nullptr;
    if (*c.lock) {
        Indirect* dict = SDFDoc::CreateIndirectDict(*doc);
        const std::string text = c.lock;
        if (text.find("/All") != std::string::npos) dict->Put(Name("Action"), new Name("All"));
        if (text.find("/Include") != std::string::npos) dict->Put(Name("Action"), new Name("Include"));
        if (text.find("/Exclude") != std::string::npos) dict->Put(Name("Action"), new Name("Exclude"));
        if (text.find("/Fields") != std::string::npos) {
            auto* fields = new Array();
            fields->PushBack(new Str("a.b"));
            dict->Put(Name("Fields"), fields);
        }
        lock = dict;
    }
    Request(*doc, std::make_unique<DummySignatureHandler>(100), lock);
    SaveToString(*doc, SDFDoc::e_no_object_streams);
    Obj* form = doc->GetRoot()->FindObj(Name("AcroForm"));
    EXPECT_EQ(form->FindObj(Name("SigFlags"))->GetNumber(), 3);
    FakeFormFieldAccess forms;
    std::vector<std::string> locked;
    forms.ForEachField(*doc, [&](Obj* field) {
        Obj* ff = field->FindObj(Name("Ff"));
        if (ff && (static_cast<UInt32>(ff->GetNumber()) & 1)) locked.push_back(forms.GetFullFieldName(field).ConvertToUtf8());
        return true;
    });
    EXPECT_EQ(locked, c.locked);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockTest,
    ::testing::Values(LockCase{"NoLock", "", {}}, LockCase{"All", "/All", {"Signature1", "a", "a.b", "c"}},
                      LockCase{"Include", "/Include /Fields", {"a.b"}},
                      LockCase{"Exclude", "/Exclude /Fields", {"Signature1", "a", "c"}},
                      LockCase{"IncludeWithoutFields", "/Include", {}}, LockCase{"NoAction", "/Fields", {}}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.what); });

TEST_F(SignatureManagerTest, SigFlagsThreeStaysUntouched) {
    std::unique_ptr<SDFDoc> doc = Open(SignableFixture("adbe.pkcs7.detached", "/SigFlags 3"));
    Request(*doc, std::make_unique<DummySignatureHandler>(100));
    doc->GetImpl()->UpdateAcroFormForSigs();
    EXPECT_FALSE(doc->GetObj(1)->IsDirty());
}

TEST_F(SignatureManagerTest, FormErrors) {
    // No AcroForm.
    ::kzr::SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.Obj(5, "<< /Type /Sig /Contents <> >>");
    std::unique_ptr<SDFDoc> doc = OpenBytes(pdf.Build("/Root 1 0 R"));
    Request(*doc, std::make_unique<DummySignatureHandler>(100));
    try {
        SaveToString(*doc, 0);
        ADD_FAILURE() << "saved without an AcroForm";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::strstr(e.GetMessage(), "Bad state. No AcroForm dictionary, but signatures pending."), nullptr);
    }
    // No field has the signature dictionary as its value.
    std::unique_ptr<SDFDoc> orphan = Open();
    Request(*orphan, std::make_unique<DummySignatureHandler>(100));
    doc.reset();
    orphan->GetObj(kSigFieldNum)->Resolve(true)->Erase(Name("V"));
    try {
        orphan->GetSignatureManager().GetSeedValueDict();
        ADD_FAILURE() << "found a field that is not there";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "GetSeedValueDict: internal error: could not find curr sig field.");
        EXPECT_EQ(e.GetLineNumber(), 467);
    }
}

}  // namespace
}  // namespace kzr::SDF::test
