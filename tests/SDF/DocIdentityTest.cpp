// A document's identity: stable while it lives, different for every
// document, also for one that takes a freed document's place.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "SDF/DocIdentity.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF {
namespace {

TEST(DocIdentity, StableForADocumentAndFreshForEachNewOne) {
    SDFDoc doc;
    const DocIdentity first = GetDocIdentity(doc);
    EXPECT_EQ(GetDocIdentity(doc), first);
    EXPECT_EQ(doc.GetInstanceID(), first);
    // A version-4 UUID with the RFC 4122 variant.
    EXPECT_EQ(first[6] >> 4, 4);
    EXPECT_EQ(first[8] & 0xC0, 0x80);

    std::set<DocIdentity> seen{first};
    for (int k = 0; k < 8; ++k) {
        // Made and freed in turn: the allocator may hand out one address.
        auto other = std::make_unique<SDFDoc>();
        EXPECT_TRUE(seen.insert(GetDocIdentity(*other)).second);
    }
}

TEST(DocIdentity, ConcurrentFirstRequestsAgree) {
    SDFDoc doc;
    std::vector<DocIdentity> got(4);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < got.size(); ++k) threads.emplace_back([&, k] { got[k] = GetDocIdentity(doc); });
    for (std::thread& t : threads) t.join();
    for (const DocIdentity& id : got) EXPECT_EQ(id, got[0]);
}

}  // namespace
}  // namespace kzr::SDF
