#pragma once
// The annotation kinds that add little or nothing to their base here but
// their place in the class tree: icon and symbol names, the stamp's
// opacity, the display rectangle of fixed comment notes. The factory of the kinds picks the class by subtype;
// subtypes without a class of their own are plain Annot handles.
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Markup.h"

namespace kzr::PDF::Annots {

#define KZR_ANNOT_KIND(Name, Base)                                  \
    class Name : public Base {                                      \
    public:                                                         \
        Name() noexcept = default;                                  \
        explicit Name(SDF::Obj* annot) noexcept : Base(annot) {}    \
        explicit Name(const Annot& annot) noexcept : Base(annot) {} \
    }

// Subtype Movie and Watermark.
KZR_ANNOT_KIND(Movie, Annot);
KZR_ANNOT_KIND(Watermark, Annot);

// Markup kinds: Circle; Square follows; FreeText (Annots/FreeText.h); Line,
// PolyLine and Polygon (Annots/Line.h); Ink (Annots/Ink.h); Text, Caret,
// Sound and FileAttachment follow.
#undef KZR_ANNOT_KIND

class Circle : public Markup {
public:
    Circle() noexcept = default;
    explicit Circle(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Circle(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

// Subtype Screen. Its appearance is not generated: it keeps the one it has.
class Screen : public Annot {
public:
    Screen() noexcept = default;
    explicit Screen(SDF::Obj* annot) noexcept : Annot(annot) {}
    explicit Screen(const Annot& annot) noexcept : Annot(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

class Square : public Markup {
public:
    Square() noexcept = default;
    explicit Square(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Square(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // A new square (Annot::Create) drawn in red.
    static Square Create(SDF::SDFDoc& doc, const Rect& rect);
};

// Subtype Text, the sticky note.
class Text : public Markup {
public:
    // Values of the registry's sticky-note icon table.
    enum Icon : int { e_Comment, e_Key, e_Help, e_NewParagraph, e_Paragraph, e_Insert, e_Note, e_Check, e_Unknown };

    Text() noexcept = default;
    explicit Text(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Text(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // /Name, a name or a text string; e_Note when absent or of another kind.
    int GetIcon() const;
    // The rotation of the /P page in quarter turns (0 to 3); 0 without a
    // page.
    int GetPageQuarterTurns() const;
};

class Caret : public Markup {
public:
    Caret() noexcept = default;
    explicit Caret(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Caret(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // The /Sy name, "None" when absent.
    const char* GetSymbol() const;
};

class Sound : public Markup {
public:
    enum Icon : int { e_Speaker, e_Mic, e_Unknown };

    Sound() noexcept = default;
    explicit Sound(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Sound(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // The /Name name; e_Unknown when absent.
    int GetIcon() const;
};

class FileAttachment : public Markup {
public:
    // Values of the registry's file-attachment icon table.
    enum Icon : int { e_Graph, e_PushPin, e_Paperclip, e_Tag, e_Unknown };

    FileAttachment() noexcept = default;
    explicit FileAttachment(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit FileAttachment(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // /Name, a name or a text string; e_PushPin when absent.
    int GetIcon() const;
};

// Subtype Stamp. It draws rotations that are not quarter turns itself, and
// a new opacity is carried into its normal appearance.
class RubberStamp : public Markup {
public:
    // Values of the registry's stamp table.
    enum Icon : int {
        e_Approved, e_Experimental, e_NotApproved, e_AsIs, e_Expired, e_NotForPublicRelease, e_Confidential,
        e_Final, e_Sold, e_Departmental, e_ForComment, e_TopSecret, e_ForPublicRelease, e_Draft, e_Unknown
    };

    RubberStamp() noexcept = default;
    explicit RubberStamp(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit RubberStamp(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // The /Name name through the registry's stamp table (its "Unknown" for
    // other names); 13, "Draft", when absent.
    int GetIcon() const;
    // The /Name text as stored, also outside the table; "Draft" when absent.
    const char* GetIconName() const;
    // Puts the kind's name from the registry's stamp table under /Name.
    void SetIcon(int icon);

    bool SupportsNonStandardRotation() const override;
    // FixNewAppstream; a stamp without a normal appearance gets both
    // opacities as Markup sets them, for its next appearance to use.
    void SetOpacity(double opacity) override;
    // Draws the normal appearance with the opacity (stroke and fill) through
    // a new wrapping form, sets /CA and leaves /ca. A wrapper made by an
    // earlier change is replaced, not wrapped again; an appearance that is
    // one image has the old /CA divided out of its soft mask. False, and
    // nothing changed, without a normal appearance or with /CA within 0.01
    // of the opacity. Fails for an opacity that is not finite.
    bool FixNewAppstream(double opacity);
};

// Where the annotation is placed on the page when its appearance goes into
// page content: GetRect, except for a comment note that neither zooms nor
// rotates, which shows as a 20 x 20 square at the rectangle's corner that
// is upper-left on the displayed page.
Rect GetAnnotDisplayRect(const Annot& annot, SDF::Obj* page);

}  // namespace kzr::PDF::Annots
