// The XFDF reply-type attribute: the name lower-cased on the next start
// tag, and a value of the wrong kind refused before anything is queued.
#include "PDF/Color/XFDFReplyType.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/XmlWriter.h"
#include "SDF/Name.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

std::string ExportedReplyType(SDF::Obj& value) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter out(&sink);
    XmlWriter xml(out, true, false);
    ExportReplyTypeAttribute(xml, value);
    xml.StartElement("text");
    xml.EndElement();
    out.Flush();
    return sink.m_out;
}

TEST(XFDFReplyTypeTest, NameIsLowerCased) {
    const struct {
        const char* name;
        const char* xml;
    } cases[] = {
        {"R", "<text replyType=\"r\" />"},
        {"Group", "<text replyType=\"group\" />"},
        {"", "<text replyType=\"\" />"},
        // Bytes past ASCII are left as they are by the "C" locale.
        {"Gr\xC3\x9C\xC3\x9F", "<text replyType=\"gr\xC3\x9C\xC3\x9F\" />"},
    };
    for (const auto& c : cases) {
        SDF::Name name(c.name);
        EXPECT_EQ(ExportedReplyType(name), c.xml) << c.name;
    }
}

TEST(XFDFReplyTypeTest, ValueThatIsNoNameFails) {
    SDF::Str text("R");
    EXPECT_THROW(ExportedReplyType(text), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF
