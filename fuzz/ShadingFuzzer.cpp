// Fuzz target for function-based, axial and radial shadings: the input is
// the text of objects 2, 3, ... of a file, separated by lines holding only
// "%%" (object 2 is the shading; the others are what it refers to: functions,
// colour spaces, profiles). The shading is built, its dictionary queried,
// and it is evaluated at a grid of 17 x 17 points over the region it is
// defined on and beyond (ShadingSampler), at parameters across and past its
// domain, and each colour converted to RGB.
// Contract: returns, or building, querying or evaluating throws
// kzr::Common::Exception, which is caught here; no sanitizer report; time
// and memory bounded by FunctionLimits.h and ShadingLimits.h (a bounded
// number of evaluations per input).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingSampler.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr std::size_t kMaxObjects = 8;

// A file whose objects 2, 3, ... have the given bodies, with a correct table.
std::string FileWith(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets{out.size()};
    out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 2) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char row[32];
    for (std::size_t o : offsets) {
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", o);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::vector<std::string> Bodies(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() < kMaxObjects) {
        const std::size_t sep = text.find("\n%%\n", start);
        out.push_back(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 4;
    }
    return out;
}

void ToRgb(const PDF::ColorSpace& cs, const Common::ColorComponents& c) {
    Common::ColorComponents rgb;
    try {
        cs.Convert2RGB(c, rgb);
    } catch (const Common::Exception&) {
    }
}

// The corners of what the shading is defined on, in its own space.
void Region(const PDF::Shd::ShadingImpl& sh, double box[4]) {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    if (sh.GetType() == PDF::Shd::ShadingImpl::e_axial_shading) {
        sh.GetCoords(x0, y0, x1, y1);
    } else if (sh.GetType() == PDF::Shd::ShadingImpl::e_radial_shading) {
        double r0, r1;
        sh.GetCoords(x0, y0, r0, x1, y1, r1);
        x0 -= std::fabs(r0) + std::fabs(r1);
        y0 -= std::fabs(r0) + std::fabs(r1);
        x1 += std::fabs(r0) + std::fabs(r1);
        y1 += std::fabs(r0) + std::fabs(r1);
    } else {
        double d[4];
        sh.GetDomain(d[0], d[1], d[2], d[3]);
        const Common::Matrix2D m = sh.GetMatrix();
        x0 = d[0];
        x1 = d[1];
        y0 = d[2];
        y1 = d[3];
        m.Mult(x0, y0);
        m.Mult(x1, y1);
    }
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
}

void Exercise(const PDF::Shading& sh) {
    const PDF::Shd::ShadingImpl& impl = *sh.GetImpl();
    const PDF::ColorSpace cs = sh.GetColorSpace();
    try {
        sh.GetBBox();
        sh.GetAntiAlias();
        ToRgb(cs, sh.GetBackground());
    } catch (const Common::Exception&) {
    }
    Common::ColorComponents c;
    if (impl.GetType() != PDF::Shd::ShadingImpl::e_function_shading) {
        const double t0 = sh.GetParamStart();
        const double t1 = sh.GetParamEnd();
        for (int i = -2; i <= 10; ++i) {
            sh.GetColor(t0 + (t1 - t0) * i / 8, c);
            ToRgb(cs, c);
        }
        sh.GetColor(std::numeric_limits<double>::quiet_NaN(), c);
        ToRgb(cs, c);
    }
    const PDF::Shd::ShadingSampler sampler(impl);
    double box[4];
    Region(impl, box);
    const double w = box[2] - box[0];
    const double h = box[3] - box[1];
    for (int j = 0; j <= 16; ++j) {
        for (int i = 0; i <= 16; ++i) {
            // From half the region before it to half after it.
            const double x = box[0] + w * (i / 8.0 - 0.5);
            const double y = box[1] + h * (j / 8.0 - 0.5);
            double t;
            sampler.ParamAt(x, y, t);
            if (sampler.ColorAt(x, y, c)) ToRgb(cs, c);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string file = FileWith(Bodies(data, size));
    try {
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
        const PDF::Shading sh(doc.GetObj(2));
        if (!sh.IsEmpty() && sh.GetType() <= PDF::Shd::ShadingImpl::e_radial_shading) Exercise(sh);
    } catch (const Common::Exception&) {
    }
    return 0;
}
