#pragma once
// kzr::PDF::PatternColor: the colour of content painted with the Pattern
// colour space: the pattern's COS object (borrowed, valid while its document
// lives), its kind, the shading of a shading pattern (a shared Shading
// handle) and the display-list identifier the content reader gives the
// pattern resource. A small value, copied with every graphics state.
//
// The kind and the shading are read at construction; the tiling parameters
// are read from the dictionary at every call. Queries for another kind fail
// with "<Op>() can't be applied to this type of pattern."; missing required
// keys fail in the COS layer; a /Shading that does not build fails the
// construction as the shading does.
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "PDF/Shading/Shading.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The operations a pattern colour offers to its users.
class IPatternColor {
public:
    enum Type : int {
        e_uncolored_tiling_pattern = 0,  // /PatternType 1, /PaintType 2
        e_colored_tiling_pattern = 1,    // /PatternType 1, /PaintType 1
        e_shading = 2,                   // /PatternType 2
        e_null = 3                       // anything else
    };

    virtual int GetType() const = 0;
    virtual SDF::Obj* GetSDFObj() const = 0;
    // /Matrix, the identity when absent or for no pattern; any kind.
    virtual Common::Matrix2D GetMatrix() const = 0;
    virtual int GetDisplistId() const = 0;
    virtual void SetDisplistId(int id) = 0;
    // Shading patterns only.
    virtual Shading GetShading() const = 0;
    // Tiling patterns only: 2 for /TilingType 3, else 0.
    virtual int GetTilingType() const = 0;
    virtual Rect GetBBox() const = 0;
    virtual double GetXStep() const = 0;
    virtual double GetYStep() const = 0;
    // The pattern has an object.
    virtual bool IsValid() const = 0;

protected:
    // Users hold the value itself, never delete through the interface.
    ~IPatternColor() = default;
};

class PatternColor : public IPatternColor {
public:
    // The pattern of a pattern dictionary or stream (null: no pattern) with
    // the reader's display-list identifier (-1 for none).
    PatternColor(SDF::Obj* pattern, int displist_id);
    PatternColor(const PatternColor&) = default;
    PatternColor& operator=(const PatternColor&) = default;
    ~PatternColor() = default;

    int GetType() const override { return m_type; }
    SDF::Obj* GetSDFObj() const override { return mp_pattern; }
    Common::Matrix2D GetMatrix() const override;
    int GetDisplistId() const override { return m_displist_id; }
    void SetDisplistId(int id) override { m_displist_id = id; }
    Shading GetShading() const override;
    int GetTilingType() const override;
    Rect GetBBox() const override;
    double GetXStep() const override;
    double GetYStep() const override;
    bool IsValid() const override { return mp_pattern != nullptr; }

private:
    // Fails unless the pattern is a tiling pattern.
    void CheckTiling(const char* function) const;

    SDF::Obj* mp_pattern;
    Int32 m_type;
    Shading m_shading;
    Int32 m_displist_id;
};

}  // namespace kzr::PDF
