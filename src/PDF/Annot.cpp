#include "PDF/Annot.h"

#include <atomic>
#include <cmath>

#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

std::atomic<AppearanceGenerator> g_generator{nullptr};

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->Resolve(true) : nullptr;
    return value && (value->IsDict() || value->IsStream()) ? value->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

AppearanceGenerator SetAppearanceGenerator(AppearanceGenerator generator) noexcept {
    return g_generator.exchange(generator);
}

bool Annot::IsValid() const {
    if (!mp_annot) return false;
    if (mp_annot->IsIndirect() && mp_annot->IsFree()) return false;
    return mp_annot->Resolve(true)->IsDict() && Entry(mp_annot, "Rect") != nullptr;
}

SDF::Obj* Annot::GetAppearance(const char* state) const {
    SDF::Obj* normal = Entry(Entry(mp_annot, "AP"), "N");
    if (!normal) return nullptr;
    if (normal->IsStream()) return normal;
    if (!normal->IsDict()) return nullptr;
    SDF::Obj* chosen = nullptr;
    if (state) {
        chosen = Entry(normal, state);
    } else if (SDF::Obj* as = Entry(mp_annot, "AS"); as && as->IsName()) {
        chosen = Entry(normal, as->GetName());
    }
    return chosen && chosen->IsStream() ? chosen : nullptr;
}

void Annot::RefreshAppearance() const {
    if (AppearanceGenerator generator = g_generator.load()) generator(mp_annot);
}

int Annot::GetFlags() const {
    SDF::Obj* flags = Entry(mp_annot, "F");
    if (!flags || !flags->IsNumber()) return 0;
    const double value = flags->GetNumber();
    // Flags are bits of a 32-bit integer.
    if (!std::isfinite(value) || value < 0 || value > 4294967295.0) return 0;
    return static_cast<int>(static_cast<UInt32>(value));
}

Rect Annot::GetDisplayRect(SDF::Obj* page) const {
    Rect rect(Entry(mp_annot, "Rect"));
    rect.Normalize();
    const int turns = page ? Page::GetRotation(page) : 0;
    if (!(GetFlags() & e_no_rotate) || turns == 0) return rect;
    // Turn the rectangle about its upper-left corner (x1, y2) by the page's
    // quarter turns, counter-clockwise, which undoes the clockwise display
    // rotation of the page.
    const double w = rect.Width();
    const double h = rect.Height();
    const double x = rect.x1;
    const double y = rect.y2;
    switch (turns) {
        case 1: return Rect(x, y, x + h, y + w);
        case 2: return Rect(x - w, y, x, y + h);
        default: return Rect(x - h, y - w, x, y);
    }
}

}  // namespace kzr::PDF
