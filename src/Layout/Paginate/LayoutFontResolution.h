#pragma once
// kzr::Layout::LayoutFontChain: the ordered chain of font providers a
// pagination resolves faces through, with the remembered failures that keep
// an unknown family from walking every provider at each text run, and the
// box font library as the last resort.
//
// One chain belongs to one pagination context and its one thread; nothing
// here locks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::Layout {

class PackedFontLibrary;

class LayoutFontChain {
public:
    using ProviderPtr = std::shared_ptr<FontSupport::iFontProvider>;
    using Exclusions = std::vector<StringRef>;
    // Receives each "fonts" line ("found ... pt using the <provider>").
    using MessageSink = std::function<void(const std::string&)>;

    // Outcome of a lookup no provider served.
    enum Status : Int32 { e_fallback_only = 1, e_failed_box_excluded = 2, e_failed = 3 };

    // Appends at the end, as the chain is first built; an empty pointer is
    // ignored.
    void AppendProvider(ProviderPtr provider);
    // The box font library: appended and kept as the last resort.
    void SetFallbackLibrary(std::shared_ptr<PackedFontLibrary> library);
    // Inserted behind the last embedded or system provider (index 1 when
    // there is none); a system provider becomes the shaping one.
    void AddFontProvider(ProviderPtr provider);
    // The first web-font provider takes the base URL; without one, a new one
    // over the first cached provider (downloads kept in `folder`) joins the
    // chain, before a box library that ended it, as the shaping provider.
    void AddWebFontSource(StringRef base_url, StringRef folder);
    // Puts the box font library before a web-font provider, now and after
    // every later insertion.
    void EnableBoxFirst();

    // The box font library's face for a request whose full face name it
    // holds; none when it also holds the plain family and that answers.
    FT::FreeTypeFacePtr BoxFaceFor(const FontRequest& request, UInt32 char_size, UInt32 resolution);

    FT::FreeTypeFacePtr GetFontFace(const FontRequest& request, UInt32 char_size, UInt32 resolution,
                                    const Exclusions& exclusions);

    // The face for a text style of `points` size: the request as built from
    // the style, then relaxed step by step (style words of the name, italic,
    // bold, the document's substitute family, any family, the box library
    // regardless of coverage). `current` holds each attempt's result; false
    // when none gave a face or a face failed to load. The request keeps the
    // changes of the name rules.
    bool SelectStyleFont(double points, FontRequest& request, const Exclusions& exclusions, StringRef substitute,
                         UInt32 resolution, FT::FreeTypeFacePtr& current);

    const std::vector<ProviderPtr>& Providers() const { return m_providers; }
    const ProviderPtr& SystemProvider() const { return m_system_provider; }
    const std::shared_ptr<PackedFontLibrary>& FallbackLibrary() const { return m_fallback; }
    void SetMessageSink(MessageSink sink) { m_sink = std::move(sink); }
    // The remembered outcome of a request asked with `exclusions`; 0 when
    // none. Outcomes are kept apart by the excluded providers other than the
    // box library (whose exclusion the statuses themselves tell).
    Int32 CachedStatus(const FontRequest& request, const Exclusions& exclusions = {});
    UInt64 CachedFailureCount() const { return m_sorted.size() + m_tail.size(); }

private:
    struct Entry {
        Int32 status;
        FontRequest request;
        std::string excluded;  // ExclusionKey of the lookup
    };
    static std::string ExclusionKey(const Exclusions& exclusions);
    Entry* FindEntry(const FontRequest& request, const std::string& excluded);
    void SetStatus(const FontRequest& request, const std::string& excluded, Int32 status);
    void ForgetFailures();
    void ApplyBoxFirst();

    std::vector<ProviderPtr> m_providers;
    ProviderPtr m_system_provider;
    std::shared_ptr<PackedFontLibrary> m_fallback;
    bool m_box_first = false;
    std::vector<Entry> m_sorted;
    std::vector<Entry> m_tail;
    MessageSink m_sink;
};

}  // namespace kzr::Layout
