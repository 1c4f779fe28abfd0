#include "PDF/Annots/XFDFNameRules.h"

#include <string>

#include "Common/UString.h"
#include "PDF/AnnotName.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/XFDFCompare.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using SDF::Obj;

namespace {

// Parents compared as annotations may reply to parents of their own once a
// context compares /IRT with this rule: replies nested deeper than this (a
// reply chain that loops) are taken as different.
constexpr int kMaxReplyDepth = 32;
thread_local int t_reply_depth = 0;

class ReplyDepth {
public:
    ReplyDepth() noexcept { ++t_reply_depth; }
    ~ReplyDepth() { --t_reply_depth; }
    ReplyDepth(const ReplyDepth&) = delete;
    ReplyDepth& operator=(const ReplyDepth&) = delete;
};

std::string NameTextOf(Obj* str) {
    UString text;
    str->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

}  // namespace

bool NameMatchesNM(Obj* a, Obj* b) {
    Obj* nb = MergeEntry(b, "NM");
    if (!nb) return false;
    if (Obj* na = MergeEntry(a, "NM")) return MergeDeepEqual(na, nb);
    if (!nb->IsString()) return false;
    const std::string name = NameTextOf(nb);
    return name == GenerateName(a, kAnnotNameFromDocId) || name == GenerateName(a, kAnnotNameDefaultSeed);
}

bool ReferenceMatchesIRT(Obj* d, Obj* x) {
    d = MergeValue(d);
    x = MergeValue(x);
    if (!d || !x) return !d && !x;
    if (x->IsDict()) {
        // The count of a pair that is not two dictionaries is 0: a text is
        // not the annotation replied to.
        if (!d->IsDict() || t_reply_depth >= kMaxReplyDepth) return false;
        const ReplyDepth nested;
        AnnotationContext context(kReplySupportLevel);
        return context.GetNumAnnotationDifferences(d, x) == 0;
    }
    if (!x->IsString()) return false;
    Obj* taken = nullptr;
    if (d->IsDict()) {
        taken = MergeEntry(d, "NM");
        if (!taken) return GenerateName(d, kAnnotNameFromDocId) == NameTextOf(x);
    } else if (d->IsString()) {
        taken = d;
    }
    return taken && taken->IsString() && MergeDeepEqual(taken, x);
}

}  // namespace kzr::PDF
