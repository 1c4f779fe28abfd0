#pragma once
// Records every page a pagination draws as the records of its elements, so
// that two runs can be compared page for page.
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBufferSink.h"

namespace kzr::Layout {

class PageRecordingHandler : public PassThroughContentHandler {
public:
    PageRecordingHandler() : PassThroughContentHandler(nullptr) {}
    void BeginPage(Int32 w, Int32 h) override {
        m_pages.push_back(std::make_unique<ContentBufferSink>());
        mp_target = m_pages.back().get();
        PassThroughContentHandler::BeginPage(w, h);
    }
    std::vector<std::vector<UInt64>> Pages() const {
        std::vector<std::vector<UInt64>> out;
        for (const auto& page : m_pages) {
            const ContentBufferSink& sink = *page;
            const ElementSpan records = sink.SavedStream(false);
            std::vector<UInt64> words(records.size());
            if (records.size() != 0) std::memcpy(words.data(), records.begin(), records.size() * sizeof(UInt64));
            out.push_back(std::move(words));
        }
        return out;
    }
    std::vector<std::unique_ptr<ContentBufferSink>> m_pages;
};

}  // namespace kzr::Layout
