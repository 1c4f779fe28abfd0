/*
 * Tallies the code points of a document's text runs per family and style, looks up a face for each
 * pair and subtracts the face's coverage to find what cannot be shown. The tallies sit in an
 * ordered map, whose order carries over to both lists of the report and so to the written output.
 * The substitutes are derived from the finished usage entries, so those come first. Writing only
 * reads the lists, so a report has to be collected before it is written.
 */
#include "Layout/Paginate/FontReport.h"

#include <map>
#include <memory>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/EmbeddedFontProvider.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/StyleCharacterCollection.h"
#include "Layout/Style/FontResolution.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

struct ReportFontKey {
    std::string family;
    std::string style;
};

// Longer families first, equal lengths in descending byte order; then the
// style text ascending, a prefix first.
struct ReportFontKeyOrder {
    // With equal styles, a 7-letter family sorts before a 5-letter one, and "Times" before
    // "Arial", both having 5. Within one family the order is "", "Bold", "BoldItalic", "Italic".
    bool operator()(const ReportFontKey& a, const ReportFontKey& b) const {
        if (a.family.size() != b.family.size()) return a.family.size() > b.family.size();
        const int c = a.family.compare(b.family);
        if (c != 0) return c > 0;
        return a.style < b.style;
    }
};

using ReportCounts = std::map<UInt32, UInt32>;
using ReportFontMap = std::map<ReportFontKey, ReportCounts, ReportFontKeyOrder>;

void ReportCountText(StringRef utf8, ReportCounts& counts) {
    UInt32 pos = 0;
    UInt32 cp = 0;
    // Invalid UTF-8 ends the count; what was counted stays.
    while (NextCodepoint(utf8, pos, cp)) {
        // Only U+0020 is skipped; a tab or a no-break space is counted and can be reported as
        // missed.
        if (cp == 0x20) continue;
        UInt32& count = counts[cp];
        // The count stops at the largest value, since wrapping to 0 would make a frequent
        // character look absent.
        if (count != 0xFFFFFFFFu) ++count;
    }
}

void ReportWriteCodepoints(KeyValueSerializerBase& out, StringRef key, const CodepointSet& set) {
    out.StartArray(key);
    // The 64-bit counter can step past 0xFFFFFFFF without wrapping to 0, so a range that reaches
    // the top still ends.
    for (const CodepointRange& r : set)
        for (UInt64 cp = r.start; cp < r.End(); ++cp) out.PutUInt32(StringRef(), static_cast<UInt32>(cp));
    out.EndArray();
}

// Compares against the room left above `a`, so the test itself cannot overflow: for a = 0xFFFFFFFE
// and b = 3 the room is 1, and the result is 0xFFFFFFFF.
UInt32 ReportSaturatingAdd(UInt32 a, UInt32 b) { return b > 0xFFFFFFFFu - a ? 0xFFFFFFFFu : a + b; }

}  // namespace

std::string FontDisplayName(const std::string& family, const std::string& style) {
    return style.empty() ? family : family + " " + style;
}

KeyValueSerializerBase& FontReport::Write(KeyValueSerializerBase& out) const {
    out.StartObject("documentFonts");
    for (const FontUsage& font : m_document_fonts) {
        const std::string name = FontDisplayName(font.m_family, font.m_style);
        // The key only views `name`, which therefore has to live until the object is closed.
        const StringRef key(name.data(), static_cast<UInt32>(name.size()));
        out.StartObject(key);
        out.PutString("font", key);
        out.PutUInt32("numCharsInDoc", font.m_chars_in_doc);
        out.PutUInt32("numCharsMissed", font.m_chars_missed);
        ReportWriteCodepoints(out, "codepointsInDoc", font.m_codepoints);
        out.EndObject();
    }
    out.EndObject();
    out.StartObject("substituteFonts");
    for (const FontSubstitution& font : m_substitutes) {
        const std::string name = FontDisplayName(font.m_family, font.m_style);
        const StringRef key(name.data(), static_cast<UInt32>(name.size()));
        out.StartObject(key);
        out.PutString("font", key);
        out.PutDouble("textFractionMissing", font.m_fraction_missing);
        out.PutUInt32("totalMissCount", font.m_miss_count);
        ReportWriteCodepoints(out, "missedCodepoints", font.m_missed);
        // No embedded entry gives nonEmbedded alone; an entry with data gives
        // incompleteEmbeddedFont alone; an entry without data gives both incompleteEmbeddedFont
        // and emptyEmbeddedFont.
        const bool embedded = font.m_embedded_with_data || font.m_embedded_but_empty;
        out.PutBool("nonEmbedded", !embedded);
        out.PutBool("incompleteEmbeddedFont", embedded);
        out.PutBool("emptyEmbeddedFont", embedded && !font.m_embedded_with_data);
        out.EndObject();
    }
    out.EndObject();
    return out.PutBool("requiresFontSubstitution", !m_substitutes.empty());
}

std::shared_ptr<FontReport> CollectFontReport(const iFlowDocument& document, const iConstElement* root,
                                              FT::FreeTypeLibrary* library,
                                              const std::vector<std::vector<std::string>>& name_groups) {
    auto report = std::make_shared<FontReport>();
    ReportFontMap fonts;
    if (root != nullptr) {
        VisitContentDepthFirst(*root, [&fonts](const iConstElement& element, UInt32, UInt32) {
            if (!element.IsKind(TypeId::kTextRun)) return;
            // A run without a text style names no font, so its characters enter no total.
            const iTextStyle* style = element.GetTextStyle();
            if (style == nullptr) return;
            ReportFontKey key{style->GetFontFace().ToString(), std::string()};
            if (style->GetBold()) key.style += "Bold";
            if (style->GetItalic()) key.style += "Italic";
            // The entry is made before the text is read, so a font used only for spaces is still
            // listed, with 0 characters.
            ReportCounts& counts = fonts[key];
            ReportCountText(static_cast<const iTextRun&>(element).GetText(), counts);
        });
    }

    // Declared ahead of the provider, which works with the raw library pointer, so that the
    // library is destroyed after it.
    std::unique_ptr<FT::FreeTypeLibrary> own_library;
    if (library == nullptr) {
        own_library = std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr);
        library = own_library.get();
    }
    auto provider = std::make_shared<EmbeddedFontProvider>(
        [&document](StringRef family, bool bold, bool italic) {
            return EmbeddedFontBytesOf(document.EmbeddedFontFor(family, bold, italic));
        },
        library);

    for (const auto& [key, counts] : fonts) {
        FontUsage usage;
        usage.m_family = key.family;
        usage.m_style = key.style;
        FontRequest request;
        request.SetFamilyName(StringRef(key.family.data(), static_cast<UInt32>(key.family.size())));
        // "BoldItalic" contains both words, so it sets both request styles.
        if (key.style.find("Bold") != std::string::npos) request.AddStyle(kRequestBoldStyle);
        if (key.style.find("Italic") != std::string::npos) request.AddStyle(kRequestItalicStyle);
        // Only the coverage matters: any size does.
        if (const FT::FreeTypeFacePtr face = provider->FindFont(request, 12, 72))
            usage.m_coverage = face->GetCodepointCoverage();
        std::vector<UInt32> cps;
        cps.reserve(counts.size());
        for (const auto& [cp, count] : counts) {
            usage.m_chars_in_doc = ReportSaturatingAdd(usage.m_chars_in_doc, count);
            // When no face was found the coverage is still empty, so every character of the font
            // counts as missed.
            if (!usage.m_coverage.Contains(cp)) usage.m_chars_missed = ReportSaturatingAdd(usage.m_chars_missed, count);
            cps.push_back(cp);
        }
        // The map yields its keys ascending and without duplicates, which is the sorted input this
        // call needs.
        if (!cps.empty()) usage.m_codepoints.AssignSortedCodepoints(cps.data(), static_cast<UInt32>(cps.size()));
        report->m_document_fonts.push_back(std::move(usage));
    }
    provider.reset();
    fonts.clear();
    for (const std::vector<std::string>& names : name_groups)
        if (names.size() >= 2) report->m_name_groups.push_back(names);

    for (const FontUsage& usage : report->m_document_fonts) {
        FontSubstitution sub;
        // What the text uses minus what the face covers; a font with nothing left over needs no
        // substitute and is skipped.
        sub.m_missed.Difference(usage.m_codepoints, usage.m_coverage);
        if (sub.m_missed.IsEmpty()) continue;
        sub.m_family = usage.m_family;
        sub.m_style = usage.m_style;
        // The registry files fonts by family and style, as AddEmbeddedFont
        // takes them.
        const bool bold = usage.m_style.find("Bold") != std::string::npos;
        const bool italic = usage.m_style.find("Italic") != std::string::npos;
        // At most one of the two flags is set; without an entry both stay false, which Write
        // reports as not embedded.
        if (const EmbeddedFontRef entry = document.EmbeddedFontFor(
                StringRef(usage.m_family.data(), static_cast<UInt32>(usage.m_family.size())), bold, italic)) {
            const bool has_data = entry->m_data && !entry->m_data->empty();
            sub.m_embedded_with_data = has_data;
            sub.m_embedded_but_empty = !has_data;
        }
        // Keeps the division from a zero total. With 6 covered and 2 uncovered characters the miss
        // count is 2 and the fraction 2 / 8 = 0.25. Occurrences are weighed here, not distinct
        // code points.
        if (usage.m_chars_in_doc != 0) {
            sub.m_miss_count = usage.m_chars_missed;
            sub.m_fraction_missing = static_cast<double>(usage.m_chars_missed) / usage.m_chars_in_doc;
        }
        report->m_substitutes.push_back(std::move(sub));
    }
    return report;
}

}  // namespace kzr::Layout
