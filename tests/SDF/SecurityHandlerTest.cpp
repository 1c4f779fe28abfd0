#include "SDF/SecurityHandler.h"

#include <gtest/gtest.h>

#include <memory>

#include "Common/FlexVector.h"

namespace kzr::SDF {
namespace {

// Counts the calls GetPermission makes; Authorize succeeds on attempt
// `grant_on` (1-based; 0 never), AcquireAuthorizationData answers `more_data`.
class CountingHandler : public SecurityHandler {
public:
    CountingHandler(int grant_on, bool more_data)
        : SecurityHandler("Counting", 2, 128), m_grant_on(grant_on), m_more_data(more_data) {}

    void OnAuthorizationFailed() override { ++failed; }
    bool Authorize(PermissionCode) override { return ++authorize == m_grant_on; }
    bool AcquireAuthorizationData(PermissionCode) override {
        ++acquire;
        return m_more_data;
    }
    bool ChangeSecuritySettings(SDFDoc*) override { return false; }
    Obj* BuildEncryptDict(SDFDoc&) override { return nullptr; }
    void Initialize(SDFDoc*, Obj*, void*) override {}
    FilterPtr MakeEncryptingFilter(FilterPtr source, UInt32, UInt16) override { return source; }
    FilterPtr MakeDecryptingFilter(FilterPtr source, UInt32, UInt16) override {
        ++decrypt_filters;
        return source;
    }
    void EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj, UInt16 gen) override {
        bytes.PushBack(static_cast<UInt8>(obj));
        bytes.PushBack(static_cast<UInt8>(gen));
    }
    void DecryptStringInPlace(ByteBuffer&, UInt32, UInt16) override {}
    std::unique_ptr<SecurityHandler> Duplicate() const override {
        return std::make_unique<CountingHandler>(m_grant_on, m_more_data);
    }

    int authorize = 0;
    int acquire = 0;
    int failed = 0;
    int decrypt_filters = 0;

private:
    int m_grant_on;
    bool m_more_data;
};

struct RetryCase {
    const char* what;
    int grant_on;
    bool more_data;
    bool granted;
    int authorize, acquire, failed;
};

const RetryCase kRetryCases[] = {
    {"first attempt succeeds: no data asked for", 1, true, true, 1, 0, 0},
    {"no data: exactly one attempt", 0, false, false, 1, 1, 0},
    {"data always available, never right: four attempts", 0, true, false, 4, 3, 3},
    {"third attempt succeeds", 3, true, true, 3, 2, 1},
    {"last of four attempts succeeds", 4, true, true, 4, 3, 2},
};

class GetPermissionRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(GetPermissionRetry, AttemptsAndNotifications) {
    const RetryCase& c = GetParam();
    CountingHandler handler(c.grant_on, c.more_data);
    EXPECT_EQ(handler.GetPermission(SecurityHandler::e_doc_open), c.granted) << c.what;
    EXPECT_EQ(handler.authorize, c.authorize) << c.what;
    EXPECT_EQ(handler.acquire, c.acquire) << c.what;
    EXPECT_EQ(handler.failed, c.failed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, GetPermissionRetry, ::testing::ValuesIn(kRetryCases));

TEST(SecurityHandlerBase, FieldsAndDefaults) {
    CountingHandler handler(0, false);
    EXPECT_STREQ(handler.GetFilterName(), "Counting");
    EXPECT_EQ(handler.GetAlgorithmId(), 2);
    EXPECT_EQ(handler.GetKeyBytes(), 16);
    EXPECT_FALSE(handler.IsChanged());
    EXPECT_TRUE(handler.IsOwner());
    EXPECT_TRUE(handler.EncryptsMetadata());
    handler.SetChanged(true);
    EXPECT_TRUE(handler.IsChanged());
}

TEST(SecurityHandlerBase, KeyBytesRoundUp) {
    EXPECT_EQ(KeyBytesFromBits(40), 5);
    EXPECT_EQ(KeyBytesFromBits(41), 6);
    EXPECT_EQ(KeyBytesFromBits(0), 0);
    EXPECT_EQ(KeyBytesFromBits(2147483647), 268435456);
}

TEST(SecurityHandlerBase, HooksForwardToTheHandler) {
    CountingHandler handler(0, false);
    iStringEncrypter& strings = handler;
    ByteBuffer bytes;
    strings.EncryptString(bytes, 7, 3);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 3);
    iStreamDecryptor& streams = handler;
    EXPECT_EQ(streams.CreateDecryptFilter(nullptr, 1, 0), nullptr);
    EXPECT_EQ(handler.decrypt_filters, 1);
}

}  // namespace
}  // namespace kzr::SDF
