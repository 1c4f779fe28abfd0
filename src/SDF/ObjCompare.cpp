// Value comparison (IsEqualValue) and deep comparison (IsEqualValueIgnoring)
// of objects.
#include "SDF/ObjCompare.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "SDF/Name.h"
#include "SDF/SDFLimits.h"
#include "SDF/Stream.h"

namespace kzr::SDF {

namespace {

constexpr char kFile[] = "SDF/ObjCompare";
constexpr UInt32 kStreamChunk = 1024;

[[noreturn]] void TooDeep(const char* function) {
    Common::Report<Common::Exception>({"depth < kMaxNestingDepth", __LINE__, kFile, function},
                                           "Exceeds maximum nesting level");
}

// The value an object stands for: an indirect object's target (loaded).
const Obj* Target(const Obj* obj) { return obj->IsIndirect() ? obj->Resolve(true) : obj; }

// A stream's own dictionary; a stream of another make answers the dictionary
// operations itself.
const Obj* DictOf(const Obj* stream) {
    if (const auto* s = dynamic_cast<const Stream*>(stream)) return &s->GetDict();
    return stream;
}

bool SameNames(const Obj& a, const Obj& b) { return std::strcmp(a.GetName(), b.GetName()) == 0; }

bool CloseNumbers(const Obj& a, const Obj& b, double tolerance) {
    return std::fabs(a.GetNumber() - b.GetNumber()) < tolerance;
}

// Equal bytes, or, for different byte counts, the same PDF text (so a text in
// PDFDocEncoding equals the same text in UTF-16BE).
bool SameStrings(const Obj& a, const Obj& b) {
    const UInt32 n = a.Size();
    if (n == b.Size()) return n == 0 || std::memcmp(a.GetBuffer(), b.GetBuffer(), n) == 0;
    UString ta;
    UString tb;
    a.GetAsPDFText(ta);
    b.GetAsPDFText(tb);
    return ta == tb;
}

// The file position a stream is stored at, or 0 when it has none: a stream
// without a document, a new object, or an entry made before its position was
// read.
UInt64 StoredOffset(const Obj& stream) {
    if (!stream.GetIndirect()) return 0;
    const UInt64 offset = stream.GetOffset();
    return offset == ~UInt64{0} ? 0 : offset;
}

// IsEqualValue: one visited set of objects and one set of pairs for the whole
// walk. A pair met again (on the way down, or compared before and so found
// equal, since any difference ends the walk) counts as equal.
class ValueWalk {
public:
    ValueWalk(bool follow_refs, double tolerance) : m_follow(follow_refs), m_tolerance(tolerance) {}

    bool Equal(const Obj* a, const Obj* b) {
        if (a == b) return true;
        if (!a || !b) return false;
        if (!m_pairs.insert({a, b}).second) return true;
        m_visited.insert(b);
        m_visited.insert(a);
        if (m_depth >= kMaxNestingDepth) TooDeep("IsEqualValue");
        ++m_depth;
        const bool result = EqualKinds(a, b);
        --m_depth;
        return result;
    }

private:
    bool EqualKinds(const Obj* a, const Obj* b) {
        if (!m_follow) {
            const bool ia = a->IsIndirect();
            if (ia != b->IsIndirect()) return false;
            if (ia) return a->GetObjNum() == b->GetObjNum();
        }
        const Obj* x = Target(a);
        const Obj* y = Target(b);
        if (x == y) return true;
        if (x->IsNull()) return y->IsNull();
        if (x->IsName()) return y->IsName() && SameNames(*x, *y);
        if (x->IsNumber()) return y->IsNumber() && CloseNumbers(*x, *y, m_tolerance);
        if (x->IsBool()) return y->IsBool() && x->GetBool() == y->GetBool();
        if (x->IsStream()) {
            return y->IsStream() && CompareDecodedStreams(*x, *y) && Equal(DictOf(x), DictOf(y));
        }
        if (x->IsDict()) return y->IsDict() && EqualDicts(*x, *y);
        if (x->IsArray()) {
            const UInt32 n = x->Size();
            if (!y->IsArray() || y->Size() != n) return false;
            for (UInt32 i = 0; i < n; ++i) {
                if (!Equal(x->GetAt(i), y->GetAt(i))) return false;
            }
            return true;
        }
        if (x->IsString()) return y->IsString() && SameStrings(*x, *y);
        return false;
    }

    // Entries in key order, pairwise; then entries left over on either side
    // whose values were met earlier in the walk do not count.
    bool EqualDicts(const Obj& x, const Obj& y) {
        ConstDictIterator ia = x.DictBegin();
        ConstDictIterator ib = y.DictBegin();
        const ConstDictIterator ea = x.DictEnd();
        const ConstDictIterator eb = y.DictEnd();
        for (; ia != ea && ib != eb; ++ia, ++ib) {
            if (!Equal(ia->first, ib->first) || !Equal(ia->second, ib->second)) return false;
        }
        return SkipVisitedEntries(ia, ea, m_visited) == ea &&
               SkipVisitedEntries(ib, eb, m_visited) == eb;
    }

    bool m_follow;
    double m_tolerance;
    UInt32 m_depth = 0;
    ObjSet m_visited;
    ObjPairSet m_pairs;
};

// IsEqualValueIgnoring: the pairs on the way from the top down to the
// current pair (each level sees only its own ancestors, not its siblings'
// walks), the memo of equal pairs in the options, and the ignore set.
class DeepWalk {
public:
    DeepWalk(const ObjSet& ignore, bool match_references, bool by_content,
             ComparisonOptions& options)
        : m_ignore(ignore),
          m_match_references(match_references),
          m_by_content(by_content),
          m_options(options) {}

    bool Equal(const Obj* first, const Obj* second) {
        if (m_options.equal_pairs.count({first, second}) != 0) return true;
        if (first == second) return true;
        if (!first || !second) return false;
        const auto entry = m_path.insert({first, second});
        if (!entry.second) return true;
        if (m_path.size() > kMaxNestingDepth) {
            m_path.erase(entry.first);
            TooDeep("IsEqualValueIgnoring");
        }
        struct Leave {
            ObjPairSet& path;
            ObjPairSet::iterator it;
            ~Leave() { path.erase(it); }
        } leave{m_path, entry.first};
        return EqualUnvisited(first, second);
    }

private:
    bool Record(const Obj* first, const Obj* second) {
        m_options.equal_pairs.insert({first, second});
        return true;
    }

    bool EqualUnvisited(const Obj* first, const Obj* second) {
        const bool free_first = first->IsFree();
        const bool free_second = second->IsFree();
        if (free_first || free_second) {
            return free_first && free_second && first->GetObjNum() == second->GetObjNum();
        }
        if (!m_by_content) {
            const bool ia = first->IsIndirect();
            if (ia != second->IsIndirect()) return false;
            if (ia) return first->GetObjNum() == second->GetObjNum() && Record(first, second);
        }
        const Obj* x = Target(first);
        const Obj* y = Target(second);
        bool equal = false;
        if (x->IsNull()) {
            equal = y->IsNull();
        } else if (x->IsName()) {
            equal = y->IsName() && SameNames(*x, *y);
        } else if (x->IsNumber()) {
            equal = y->IsNumber() && CloseNumbers(*x, *y, m_options.tolerance);
        } else if (x->IsBool()) {
            equal = y->IsBool() && x->GetBool() == y->GetBool();
        } else if (x->IsStream()) {
            if (!y->IsStream()) return false;
            const UInt64 offset = StoredOffset(*x);
            const bool same_place =
                m_options.same_offset_streams && offset != 0 && offset == StoredOffset(*y);
            if (!same_place && !CompareDecodedStreams(*x, *y)) return false;
            equal = Equal(DictOf(x), DictOf(y));
        } else if (x->IsDict()) {
            if (!y->IsDict()) return false;
            return EqualEntries(x, y, first, second);
        } else if (x->IsArray()) {
            if (!y->IsArray()) return false;
            return EqualElements(*x, *y, first, second);
        } else if (x->IsString()) {
            equal = y->IsString() && SameStrings(*x, *y);
        }
        return equal && Record(first, second);
    }

    bool Ignored(const Obj* value) const { return m_ignore.count(value) != 0; }

    // Moves past left-out values; answers true when it stopped at a left-out
    // reference that must be matched on the other side.
    template <class Next, class Done, class Value>
    bool SkipIgnored(Next next, Done done, Value value) {
        while (!done() && Ignored(value())) {
            if (m_match_references && value()->IsIndirect()) return true;
            next();
        }
        return false;
    }

    // One walk for dictionaries (entries in iteration order, keys and values
    // compared) and arrays (elements in index order).
    template <class Side>
    bool Walk(Side a, Side b, const Obj* first, const Obj* second) {
        for (;;) {
            if (a.Done() && b.Done()) return Record(first, second);
            const bool marked_a =
                SkipIgnored([&] { a.Next(); }, [&] { return a.Done(); }, [&] { return a.Value(); });
            const bool marked_b =
                SkipIgnored([&] { b.Next(); }, [&] { return b.Done(); }, [&] { return b.Value(); });
            if (marked_a != marked_b) return false;
            if (marked_a) {
                if (a.Value()->GetObjNum() != b.Value()->GetObjNum()) return false;
            } else {
                if (a.Done() && b.Done()) return true;
                if (a.Done() || b.Done()) return false;
                if (!a.EqualKeys(*this, b) || !Equal(a.Value(), b.Value())) return false;
            }
            a.Next();
            b.Next();
        }
    }

    struct EntrySide {
        ConstDictIterator pos;
        ConstDictIterator end;
        bool Done() const { return pos == end; }
        void Next() { ++pos; }
        const Obj* Value() const { return pos->second; }
        bool EqualKeys(DeepWalk& walk, const EntrySide& other) const {
            return walk.Equal(pos->first, other.pos->first);
        }
    };

    struct ElementSide {
        const Obj* array;
        UInt32 index;
        UInt32 size;
        bool Done() const { return index >= size; }
        void Next() { ++index; }
        const Obj* Value() const { return array->GetAt(index); }
        bool EqualKeys(DeepWalk&, const ElementSide&) const { return true; }
    };

    bool EqualEntries(const Obj* x, const Obj* y, const Obj* first, const Obj* second) {
        return Walk(EntrySide{x->DictBegin(), x->DictEnd()}, EntrySide{y->DictBegin(), y->DictEnd()},
                    first, second);
    }

    bool EqualElements(const Obj& x, const Obj& y, const Obj* first, const Obj* second) {
        return Walk(ElementSide{&x, 0, x.Size()}, ElementSide{&y, 0, y.Size()}, first, second);
    }

    const ObjSet& m_ignore;
    bool m_match_references;
    bool m_by_content;
    ComparisonOptions& m_options;
    ObjPairSet m_path;
};

}  // namespace

bool CompareDecodedStreams(const Obj& a, const Obj& b) {
    FilterPtr da = a.GetDecodedStream();
    FilterPtr db = b.GetDecodedStream();
    Filters::FilterReader ra(da.get());
    Filters::FilterReader rb(db.get());
    unsigned char pa[kStreamChunk];
    unsigned char pb[kStreamChunk];
    for (;;) {
        // Read fills each chunk unless the data ends, so the two sides cut
        // their data at the same places whatever their filters' windows.
        const UInt64 na = ra.Read(pa, kStreamChunk);
        const UInt64 nb = rb.Read(pb, kStreamChunk);
        if (na != nb || std::memcmp(pa, pb, static_cast<std::size_t>(na)) != 0) return false;
        if (na == 0) return true;
    }
}

ConstDictIterator SkipVisitedEntries(ConstDictIterator pos, ConstDictIterator end,
                                     const ObjSet& visited) {
    while (pos != end && visited.count(pos->second) != 0) ++pos;
    return pos;
}

bool IsEqualValueIgnoring(const Obj& first, const Obj* second, const IgnoreSet& ignore,
                          bool by_content, ComparisonOptions& options) {
    DeepWalk walk(ignore.objects, ignore.match_references, by_content, options);
    return walk.Equal(&first, second);
}

bool Obj::IsEqualValue(const Obj* other, bool follow_refs, const ComparisonOptions& options) const {
    ValueWalk walk(follow_refs, options.tolerance);
    return walk.Equal(this, other);
}

bool Obj::IsEqualValueIgnoring(const Obj* other, const ObjSet& ignore, bool follow_refs,
                               ComparisonOptions& options) const {
    DeepWalk walk(ignore, false, follow_refs, options);
    return walk.Equal(this, other);
}

}  // namespace kzr::SDF
