/*
 * Loads a substitution index from JSON and answers font requests with the URL of a replacement
 * file. The constructor fills m_fonts by id, completes child entries from their parents, then
 * reads the rules, whose list order is their priority. FindSubstituteURL runs SearchRules with the
 * name as asked, then with the name parsed into family and weight, and keeps the result of the
 * earlier rule. SearchRules asks BuildURL for each candidate entry, and an empty URL means that
 * the entry does not serve, so the search goes on.
 */
#include "FontSupport/FontMatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Common/AsciiCase.h"
#include "Common/Exception.h"
#include "Common/NormalizedPath.h"
#include "Common/URIUtil.h"
#include "FontSupport/FontMatcherLimits.h"
#include "FontSupport/SymbolFontCodes.h"

namespace kzr::FontSupport {

namespace {

// Errors name the matcher as their source, with the function of the step.
Common::ReportSite Site(const char* condition, int line, const char* function) {
    return Common::ReportSite{condition, line, "FontMatcher", function};
}

// The order is the preference: BuildURL tries these one after another and stops at the first that
// an entry offers.
const char* const kDefaultExtensions[] = {"brotli", "lzma", "flate", "ttf", "otf"};

constexpr UInt32 kNoWeightIndex = 15;

// The variant key of a weight index and slant: "500" ... "1000", "I" added
// for italic.
FlexString VariantKey(UInt32 weight_index, bool italic) {
    // The longest key, "1000I", takes 6 bytes with its terminator, so it is not cut and `n` is its
    // true length.
    char text[8];
    const int n = std::snprintf(text, sizeof text, "%u%s", WeightOfIndex(weight_index), italic ? "I" : "");
    return FlexString(StringRef(text, static_cast<UInt32>(n)));
}

// A key read back: its place in the weight text gives the weight index (15,
// weight 500, when it is not there); a last "I" says italic.
UInt32 WeightOfKey(StringRef key) noexcept {
    const StringRef table(kWeightTableText);
    // Each weight takes four characters of the table, so a key found at place 25 has index 25 / 4
    // = 6. An empty key counts as not found instead of being searched for.
    const UInt32 at = key.empty() ? StringRef::npos : table.Find(key);
    return WeightOfIndex(at == StringRef::npos ? kNoWeightIndex : (at / 4) % 16);
}

// An empty key counts as upright; testing for it first also keeps the index from wrapping below 0.
bool IsItalicKey(StringRef key) noexcept { return !key.empty() && key[key.size() - 1] == 'I'; }

StringRef StringAt(const WorkerVar& dict, const char* key, WorkerVar& holder) {
    // `holder` keeps the value whose text is returned, so the view must be used before the same
    // holder is passed in again.
    holder = dict.GetByKey(StringRef(key));
    return holder.AsStringRef();
}

// The file of the variant whose weight is nearest the request's, among those
// of its slant: on equal distance the weight nearer to 500, then the earlier.
const FlexString* NearestVariant(const SubstituteFont& font, const FontRequest& request) {
    // For a request of 600 and upright variants "500" and "700", both are 100 away, and "500" wins
    // with distance 0 from 500 against 200. The result is null when no variant has the requested
    // slant.
    const Int64 target = request.GetWeight();
    const FlexString* best = nullptr;
    Int64 best_distance = 0;
    Int64 best_from_regular = 0;
    for (size_t i = 0; i < font.variant_keys.size() && i < font.variant_files.size(); ++i) {
        const StringRef key = font.variant_keys[i].AsStringRef();
        if (IsItalicKey(key) != request.IsItalic()) continue;
        const Int64 weight = WeightOfKey(key);
        const Int64 distance = std::llabs(weight - target);
        const Int64 from_regular = std::llabs(weight - 500);
        if (!best || distance < best_distance || (distance == best_distance && from_regular < best_from_regular)) {
            best = &font.variant_files[i];
            best_distance = distance;
            best_from_regular = from_regular;
            // A later exact weight could only tie, and ties go to the earlier variant.
            if (distance == 0) break;
        }
    }
    return best;
}

const FlexString* VariantOfKey(const SubstituteFont& font, StringRef key) {
    for (size_t i = 0; i < font.variant_keys.size() && i < font.variant_files.size(); ++i) {
        // Nothing near is accepted here: a request for "700I" gets that key's file or null.
        if (font.variant_keys[i].AsStringRef() == key) return &font.variant_files[i];
    }
    return nullptr;
}

std::string LowerAscii(StringRef text) {
    std::string out = text.ToString();
    AsciiToLowerInPlace(out.data(), out.size());
    return out;
}

bool HasMonoWord(StringRef family) noexcept {
    // The leading blank makes "Roboto Mono" count but not a name that begins with "Mono", such as
    // "Monotype Corsiva".
    return family.Contains(StringRef(" Mono")) || family.Contains(StringRef(" mono"));
}

// Lets callers write ".ttf" or "ttf" for the same extension.
StringRef TrimDots(StringRef extension) noexcept { return extension.Trim('.'); }

// A hexadecimal number of the item syntax, after leading characters of
// `skip`.
bool ReadHex(StringRef text, StringRef skip, UInt32& value) noexcept {
    return text.TrimLeft(skip).ToUIntFromHex(value);
}

}  // namespace

// Remapped ranges ------------------------------------------------------------------

bool ParseRemappedRanges(StringRef text, std::vector<RemappedRange>& out) {
    // Each piece has the form start-end:target in hexadecimal. "U+41-U+43:U+F041" gives start
    // 0x41, length 3 and target 0xF041, so 0x43 pairs with 0xF043. A piece without a dash or
    // without a colon after it fails the whole list.
    out.clear();
    UInt64 total = 0;
    for (StringRef piece : text.Split(',')) {
        piece = piece.Trim(' ');
        // Blank pieces are passed over, so a trailing comma is no error and a text with nothing in
        // it succeeds with no ranges.
        if (piece.empty()) continue;
        piece = piece.TrimLeft("Uu+");
        const UInt32 dash = piece.Find('-');
        const UInt32 colon = dash == StringRef::npos ? StringRef::npos : piece.Find(':', dash + 1);
        UInt32 start = 0;
        UInt32 end = 0;
        UInt32 target = 0;
        bool ok = colon != StringRef::npos && ReadHex(piece.SubStr(0, dash), StringRef(), start) &&
                  ReadHex(piece.SubStr(dash + 1, colon - dash - 1), "Uu+", end) &&
                  ReadHex(piece.SubStr(colon), "Uu+ :", target);
        // An end before the start would wrap the length; ranges stay inside
        // Unicode, and the whole list inside what may be expanded.
        ok = ok && end >= start && end <= 0x10FFFF && UInt64{target} + (end - start) <= 0x10FFFF;
        // Both ends are included, hence the 1. The sum covers the whole list and is kept in 64
        // bits, so many large ranges cannot wrap it past the limit.
        if (ok) total += UInt64{end} - start + 1;
        // The list is taken whole or not at all: ranges already stored from earlier pieces are
        // dropped too.
        if (!ok || total > kMaxRemappedCodepoints) {
            out.clear();
            return false;
        }
        out.push_back(RemappedRange{target, start, end - start + 1});
    }
    return true;
}

// SubstituteFont -------------------------------------------------------------------

SubstituteFont::SubstituteFont(const WorkerVar& entry) {
    // An entry comes in two forms. With a "parent" it may leave out its files, which FontMatcher's
    // constructor copies from the parent afterwards; without one it must bring both "ext" and
    // "variants".
    if (!entry.IsDict())
        Common::ReportText(Site("input.is_dictionary()", __LINE__, "SubstituteFont"),
                           "SubstituteFont json source must be an object");
    WorkerVar holder;
    id = FlexString(StringAt(entry, "id", holder));
    request.AddCodepointSet(CodepointSet::FromString(StringAt(entry, "coverage", holder)));
    const UInt32 no_break_space = 0xA0;
    // Added to whatever "coverage" says, so that a no-break space in a request does not make
    // BuildURL refuse the entry.
    request.AddCodepoints(&no_break_space, 1);
    if (entry.HasKey(std::string("family"))) request.SetFamilyName(StringAt(entry, "family", holder));
    if (entry.GetByKey(StringRef("mono")).AsBool()) request.AddStyle(StyleBits::kFixedPitch);

    if (entry.HasKey(std::string("parent"))) {
        parent = FlexString(StringAt(entry, "parent", holder));
        if (ParseRemappedRanges(StringAt(entry, "remappedRanges", holder), remapped_ranges)) {
            // The characters of the ranges are covered, and so are the byte
            // codes among them in the symbol blocks.
            UInt32 bases[2] = {0xF000, 0};
            // 0xF000 is always used; the second place is filled only when the family has a symbol
            // base of its own that differs, so no base is applied twice.
            UInt32 base_count = 1;
            const UInt32 symbol_base = FT::GetSymbolFontPUABase(request.GetFamilyName());
            if (symbol_base != 0 && symbol_base != 0xF000) bases[base_count++] = symbol_base;
            std::sort(bases, bases + base_count);
            std::vector<UInt32> codes;
            for (const RemappedRange& r : remapped_ranges) {
                // Counts by offset from the start. The parser's limit on the total bounds this
                // loop, and each character adds at most three codes.
                for (UInt32 cp = r.start; cp - r.start < r.length; ++cp) {
                    codes.push_back(cp);
                    if (cp <= 0xFF) {
                        // Code 0x41 also adds 0xF041, so a request made with the symbol code is
                        // covered as well.
                        for (UInt32 b = 0; b < base_count; ++b) codes.push_back(cp | bases[b]);
                    }
                }
            }
            if (!codes.empty()) request.AddCodepoints(codes.data(), static_cast<UInt32>(codes.size()));
        }
        // A child stops here with no extensions and no variants, and BuildURL would give nothing
        // for it until the merge with its parent.
        return;
    }

    const WorkerVar ext_array = entry.GetByKey(StringRef("ext"));
    if (!ext_array.IsArray())
        Common::ReportText(Site("ext_array.is_array()", __LINE__, "SubstituteFont"),
                           "SubstituteFont extension array missing or malformed");
    for (UInt32 i = 0; i < ext_array.Size(); ++i) extensions.emplace_back(ext_array.At(i).AsStringRef());
    const WorkerVar variant_dict = entry.GetByKey(StringRef("variants"));
    if (!variant_dict.IsDict())
        Common::ReportText(Site("variant_dict.is_dictionary()", __LINE__, "SubstituteFont"),
                           "Variant dictionary missing or malformed");
    for (const auto& [key, value] : variant_dict.DictRange()) {
        // Keys and files are filled side by side: the same position in both lists makes one
        // variant, and the searches depend on that.
        variant_keys.emplace_back(key.AsStringRef());
        variant_files.emplace_back(value.AsStringRef());
    }
    if (entry.HasKey(std::string("rootURL"))) root_url = FlexString(StringAt(entry, "rootURL", holder));
}

const RemappedRange* SubstituteFont::GetRemappedRanges(UInt32& count) const noexcept {
    count = static_cast<UInt32>(remapped_ranges.size());
    // The pointer is null when there are no ranges; otherwise it points into the entry and lasts
    // only while the entry and its list stay unchanged.
    return count ? remapped_ranges.data() : nullptr;
}

// URLs -------------------------------------------------------------------------------------

StringRef GetURLOrigin(StringRef url) noexcept {
    // With a scheme: up to the first "/" after the authority, so that a
    // port or a ":" in the path does not move the cut, and "file:///a/b/"
    // gives "file://".
    const UInt32 scheme_end = url.Find(StringRef("://"));
    if (scheme_end != StringRef::npos) {
        const UInt32 slash = url.Find('/', scheme_end + 3);
        return slash == StringRef::npos ? url : url.SubStr(0, slash);
    }
    // Without one: past the last ":" (or position 3) to the next "/",
    // slashes at either end aside.
    UInt32 lead = 0;
    while (lead < url.size() && url[lead] == '/') ++lead;
    // Positions in `inner` lack the leading slashes, so `lead` is added back at the end. For
    // "//host/a" the slash is at 4 in "host/a", and 2 + 4 characters give "//host".
    const StringRef inner = url.Trim('/');
    const UInt32 colon = inner.RFind(':');
    const UInt32 from = colon == StringRef::npos ? 3 : colon + 3;
    // A text shorter than the starting position has no slash to look for and is returned whole.
    const UInt32 slash = from < inner.size() ? inner.Find('/', from) : StringRef::npos;
    return slash == StringRef::npos ? url : url.SubStr(0, lead + slash);
}

namespace {

StackString128 PathJoin(StringRef base, StringRef reference) {
    // The joined path lives only in this function, so its text is written into the result before
    // returning.
    const NormalizedPath joined(base, reference);
    StackString128 out;
    out.Write(joined.AsStringRef());
    return out;
}

}  // namespace

StackString128 JoinURL(StringRef base, StringRef reference) {
    StackString128 out;
    if (reference.empty()) {
        // The form of the reference decides: empty gives the base, "//host/x" takes only the
        // base's scheme, and "/x" replaces the path after the origin.
        out.Write(base);
    } else if (reference.StartsWith(StringRef("//"))) {
        // A base without a scheme leaves the reference as it is.
        const UInt32 scheme_end = base.Find(StringRef("://"));
        if (scheme_end != StringRef::npos) {
            out.Write(base.SubStr(0, scheme_end));
            out.Write(StringRef(":"));
        }
        out.Write(reference);
    } else if (reference[0] == '/') {
        const StringRef origin = GetURLOrigin(base);
        // An origin without a host ("file://") keeps its slashes.
        if (!origin.EndsWith(StringRef("://"))) return PathJoin(origin, reference);
        out.Write(origin);
        out.Write(reference);
    } else {
        // Anything else stands alone and the base is ignored, which suits a full URL. JoinURLPath
        // is the one that puts a relative reference under the base.
        out.Write(reference);
    }
    return out;
}

StackString128 JoinURLPath(StringRef base, StringRef reference) {
    // A reference with a leading slash, one or two, follows the rules of JoinURL; the rest, the
    // empty one included, are joined to the base as a path.
    if (!reference.empty() && reference[0] == '/') return JoinURL(base, reference);
    return PathJoin(base, reference);
}

// FontMatcher ------------------------------------------------------------------------------

FontMatcher::FontMatcher(const WorkerVar& json) {
    // The steps depend on their order: all entries must be in m_fonts before children are merged,
    // because a child may be listed ahead of its parent.
    if (!json.IsDict())
        Common::ReportText(Site("json_src.is_dictionary()", __LINE__, "FontMatcher"), "Expecting a json dictionary");
    const WorkerVar font_list = json.GetByKey(StringRef("fontList"));
    if (!font_list.IsArray())
        Common::ReportText(Site("input_dict.HasKey(\"fontList\") && input_dict.Get(\"fontList\").is_array()", __LINE__,
                                "FontMatcher"),
                           "Input json missing required array \"fonts\"");
    const WorkerVar match_patterns = json.GetByKey(StringRef("matchPatterns"));
    if (!match_patterns.IsArray())
        Common::ReportText(Site("input_dict.HasKey(\"matchPatterns\") && input_dict.Get(\"matchPatterns\").is_array()",
                                __LINE__, "FontMatcher"),
                           "Input json missing required array \"matchPatterns\"");

    std::vector<FlexString> children;
    for (UInt32 i = 0; i < font_list.Size(); ++i) {
        SubstituteFont font(font_list.At(i));
        if (!font.parent.empty()) children.push_back(font.id);
        // The key is taken before the entry is moved into the map. A repeated id replaces the
        // entry stored earlier under it.
        const FlexString key = font.id;
        m_fonts[key] = std::move(font);
    }
    // One at a time in list order: a parent that is itself a child passes on
    // what it holds at that moment.
    for (const FlexString& child_id : children) {
        auto child = m_fonts.find(child_id);
        if (child == m_fonts.end()) continue;
        const auto parent = m_fonts.find(child->second.parent);
        if (parent == m_fonts.end()) {
            // The code below dereferences `parent`, so it relies on this report not returning.
            const std::string parent_text = child->second.parent.AsStringRef().ToString();
            const std::string child_text = child_id.AsStringRef().ToString();
            Common::Report(Site("parent", __LINE__, "FontMatcher"), "Cannot find parent %s for for font id %s",
                           parent_text.c_str(), child_text.c_str());
        }
        // An entry that names itself as parent has nothing to gain from a merge and stays as it
        // was read.
        if (parent == child) continue;
        // Starts from a copy of the parent, which leaves the parent whole for its other children,
        // and puts back what belongs to the child. Whatever is not put back comes from the parent,
        // the variants, extensions and root URL among it.
        SubstituteFont merged = parent->second;
        SubstituteFont& own = child->second;
        merged.id = std::move(own.id);
        merged.parent = std::move(own.parent);
        merged.remapped_ranges = std::move(own.remapped_ranges);
        // The child's coverage replaces the parent's instead of adding to it, so a child for a few
        // remapped characters does not claim all that its parent covers.
        merged.request.GetCodepoints() = own.request.GetCodepoints();
        if (!own.request.GetFamilyName().empty()) merged.request.SetFamilyName(own.request.GetFamilyName());
        own = std::move(merged);
    }

    for (UInt32 i = 0; i < match_patterns.Size(); ++i) {
        const WorkerVar& rule = match_patterns.At(i);
        Rule made;
        made.matcher = CreateFromJson(rule);
        WorkerVar holder;
        // The target is kept as an id and looked up at each search. A target that names no entry
        // is not reported; SearchRules passes over that rule.
        made.target = FlexString(StringAt(rule, "target", holder));
        m_patterns.push_back(std::move(made));
    }
    if (m_extensions.empty()) {
        for (const char* ext : kDefaultExtensions) m_extensions.emplace_back(StringRef(ext));
    }
}

FontMatcher::~FontMatcher() = default;

const SubstituteFont* FontMatcher::FindFont(StringRef id) const {
    const auto it = m_fonts.find(FlexString(id));
    // An unknown id gives null; otherwise the pointer refers to the entry inside m_fonts, which
    // the matcher owns.
    return it == m_fonts.end() ? nullptr : &it->second;
}

void FontMatcher::RemoveExtension(StringRef extension) {
    const StringRef ext = TrimDots(extension);
    // The comparison minds case, unlike the one in BuildURL, and an extension that is not listed
    // changes nothing.
    const auto it = std::find_if(m_extensions.begin(), m_extensions.end(),
                                 [&](const FlexString& e) { return e.AsStringRef() == ext; });
    if (it != m_extensions.end()) m_extensions.erase(it);
}

void FontMatcher::PreferExtension(StringRef extension) {
    FlexString ext{TrimDots(extension)};
    // Removing it first keeps the extension from being listed twice when it only moves to the
    // front.
    RemoveExtension(ext.AsStringRef());
    m_extensions.insert(m_extensions.begin(), std::move(ext));
}

bool FontMatcher::SkipsRule(const Rule& rule, const FontRequest& request) noexcept {
    // Applies to the nameless last search of FindSubstituteURL as well, so such a request is not
    // served through an "All" rule there either.
    return request.SkipsCatchAll() && rule.matcher->GetType() == StringRef("All");
}

StackString128 FontMatcher::BuildURL(const SubstituteFont& font, const FontRequest& request, bool exact,
                                     StringRef base) const {
    StackString128 url;
    const FlexString key = VariantKey(request.GetWeightIndex(), request.IsItalic());
    // The nearest weight is accepted only when the rule matched the name exactly and the request
    // allows a mismatch. In all other cases the entry must have the very weight and slant asked
    // for.
    const FlexString* file = exact && request.IsStyleMismatchAllowed() ? NearestVariant(font, request)
                                                                        : VariantOfKey(font, key.AsStringRef());
    if (!file || font.extensions.empty()) return url;
    // One requested character outside the entry's coverage is enough to refuse it.
    if (!font.request.GetCodepoints().Covers(request.GetCodepoints())) return url;
    // A fixed-pitch entry reached by a loose match is kept from requests that show no sign of
    // wanting one, neither by style nor by a "Mono" in the name.
    if (!exact && font.request.HasStyle(StyleBits::kFixedPitch) && !request.HasStyle(StyleBits::kFixedPitch) &&
        !HasMonoWord(request.GetFamilyName()))
        return url;
    // The first accepted extension found inside one of the entry's, which is
    // then written in full ("ttf.brotli" for "brotli").
    const FlexString* ext = nullptr;
    // The matcher's list is the outer loop, so its preference beats the entry's order. Accepted
    // "brotli", "ttf" and offered "ttf", "ttf.brotli" select "ttf.brotli".
    for (const FlexString& accepted : m_extensions) {
        const std::string wanted = LowerAscii(accepted.AsStringRef());
        for (const FlexString& offered : font.extensions) {
            if (LowerAscii(offered.AsStringRef()).find(wanted) != std::string::npos) {
                ext = &offered;
                break;
            }
        }
        if (ext) break;
    }
    if (!ext) return url;
    StackString128 root;
    if (font.root_url.empty()) {
        root.Write(base);
    } else {
        // A root that starts with a slash or is a full URL leaves the base's path behind; JoinURL
        // settles which.
        root = JoinURL(base, font.root_url.AsStringRef());
    }
    // The index names files; they become URL text here.
    const std::string file_part = EscapeURIPath(file->AsStringRef());
    url = JoinURLPath(root.GetStringRef(), StringRef(file_part));
    // The dot and extension are added after the join, so path normalising sees only the file name.
    url.Write(StringRef("."));
    url.Write(StringRef(EscapeURIPath(ext->AsStringRef())));
    return url;
}

// The rules in order from the first; with `by_name`, only those whose
// pattern matches the request's family name.
Int32 FontMatcher::SearchRules(const FontRequest& request, StringRef base, StackString128& url,
                               const SubstituteFont*& entry, bool by_name) const {
    // Returns the index of the first rule that yields a URL, or -1. `url` and `entry` are written
    // only on success, so a failed search leaves the caller's earlier values in place.
    const StringRef name = request.GetFamilyName();
    for (size_t i = 0; i < m_patterns.size(); ++i) {
        const Rule& rule = m_patterns[i];
        if ((by_name && !rule.matcher->Matches(name)) || SkipsRule(rule, request)) continue;
        const auto font = m_fonts.find(rule.target);
        if (font == m_fonts.end()) continue;
        // In a search without names, most often no exact match backs the rule, and BuildURL then
        // insists on the exact variant.
        StackString128 found = BuildURL(font->second, request, rule.matcher->MatchesExactly(name), base);
        if (!found.empty()) {
            url = std::move(found);
            entry = &font->second;
            return static_cast<Int32>(i);
        }
    }
    return -1;
}

Int32 FontMatcher::SearchParsedName(const FontRequest& request, StringRef base, StackString128& url,
                                    const SubstituteFont*& entry) const {
    // The parse starts from the request's weight: a name without a weight
    // word keeps it, and so holds nothing more to use. (From the default
    // weight, such a name would ask again at 500, and that answer would
    // replace the one for the weight asked: a bold "Arial" would get the
    // regular file.)
    FontRequest parsed;
    parsed.AddStyle(static_cast<UInt16>(request.GetWeightIndex()));
    parsed.SetName(request.GetFamilyName());
    // With the same weight and family the second search would only repeat the first.
    if (parsed.GetWeight() == request.GetWeight() && parsed.GetFamilyName() == request.GetFamilyName()) return -1;
    // A copy of the request, so that its code points, slant and options still apply to the retry;
    // only the family and weight are changed.
    FontRequest retry = request;
    retry.SetFamilyName(parsed.GetFamilyName());
    const bool bold = request.GetWeightIndex() == 6;
    const Int32 weight = static_cast<Int32>(parsed.GetWeight());
    // For a request of weight index 6, the parsed weight is first raised by 200: a parsed 700 is
    // looked up as 900.
    retry.AddStyle(static_cast<UInt16>(WeightIndexOf(bold ? weight + 200 : weight)));
    const Int32 found = SearchRules(retry, base, url, entry);
    if (found >= 0 || !bold) return found;
    // Nothing served the raised weight, so the same family is tried once more at the parsed weight
    // itself.
    retry.AddStyle(static_cast<UInt16>(WeightIndexOf(weight)));
    return SearchRules(retry, base, url, entry);
}

StackString128 FontMatcher::FindSubstituteURL(const FontRequest& request, StringRef base,
                                              const SubstituteFont** entry) const {
    StackString128 url;
    const SubstituteFont* chosen = nullptr;
    if (entry) *entry = nullptr;
    const Int32 rules = static_cast<Int32>(m_patterns.size());
    Int32 best = SearchRules(request, base, url, chosen);
    // No result counts as one place past the last rule, so any hit of the parsed name comes before
    // it in the comparison below.
    if (best < 0) best = rules;

    StackString128 parsed_url;
    const SubstituteFont* parsed_entry = nullptr;
    const Int32 parsed = SearchParsedName(request, base, parsed_url, parsed_entry);
    // The lower rule index wins, and a tie goes to the parsed name. Rule 4 as asked and rule 2
    // parsed give the parsed URL; 2 and 4 keep the first.
    if (parsed >= 0 && parsed <= best) {
        url = std::move(parsed_url);
        chosen = parsed_entry;
    }

    // Last resort: any rule's font that serves the request, whatever the
    // name.
    if (url.empty() && request.HasOption()) SearchRules(request, base, url, chosen, false);
    // Callers can rely on the pair: a null entry comes with an empty URL, a set one with the URL
    // built from it.
    if (entry) *entry = url.empty() ? nullptr : chosen;
    return url;
}

}  // namespace kzr::FontSupport
