/*
 * Answers form queries straight from a document's dictionaries, and puts that answer in place of
 * the installed access while a guard object lives. A query starts at the form dictionary under the
 * trailer's /Root; the field walk goes down from there and hands fields to a callback, which can
 * end the walk by returning false. The signature query is built on that walk and on the inherited
 * value lookup. No results are kept between calls, so changes to the document show in the next
 * query.
 */
#pragma once
// A small stand-in for the form layer's field access, so that the COS
// layer's signing can be tested on its own: fields are walked depth first
// from the AcroForm's /Fields through /Kids (a dictionary with /T or /FT
// counts as a field), values and names inherited up /Parent.
#include <functional>
#include <set>
#include <string>

#include "Common/UString.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF::test {

class FakeFormFieldAccess : public iFormFieldAccess {
public:
    Obj* GetAcroFormDict(SDFDoc& doc) override {
        Obj* trailer = doc.GetTrailer();
        Obj* root = trailer ? trailer->FindObj(Name("Root")) : nullptr;
        Obj* form = root && root->IsDict() ? root->FindObj(Name("AcroForm")) : nullptr;
        return form && form->IsDict() ? form : nullptr;
    }
    void ForEachField(SDFDoc& doc, const std::function<bool(Obj*)>& visit) override {
        Obj* form = GetAcroFormDict(doc);
        Obj* fields = form ? form->FindObj(Name("Fields")) : nullptr;
        if (!fields || !fields->IsArray()) return;
        // One set serves the whole walk, so a field reachable from two places in the tree is
        // visited once.
        std::set<const Obj*> seen;
        Walk(fields, visit, seen, 0);
    }
    Obj* GetFieldValue(Obj* field) override {
        // The nearest /V wins. The limit of 32 levels ends the climb when /Parent links form a
        // loop.
        for (int depth = 0; field && field->IsDict() && depth < 32; ++depth) {
            if (Obj* value = field->FindObj(Name("V"))) return value;
            field = field->FindObj(Name("Parent"));
        }
        return nullptr;
    }
    UString GetFullFieldName(Obj* field) override {
        std::string name;
        // The climb goes from the field to the root, so names found later are put in front: "b"
        // under a parent "a" gives "b", then "a.b". A level without /T adds nothing, not even a
        // dot.
        for (int depth = 0; field && field->IsDict() && depth < 32; ++depth) {
            if (Obj* t = field->FindObj(Name("T")); t && t->IsString())
                name = name.empty() ? t->GetAsPDFText() : t->GetAsPDFText() + "." + name;
            field = field->FindObj(Name("Parent"));
        }
        return UString::FromStdStringUtf8(name);
    }
    void SetReadOnly(Obj* field) override {
        // A kid without its own /T is taken as part of the field above it, so the flag goes to the
        // parent. This climbs one level, and the field must not be null.
        if (!field->FindObj(Name("T")) && field->FindObj(Name("Parent"))) field = field->FindObj(Name("Parent"));
        Obj* ff = field->FindObj(Name("Ff"));
        const UInt32 bits = ff && ff->IsNumber() ? static_cast<UInt32>(ff->GetNumber()) : 0;
        // The other flags are kept: an /Ff of 2 becomes 3, and a missing or non-numeric one
        // becomes 1.
        field->Put(Name("Ff"), new Number(static_cast<double>(bits | 1)));
    }

    bool HasCryptographicSignatures(SDFDoc& doc) override {
        bool found = false;
        ForEachField(doc, [&](Obj* field) {
            Obj* type = field->FindObj(Name("FT"));
            Obj* value = GetFieldValue(field);
            // Each visit overwrites found, so the walk has to stop at the first match; a later
            // field would reset it. /FT is read from the field itself, while the value may come
            // from a /Parent.
            found = type && type->IsName() && std::string(type->GetName()) == "Sig" && value && value->IsDict() &&
                    value->FindObj(Name("Contents")) != nullptr;
            return !found;
        });
        return found;
    }

private:
    // False when the visit asked to stop.
    bool Walk(Obj* kids, const std::function<bool(Obj*)>& visit, std::set<const Obj*>& seen, int depth) {
        // Too deep means that this branch is skipped; true lets the walk go on with the siblings
        // above.
        if (depth > 32) return true;
        for (UInt32 i = 0; i < kids->Size(); ++i) {
            Obj* kid = kids->GetAt(i);
            // The resolved object is the key, so two references to one dictionary count as the
            // same kid, and a /Kids loop ends here.
            if (!kid || !kid->IsDict() || !seen.insert(kid->Resolve(true)).second) continue;
            // A kid with neither key is passed over together with whatever lies below it.
            if (!kid->FindObj(Name("T")) && !kid->FindObj(Name("FT"))) continue;
            if (!visit(kid)) return false;
            if (Obj* sub = kid->FindObj(Name("Kids")); sub && sub->IsArray()) {
                if (!Walk(sub, visit, seen, depth + 1)) return false;
            }
        }
        return true;
    }
};

// Installs a FakeFormFieldAccess for the life of the object.
class ScopedFakeFormAccess {
public:
    ScopedFakeFormAccess() : m_old(SetFormFieldAccess(&m_access)) {}
    // This runs before m_access is destroyed, so the installed pointer does not outlive its
    // object. Nested guards must end in reverse order, since each puts back the access it found.
    ~ScopedFakeFormAccess() { SetFormFieldAccess(m_old); }
    ScopedFakeFormAccess(const ScopedFakeFormAccess&) = delete;
    ScopedFakeFormAccess& operator=(const ScopedFakeFormAccess&) = delete;

private:
    // Declared before m_old, because the initializer of m_old hands out the address of this
    // member, which must be constructed by then.
    FakeFormFieldAccess m_access;
    iFormFieldAccess* m_old;
};

}  // namespace kzr::SDF::test
