/*
 * Answers font requests by asking a list of providers in order and remembering the requests that
 * failed. GetFontFace checks the remembered status, walks the providers and, when all of them
 * miss, may search the box library by name. SelectStyleFont calls it again and again with a looser
 * request until a face turns up. Adding a provider drops the remembered outcomes, because the
 * newcomer may have what the others lacked.
 */
#include "Layout/Paginate/LayoutFontResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/WebFontProvider.h"
#include "Layout/Paginate/PackedFontLibrary.h"
#include "Layout/Style/FontResolution.h"

namespace kzr::Layout {

namespace {

// Up to this many new entries wait unsorted and are searched one by one, so that not every new
// failure costs a sort.
constexpr UInt32 kFontChainTailLimit = 8;

bool FontChainIsNamed(const LayoutFontChain::ProviderPtr& p, StringRef name) { return p && p->GetName() == name; }

bool FontChainExcluded(const LayoutFontChain::Exclusions& list, StringRef name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void LayoutFontChain::AppendProvider(ProviderPtr provider) {
    if (!provider) return;
    m_providers.push_back(std::move(provider));
    ForgetFailures();
}

void LayoutFontChain::SetFallbackLibrary(std::shared_ptr<PackedFontLibrary> library) {
    if (!library) return;
    // The library is held twice: as an ordinary provider in the list, and here for the direct
    // lookups that bypass the list.
    m_fallback = library;
    AppendProvider(std::move(library));
}

void LayoutFontChain::AddFontProvider(ProviderPtr provider) {
    if (!provider) return;
    if (FontChainIsNamed(provider, "FontConfigFontProvider") || FontChainIsNamed(provider, "WinFontProvider"))
        m_system_provider = provider;
    // The newcomer goes after the first provider, or after the last embedded or system provider if
    // there is one. In a chain of CachedFontProvider, EmbeddedFontProvider and BoxFontLibrary it
    // gets index 2, before the box library.
    std::size_t index = 0;
    if (!m_providers.empty()) {
        index = 1;
        for (std::size_t i = 0; i < m_providers.size(); ++i)
            if (FontChainIsNamed(m_providers[i], "EmbeddedFontProvider") ||
                FontChainIsNamed(m_providers[i], "WinFontProvider") ||
                FontChainIsNamed(m_providers[i], "FontConfigFontProvider"))
                index = i + 1;
    }
    m_providers.insert(m_providers.begin() + static_cast<std::ptrdiff_t>(index), std::move(provider));
    // The newcomer may itself be the web provider or the box library, so the box-first order has
    // to be established again.
    if (m_box_first) ApplyBoxFirst();
    // A failure remembered before this provider joined says nothing about it.
    ForgetFailures();
}

void LayoutFontChain::AddWebFontSource(StringRef base_url, StringRef folder) {
    // An existing web provider is given the new address instead of being joined by a second one.
    // If the address is unchanged, the remembered failures stay.
    for (const ProviderPtr& provider : m_providers) {
        if (FontChainIsNamed(provider, "WebFontProvider")) {
            auto& web = static_cast<FontSupport::WebFontProvider&>(*provider);
            // Another font server is another source: what failed before may be there.
            if (!(StringRef(web.GetBaseURL()) == base_url)) ForgetFailures();
            web.SetBaseURL(base_url);
            return;
        }
    }
    // A new web provider is built on the cached one, so a chain without a CachedFontProvider gets
    // none.
    for (const ProviderPtr& provider : m_providers) {
        if (FontChainIsNamed(provider, "CachedFontProvider")) {
            auto* cached = dynamic_cast<FontSupport::CachedFontProvider*>(provider.get());
            if (cached == nullptr) break;
            auto web = std::make_shared<FontSupport::WebFontProvider>(cached, folder, nullptr);
            web->SetBaseURL(base_url);
            m_system_provider = web;
            m_providers.push_back(std::move(web));
            const std::size_t n = m_providers.size();
            // A box library that stood last stays last, behind the web provider; with box-first
            // on, ApplyBoxFirst below turns the two round again.
            if (n >= 2 && FontChainIsNamed(m_providers[n - 2], "BoxFontLibrary"))
                std::swap(m_providers[n - 2], m_providers[n - 1]);
            ForgetFailures();
            break;
        }
    }
    if (m_box_first) ApplyBoxFirst();
}

void LayoutFontChain::EnableBoxFirst() {
    m_box_first = true;
    ApplyBoxFirst();
}

void LayoutFontChain::ApplyBoxFirst() {
    // The list size stands for "not found", so a missing web provider can never compare as
    // standing before the box library. The swap is made only when the web provider comes first, so
    // a repeated call changes nothing.
    std::size_t box = m_providers.size(), web = m_providers.size();
    for (std::size_t i = 0; i < m_providers.size(); ++i) {
        if (FontChainIsNamed(m_providers[i], "BoxFontLibrary")) box = i;
        if (FontChainIsNamed(m_providers[i], "WebFontProvider")) web = i;
    }
    if (box < m_providers.size() && web < box) std::swap(m_providers[box], m_providers[web]);
}

void LayoutFontChain::ForgetFailures() {
    m_sorted.clear();
    m_tail.clear();
}

// Gives the same key for the same set of names, whatever their order or repeats. The box library
// is left out of the key because its exclusion has a status of its own, e_failed_box_excluded.
std::string LayoutFontChain::ExclusionKey(const Exclusions& exclusions) {
    // Only restricted lookups (the box library's own face for a character)
    // pay for this; the style lookups exclude at most the box library.
    std::vector<StringRef> names;
    for (const StringRef& name : exclusions)
        if (!(name == StringRef("BoxFontLibrary"))) names.push_back(name);
    if (names.empty()) return std::string();
    std::sort(names.begin(), names.end(), [](const StringRef& a, const StringRef& b) {
        return std::string_view(a.data(), a.size()) < std::string_view(b.data(), b.size());
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string key;
    for (const StringRef& name : names) {
        key.append(name.data(), name.size());
        // The zero byte ends each name; without it the names "A", "BC" and "AB", "C" would give
        // the same key.
        key.push_back('\0');
    }
    return key;
}

namespace {

// Orders by request, then by exclusion key. The sort and the binary search must both use this
// order, or entries would be missed.
bool FontChainEntryLess(const FontRequest& a, const std::string& a_key, const FontRequest& b,
                        const std::string& b_key) {
    if (CompareFontEntries(a, b)) return true;
    if (CompareFontEntries(b, a)) return false;
    return a_key < b_key;
}

}  // namespace

// The returned pointer leads into one of the two lists. A later merge, append or ForgetFailures
// can invalidate it, so it must be used at once.
LayoutFontChain::Entry* LayoutFontChain::FindEntry(const FontRequest& request, const std::string& excluded) {
    // With a limit of 8, a ninth entry still goes into the tail, and the next lookup moves all
    // nine over and sorts.
    if (m_tail.size() > kFontChainTailLimit) {
        for (Entry& e : m_tail) m_sorted.push_back(std::move(e));
        m_tail.clear();
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const Entry& a, const Entry& b) {
            return FontChainEntryLess(a.request, a.excluded, b.request, b.excluded);
        });
    }
    for (Entry& e : m_tail)
        if (e.request == request && e.excluded == excluded) return &e;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), request, [&](const Entry& e, const FontRequest& r) {
        return FontChainEntryLess(e.request, e.excluded, r, excluded);
    });
    // lower_bound finds the first entry that is not less than the request; the two match only if
    // the request is not less than the entry either.
    if (it != m_sorted.end() && !FontChainEntryLess(request, excluded, it->request, it->excluded)) return &*it;
    return nullptr;
}

// Updating an entry in place keeps a request and its key from having two entries with different
// statuses.
void LayoutFontChain::SetStatus(const FontRequest& request, const std::string& excluded, Int32 status) {
    if (Entry* e = FindEntry(request, excluded)) {
        e->status = status;
        return;
    }
    m_tail.push_back({status, request, excluded});
}

Int32 LayoutFontChain::CachedStatus(const FontRequest& request, const Exclusions& exclusions) {
    const Entry* e = FindEntry(request, ExclusionKey(exclusions));
    return e ? e->status : 0;
}

// The box library must have an entry for the full name, or nothing is returned. If the request is
// styled and the family has an entry too, a face found for the plain family makes this return
// null. Both lookups use copies, so the caller's request keeps its style and code points.
FT::FreeTypeFacePtr LayoutFontChain::BoxFaceFor(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    if (!m_fallback) return nullptr;
    const StackString128 full = request.GetFullName();
    const StringRef full_name = full.GetStringRef();
    if (!m_fallback->HasEntry(full_name)) return nullptr;
    const StringRef family = request.GetFamilyName();
    if (!(full_name == family) && m_fallback->HasEntry(family)) {
        FontRequest plain = request;
        plain.ClearStyle();
        plain.SetCacheable(false);
        // The family's own face answers: the styled name is not a last resort.
        if (m_fallback->FindFont(plain, char_size, resolution)) return nullptr;
    }
    FontRequest any = request;
    any.ClearCodepoints();
    any.SetCacheable(false);
    return m_fallback->FindFont(any, char_size, resolution);
}

FT::FreeTypeFacePtr LayoutFontChain::GetFontFace(const FontRequest& request, UInt32 char_size, UInt32 resolution,
                                                 const Exclusions& exclusions) {
    const bool box_excluded = FontChainExcluded(exclusions, "BoxFontLibrary");
    // A lookup kept from some providers says nothing about the others: its
    // outcome is remembered apart from the plain request's.
    const std::string excluded = ExclusionKey(exclusions);
    std::string served_by;
    FT::FreeTypeFacePtr face;
    // e_failed holds for every lookup under this key, while a failure with the box library
    // excluded stops only lookups that exclude it too. One that allows it walks the providers
    // again.
    if (const Entry* e = FindEntry(request, excluded)) {
        if (e->status == e_failed) return nullptr;
        if ((e->status == e_fallback_only || e->status == e_failed_box_excluded) && box_excluded) return nullptr;
        if (e->status == e_fallback_only) return BoxFaceFor(request, char_size, resolution);
    }
    for (const ProviderPtr& provider : m_providers) {
        const StringRef name = provider->GetName();
        if (FontChainExcluded(exclusions, name)) continue;
        served_by = name.ToString();
        face = provider->FindFont(request, char_size, resolution);
        if (face) break;
    }
    if (!face) {
        if (m_fallback && !box_excluded && (request.GetOptions() & FontRequest::kAllowSubstitute) == 0) {
            face = BoxFaceFor(request, char_size, resolution);
            // Remembered so that the next equal request goes straight to BoxFaceFor without asking
            // the providers again.
            if (face) SetStatus(request, excluded, e_fallback_only);
        }
        if (!face) {
            SetStatus(request, excluded, box_excluded ? e_failed_box_excluded : e_failed);
            return nullptr;
        }
    }
    if (m_sink && served_by != "CachedFontFinder" && served_by != "CachedFontProvider") {
        char size[32];
        // The size is in 1/64 pt: 768 is reported as 12pt.
        std::snprintf(size, sizeof size, "%g", char_size / 64.0);
        m_sink("found " + request.GetCacheKey().GetStringRef().ToString() + " " + size + "pt using the " +
               served_by);
    }
    return face;
}

// Each attempt overwrites `current`, and the first face found ends the search. An exception leaves
// `current` as the last finished attempt set it, so callers must go by the return value. The
// request is changed along the way: its name may be split and its options differ afterwards.
bool LayoutFontChain::SelectStyleFont(double points, FontRequest& request, const Exclusions& exclusions,
                                      StringRef substitute, UInt32 resolution, FT::FreeTypeFacePtr& current) {
    // A negative size becomes 0 before the unsigned cast; 10.5 pt gives 672.
    const UInt32 size = static_cast<UInt32>(std::max(0.0, std::nearbyint(points * 64)));
    const auto with = [&](std::initializer_list<StringRef> more) {
        Exclusions list = exclusions;
        list.insert(list.end(), more.begin(), more.end());
        return list;
    };
    const auto attempt = [&](const FontRequest& r, const Exclusions& list) {
        current = GetFontFace(r, size, resolution, list);
        return current != nullptr;
    };
    const bool has_substitute = !substitute.empty();
    const std::string substitute_name = substitute.ToString();
    const UInt32 kSubstituteKnown = FontRequest::kSkipCatchAll;
    request.SetOptions(has_substitute ? request.GetOptions() | kSubstituteKnown
                                      : request.GetOptions() & ~kSubstituteKnown);
    try {
        // With the box library left out of the first pass, its faces cannot win before the name
        // has been checked for style suffixes.
        bool found = attempt(request, with({"BoxFontLibrary"}));
        if (!found) {
            if (SplitStyleSuffixes(request)) {
                found = attempt(request, with({"WebFontProvider"}));
            } else {
                // Only the box library is left to ask with the name unchanged.
                Exclusions list = with({"WebFontProvider"});
                for (const ProviderPtr& p : m_providers)
                    if (!FontChainIsNamed(p, "BoxFontLibrary")) list.push_back(p->GetName());
                // The long exclusion list gives this lookup its own key, so a failure here does
                // not count against the plain request.
                found = attempt(request, list);
            }
        }
        // Styles are dropped on copies, italic first: a bold italic request is tried as bold, then
        // as italic, then plain.
        if (!found && request.IsItalic()) {
            FontRequest upright = request;
            upright.RemoveStyle(StyleBits::kItalic);
            found = attempt(upright, exclusions);
        }
        if (!found && request.IsBold()) {
            FontRequest light = request;
            light.RemoveStyle(StyleBits::kBold);
            found = attempt(light, exclusions);
        }
        if (!found && request.IsBold() && request.IsItalic()) {
            FontRequest plain = request;
            plain.ClearStyle();
            found = attempt(plain, exclusions);
        }
        // Cleared before the copy below is made, so the substitute family is looked up without
        // this option.
        request.SetOptions(request.GetOptions() & ~kSubstituteKnown);
        if (!found && has_substitute) {
            FontRequest other = request;
            other.SetFamilyName(StringRef(substitute_name));
            found = attempt(other, exclusions);
        }
        if (!found) {
            // The option stays set on the caller's request from here on, whether or not a face is
            // found. It also turns off the by-name box search in GetFontFace.
            request.SetOptions(request.GetOptions() | FontRequest::kAllowSubstitute);
            found = attempt(request, exclusions);
        }
        // Asks the box library directly, past any remembered failure, first for the request's own
        // family and then for the substitute. A symbol font name gets no face this way.
        if (!found && m_fallback && !FontChainExcluded(exclusions, "BoxFontLibrary") &&
            !IsSymbolFontName(request.GetFamilyName())) {
            FontRequest any = request;
            any.RemoveStyle(StyleBits::kBold | StyleBits::kItalic);
            any.ClearCodepoints();
            current = m_fallback->FindFont(any, size, resolution);
            if (!current && has_substitute) {
                any.SetFamilyName(StringRef(substitute_name));
                current = m_fallback->FindFont(any, size, resolution);
            }
            found = current != nullptr;
        }
        return found;
    } catch (const FT::FreeTypeException&) {
        // A font error in one attempt ends the whole search; the looser attempts after it are not
        // made.
        return false;
    }
}

}  // namespace kzr::Layout
