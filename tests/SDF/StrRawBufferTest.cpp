// The bytes of a string as they stand in the file, found again through the
// string's direct path in a fresh read of its parent object.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "FakeOwner.h"

namespace kzr::SDF {
namespace {

struct Report {
    std::string message, condition, function;
};

Report ReportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return {e.GetMessage(), e.GetConditionalExpression(), e.GetFunction()};
    }
    return {};
}

std::string Text(const ByteBuffer& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(StrRawBuffer, AStringWithoutAnIndirectOwnerFails) {
    Str alone("x");
    Report r = ReportOf([&] { alone.GetRawBuffer(); });
    EXPECT_EQ(r.message, "The parent object is not indirect");
    EXPECT_EQ(r.condition, "mp_ref_obj->IsIndirect()");
    EXPECT_EQ(r.function, "GetRawBuffer");

    // An owner that only claims to be an Indirect is no entry of a document.
    test::FakeOwner fake;
    Dict dict;
    dict.SetOwnerLink(&fake);
    Str* inner = new Str("y");
    dict.Put(Name("S"), inner);
    EXPECT_EQ(ReportOf([&] { inner->GetRawBuffer(); }).message, "The parent object is not indirect");

    // A document made in memory has no file to read the bytes from.
    SDFDoc doc;
    auto* array = new Array();
    Str* in_memory = new Str("z");
    array->PushBack(in_memory);
    doc.GetImpl()->AddObj(array);
    EXPECT_EQ(ReportOf([&] { in_memory->GetRawBuffer(); }).message,
              "Document is not attached to a file");
}

// A document whose file holds object 1 and object 7; the objects in memory
// hold other bytes, as decrypted strings would.
class FileDoc {
public:
    FileDoc() {
        m_file = "%PDF-1.7\n1 0 obj\n<</Title(stored 1)>>\nendobj\n";
        m_offset7 = m_file.size();
        m_file += "7 0 obj\n<</A[(first)(second\\051)]/B<00FF>>>\nendobj\n";
        SDFDocImpl& impl = *m_doc.GetImpl();
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_file.data()), m_file.size());
        impl.m_xref.Resize(8);
        m_entry = new Indirect(&impl, nullptr, m_offset7, 7, 0, Indirect::e_used);
        impl.m_xref.Set(7, m_entry);
        auto* dict = new Dict();
        auto* array = new Array();
        array->PushBack(new Str("plain 0"));
        m_second = new Str("plain 1");
        array->PushBack(m_second);
        dict->Put(Name("A"), array);
        m_binary = new Str("ab");
        dict->Put(Name("B"), m_binary);
        m_entry->SetRefObj(dict);

        // Object 1 of a new document is its Info dictionary; here it stands
        // for the file's object 1.
        m_info = impl.m_xref.Get(1);
        auto* info = new Dict();
        m_title = new Str("plain title");
        info->Put(Name("Title"), m_title);
        m_info->SetRefObj(info);
        m_info->SetOffset(9);
    }

    std::string m_file;
    UInt64 m_offset7 = 0;
    SDFDoc m_doc;
    Indirect* m_entry = nullptr;
    Str* m_second = nullptr;
    Str* m_binary = nullptr;
    Indirect* m_info = nullptr;
    Str* m_title = nullptr;
};

TEST(StrRawBuffer, TheBytesComeFromTheFileNotFromMemory) {
    FileDoc file;
    EXPECT_EQ(Text(*file.m_second->GetRawBuffer()), "second)");
    EXPECT_EQ(Text(*file.m_binary->GetRawBuffer()), std::string("\0\xFF", 2));
    EXPECT_EQ(file.m_second->Size(), 7u);  // the object in memory is untouched
    EXPECT_EQ(Text(*file.m_title->GetRawBuffer()), "stored 1");

    // A string added after loading has no place in the file's version.
    auto* added = new Str("new");
    file.m_entry->Put(Name("C"), added);
    EXPECT_EQ(ReportOf([&] { added->GetRawBuffer(); }).message,
              "The string is not in the file's version of its parent object");
}

// The scratch document holds the owner alone, so an owner packed in an
// object stream cannot be read again: the read fails and says so.
TEST(StrRawBuffer, AnOwnerInAnObjectStreamFailsCleanly) {
    FileDoc file;
    file.m_entry->SetEntryType(Indirect::e_compressed);
    file.m_entry->SetOffset(5);
    EXPECT_NE(ReportOf([&] { file.m_second->GetRawBuffer(); }).message, "");
    EXPECT_EQ(file.m_second->Size(), 7u);
}

}  // namespace
}  // namespace kzr::SDF
