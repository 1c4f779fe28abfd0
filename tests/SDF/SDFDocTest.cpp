// The in-memory document: its first objects, creating, finding, freeing and
// swapping objects, the trailer and catalog, the fallback font and the page
// placeholder.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// Runs the call and answers the report's message ("" when nothing threw).
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

std::string TextOf(Obj* str) {
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

// Object numbers on the free list, head first; stops at a repeat or after
// as many steps as the table has entries.
std::vector<UInt32> FreeList(SDFDocImpl& impl) {
    std::vector<UInt32> out;
    std::set<UInt64> seen;
    UInt64 next = impl.m_xref.Get(0)->GetOffset();
    while (next != 0 && next < impl.m_xref.size() && seen.insert(next).second) {
        out.push_back(static_cast<UInt32>(next));
        next = impl.m_xref.Get(static_cast<UInt32>(next))->GetOffset();
    }
    return out;
}

TEST(SDFDocNew, HoldsTrailerAndInfoOnly) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    ASSERT_EQ(doc.XRefSize(), 2u);

    Indirect* zero = doc.FindEntry(0);
    EXPECT_TRUE(zero->IsFree());
    EXPECT_EQ(zero->GetGenNum(), 65535);
    EXPECT_EQ(zero->GetOffset(), 0u);
    Obj* trailer = doc.GetTrailer();
    ASSERT_NE(trailer, nullptr);
    ASSERT_TRUE(trailer->IsDict());
    Obj* info = trailer->FindObj(Name("Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsIndirect());
    EXPECT_EQ(info, doc.FindEntry(1));

    const std::string producer = TextOf(info->FindObj(Name("Producer")));
    EXPECT_EQ(producer.rfind("Vantrel Norvance, V", 0), 0u) << producer;
    EXPECT_EQ(producer.back(), '\n');
    const std::string mod = TextOf(info->FindObj(Name("ModDate")));
    EXPECT_EQ(mod.size(), 17u) << mod;
    EXPECT_EQ(mod.rfind("D:", 0), 0u);
    EXPECT_EQ(mod.back(), 'Z');
    EXPECT_EQ(TextOf(info->FindObj(Name("CreationDate"))), mod);

    EXPECT_EQ(MessageOf([&] { doc.GetRoot(); }), "Doc root not found");
    EXPECT_FALSE(impl.HasRepairedXRef());
}

}  // namespace
}  // namespace kzr::SDF
