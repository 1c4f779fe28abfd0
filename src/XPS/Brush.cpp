#include "XPS/Brush.h"

#include <atomic>

#include "Common/Exception.h"
#include "XPS/Color.h"
#include "XPS/Matrix2D.h"
#include "XPS/VisualData.h"

namespace kzr::xps {

namespace {
std::atomic<Int32> s_next_brush_id{0};
}

Brush::Brush() : m_id(s_next_brush_id++) {}

Brush::Brush(const Brush& other)
    : ResourceElement(other), m_id(s_next_brush_id++), m_key(other.m_key), m_opacity(other.m_opacity) {}

Brush::~Brush() = default;

namespace {

[[noreturn]] void NotValid(const char* operation, const char* text) {
    Common::Report(Common::ReportSite{"false", __LINE__, "XPS/Brush", operation}, "%s%s", operation, text);
}

constexpr const char* kNotThisBrush = " is not valid for this Brush";
constexpr const char* kNotThisType = " is not valid for this type of Brush";
constexpr const char* kGradientOnly = " is only valid for LinearGradientBrush and RadialGradientBrush.";
constexpr const char* kRadialOnly = " is only valid for RadialGradientBrush.";
constexpr const char* kVisualOnly = " is only valid for VisualBrush.";
constexpr const char* kSolidOnly = " is only valid for SolidColorBrush.";

}  // namespace

void Brush::parse(XPSParser&, FixedPageReader&) { NotValid("parse", kNotThisBrush); }
const URI& Brush::GetImageSource() const { NotValid("GetImageSource", kNotThisBrush); }
void Brush::SetImageSource(const URI&) { NotValid("SetImageSource", kNotThisBrush); }
const URI* Brush::GetICCSource() const { NotValid("GetICCSource", kNotThisBrush); }
void Brush::SetICCSource(const URI*) { NotValid("SetICCSource", kNotThisBrush); }
bool Brush::HasImageSmoothing() const { NotValid("HasImageSmoothing", kNotThisBrush); }
void Brush::SetImageSmoothing(bool) { NotValid("SetImageSmoothing", kNotThisBrush); }
int Brush::GetTileMode() const { NotValid("GetTileMode", kNotThisType); }
void Brush::SetTileMode(int) { NotValid("SetTileMode", kNotThisBrush); }
Rect Brush::GetViewBox() const { NotValid("GetViewBox", kNotThisBrush); }
void Brush::SetViewBox(const Rect&) { NotValid("SetViewBox", kNotThisBrush); }
Rect Brush::GetViewPort() const { NotValid("GetViewPort", kNotThisBrush); }
void Brush::SetViewPort(const Rect&) { NotValid("SetViewPort", kNotThisBrush); }
const Matrix2D& Brush::GetTransformationMatrix() const { NotValid("GetTransformationMatrix", kNotThisType); }
void Brush::SetTransform(Matrix2D*) { NotValid("SetTransform", kNotThisType); }
std::vector<GradientStop> Brush::GetGradientStops(Package*, bool) const { NotValid("GetGradientStops", kGradientOnly); }
void Brush::SetGradientStops(const std::vector<GradientStop>&) { NotValid("SetGradientStops", kGradientOnly); }
Point Brush::GetGradientOrigin() const { NotValid("GetGradientOrigin", kGradientOnly); }
void Brush::SetGradientOrigin(const Point&) { NotValid("SetGradientOrigin", kGradientOnly); }
Point Brush::GetGradientEnd() const { NotValid("GetGradientEnd", kGradientOnly); }
void Brush::SetGradientEnd(const Point&) { NotValid("SetGradientEnd", kGradientOnly); }
double Brush::GetRadialXRadius() const { NotValid("GetRadialXRadius", kRadialOnly); }
void Brush::SetRadialXRadius(double) { NotValid("SetRadialXRadius", kRadialOnly); }
double Brush::GetRadialYRadius() const { NotValid("GetRadialYRadius", kRadialOnly); }
void Brush::SetRadialYRadius(double) { NotValid("SetRadialYRadius", kRadialOnly); }
int Brush::GetSpreadType() const { NotValid("GetSpreadType", kGradientOnly); }
void Brush::SetSpreadType(int) { NotValid("SetSpreadType", kGradientOnly); }
VisualData* Brush::GetVisualData() const { NotValid("GetVisualData", kVisualOnly); }
void Brush::SetVisualData(std::unique_ptr<VisualData>) { NotValid("SetVisualData", kVisualOnly); }
void Brush::SetVisualData(VisualData*) { NotValid("SetVisualData", kVisualOnly); }
void Brush::SetVisualKey(const std::string&) { NotValid("SetVisualKey", kVisualOnly); }
const Color& Brush::GetColor() const { NotValid("GetColor", kSolidOnly); }
void Brush::SetColor(const Color&) { NotValid("SetColor", kSolidOnly); }

void Brush::SetTransform(const Common::Matrix2D& matrix) {
    Matrix2D m(matrix);
    SetTransform(&m);
}

}  // namespace kzr::xps
