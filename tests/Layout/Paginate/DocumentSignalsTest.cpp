// The document's opening signals, as a handler receives them; the metadata
// JSON is read back by the JSON reader.
#include "Layout/Paginate/DocumentSignals.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/NullContentStream.h"

namespace kzr::Layout {
namespace {

// Records each signal in the order of arrival, so that the test can check which opening signals
// EmitDocumentSignals sends and that the locale precedes the metadata. Each case uses a new log,
// and the metadata signal is parsed back to compare values instead of JSON text.
class SignalLogStream : public NullContentStream {
public:
    void Signal(const StringRef& text) override { signals.push_back(text.ToString()); }
    std::vector<std::string> signals;
};

TEST(DocumentSignals, LocaleAndMetadataEachOnlyWhenThere) {
    WorkerVar metadata = WorkerVar::NewDict();
    metadata.Put("Title", "Zwei \"Welten\"");
    metadata.Put("Pages", 3);
    // An empty dictionary must be as silent as no dictionary at all; the null pointer in the table
    // stands for the latter and becomes a default WorkerVar.
    const WorkerVar empty = WorkerVar::NewDict();
    struct Case {
        const char* what;
        const char* locale;
        const WorkerVar* metadata;
        std::vector<std::string> want_prefixes;
    };
    const Case cases[] = {
        {"neither", "", &empty, {}},
        {"no dictionary", "", nullptr, {}},
        {"locale only", "de-DE", &empty, {"{{lang}}de-DE"}},
        {"metadata only", "", &metadata, {"{{metadata}}{"}},
        {"both, locale first", "fr", &metadata, {"{{lang}}fr", "{{metadata}}{"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalLogStream log;
        EmitDocumentSignals(c.locale, c.metadata ? *c.metadata : WorkerVar(), log);
        // Fatal on purpose: the loop below indexes both lists by the same position, and the
        // metadata check takes the last signal.
        ASSERT_EQ(log.signals.size(), c.want_prefixes.size());
        for (std::size_t i = 0; i < log.signals.size(); ++i) {
            // Only the beginning is compared, so the key order and spacing of the JSON do not
            // matter.
            EXPECT_EQ(log.signals[i].rfind(c.want_prefixes[i], 0), 0u) << log.signals[i];
        }
        if (c.metadata == &metadata) {
            // The metadata is the last signal whenever it is sent, and 12 is the length of
            // "{{metadata}}".
            const WorkerVar back = WorkerVar::FromJson(StringRef(log.signals.back()).SubStr(12));
            EXPECT_EQ(back.GetByKey(StringRef("Title")).AsStdString(), "Zwei \"Welten\"");
            EXPECT_EQ(back.GetByKey(StringRef("Pages")).AsInt(), 3);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
