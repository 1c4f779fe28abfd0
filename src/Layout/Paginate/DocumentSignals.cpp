/*
 * Builds up to two prefixed strings, one from the locale and one from the metadata as JSON, and
 * passes each to the handler's Signal, language first; the two conditions are independent, so
 * either, both or neither may be sent.
 */
#include "Layout/Paginate/DocumentSignals.h"

#include <string>

#include "Common/StringStream.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

void EmitDocumentSignals(StringRef locale, const WorkerVar& metadata, iBasicContentHandler& handler) {
    if (!locale.empty()) {
        std::string signal = "{{lang}}";
        signal.append(locale.data(), locale.size());
        handler.Signal(StringRef(signal));
    }
    if (metadata.IsDict() && metadata.DictSize() > 0) {
        // The JSON writer starts its sink afresh: the prefix goes on after.
        FlexStringStream<512u> json;
        const StringRef text = WorkerVar::ToJson(metadata, json);
        std::string signal = "{{metadata}}";
        signal.append(text.data(), text.size());
        handler.Signal(StringRef(signal));
    }
}

}  // namespace kzr::Layout
