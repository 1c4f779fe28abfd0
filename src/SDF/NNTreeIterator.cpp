#include "SDF/NNTreeIterator.h"

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Container.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"

namespace kzr::SDF {

namespace {

constexpr char kFile[] = "SDF/NNTreeIterator";
constexpr char kOddSize[] =
    "The size of Names/Nums array in the name/number tree is not an even number";
constexpr UInt32 kHalfNode = NNTreeIterator::kMaxNodeSize / 2;

void CheckDepth(UInt64 depth, const char* function) {
    if (depth >= kMaxNestingDepth) {
        Common::ReportText({"depth < kMaxNestingDepth", __LINE__, kFile, function},
                           "The name/number tree is nested too deeply");
    }
}

constexpr char kKidsLoop[] = "The kids of the name/number tree form a loop";

const Name& KidsKey() {
    static const Name key(BuiltinName::kKids);
    return key;
}
const Name& LimitsKey() {
    static const Name key(BuiltinName::kLimits);
    return key;
}
const Name& LeafKey(bool is_name_tree) {
    static const Name names(BuiltinName::kNames);
    static const Name nums(BuiltinName::kNums);
    return is_name_tree ? names : nums;
}

// The object a node stands for, so that a node met once through a reference
// and once directly counts as the same node.
const Obj* Identity(Obj* node) { return node->IsIndirect() ? node->Resolve(true) : node; }

// The value of an entry that must exist (the dictionary's missing-key report
// otherwise).
Obj* Required(Obj& node, const Name& key) { return node.Get(key)->second; }

// An object on its way into a container, released again unless it was
// handed on; a reference (an Indirect) is only referred to.
class Held {
public:
    explicit Held(Obj* obj) noexcept : mp_obj(obj) {}
    Held(Held&& other) noexcept : mp_obj(other.release()) {}
    ~Held() { ReleaseValue(mp_obj); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    Obj* get() const noexcept { return mp_obj; }
    Obj* release() noexcept {
        Obj* obj = mp_obj;
        mp_obj = nullptr;
        return obj;
    }

private:
    Obj* mp_obj;
};

// A copy for storing: a reference stays the same reference.
Held CopyOf(const Obj& item) { return Held(item.Clone()); }

void PushCopy(Obj& arr, const Obj& item) {
    Held copy = CopyOf(item);
    arr.PushBack(copy.get());
    copy.release();
}

// Stores value under key; answers the stored value.
Obj* PutOwned(Obj& dict, const Name& key, std::unique_ptr<Obj> value) {
    Obj* stored = dict.Put(key, value.get())->second;
    value.release();
    return stored;
}

// A new direct array [copy of a, copy of b].
std::unique_ptr<Obj> PairOf(const Obj& a, const Obj& b) {
    auto arr = std::make_unique<Array>(2);
    PushCopy(*arr, a);
    PushCopy(*arr, b);
    return arr;
}

SDFDoc& DocOf(const Obj& node, const char* function) {
    SDFDoc* doc = node.GetDoc();
    if (!doc) Common::ReportText({"doc", __LINE__, kFile, function}, "The name/number tree belongs to no document");
    return *doc;
}

// Index of the last key of a leaf array (its size is at least 2).
UInt32 LastKeyIndex(const Obj& arr) { return (arr.Size() - 2) & ~UInt32{1}; }

// The key of a search or an insertion as the caller gave it: the bytes of a
// name-tree key or the value of a number-tree key, compared as they are.
struct TreeKey {
    static TreeKey Bytes(const UInt8* bytes, UInt32 size) { return {true, bytes, size, 0}; }
    static TreeKey Value(double number) { return {false, nullptr, 0, number}; }

    // Order of this key against another, and of the other against this one.
    int Versus(const Obj& other) const {
        return is_name ? CompareKeys(bytes, size, other) : CompareKeys(number, other);
    }
    int Against(const Obj& other) const {
        return is_name ? CompareKeys(other, bytes, size) : CompareKeys(other, number);
    }
    void Extend(Obj& node) const {
        if (is_name) {
            ExtendLimits(node, bytes, size);
        } else {
            ExtendLimits(node, number);
        }
    }

    bool is_name;
    const UInt8* bytes;
    UInt32 size;
    double number;
};

}  // namespace

// Searching --------------------------------------------------------------------

// One depth-first search from a root, with or without a key. Each node is
// entered once; on not found the iterator's stacks are as they were.
class NNTreeSearch {
public:
    NNTreeSearch(NNTreeIterator& it, const TreeKey* key) : m_it(it), m_key(key) {}

    bool Node(Obj* node, UInt32 depth) {
        CheckDepth(depth, "FindImpl");
        if (!m_visited.insert(Identity(node)).second) return false;
        if (m_key) {
            if (Obj* limits = node->FindObj(LimitsKey())) {
                if (m_key->Versus(*limits->GetAt(0)) < 0 || m_key->Against(*limits->GetAt(1)) < 0) {
                    return false;
                }
            }
        }
        if (Obj* kids = node->FindObj(KidsKey())) {
            const UInt32 n = kids->Size();
            for (UInt32 i = 0; i < n; ++i) {
                m_it.Push(static_cast<Int32>(i), kids, false);
                if (Node(kids->GetAt(i), depth + 1)) return true;
                m_it.Pop();
            }
            return false;
        }
        Obj* arr = node->FindObj(LeafKey(m_it.m_is_name_tree));
        if (!arr) return false;
        const UInt32 size = arr->Size();
        if (size % 2 != 0) Common::ReportText({"(sz%2)== 0", __LINE__, kFile, "FindImpl"}, kOddSize);
        UInt32 at = 0;
        if (m_key) {
            for (at = 0; at < size; at += 2) {
                const Obj* key = arr->GetAt(at);
                const bool right_kind = m_it.m_is_name_tree ? key->IsString() : key->IsNumber();
                if (!right_kind) {
                    Common::ReportText(
                        {"is_name_tree ? name->IsString() : name->IsNumber()", __LINE__, kFile, "FindImpl"},
                        "Wrong type of the the key in the name/number tree");
                }
                if (m_key->Against(*key) == 0) break;
            }
            if (at >= size) return false;
        } else if (size < 2) {
            return false;
        }
        // A pair whose value is null counts as absent.
        if (arr->GetAt(at + 1)->IsNull()) return false;
        m_it.Push(static_cast<Int32>(at), arr, true);
        return true;
    }

    static NNTreeIterator Run(Obj* root, bool is_name_tree, const TreeKey* key) {
        NNTreeIterator it(is_name_tree);
        if (!root) return it;
        NNTreeSearch search(it, key);
        if (!search.Node(root, 0)) it.SetEnd();
        return it;
    }

private:
    NNTreeIterator& m_it;
    const TreeKey* m_key;
    std::set<const Obj*> m_visited;
};

NNTreeIterator NNTreeIterator::FindImplNames(Obj* root, const UInt8* key, UInt32 length) {
    const TreeKey bytes = TreeKey::Bytes(key, length);
    return NNTreeSearch::Run(root, true, &bytes);
}

NNTreeIterator NNTreeIterator::FindImpl(Obj* root, Int32 key) {
    const TreeKey number = TreeKey::Value(key);
    return NNTreeSearch::Run(root, false, &number);
}

NNTreeIterator NNTreeIterator::Begin(Obj* root, bool is_name_tree) {
    return NNTreeSearch::Run(root, is_name_tree, nullptr);
}

// The iterator -------------------------------------------------------------------

void NNTreeIterator::Push(Int32 pos, Obj* arr, bool is_leaf) {
    m_pos.PushBack(pos);
    m_arr.PushBack(arr);
    m_names.PushBack(is_leaf);
}

void NNTreeIterator::Pop() noexcept {
    m_pos.PopBack();
    m_arr.PopBack();
    m_names.PopBack();
}

void NNTreeIterator::SetEnd() noexcept {
    m_pos.Clear();
    m_arr.Clear();
    m_names.Clear();
}

void NNTreeIterator::Next() {
    // A loop rather than the call to itself that skips an empty array, so a
    // long run of empty leaves cannot exhaust the stack. Arrays entered in
    // this call and left again held no entry (else the call would have
    // returned): one met again, a subtree shared by several kids, is passed
    // over at once, so that shared empty subtrees cost their size and not
    // the number of paths into them.
    std::set<const Obj*> entered;
    for (;;) {
        if (m_arr.empty()) return;
        Int64 step = m_names.back() ? 2 : 1;
        while (Int64{m_pos.back()} + step >= Int64{m_arr.back()->Size()}) {
            if (m_arr.size() == 1) {
                SetEnd();
                return;
            }
            Pop();
            step = m_names.back() ? 2 : 1;
        }
        m_pos.back() += static_cast<Int32>(step);
        if (m_names.back()) return;

        Obj* kid = m_arr.back()->GetAt(static_cast<UInt32>(m_pos.back()));
        for (;;) {
            CheckDepth(m_arr.size(), "Next");
            Obj* kids = kid->FindObj(KidsKey());
            Obj* arr = kids ? kids : Required(*kid, LeafKey(m_is_name_tree));
            // A "Kids" array already on the path leads back up the tree.
            for (UInt32 i = 0; kids && i < m_arr.size(); ++i) {
                if (m_arr[i] == kids) Common::ReportText({"!on_path", __LINE__, kFile, "Next"}, kKidsLoop);
            }
            Push(0, arr, kids == nullptr);
            const UInt32 size = arr->Size();
            if (size == 0) break;  // skip it: step on from here
            if (!kids) return;
            if (!entered.insert(arr).second) {
                m_pos.back() = static_cast<Int32>(size - 1);  // its last kid: step on from here
                break;
            }
            kid = kids->GetAt(0);
        }
    }
}

Obj* NNTreeIterator::CheckedLeaf(const char* function) const {
    if (!(!m_pos.empty() && !m_names.empty() && !m_arr.empty() && m_pos.size() == m_names.size() &&
          m_pos.size() == m_arr.size())) {
        Common::ReportText({"!m_pos.empty() && !m_names.empty() && !m_arr.empty() && m_pos.size() == "
                            "m_names.size() && m_pos.size() == m_arr.size()",
                            __LINE__, kFile, function},
                           "Dereferencing NULL Name/NumberTreeIterator");
    }
    if (!m_names.back()) {
        Common::ReportText({"m_names.back()", __LINE__, kFile, function}, "Name/NumberTreeIterator is corrupt");
    }
    Obj* names_arr = m_arr.back();
    const Int64 pos = m_pos.back();
    if (!(pos >= 0 && pos + 1 < Int64{names_arr->Size()})) {
        Common::ReportText({"m_pos.back()+1<int(names_arr->Size())", __LINE__, kFile, function},
                           "Name/NumberTreeIterator is corrupt");
    }
    return names_arr;
}

Obj* NNTreeIterator::Key() const {
    return CheckedLeaf("Key")->GetAt(static_cast<UInt32>(m_pos.back()));
}

Obj* NNTreeIterator::Value() const {
    return CheckedLeaf("Value")->GetAt(static_cast<UInt32>(m_pos.back()) + 1);
}

bool NNTreeIterator::operator==(const NNTreeIterator& other) const noexcept {
    if (m_arr.empty() && other.m_arr.empty()) return true;
    if (m_arr.size() != other.m_arr.size() || m_pos.size() != other.m_pos.size()) return false;
    for (UInt32 i = 0; i < m_arr.size(); ++i) {
        if (m_arr[i] != other.m_arr[i]) return false;
    }
    for (UInt32 i = 0; i < m_pos.size(); ++i) {
        if (m_pos[i] != other.m_pos[i]) return false;
    }
    return true;
}

// Keys, leaves and limits -----------------------------------------------------------

namespace {

// NaN orders after every number and equals only NaN: a key equal to every
// key would take the value of whichever key an insertion met first.
int CompareNumbers(double a, double b) {
    const bool a_nan = std::isnan(a);
    const bool b_nan = std::isnan(b);
    if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareBytes(const UInt8* a, UInt32 a_size, const UInt8* b, UInt32 b_size) {
    if (a_size == 0) return b_size == 0 ? 0 : -1;
    if (b_size == 0) return 1;
    const UInt32 n = a_size < b_size ? a_size : b_size;
    for (UInt32 i = 0; i < n; ++i) {
        if (a[i] != b[i]) return int{a[i]} - int{b[i]};
    }
    return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

// Replaces the end of the node's "Limits" that a key widens with make():
// element 0 when key_vs(low) < 0, else element 1 when vs_key(high) < 0.
template <class KeyVs, class VsKey, class Make>
void ExtendLimitsWith(Obj& node, KeyVs key_vs, VsKey vs_key, Make make) {
    Obj* limits = Required(node, LimitsKey());
    UInt32 slot;
    if (key_vs(*limits->GetAt(0)) < 0) {
        slot = 0;
    } else if (vs_key(*limits->GetAt(1)) < 0) {
        slot = 1;
    } else {
        return;
    }
    Held copy = make();
    limits->Replace(slot, copy.get());
    copy.release();
}

}  // namespace

int CompareKeys(const Obj& a, const Obj& b) {
    if (a.IsNumber()) return CompareNumbers(a.GetNumber(), b.GetNumber());
    // One call at a time, so that the report names the call that fails first.
    const UInt8* pa = a.GetBuffer();
    const UInt32 na = a.Size();
    const UInt8* pb = b.GetBuffer();
    return CompareBytes(pa, na, pb, b.Size());
}

int CompareKeys(double a, const Obj& b) { return CompareNumbers(a, b.GetNumber()); }

int CompareKeys(const Obj& a, double b) {
    if (a.IsNumber()) return CompareNumbers(a.GetNumber(), b);
    a.GetBuffer();  // a key that is no string fails here, as in the general form
    IllegalFunctionException("GetBuffer");  // the number has no bytes
}

int CompareKeys(const UInt8* a, UInt32 a_size, const Obj& b) {
    const UInt8* pb = b.GetBuffer();
    return CompareBytes(a, a_size, pb, b.Size());
}

int CompareKeys(const Obj& a, const UInt8* b, UInt32 b_size) {
    if (a.IsNumber()) IllegalFunctionException("GetNumber");  // the string has no value
    const UInt8* pa = a.GetBuffer();
    return CompareBytes(pa, a.Size(), b, b_size);
}

void InsertKeyValue(Obj& arr, const Obj& key, Obj* value) {
    const UInt32 size = arr.Size();
    UInt32 at = 0;
    for (; at < size; at += 2) {
        const int order = CompareKeys(*arr.GetAt(at), key);
        if (order == 0) {
            arr.Replace(at + 1, value);
            return;
        }
        if (order > 0) break;
    }
    // The value first: when the array refuses it nothing has changed.
    arr.Insert(at, value);
    Held copy = CopyOf(key);
    arr.Insert(at, copy.get());
    copy.release();
}

void ExtendLimits(Obj& node, const Obj& key) {
    ExtendLimitsWith(
        node, [&](const Obj& limit) { return CompareKeys(key, limit); },
        [&](const Obj& limit) { return CompareKeys(limit, key); }, [&] { return CopyOf(key); });
}

void ExtendLimits(Obj& node, double key) {
    ExtendLimitsWith(
        node, [&](const Obj& limit) { return CompareKeys(key, limit); },
        [&](const Obj& limit) { return CompareKeys(limit, key); }, [&] { return Held(new Number(key)); });
}

void ExtendLimits(Obj& node, const UInt8* key, UInt32 size) {
    ExtendLimitsWith(
        node, [&](const Obj& limit) { return CompareKeys(key, size, limit); },
        [&](const Obj& limit) { return CompareKeys(limit, key, size); },
        [&] { return Held(new Str(key, size)); });
}

void AddToLimits(Obj* limits, Int32 lo, Int32 hi) {
    if (!limits || !limits->IsArray() || limits->Size() != 2) return;
    Obj* least = limits->GetAt(0);
    if (least->IsNumber()) least->SetNumber(least->GetNumber() + lo);
    Obj* greatest = limits->GetAt(1);
    if (greatest->IsNumber()) greatest->SetNumber(greatest->GetNumber() + hi);
}

void ShiftLimitsUpFromLeaf(Int32 amount, const NNTreeIterator::ArrStack& arr,
                           const NNTreeIterator::PosStack& pos) {
    UInt32 n = arr.size() < pos.size() ? arr.size() : pos.size();
    while (n > 1 && pos[n - 1] == 0) {
        --n;
        Obj* kids = arr[n - 1];
        if (!kids || !kids->IsArray()) continue;
        Obj* kid = kids->GetAt(static_cast<UInt32>(pos[n - 1]));
        AddToLimits(kid->FindObj(LimitsKey()), amount, amount);
    }
}

// Inserting ------------------------------------------------------------------------

namespace {

// One insertion: the key, the value, the kind of tree and the path of
// (node, index of the kid taken) from the root down to the leaf's parent.
//
// The caller's value goes in last: the pair is placed with a null standing
// for it, nodes are split, and only then does the value take the null's
// place (or replace an equal key's value). Any failure before leaves the
// value the caller's, and so does a refusal of the value itself, which
// also takes the placed pair out again.
class TreeInsert {
public:
    // key is the stored form of given: a Str of its bytes or a Number.
    TreeInsert(const Obj& key, const TreeKey& given, Obj* value)
        : m_key(key), m_given(given), m_value(value), m_leaf_key(LeafKey(given.is_name)) {}

    void Run(Obj* root) {
        if (!root) Common::ReportText({"root", __LINE__, kFile, "PutNode"}, "The root of the name/number tree is NULL");
        if (!root->FindObj(KidsKey()) && !root->FindObj(m_leaf_key)) {
            auto arr = std::make_unique<Array>(2);
            PushCopy(*arr, m_key);
            PushPlaceholder(*arr, 0);
            m_slot_arr = PutOwned(*root, m_leaf_key, std::move(arr));
            try {
                m_slot_arr->Replace(1, m_value);
            } catch (...) {
                root->Erase(m_leaf_key);
                throw;
            }
            return;
        }
        try {
            Obj* leaf = Place(root);
            if (Required(*leaf, m_leaf_key)->Size() > NNTreeIterator::kMaxNodeSize) {
                Rebalance(root, leaf);
                if (m_moved_kids) Relocate(root);
            }
            m_slot_arr->Replace(m_slot_index + 1, m_value);
        } catch (...) {
            TakeBackPlaceholder();
            throw;
        }
    }

private:
    struct Step {
        Obj* node;
        UInt32 index;
    };

    // A null at index + 1 of arr, standing for the value of the key there.
    void PushPlaceholder(Obj& arr, UInt32 index) {
        Held placeholder(new Null());
        arr.Insert(index + 1, placeholder.get());
        placeholder.release();
        m_slot_index = index;
        m_placeholder = true;
    }

    // The pair (copy of the key, null) before the first greater key of a
    // leaf array, or the place of an equal key.
    void PlaceInLeaf(Obj& arr) {
        const UInt32 size = arr.Size();
        UInt32 at = 0;
        for (; at < size; at += 2) {
            const int order = CompareKeys(*arr.GetAt(at), m_key);
            if (order == 0) {
                m_slot_arr = &arr;
                m_slot_index = at;
                return;
            }
            if (order > 0) break;
        }
        // The null first: when the array refuses the key nothing is left.
        Held placeholder(new Null());
        arr.Insert(at, placeholder.get());
        placeholder.release();
        Held copy = CopyOf(m_key);
        try {
            arr.Insert(at, copy.get());
        } catch (...) {
            arr.EraseAt(at);
            throw;
        }
        copy.release();
        m_slot_arr = &arr;
        m_slot_index = at;
        m_placeholder = true;
    }

    // After a failure: the pair placed for the value leaves the tree again.
    // Only a failure to allocate while pairs move between leaves can leave
    // it elsewhere; then it stays, a key whose value (null) counts as absent.
    void TakeBackPlaceholder() noexcept {
        if (!m_placeholder || !m_slot_arr) return;
        Obj& arr = *m_slot_arr;
        if (m_slot_index + 1 >= arr.Size() || !arr.GetAt(m_slot_index + 1)->IsNull()) return;
        if (CompareKeys(*arr.GetAt(m_slot_index), m_key) != 0) return;
        arr.EraseAt(m_slot_index + 1);
        arr.EraseAt(m_slot_index);
    }

    // The pair (key and null) in the leaf array arr, at an even index.
    bool FindPair(Obj* arr) {
        if (!arr || !arr->IsArray()) return false;
        for (UInt32 i = 0; i + 1 < arr->Size(); i += 2) {
            if (arr->GetAt(i + 1)->IsNull() && CompareKeys(*arr->GetAt(i), m_key) == 0) {
                m_slot_arr = arr;
                m_slot_index = i;
                return true;
            }
        }
        return false;
    }

    // After splits that copied kids: the pair's leaf array and index found
    // again, down the path Place takes (which the splits keep), else by a
    // walk over every node (limits that lie may send the descent astray).
    void Relocate(Obj* root) {
        m_slot_arr = nullptr;
        Obj* node = root;
        for (UInt32 depth = 0; node && depth < kMaxNestingDepth; ++depth) {
            Obj* kids = node->FindObj(KidsKey());
            if (!kids) {
                if (FindPair(node->FindObj(m_leaf_key))) return;
                break;
            }
            if (!kids->IsArray() || kids->Size() == 0) break;
            Obj* chosen = kids->GetAt(kids->Size() - 1);
            for (UInt32 i = 0; i < kids->Size(); ++i) {
                Obj* kid = kids->GetAt(i);
                Obj* limits = kid->IsDict() ? kid->FindObj(LimitsKey()) : nullptr;
                if (limits && limits->IsArray() && limits->Size() >= 2 && !(m_given.Against(*limits->GetAt(1)) < 0)) {
                    chosen = kid;
                    break;
                }
            }
            node = chosen->IsDict() ? chosen : nullptr;
        }
        std::set<const Obj*> seen;
        std::vector<std::pair<Obj*, UInt32>> pending{{root, 0}};
        while (!pending.empty()) {
            auto [at, depth] = pending.back();
            pending.pop_back();
            if (depth >= kMaxNestingDepth || !at->IsDict() || !seen.insert(Identity(at)).second) continue;
            Obj* kids = at->FindObj(KidsKey());
            if (!kids) {
                if (FindPair(at->FindObj(m_leaf_key))) return;
                continue;
            }
            if (!kids->IsArray()) continue;
            for (UInt32 i = 0; i < kids->Size(); ++i) pending.push_back({kids->GetAt(i), depth + 1});
        }
        Common::ReportText({"slot", __LINE__, kFile, "RebalanceTree"},
                           "An error occurred while rebalancing the name/number tree");
    }

    // Places the pair below node and answers the leaf that received it.
    Obj* Place(Obj* node) {
        for (;;) {
            Obj* kids = node->FindObj(KidsKey());
            if (!kids) {
                Obj* arr = Required(*node, m_leaf_key);
                if (arr->Size() % 2 != 0) Common::ReportText({"(sz%2)== 0", __LINE__, kFile, "PutNode"}, kOddSize);
                if (node->FindObj(LimitsKey())) m_given.Extend(*node);
                PlaceInLeaf(*arr);
                return node;
            }
            const UInt32 n = kids->Size();
            if (n == 0) return NewLeaf(*node, *kids);
            UInt32 chosen = n - 1;
            for (UInt32 i = 0; i < n; ++i) {
                Obj* limits = Required(*kids->GetAt(i), LimitsKey());
                if (!(m_given.Against(*limits->GetAt(1)) < 0)) {
                    chosen = i;
                    break;
                }
            }
            Obj* kid = kids->GetAt(chosen);
            CheckDepth(m_path.size() + 1, "PutNode");
            const Obj* kid_identity = Identity(kid);
            if (Identity(node) == kid_identity) Common::ReportText({"!on_path", __LINE__, kFile, "PutNode"}, kKidsLoop);
            for (const Step& step : m_path) {
                if (Identity(step.node) == kid_identity) {
                    Common::ReportText({"!on_path", __LINE__, kFile, "PutNode"}, kKidsLoop);
                }
            }
            m_given.Extend(*kid);
            m_path.push_back({node, chosen});
            node = kid;
        }
    }

    // A new leaf under an empty "Kids" array.
    Obj* NewLeaf(Obj& node, Obj& kids) {
        SDFDoc& doc = DocOf(node, "PutNode");
        Indirect* leaf = SDFDoc::CreateIndirectDict(doc);
        leaf->Put(LimitsKey(), PairOf(m_key, m_key).release());
        Indirect* arr = SDFDoc::CreateIndirectArray(doc, 2);
        PushCopy(*arr, m_key);
        PushPlaceholder(*arr, 0);
        m_slot_arr = arr;
        leaf->Put(m_leaf_key, arr);
        kids.PushBack(leaf);
        return leaf;
    }

    // Splits the leaf, then every parent that its new sibling overfills.
    // Every "Limits" a split reads is looked at before anything moves, so
    // that a damaged tree fails before half of a node is cut off.
    void Rebalance(Obj* root, Obj* leaf) {
        SDFDoc& doc = DocOf(*leaf, "RebalanceTree");
        CheckParentSplits();
        Obj* names = Required(*leaf, m_leaf_key);
        const UInt32 size = names->Size();
        Indirect* fresh = SDFDoc::CreateIndirectDict(doc);
        Obj* new_names = PutOwned(*fresh, m_leaf_key, std::make_unique<Array>(size - kHalfNode));
        while (names->Size() > kHalfNode) {
            PushCopy(*new_names, *names->GetAt(kHalfNode));
            names->EraseAt(kHalfNode);
        }
        if (!(names->Size() == kHalfNode && new_names->Size() == size - kHalfNode)) {
            Common::ReportText(
                {"names->Size() == arr1_sz && new_names->Size() == new_names_sz", __LINE__, kFile, "RebalanceTree"},
                "An error occurred while rebalancing the name/number tree");
        }
        // The pair of the insertion moved with its half.
        if (m_slot_index >= kHalfNode) {
            m_slot_arr = new_names;
            m_slot_index -= kHalfNode;
        }
        PutOwned(*fresh, LimitsKey(),
                 PairOf(*new_names->GetAt(0), *new_names->GetAt(LastKeyIndex(*new_names))));
        PutOwned(*leaf, LimitsKey(), PairOf(*names->GetAt(0), *names->GetAt(kHalfNode - 2)));

        if (m_path.empty()) {
            // The root was its own leaf: its pairs move into a new first kid.
            Indirect* first = SDFDoc::CreateIndirectDict(doc);
            Held copy = CopyOf(*names);
            Obj* arr = first->Put(m_leaf_key, copy.get())->second;
            copy.release();
            if (m_slot_arr == names) m_slot_arr = arr;
            PutOwned(*first, LimitsKey(), PairOf(*arr->GetAt(0), *arr->GetAt(LastKeyIndex(*arr))));
            auto kids = std::make_unique<Array>(2);
            kids->PushBack(first);
            kids->PushBack(fresh);
            PutOwned(*root, KidsKey(), std::move(kids));
            root->Erase(LimitsKey());
            root->Erase(m_leaf_key);
            return;
        }
        Obj* added = fresh;
        for (size_t level = m_path.size(); level-- > 0;) {
            added = ParentArrayInsert(*m_path[level].node, m_path[level].index, added, doc);
            if (!added) return;
            if (level == 0) {
                SplitRoot(*root, added, doc);
                return;
            }
        }
    }

    // The "Limits" that the splits of the parents on the path will read: of
    // every kid of a parent that a new kid overfills, and the parent's own.
    void CheckParentSplits() const {
        for (size_t level = m_path.size(); level-- > 0;) {
            Obj& parent = *m_path[level].node;
            Obj* kids = Required(parent, KidsKey());
            if (kids->Size() + 1 <= NNTreeIterator::kMaxNodeSize) return;
            for (UInt32 i = 0; i < kids->Size(); ++i) CheckLimits(Required(*kids->GetAt(i), LimitsKey()));
            if (Obj* limits = parent.FindObj(LimitsKey())) CheckLimits(limits);
        }
    }

    // A "Limits" array of at least two elements, as GetAt would ask.
    static void CheckLimits(Obj* limits) { limits->GetAt(1); }

    // Inserts node after the kid at index; when that overfills the parent,
    // moves its later half into a new node and answers it.
    Obj* ParentArrayInsert(Obj& parent, UInt32 index, Obj* node, SDFDoc& doc) {
        Obj* kids = Required(parent, KidsKey());
        kids->Insert(index + 1, node);
        const UInt32 count = kids->Size();
        if (count <= NNTreeIterator::kMaxNodeSize) return nullptr;
        // Kids move as copies from here on: a direct leaf that held the
        // pair may be one of them.
        m_moved_kids = true;
        Indirect* fresh = SDFDoc::CreateIndirectDict(doc);
        Indirect* new_kids = SDFDoc::CreateIndirectArray(doc, count - kHalfNode);
        fresh->Put(KidsKey(), new_kids);
        while (kids->Size() > kHalfNode) {
            // A direct kid moves as a copy: the old array releases its own.
            PushCopy(*new_kids, *kids->GetAt(kHalfNode));
            kids->EraseAt(kHalfNode);
        }
        if (!(kids->Size() == kHalfNode && new_kids->Size() == count - kHalfNode)) {
            Common::ReportText(
                {"kids->Size() == arr1_sz && new_kids->Size() == new_kids_sz", __LINE__, kFile, "ParentArrayInsert"},
                "An error occurred while rebalancing the name/number tree (2)");
        }
        PutOwned(*fresh, LimitsKey(), SpanOf(*new_kids));
        Obj* last_kept = Required(*kids->GetAt(kHalfNode - 1), LimitsKey())->GetAt(1);
        if (Obj* limits = parent.FindObj(LimitsKey())) {
            Held copy = CopyOf(*last_kept);
            limits->Replace(1, copy.get());
            copy.release();
        } else {
            Obj* least = Required(*kids->GetAt(0), LimitsKey())->GetAt(0);
            PutOwned(parent, LimitsKey(), PairOf(*least, *last_kept));
        }
        return fresh;
    }

    // The root keeps its identity and grows one level: its kids move into a
    // new node A beside the split-off node B.
    void SplitRoot(Obj& root, Obj* split_off, SDFDoc& doc) {
        Indirect* first = SDFDoc::CreateIndirectDict(doc);
        Held copy = CopyOf(*Required(root, KidsKey()));
        Obj* kids = first->Put(KidsKey(), copy.get())->second;
        copy.release();
        PutOwned(*first, LimitsKey(), SpanOf(*kids));
        auto top = std::make_unique<Array>(2);
        top->PushBack(first);
        top->PushBack(split_off);
        PutOwned(root, KidsKey(), std::move(top));
        root.Erase(LimitsKey());
    }

    // [first kid's least key, last kid's greatest key] of a "Kids" array.
    static std::unique_ptr<Obj> SpanOf(const Obj& kids) {
        Obj* least = Required(*kids.GetAt(0), LimitsKey())->GetAt(0);
        Obj* greatest = Required(*kids.GetAt(kids.Size() - 1), LimitsKey())->GetAt(1);
        return PairOf(*least, *greatest);
    }

    const Obj& m_key;
    const TreeKey& m_given;
    Obj* m_value;
    const Name& m_leaf_key;
    std::vector<Step> m_path;
    // Where the value goes: the leaf array and the index of its key, and
    // whether a null stands there for it (else an equal key's value).
    Obj* m_slot_arr = nullptr;
    UInt32 m_slot_index = 0;
    bool m_placeholder = false;
    bool m_moved_kids = false;
};

}  // namespace

void NNTreeIterator::PutNode(Obj* root, const UInt8* key, UInt32 length, Obj* value) {
    const Str bytes(key, length);
    TreeInsert(bytes, TreeKey::Bytes(key, length), value).Run(root);
}

void NNTreeIterator::PutNode(Obj* root, const Number& key, Obj* value) {
    TreeInsert(key, TreeKey::Value(key.GetNumber()), value).Run(root);
}

}  // namespace kzr::SDF
