#pragma once
// kzr::SDF::NNTreeIterator: reads and writes name trees and number trees,
// the balanced search trees of PDF (named destinations, structure IDs, the
// parent tree, page labels ...).
//
// A tree is a graph of dictionaries from a root the caller supplies: "Kids"
// (child nodes in key order), "Names" or "Nums" (a leaf's array key0, value0,
// key1, value1, ... with keys ascending) and "Limits" (least and greatest key
// below a node; every node but the root). Name-tree keys are strings compared
// as unsigned bytes; number-tree keys are numbers compared by value.
//
// The iterator is a path from the root to one entry: per level the index
// walked (m_pos), the array walked (m_arr: a "Kids" array, or at the last
// level the leaf's "Names"/"Nums" array) and whether that array is a leaf
// array (m_names). It refers to arrays owned by their document and owns only
// its stacks; any change to the tree (PutNode) may leave it pointing at other
// entries. An iterator with an empty m_arr is the end iterator.
//
// Damaged trees: a search visits each node once (a loop in "Kids" yields not
// found); the walk (Next) and the insertion fail on a node that is already on
// their path; every walk fails beyond kMaxNestingDepth levels. "Limits" only
// prune a search: one that lies can hide a key but never yields a wrong
// value, since every hit is an exact key comparison in a leaf. All failures
// are kzr::Common::Exception with the file "SDF/NNTreeIterator".
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class NNTreeIterator {
public:
    using PosStack = FlexVector<Int32, 4>;
    using ArrStack = FlexVector<Obj*, 4>;
    using LeafStack = FlexVector<bool, 4>;

    // Nodes above this many elements ("Names"/"Nums") or kids ("Kids") are
    // split when an insertion changes them.
    static constexpr UInt32 kMaxNodeSize = 40;

    // The end iterator of a name tree (is_name_tree) or a number tree.
    NNTreeIterator() noexcept = default;
    explicit NNTreeIterator(bool is_name_tree) noexcept : m_is_name_tree(is_name_tree) {}

    // The entry of a name tree whose key has exactly these bytes, or the end
    // iterator. A key whose value is the null object is absent.
    static NNTreeIterator FindImplNames(Obj* root, const UInt8* key, UInt32 length);
    static NNTreeIterator FindImplNames(Obj* root, StringRef key) {
        return FindImplNames(root, reinterpret_cast<const UInt8*>(key.data()), key.size());
    }
    // The entry of a number tree whose key equals key, or the end iterator.
    static NNTreeIterator FindImpl(Obj* root, Int32 key);
    // The first entry of the first leaf whose first value is not null, or the
    // end iterator.
    static NNTreeIterator Begin(Obj* root, bool is_name_tree);

    // The next entry in tree order (key order in a well-formed tree), or the
    // end iterator after the last; nothing on the end iterator. Keys are not
    // checked and null values are not skipped.
    void Next();

    // The key and the value at the position. Both fail with "Dereferencing
    // NULL Name/NumberTreeIterator" on the end iterator and with
    // "Name/NumberTreeIterator is corrupt" when the position is not a pair of
    // a leaf array.
    Obj* Key() const;
    Obj* Value() const;

    bool IsEnd() const noexcept { return m_arr.empty(); }
    // Makes this the end iterator.
    void SetEnd() noexcept;
    bool IsNameTree() const noexcept { return m_is_name_tree; }
    // "Names" or "Nums".
    const char* GetArrayKey() const noexcept { return m_is_name_tree ? "Names" : "Nums"; }

    // Both end iterators, or the same arrays and the same indexes at every
    // level (leaf bits and tree kind are not compared).
    bool operator==(const NNTreeIterator& other) const noexcept;
    bool operator!=(const NNTreeIterator& other) const noexcept { return !(*this == other); }

    // Lowers the number key of every entry after this one by one, and moves
    // the "Limits" of each node the walk enters at its first pair by amount
    // (ShiftLimitsUpFromLeaf). The iterator stays on its entry.
    void ShiftFollowingKeys(Int32 amount);

    const PosStack& GetPos() const noexcept { return m_pos; }
    const ArrStack& GetArr() const noexcept { return m_arr; }
    const LeafStack& GetNames() const noexcept { return m_names; }

    // Inserts (key, value) into a name tree, or replaces the value of an
    // equal key; the key is stored as a new string of the bytes. Creates the
    // entries it needs and splits nodes above kMaxNodeSize; new nodes are
    // indirect objects of the root's document. The value itself is stored,
    // as the last step: it belongs to the tree when the call returns and
    // stays the caller's when it fails (a failure may leave "Limits"
    // widened and nodes split, but never the new key). The "Limits" a split
    // reads are checked before anything moves.
    static void PutNode(Obj* root, const UInt8* key, UInt32 length, Obj* value);
    static void PutNode(Obj* root, StringRef key, Obj* value) {
        PutNode(root, reinterpret_cast<const UInt8*>(key.data()), key.size(), value);
    }
    // The same for a number tree; a copy of the key is stored.
    static void PutNode(Obj* root, const Number& key, Obj* value);

private:
    friend class NNTreeSearch;

    void Push(Int32 pos, Obj* arr, bool is_leaf);
    void Pop() noexcept;
    // The leaf array at the position, after the accessors' checks.
    Obj* CheckedLeaf(const char* function) const;

    PosStack m_pos;
    ArrStack m_arr;
    LeafStack m_names;
    bool m_is_name_tree = true;
};

// Key order of name and number trees: negative, zero or positive (callers
// use only the sign). A number first key compares by value with the second,
// which must be a number too; NaN orders after every number and equals only
// NaN. Otherwise both are strings compared as unsigned
// bytes: the first differing byte gives (a's byte - b's byte), so -255..255;
// a proper prefix orders first (-1 or 1); the empty string is least. Keys of
// different kinds fail with the object layer's illegal-function report
// naming "GetNumber" or "GetBuffer".
int CompareKeys(const Obj& a, const Obj& b);
// The same with one side a number key given by its value.
int CompareKeys(double a, const Obj& b);
int CompareKeys(const Obj& a, double b);
// The same with one side a string key given by its bytes.
int CompareKeys(const UInt8* a, UInt32 a_size, const Obj& b);
int CompareKeys(const Obj& a, const UInt8* b, UInt32 b_size);

// Puts (clone of key, value) into a leaf array ("Names"/"Nums") before the
// first greater key, or replaces the value of an equal key. The value itself
// is stored and passes to the array.
void InsertKeyValue(Obj& arr, const Obj& key, Obj* value);

// Widens the node's "Limits" (which must exist) to include key: element 0
// when key orders before it, else element 1 when it orders after key. The
// general form stores a clone of the key, the number form a new Number and
// the string form a new Str of the bytes.
void ExtendLimits(Obj& node, const Obj& key);
void ExtendLimits(Obj& node, double key);
void ExtendLimits(Obj& node, const UInt8* key, UInt32 size);

// Adds lo and hi to the number elements of a two-element "Limits" array;
// anything else (none, not an array, another size) is left alone.
void AddToLimits(Obj* limits, Int32 lo, Int32 hi);

// After a walk has entered a leaf at its first pair: moves the "Limits" of
// that leaf by amount, and of each ancestor of which the node just adjusted is
// the first kid, never the root. Reads the stacks, changes neither.
void ShiftLimitsUpFromLeaf(Int32 amount, const NNTreeIterator::ArrStack& arr,
                           const NNTreeIterator::PosStack& pos);

}  // namespace kzr::SDF
