#pragma once
// Our shading colours against an independent renderer: a shading (of any
// document) is copied onto a page of its own, painted there with the sh
// operator, rendered by poppler's pdftoppm at 72 dpi, and compared at a grid
// of pixel centres with the colour our model gives at the same point of user
// space. Only points that the model paints, together with every point
// `margin` pixels around them, count: edges of the painted area are left
// out, since a renderer's coverage there is a matter of anti-aliasing.
//
// The model is a callback, so mesh shadings can give their interpolated
// triangle colour where the function-based, axial and radial ones give their
// evaluated colour (SampledRgb).
#include <functional>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Shd {
class ShadingSampler;
}

namespace kzr::PDF::testing {

// The RGB pixels of a rendered page, top row first.
struct RenderedPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Our colour at a point of page space (x to the right, y up, in points),
// as RGB from 0 to 1; false where the shading paints nothing.
using RgbAt = std::function<bool(double x, double y, double rgb[3])>;

// A one-page PDF of width x height points whose content stream is `content`,
// with the shading (copied, with all it refers to) as resource /Sh0.
std::string OneShadingPdf(SDF::Obj* shading, double width, double height,
                          const std::string& content = "/Sh0 sh");

// Renders the first page with `pdftoppm -r 72`; false with the reason when
// the tool is missing or fails (callers skip or fail on it, never pass).
bool RenderWithPdftoppm(const std::string& pdf, RenderedPage& out, std::string& why);

struct GridResult {
    int points = 0;     // grid points compared
    int agreeing = 0;   // within the tolerance in every channel
    int max_diff = 0;   // the largest channel difference seen, in levels of 255
    std::string first;  // the first disagreeing point, described
    double Share() const { return points ? double(agreeing) / points : 1.0; }
};

// Compares every `step`-th pixel with the model at the point (sample_x,
// sample_y) pixels right of and below the pixel's top-left corner. pdftoppm
// evaluates a shading at that corner, not at the pixel's centre (measured on
// a steep radial shading: at the corner its colours match ours within one
// level, at the centre they are off by up to 14), so the default compares
// what it computed rather than where anti-aliasing would put it.
GridResult CompareGrid(const RenderedPage& page, const RgbAt& model, int step = 3, double margin = 2.0,
                       int tolerance = 3, double sample_x = 0.0, double sample_y = 0.0);

// The model of a function-based, axial or radial shading: the sampler's
// colour converted to RGB through the shading's colour space.
RgbAt SampledRgb(const Shd::ShadingSampler& sampler, const ColorSpace& cs);

// A function-based, axial or radial shading against pdftoppm in one call:
// the shading is built, the region it is defined on (its end points, circles
// or mapped domain, within /BBox) is scaled onto a page of at most
// `page_size` points, and the grid compared there.
enum class Outcome {
    e_compared,  // result holds the comparison
    e_refused,   // our shading refused to build (why: our message)
    e_no_area,   // the shading defines no region to look at
    e_no_tool,   // pdftoppm missing or failed (why says which)
};
Outcome CompareWithPoppler(SDF::Obj* shading, GridResult& result, std::string& why, double page_size = 240);

}  // namespace kzr::PDF::testing
