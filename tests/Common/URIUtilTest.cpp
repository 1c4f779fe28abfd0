#include "Common/URIUtil.h"

#include <string>

#include <gtest/gtest.h>

#include "Common/Base64.h"
#include "Support/ExceptionText.h"

namespace kzr {
namespace {

using support::CatchReport;

struct ParseCase {
    const char* text;
    UInt32 flags;
    const char* scheme;
    URISchemeType type;
    const char* authority;
    std::string path;
};

constexpr UInt32 kDrop = URIParts::e_drop_drive_slash;
constexpr UInt32 kNoAuth = URIParts::e_file_without_authority;
constexpr UInt32 kDrive = URIParts::e_drive_letter_is_path;
constexpr URISchemeType kOther = URISchemeType::e_unrecognized;

const ParseCase kParseCases[] = {
    // The examples of RFC 3986, section 1.1.2; query and fragment are dropped.
    {"ftp://ftp.is.co.za/rfc/rfc1808.txt", 0, "ftp", kOther, "ftp.is.co.za", "/rfc/rfc1808.txt"},
    {"http://www.ietf.org/rfc/rfc2396.txt", 0, "http", URISchemeType::e_http, "www.ietf.org", "/rfc/rfc2396.txt"},
    {"ldap://[2001:db8::7]/c=GB?objectClass?one", 0, "ldap", kOther, "[2001:db8::7]", "/c=GB"},
    {"mailto:John.Doe@example.com", 0, "mailto", kOther, "", "John.Doe@example.com"},
    {"news:comp.infosystems.www.servers.unix", 0, "news", kOther, "", "comp.infosystems.www.servers.unix"},
    {"tel:+1-816-555-1212", 0, "tel", kOther, "", "+1-816-555-1212"},
    {"telnet://192.0.2.16:80/", 0, "telnet", kOther, "192.0.2.16:80", "/"},
    {"urn:oasis:names:specification:docbook:dtd:xml:4.1.2", 0, "urn", kOther, "",
     "oasis:names:specification:docbook:dtd:xml:4.1.2"},
    {"foo://example.com:8042/over/there?name=ferret#nose", 0, "foo", kOther, "example.com:8042", "/over/there"},
    // Authority without a path; fragment straight after the path.
    {"https://example.com", 0, "https", URISchemeType::e_https, "example.com", ""},
    {"HTTPS://h/a#b?c", 0, "HTTPS", URISchemeType::e_https, "h", "/a"},
    {"BlOb:x", 0, "BlOb", URISchemeType::e_blob, "", "x"},
    // No scheme: a slash comes first, or there is no colon at all.
    {"/usr/share/a:b", 0, "", kOther, "", "/usr/share/a:b"},
    {"relative/path", 0, "", kOther, "", "relative/path"},
    {"", 0, "", kOther, "", ""},
    // An empty scheme before ":" still counts as one: the authority follows.
    {"://host/x", 0, "", kOther, "host", "/x"},
    // Percent escapes: decoded, "+" kept, a malformed one empties the path.
    {"file:///a%20b+c", 0, "file", URISchemeType::e_file, "", "/a b+c"},
    {"file:///a%2", 0, "file", URISchemeType::e_file, "", ""},
    {"file:///a%zz", 0, "file", URISchemeType::e_file, "", ""},
    {"x:%41%42%4a%4B", 0, "x", kOther, "", "ABJK"},
    {"x:%00", 0, "x", kOther, "", std::string(1, '\0')},
    // Drive letters and the file flags.
    {"C:/dir/file.txt", kDrive, "", kOther, "", "C:/dir/file.txt"},
    {"C:/dir/file.txt", kDrop, "C", kOther, "", "/dir/file.txt"},
    {"ab:/x", kDrive, "ab", kOther, "", "/x"},
    {"file:///C:/dir/f", kDrop, "file", URISchemeType::e_file, "", "C:/dir/f"},
    {"file:///C:/dir/f", 0, "file", URISchemeType::e_file, "", "/C:/dir/f"},
    {"file:///%43:/f", kDrop, "file", URISchemeType::e_file, "", "C:/f"},
    {"http:///C:/f", kDrop, "http", URISchemeType::e_http, "", "/C:/f"},
    {"file://host/share/f", 0, "file", URISchemeType::e_file, "host", "/share/f"},
    {"file://host/share/f", kNoAuth, "file", URISchemeType::e_file, "", "host/share/f"},
    {"http://host/f", kNoAuth, "http", URISchemeType::e_http, "host", "/f"},
    {"file://localhost/tmp/x", 0, "file", URISchemeType::e_file, "localhost", "/tmp/x"},
    // A scheme that is not UTF-8 is a scheme like any other, just unknown.
    {"\xff\xfe://h/x", 0, "\xff\xfe", kOther, "h", "/x"},
    {"d\xC3:,x", 0, "d\xC3", kOther, "", ",x"},
};

class URIPartsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(URIPartsParseTest, Parts) {
    const ParseCase& c = GetParam();
    const URIParts parts(c.text, c.flags);
    EXPECT_EQ(parts.Scheme().ToString(), c.scheme);
    EXPECT_EQ(parts.SchemeType(), c.type);
    EXPECT_EQ(parts.Authority().ToString(), c.authority);
    EXPECT_EQ(parts.Path().ToString(), c.path);

    // A copy owns its buffers: its parts survive the original.
    URIParts copy;
    {
        const URIParts original(c.text, c.flags);
        copy = original;
    }
    EXPECT_EQ(copy.Path().ToString(), c.path);
    EXPECT_EQ(copy.Authority().ToString(), c.authority);
}

INSTANTIATE_TEST_SUITE_P(Cases, URIPartsParseTest, ::testing::ValuesIn(kParseCases));

TEST(URIPartsTest, LongTextsAndReuse) {
    const std::string host(300, 'h'), tail(1000, 'p');
    URIParts parts("http://" + host + "/%41" + tail, 0);
    EXPECT_EQ(parts.Authority().ToString(), host);
    EXPECT_EQ(parts.Path().ToString(), "/A" + tail);
    parts.Parse("data:,x", 0);
    EXPECT_EQ(parts.SchemeType(), URISchemeType::e_data);
    EXPECT_TRUE(parts.Authority().empty());
    EXPECT_EQ(parts.Path().ToString(), ",x");
}

TEST(URISchemeTest, LookupIgnoresCase) {
    EXPECT_EQ(LookupURIScheme("DATA"), URISchemeType::e_data);
    EXPECT_EQ(LookupURIScheme("File"), URISchemeType::e_file);
    EXPECT_EQ(LookupURIScheme("https"), URISchemeType::e_https);
    EXPECT_EQ(LookupURIScheme("httpss"), URISchemeType::e_unrecognized);
    EXPECT_EQ(LookupURIScheme(""), URISchemeType::e_unrecognized);
    EXPECT_EQ(LookupURIScheme("\xC3\xA9"), URISchemeType::e_unrecognized);
    EXPECT_EQ(LookupURIScheme("dat\xE1"), URISchemeType::e_unrecognized);
}

struct DataCase {
    const char* text;
    const char* media_type;
    bool base64;
    std::string bytes;
};

const DataCase kDataCases[] = {
    {"data:text/plain;base64,SGVsbG8=", "text/plain;base64", true, "Hello"},
    {"data:,a%20b", "", false, "a b"},
    {"DATA:,a%20b", "", false, "a b"},
    {"data:,", "", false, ""},
    {"data:;base64,", ";base64", true, ""},
    {"data:text/plain;charset=UTF-8,caf%C3%A9", "text/plain;charset=UTF-8", false, "caf\xC3\xA9"},
    {"data:text/plain;charset=iso-8859-1;base64,Y2Fm6Q==", "text/plain;charset=iso-8859-1;base64", true,
     "caf\xE9"},
    // Unpadded Base64 and an escaped padding character.
    {"data:;base64,SGk", ";base64", true, "Hi"},
    {"data:;base64,SGk%3D", ";base64", true, "Hi"},
    // ";base64" only counts at the end of the media type.
    {"data:;base64;x=y,SGk=", ";base64;x=y", false, "SGk="},
    // Commas after the first belong to the data; query and fragment go.
    {"data:,a,b?q#f", "", false, "a,b"},
    {"data:image/png;base64,AAEC/w==", "image/png;base64", true, std::string("\x00\x01\x02\xff", 4)},
};

class DataURITest : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataURITest, PartsAndBytes) {
    const DataCase& c = GetParam();
    const DataURIParts parts = DataURI(c.text);
    EXPECT_EQ(parts.MediaType().ToString(), c.media_type);
    EXPECT_EQ(parts.IsBase64(), c.base64);
    EXPECT_EQ(DecodeDataURI(c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataURITest, ::testing::ValuesIn(kDataCases));

struct BadDataCase {
    const char* text;
    const char* message;
    const char* condition;
};

const BadDataCase kBadDataCases[] = {
    {"data://host/text,abc", "Invalid data URI", "Authority().empty()"},
    {"data:text/plain", "Invalid data URI", "path.Consume(',')"},
    {"data:", "Invalid data URI", "path.Consume(',')"},
    // A malformed escape empties the path, and with it the comma.
    {"data:,a%zz", "Invalid data URI", "path.Consume(',')"},
    // Bad Base64: a lone character, bytes outside the alphabet, "=" inside.
    {"data:;base64,Q", "Invalid base64 data!", nullptr},
    {"data:;base64,QUJD====Q", nullptr, nullptr},
    {"data:;base64,QU=D", nullptr, nullptr},
    {"data:;base64,QU JD", nullptr, nullptr},
    {"data:;base64,QUJD*", nullptr, nullptr},
};

class BadDataURITest : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(BadDataURITest, Throws) {
    const BadDataCase& c = GetParam();
    const auto report = CatchReport([&] { DecodeDataURI(c.text); });
    ASSERT_TRUE(report.thrown) << c.text;
    if (c.message) {
        EXPECT_EQ(report.message, c.message);
    }
    if (c.condition) {
        EXPECT_EQ(report.condition, c.condition);
        EXPECT_EQ(report.file, "URIUtil");  // the report keeps the last path part
        EXPECT_EQ(report.function, "DataURI");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDataURITest, ::testing::ValuesIn(kBadDataCases));

TEST(DecodeDataURITest, SizeLimitHoldsForBothForms) {
    // 3000 bytes: as Base64 text and percent-escaped.
    const std::string bytes(3000, 'z');
    const std::string b64 = "data:;base64," + EncodeBase64(bytes.data(), bytes.size());
    std::string escaped = "data:,";
    for (int i = 0; i < 1000; ++i) escaped += "%7Az";  // 3 text bytes, 2 data bytes
    EXPECT_EQ(DecodeDataURI(b64, 3002), bytes);
    EXPECT_EQ(DecodeDataURI(escaped, 2000).size(), 2000u);
    EXPECT_NE(support::MessageOf([&] { DecodeDataURI(b64, 2999); }).find("Data URI too large"),
              std::string::npos);
    EXPECT_NE(support::MessageOf([&] { DecodeDataURI(escaped, 1999); }).find("Data URI too large"),
              std::string::npos);
    EXPECT_NE(support::MessageOf([&] { DecodeDataURI("data:,abc", 2); }).find("Data URI too large"),
              std::string::npos);
}

TEST(DecodeDataURITest, HugeTextRefusedBeforeCopy) {
    // A view that claims 3 GiB: the length alone refuses it, nothing is read.
    const char small[] = "data:,x";
    const StringRef huge(small, 0xC0000000u);
    const auto report = CatchReport([&] { DecodeDataURI(huge); });
    ASSERT_TRUE(report.thrown);
    EXPECT_NE(report.message.find("Data URI too large"), std::string::npos);
    EXPECT_EQ(kMaxDataURIBytes, UInt64(64) << 20);
}

}  // namespace
// Escaped paths read back to the same bytes through the URI parser's
// percent-decoding, and valid paths pass unchanged.
TEST(EscapeURIPathTest, EscapesWhatCannotStandInAPath) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"fonts/Plain.ttf", "fonts/Plain.ttf"},
        {"My Font #1?.ttf", "My%20Font%20%231%3F.ttf"},
        {"a%20b", "a%20b"},          // an escape already written is kept
        {"100%.ttf", "100%25.ttf"},  // a lone "%" is not
        {"%4", "%254"},
        {"\xC3\xA9\"<>\\^`{|}", "%C3%A9%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"x\r\ny", "x%0D%0Ay"},
        {"-._~!$&'()*+,;=:@", "-._~!$&'()*+,;=:@"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string escaped = EscapeURIPath(StringRef(c.text));
        EXPECT_EQ(escaped, c.escaped);
        const std::string text(c.text);
        if (text.find('%') == std::string::npos && !text.empty()) {
            const URIParts parts(StringRef("file:///" + escaped), 0);
            EXPECT_EQ(parts.Path().ToString(), "/" + text);
        }
    }
}

}  // namespace kzr
