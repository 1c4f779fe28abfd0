#pragma once
// kzr::PDF::Annot: a handle on one annotation dictionary, the base of every
// annotation kind (PDF/Annots/). It keeps nothing but the dictionary
// pointer: every accessor reads the dictionary again, and every setter
// writes straight into it, so two handles over one dictionary always agree.
//
// The handle borrows the dictionary (valid while its document lives). Every
// operation except the constructors, IsValid and GetSDFObj first checks
// that the handle is valid and otherwise throws kzr::Common::Exception
// ("Operation on invalid object"). An absent entry gives the accessor's
// stated default; an entry of the wrong kind fails in the object layer with
// its unsupported-operation report.
//
// Appearance generation belongs to the annotation layer above this one,
// which installs its refresh framework here (SetAppearanceFramework) at
// start-up; without one, the refresh and rotate operations leave the
// annotation as it is.
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
struct PDFDate;
}  // namespace kzr

namespace kzr::PDF {

class GState;
class AppearanceRefreshOptions;

// The border of an annotation, read from /BS or the older /Border array.
struct BorderStyle {
    enum Style : Int32 { e_solid, e_dashed, e_beveled, e_inset, e_underline };

    Style m_style = e_solid;
    // Read from a /BS dictionary.
    bool m_from_bs = false;
    // /Border entries 0 and 1.
    double m_horizontal_radius = 0.0;
    double m_vertical_radius = 0.0;
    double m_width = 1.0;
    // Dash and gap lengths; empty for a solid line.
    std::vector<double> m_dash;

    // The dash a border is drawn with: a /BS dash only with the dashed
    // style (/D is read for every style but dashes nothing else), the
    // /Border array's whenever it has one.
    std::vector<double> DrawnDash() const {
        return !m_from_bs || m_style == e_dashed ? m_dash : std::vector<double>();
    }
};

class Annot {
public:
    enum Type : int {
        e_Text, e_Link, e_FreeText, e_Line, e_Square, e_Circle, e_Polygon, e_Polyline, e_Highlight,
        e_Underline, e_Squiggly, e_StrikeOut, e_Stamp, e_Caret, e_Ink, e_Popup, e_FileAttachment,
        e_Sound, e_Movie, e_Widget, e_Screen, e_PrinterMark, e_TrapNet, e_Watermark, e_3D, e_Redact,
        e_Projection, e_RichMedia, e_Unknown
    };
    // Appearance kinds: the keys "N", "R" and "D" of "AP" (any other value
    // reads "D").
    enum AppearanceKind : int { e_normal, e_rollover, e_down };
    // Bits of "F" by index (GetFlag); GetFlags gives the whole word.
    enum Flag : int { e_invisible, e_hidden, e_print, e_no_zoom, e_no_rotate, e_no_view, e_read_only,
                      e_locked, e_toggle_no_view, e_locked_contents };

    Annot() noexcept = default;
    explicit Annot(SDF::Obj* annot) noexcept : mp_annot(annot) {}
    Annot(const Annot&) noexcept = default;
    Annot& operator=(const Annot&) noexcept = default;

    // A new annotation of the type (e_Text to e_Unknown) as a new indirect
    // dictionary of doc: /Type /Annot, /Subtype, /Rect (normalised), /F with
    // the Print flag and /M now; kinds that carry markup also get
    // /CreationDate, the same moment.
    static Annot Create(SDF::SDFDoc& doc, int type, const Rect& rect);

    SDF::Obj* GetSDFObj() const noexcept { return mp_annot; }
    // The object exists, is not a free entry and is a dictionary.
    bool IsValid() const;
    // The registered value of the /Subtype name; e_Unknown when missing or
    // unknown. A /Subtype that is not a name fails.
    int GetType() const;

    // Rectangle -----------------------------------------------------------------
    // /Rect as stored and bound to its array when it is an array of exactly
    // four entries of finite value; otherwise (-1, -1, -1, -1), unbound.
    Rect GetUnnormalizedRect() const;
    // The same, normalised.
    Rect GetRect() const;
    // Stores a new array [x1 y1 x2 y2] of the rectangle normalised.
    void SetRect(const Rect& rect);

    // Flags, colour, opacity ----------------------------------------------------
    // A bit of /F (the value truncated, its low 32 bits). Fails for a flag
    // outside e_invisible..e_locked_contents.
    bool GetFlag(int flag) const;
    void SetFlag(int flag, bool value);
    // /F as a 32-bit word, 0 when missing or not a number.
    int GetFlags() const;
    // The colour array (/C; a redaction's /OC when that is an array): its
    // first four entries, (0, 0, 0, 1) when there is none or it is empty.
    Common::ColorComponents GetColor() const;
    // The colour array as red, green and blue through the device space of
    // its entry count (DeviceColorSpaceForComponents: one gray, three RGB,
    // any other count CMYK); the fourth component is 0. Without a colour
    // array, four zeros.
    Common::ColorComponents GetColorAsRGB() const;
    // Entries of the colour array, at most 4 (the value holds no more); 0
    // when there is none.
    int GetColorCompNum() const;
    // Writes components 0 to 2 into /C (a redaction's /OC), sizing the array
    // to three entries.
    void SetColor(const Common::ColorComponents& color);
    // Sets the graphics state's stroke and fill opacity from this
    // annotation's. Defined in the content layer (PDF/Content), which owns
    // GState.
    void ApplyOpacity(GState& gs) const;

    // Appearance streams and states ----------------------------------------------
    // The stream to draw of a kind, for a state, or when none is given for
    // the current state (GetCurrentAppearanceStateName), else the first of a
    // state dictionary. Null when there is none.
    SDF::Obj* GetAppearance(int kind = e_normal, const char* state = nullptr) const;
    // Stores form (the indirect form XObject) as the appearance of a kind,
    // under a state when /AP has a state dictionary for the kind.
    void SetAppearance(SDF::Obj* form, int kind = e_normal, const char* state = nullptr);
    // The name of /AS, or null.
    const char* GetActiveAppearanceState() const;
    // Appends the state names of a kind's state dictionary in key order:
    // entries that are streams, and "Off" in any case.
    void GetAppearanceStateList(std::vector<std::string>& states, int kind = e_normal) const;
    // The state used when none is given: for a check box with a pending
    // value, its on-state or "Off"; else the name of /AS, or null.
    const char* GetCurrentAppearanceStateName() const;
    // Appearance refresh through the installed framework (nothing without
    // one); each may throw.
    // With every option at its default and "ActiveOnly" false, no target.
    void RefreshAppearance() const;
    // The whole refresh: the target (null: the current normal appearance,
    // none for button widgets) is stored in options for the generator.
    void RefreshAppearance(AppearanceRefreshOptions& options, SDF::Obj* target) const;
    // The field and merge form: the target is always chosen as for a null
    // target.
    void RefreshAppearance(AppearanceRefreshOptions& options) const;
    // Writes a generated appearance into target (a stream, typically of a
    // scratch document); active_only limits it to the current state.
    void RefreshAppearanceForRendering(bool active_only, SDF::Obj* target) const;
    // Turns the appearance stream (null: the normal appearance, generated
    // first when missing) clockwise by angle degrees about its centre:
    // writes its /Matrix and /BBox and grows /Rect (or the stream's
    // "AnnotBBox" for a stream of another document) to the turned form.
    // Fails ("No existing appearance, and unable to generate a rotated
    // appearance") when there is no appearance to turn.
    void RotateAppearance(SDF::Obj* stream, double angle) const;

    // Contents, dates, page, custom data -----------------------------------------
    // /Contents, else the plain text of /RC; a pop-up's are its parent's.
    UString GetContents() const;
    void SetContents(const UString& text);
    // /M, counting in "__kzrVersion" the changes that left its text as it was.
    void SetDate(const PDFDate& date);
    // /P as stored, or null.
    SDF::Obj* GetPage() const;
    bool HasPageDict() const;
    // /OC, or null.
    SDF::Obj* GetOptionalContent() const;
    // The text under key in the JSON object of "KzrCustomData"; empty when
    // there is none or it is not a text.
    UString GetCustomData(const UString& key) const;
    // Removes the key from the JSON object of "KzrCustomData": the rest is
    // written back as compact JSON, and the entry goes when nothing is left.
    // A store that is absent, no text or not a JSON object, or that lacks
    // the key, is left as it is. Doubles of the entries kept are written
    // back with six significant digits.
    void DeleteCustomData(const UString& key);
    void RemoveCustomDataEntry(const UString& key) { DeleteCustomData(key); }

    // Border and rotation -------------------------------------------------------
    BorderStyle GetBorderStyle() const;
    // Writes both /Border and a new /BS.
    void SetBorderStyle(const BorderStyle& style);
    // /MK /R of widgets and screen annotations, /Rotate of other kinds; 0.
    double GetRotationInternal() const;
    // The rotation rounded, 0 (with a warning) unless a multiple of 90.
    int GetRotation() const;
    // Stores the angle as given; 0 removes the entry.
    void SetRotation(double angle);

    // The /Rect as shown on the page, normalised. With NoRotate on a
    // rotated page the annotation stays upright about its upper-left
    // corner, so its rectangle turns against the page's rotation.
    Rect GetDisplayRect(SDF::Obj* page) const;

    // Overridable operations ------------------------------------------------------
    // The blend mode the appearance is drawn with: 1, Normal.
    virtual int GetBlendMode() const;
    // /CA, 1.0 when absent.
    virtual double GetStrokeOpacity() const;
    virtual void SetStrokeOpacity(double opacity);
    // /ca, else /CA, else 1.0.
    virtual double GetFillOpacity() const;
    virtual void SetFillOpacity(double opacity);
    // /Rect is an array of at least four entries.
    virtual bool HasValidRect() const;
    // A widget whose field is a push button, check box or radio button.
    virtual bool IsButtonWidget() const;
    // Builds the kind's appearance; nothing here.
    virtual void RefreshAppearanceImpl(const AppearanceRefreshOptions* options);
    // Moves or resizes to the rectangle: SetRect here.
    virtual void ChangeRectImpl(const Rect& rect);
    // Grows /Rect to include the rectangle; nothing is written when it
    // already does (approximately).
    virtual void IncludeRectImpl(const Rect& rect);
    // Grows /Rect to include the point; always writes.
    virtual void IncludePointImpl(const Point& point);
    // SetRect, unless target is an object of another document: then target
    // gets "AnnotBBox" = rect as given (nothing when rect equals GetRect).
    virtual void SetTargetRect(const Rect& rect, SDF::Obj* target);
    // The "AnnotBBox" of a target of another document as stored, else
    // GetRect (GetUnnormalizedRect).
    virtual Rect GetTargetRect(SDF::Obj* target) const;
    virtual Rect GetTargetUnnormalizedRect(SDF::Obj* target) const;
    // The kind draws rotations that are not quarter turns itself.
    virtual bool SupportsNonStandardRotation() const;

protected:
    // Throws "Operation on invalid object" from the function of the source
    // file unless the handle is valid.
    void CheckValid(const char* file, const char* function) const;
    void CheckValid(const char* function) const { CheckValid("PDF/Annot", function); }

private:
    SDF::Obj* mp_annot = nullptr;
};

// The point at the same relative position in to that p has in from.
Point MapPointBetweenRects(const Point& p, const Rect& from, const Rect& to);

// count = the entries of the array; the first four are read as numbers into
// components 0 to 3 (count is at most 4: the value holds no more).
void ReadColorComponents(SDF::Obj* array, Common::ColorComponents& color, int& count);

// Fills a new appearance stream's dictionary: /Subtype /Form, /FormType 1,
// /Type /XObject and /BBox as given. Fails for a null stream.
void AddDefaultApp(SDF::Obj* stream, const Rect& bbox);
// /Matrix of the normal appearance, else the identity.
Common::Matrix2D GetAppearanceMatrix(const Annot& annot);
// /BBox of the normal appearance normalised, else GetTargetRect(target).
Rect GetAppearanceBBox(const Annot& annot, SDF::Obj* target);
// The object reached by a '/'-separated path of keys and array indices
// (empty segments skipped), or null; the container itself for an empty
// path. Fails unless container is a dictionary, array or stream.
SDF::Obj* FindObjWithPath(SDF::Obj* container, StringRef path);

// Writes the date as a PDF date string into the string object, which the
// date then remembers; false (nothing done) for a null object.
bool WriteDate(PDFDate& date, SDF::Obj* str);
// The point of the rectangle that stays put when drawn without zoom or
// rotation, as fractions of it, from the custom data
// "no_zoom_rotate_anchor"; (0, 1), the upper left, by default.
Point GetNoZoomRotateAnchor(const Annot& annot);

// The refresh framework of the annotation layer (PDF/Annots/
// AppearanceRefresh), which the refresh and rotate operations of Annot
// reach. refresh runs the whole refresh of the annotation with the options
// (target null: chosen by the framework); rotate turns the stream (null:
// the normal appearance) by angle degrees.
struct AppearanceFramework {
    void (*refresh)(const Annot& annot, AppearanceRefreshOptions& options, SDF::Obj* target) = nullptr;
    void (*rotate)(const Annot& annot, SDF::Obj* stream, double angle) = nullptr;
};
// Installs the framework (null removes it); it must outlive its use.
// Answers the one it replaces.
const AppearanceFramework* SetAppearanceFramework(const AppearanceFramework* framework) noexcept;
// The installed framework, or null.
const AppearanceFramework* GetAppearanceFramework() noexcept;

}  // namespace kzr::PDF
