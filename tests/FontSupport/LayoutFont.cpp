/*
 * Assembles GSUB and GPOS tables byte by byte and adds them to a small generated font. The helpers
 * build from the inside out: a coverage goes into a subtable, a subtable into a lookup, and the
 * lookups into a full table with its script and feature lists. Each block counts offsets from its
 * own start, so it can be appended to a larger one unchanged. An offset is reserved first and
 * patched just before the part it points at is appended.
 */
#include "FontSupport/LayoutFont.h"

#include <string>
#include <utility>
#include <vector>

namespace kzr::test {

namespace {

// A table being written: big-endian values, and 16-bit offsets patched once
// the part they point at has been appended.
struct Writer {
    Bytes b;
    void U16(unsigned v) {
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v));
    }
    void Tag(const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
    }
    std::size_t Hole() {
        U16(0);
        return b.size() - 2;
    }
    // Points the hole at the end of the table, relative to `base`.
    void Fill(std::size_t hole, std::size_t base) {
        // The hole must be filled right before its part is appended, since the current end is
        // taken as the target. With 18 bytes written and base 0 the hole gets 00 12. Offsets above
        // 0xFFFF lose their high bits.
        const std::size_t offset = b.size() - base;
        b[hole] = static_cast<unsigned char>(offset >> 8);
        b[hole + 1] = static_cast<unsigned char>(offset);
    }
    void Append(const Bytes& part) { b.insert(b.end(), part.begin(), part.end()); }
};

// Glyphs must come in ascending order without repeats. A glyph's position in this list is its
// coverage index, which picks the matching set or substitute in the subtable.
Bytes Coverage(const std::vector<unsigned>& glyphs) {
    Writer w;
    w.U16(1);
    w.U16(static_cast<unsigned>(glyphs.size()));
    for (unsigned g : glyphs) w.U16(g);
    return w.b;
}

// A lookup of one subtable.
Bytes Lookup(unsigned type, const Bytes& subtable) {
    Writer w;
    w.U16(type);
    w.U16(0);
    w.U16(1);
    const std::size_t hole = w.Hole();
    w.Fill(hole, 0);
    w.Append(subtable);
    return w.b;
}

// Ligatures of two glyphs: (first, second, ligature), sorted by first.
Bytes LigatureSubst(const std::vector<std::vector<unsigned>>& ligatures) {
    Writer w;
    w.U16(1);
    const std::size_t coverage = w.Hole();
    w.U16(static_cast<unsigned>(ligatures.size()));
    std::vector<std::size_t> sets;
    // One set per ligature, so two ligatures may not share a first glyph: it would stand twice in
    // the coverage.
    for (std::size_t i = 0; i < ligatures.size(); ++i) sets.push_back(w.Hole());
    std::vector<unsigned> firsts;
    for (std::size_t i = 0; i < ligatures.size(); ++i) {
        firsts.push_back(ligatures[i][0]);
        w.Fill(sets[i], 0);
        // The ligature's offset counts from its set, not from the subtable; after the count and
        // the hole it is 4.
        const std::size_t set = w.b.size();
        w.U16(1);
        const std::size_t lig = w.Hole();
        w.Fill(lig, set);
        w.U16(ligatures[i][2]);
        // The component count includes the first glyph, but that one is known from the coverage,
        // so just the second is written.
        w.U16(2);
        w.U16(ligatures[i][1]);
    }
    w.Fill(coverage, 0);
    w.Append(Coverage(firsts));
    return w.b;
}

Bytes SingleSubst(unsigned from, unsigned to) {
    Writer w;
    w.U16(2);
    const std::size_t coverage = w.Hole();
    w.U16(1);
    w.U16(to);
    w.Fill(coverage, 0);
    w.Append(Coverage({from}));
    return w.b;
}

Bytes PairPos(unsigned first, unsigned second, int x_advance) {
    Writer w;
    w.U16(1);
    const std::size_t coverage = w.Hole();
    w.U16(0x0004);  // first glyph: x advance
    w.U16(0);
    w.U16(1);
    const std::size_t set = w.Hole();
    w.Fill(set, 0);
    w.U16(1);
    w.U16(second);
    // Two's complement in 16 bits: -120 becomes 0xFF88.
    w.U16(static_cast<unsigned>(x_advance) & 0xFFFF);
    w.Fill(coverage, 0);
    w.Append(Coverage({first}));
    return w.b;
}

// A GSUB or GPOS: the scripts DFLT, arab and latn with every feature,
// feature i using lookup i.
Bytes LayoutTable(const std::vector<std::pair<const char*, Bytes>>& features) {
    Writer w;
    w.U16(1);
    w.U16(0);
    const std::size_t scripts = w.Hole();
    const std::size_t feature_list = w.Hole();
    const std::size_t lookups = w.Hole();

    w.Fill(scripts, 0);
    const std::size_t script_list = w.b.size();
    // Script records must be sorted by tag; capitals sort before small letters, so DFLT leads.
    const char* const tags[] = {"DFLT", "arab", "latn"};
    w.U16(3);
    std::vector<std::size_t> script_holes;
    for (const char* tag : tags) {
        w.Tag(tag);
        script_holes.push_back(w.Hole());
    }
    for (std::size_t hole : script_holes) {
        w.Fill(hole, script_list);
        w.U16(4);  // the default language system follows
        w.U16(0);
        w.U16(0);
        // 0xFFFF means no required feature; the features are then listed by index.
        w.U16(0xFFFF);
        w.U16(static_cast<unsigned>(features.size()));
        for (std::size_t i = 0; i < features.size(); ++i) w.U16(static_cast<unsigned>(i));
    }

    w.Fill(feature_list, 0);
    const std::size_t feature_base = w.b.size();
    w.U16(static_cast<unsigned>(features.size()));
    std::vector<std::size_t> feature_holes;
    for (const auto& f : features) {
        w.Tag(f.first);
        feature_holes.push_back(w.Hole());
    }
    for (std::size_t i = 0; i < features.size(); ++i) {
        w.Fill(feature_holes[i], feature_base);
        w.U16(0);
        w.U16(1);
        // Feature i names lookup i, so the lookups below must keep the order of the features.
        w.U16(static_cast<unsigned>(i));
    }

    w.Fill(lookups, 0);
    const std::size_t lookup_base = w.b.size();
    w.U16(static_cast<unsigned>(features.size()));
    std::vector<std::size_t> lookup_holes;
    for (std::size_t i = 0; i < features.size(); ++i) lookup_holes.push_back(w.Hole());
    for (std::size_t i = 0; i < features.size(); ++i) {
        w.Fill(lookup_holes[i], lookup_base);
        w.Append(features[i].second);
    }
    return w.b;
}

}  // namespace

Bytes BuildLayoutFont() {
    FontRecipe recipe;
    // Ids 0 to 10, so the highest ligature glyph, 10, exists. Glyphs 3, 6 and 10 have no character
    // and are reached by substitution alone.
    recipe.glyph_count = 11;
    recipe.cmaps = {{3, 1, {{'A', 4}, {'V', 5}, {'a', 7}, {'f', 1}, {'i', 2}, {0x627, 8}, {0x644, 9}}, {}}};
    recipe.names = StandardNames("Kzr Layout", "Regular", "Kzr Layout", "KzrLayout");
    Tables tables = ReadTables(BuildFont(recipe));
    // Feature records sorted by tag, as the format asks.
    tables["GSUB"] = LayoutTable({{"liga", Lookup(4, LigatureSubst({{1, 2, 3}}))},
                                  {"rlig", Lookup(4, LigatureSubst({{9, 8, 10}}))},
                                  {"smcp", Lookup(1, SingleSubst(7, 6))}});
    tables["GPOS"] = LayoutTable({{"kern", Lookup(2, PairPos(4, 5, kLayoutFontKern))}});
    return WriteSfnt(tables);
}

}  // namespace kzr::test
