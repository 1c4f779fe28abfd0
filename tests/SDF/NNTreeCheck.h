#pragma once
// Checks of whole name and number trees, shared by the tree tests: one walk
// over any representation of the nodes (our objects, or another program's
// dump of a saved file) that collects the keys and values in tree order and
// the shape (leaf depths, node sizes), and notes the first broken rule:
// keys strictly ascending across the tree, "Limits" of every node but the
// root exactly [least key, greatest key] below it, none on the root, leaf
// arrays of even size, no node met twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "SDF/Name.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Obj.h"

namespace kzr::SDF::test {

// A key as the checks order it: a number, or bytes (std::string orders its
// bytes as unsigned values with a prefix first, as the trees do).
struct CheckKey {
    bool is_number = false;
    double number = 0;
    std::string bytes;

    bool operator<(const CheckKey& o) const { return is_number ? number < o.number : bytes < o.bytes; }
    bool operator==(const CheckKey& o) const {
        return is_number == o.is_number && (is_number ? number == o.number : bytes == o.bytes);
    }
    std::string Text() const { return is_number ? std::to_string(number) : "(" + bytes + ")"; }
};

struct TreeShape {
    std::vector<CheckKey> keys;       // tree order
    std::vector<std::string> values;  // as the node reader describes them
    std::string problem;              // the first broken rule, empty when none
    std::set<UInt32> leaf_depths;     // the root is depth 0
    UInt32 leaves = 0;
    // Pairs of leaves and kids of inner nodes, the root not counted.
    UInt32 min_pairs = ~UInt32{0}, max_pairs = 0;
    UInt32 min_kids = ~UInt32{0}, max_kids = 0;
    UInt32 root_kids = 0;   // 0 when the root is its own leaf
    UInt32 root_pairs = 0;  // pairs of a root leaf
};

// Reader: struct with `using Node`, `UInt64 Id(node)` (identity), `bool Kids(node,
// std::vector<Node>&)`, `bool Leaf(node, std::vector<CheckKey>&,
// std::vector<std::string>&)` (false when absent; keys and values of the
// array, an odd size shows as one more key than values), `bool Limits(node,
// CheckKey&, CheckKey&)` (false when absent).
template <class Reader>
class ShapeWalk {
public:
    explicit ShapeWalk(Reader& reader) : m_reader(reader) {}

    TreeShape Run(const typename Reader::Node& root) {
        Visit(root, 0);
        return std::move(m_shape);
    }

private:
    void Problem(const std::string& text) {
        if (m_shape.problem.empty()) m_shape.problem = text;
    }

    void Visit(const typename Reader::Node& node, UInt32 depth) {
        if (depth > 64) return Problem("deeper than 64 levels");
        if (!m_seen.insert(m_reader.Id(node)).second) return Problem("a node met twice");
        const std::size_t first = m_shape.keys.size();
        std::vector<typename Reader::Node> kids;
        if (m_reader.Kids(node, kids)) {
            if (kids.empty()) Problem("an empty Kids array");
            if (depth == 0) {
                m_shape.root_kids = static_cast<UInt32>(kids.size());
            } else {
                m_shape.min_kids = std::min<UInt32>(m_shape.min_kids, static_cast<UInt32>(kids.size()));
                m_shape.max_kids = std::max<UInt32>(m_shape.max_kids, static_cast<UInt32>(kids.size()));
            }
            for (const auto& kid : kids) Visit(kid, depth + 1);
        } else {
            std::vector<CheckKey> keys;
            std::vector<std::string> values;
            if (!m_reader.Leaf(node, keys, values)) return Problem("a node with neither Kids nor pairs");
            if (keys.size() != values.size()) Problem("a leaf array of odd size");
            const UInt32 pairs = static_cast<UInt32>(values.size());
            ++m_shape.leaves;
            m_shape.leaf_depths.insert(depth);
            if (depth == 0) {
                m_shape.root_pairs = pairs;
            } else {
                m_shape.min_pairs = std::min(m_shape.min_pairs, pairs);
                m_shape.max_pairs = std::max(m_shape.max_pairs, pairs);
            }
            for (UInt32 i = 0; i < pairs; ++i) {
                if (!m_shape.keys.empty() && !(m_shape.keys.back() < keys[i])) {
                    Problem("key " + keys[i].Text() + " after " + m_shape.keys.back().Text());
                }
                m_shape.keys.push_back(keys[i]);
                m_shape.values.push_back(values[i]);
            }
        }
        CheckKey lo, hi;
        const bool has_limits = m_reader.Limits(node, lo, hi);
        if (depth == 0) {
            if (has_limits) Problem("Limits on the root");
        } else if (!has_limits) {
            Problem("a node without Limits");
        } else if (m_shape.keys.size() == first) {
            Problem("a node without keys");
        } else if (!(lo == m_shape.keys[first]) || !(hi == m_shape.keys.back())) {
            Problem("Limits [" + lo.Text() + " " + hi.Text() + "] over keys " + m_shape.keys[first].Text() +
                    " .. " + m_shape.keys.back().Text());
        }
    }

    Reader& m_reader;
    TreeShape m_shape;
    std::set<UInt64> m_seen;
};

// Our own objects as the walk reads them; values described by their number.
class ObjReader {
public:
    using Node = Obj*;
    explicit ObjReader(bool is_name_tree) : m_leaf(is_name_tree ? "Names" : "Nums") {}

    UInt64 Id(Obj* node) const {
        return reinterpret_cast<std::uintptr_t>(node->IsIndirect() ? node->Resolve(true) : node);
    }
    bool Kids(Obj* node, std::vector<Obj*>& out) const {
        Obj* kids = node->FindObj(Name("Kids"));
        if (!kids) return false;
        for (UInt32 i = 0; i < kids->Size(); ++i) out.push_back(kids->GetAt(i));
        return true;
    }
    bool Leaf(Obj* node, std::vector<CheckKey>& keys, std::vector<std::string>& values) const {
        Obj* arr = node->FindObj(Name(m_leaf));
        if (!arr) return false;
        for (UInt32 i = 0; i < arr->Size(); ++i) {
            if (i % 2 == 0) {
                keys.push_back(KeyOf(*arr->GetAt(i)));
            } else {
                Obj* v = arr->GetAt(i);
                values.push_back(v->IsNumber() ? std::to_string(v->GetNumber()) : "?");
            }
        }
        return true;
    }
    bool Limits(Obj* node, CheckKey& lo, CheckKey& hi) const {
        Obj* limits = node->FindObj(Name("Limits"));
        if (!limits || limits->Size() != 2) return false;
        lo = KeyOf(*limits->GetAt(0));
        hi = KeyOf(*limits->GetAt(1));
        return true;
    }
    static CheckKey KeyOf(const Obj& key) {
        CheckKey k;
        if (key.IsNumber()) {
            k.is_number = true;
            k.number = key.GetNumber();
        } else if (key.IsString()) {
            k.bytes.assign(reinterpret_cast<const char*>(key.GetBuffer()), key.Size());
        }
        return k;
    }

private:
    const char* m_leaf;
};

inline TreeShape ShapeOf(Obj* root, bool is_name_tree) {
    ObjReader reader(is_name_tree);
    return ShapeWalk<ObjReader>(reader).Run(root);
}

// The shape that insertion into an initially empty root keeps: every leaf at
// one depth; below the root, leaves of 10 to 20 pairs (a split keeps the
// first 10 and moves the rest) and inner nodes of 20 to 40 kids (a split
// keeps 20); a root of 2 to 40 kids, or a root leaf of at most 20 pairs.
// Hence, for n keys and depth d >= 1: 2 * 20^(d-1) <= leaves <= n / 10,
// so 20^d <= n, and n <= 20 * 40^d.
inline ::testing::AssertionResult BalancedAfterInsertion(const TreeShape& s) {
    const double n = static_cast<double>(s.keys.size());
    if (!s.problem.empty()) return ::testing::AssertionFailure() << s.problem;
    if (s.leaf_depths.size() != 1) return ::testing::AssertionFailure() << "leaves at several depths";
    const UInt32 depth = *s.leaf_depths.begin();
    if (depth == 0) {
        if (s.root_pairs > 20) return ::testing::AssertionFailure() << "root leaf of " << s.root_pairs;
        return ::testing::AssertionSuccess();
    }
    if (s.root_kids < 2 || s.root_kids > 40) return ::testing::AssertionFailure() << "root kids " << s.root_kids;
    if (s.min_pairs < 10 || s.max_pairs > 20) {
        return ::testing::AssertionFailure() << "leaf pairs " << s.min_pairs << ".." << s.max_pairs;
    }
    if (depth > 1 && (s.min_kids < 20 || s.max_kids > 40)) {
        return ::testing::AssertionFailure() << "inner kids " << s.min_kids << ".." << s.max_kids;
    }
    if (std::pow(20.0, depth) > n || n > 20 * std::pow(40.0, depth)) {
        return ::testing::AssertionFailure() << "depth " << depth << " for " << n << " keys";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kzr::SDF::test
