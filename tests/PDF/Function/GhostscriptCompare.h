#pragma once
// Compares a PostScript calculator function with Ghostscript running the
// same program as PostScript: both evaluate a grid of inputs over the
// function's domain; Ghostscript's stack is then read as the function
// reads its own (the top n entries, zeros for missing ones, limited to
// the range). Points where Ghostscript stops with an error (division by
// zero, a logarithm of a negative number...) are counted and skipped: there
// the calculator goes on by rule.
// Results are compared within 1e-5, relative above magnitude 1: Ghostscript
// computes in single precision.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

struct GsComparison {
    bool ran = false;         // Ghostscript ran and answered every point
    std::string error;        // why not
    long points = 0;          // grid points compared
    long skipped = 0;         // points where Ghostscript stopped with an error
    double max_diff = 0;      // largest difference, scaled for magnitudes above 1
    std::string worst;        // the point and values of max_diff
};

inline std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Points per input: a dyadic step, so that grid points are exact in
// Ghostscript's single-precision reals too; at most a few thousand points.
inline int GridPoints(int inputs) {
    if (inputs <= 1) return 65;
    if (inputs == 2) return 17;
    if (inputs <= 4) return 9;
    if (inputs <= 6) return 5;
    return 3;
}

inline std::vector<std::vector<double>> Grid(const std::vector<double>& domain, int inputs) {
    const int n = GridPoints(inputs);
    std::vector<std::vector<double>> points(1);
    for (int i = 0; i < inputs; ++i) {
        std::vector<std::vector<double>> next;
        for (const auto& p : points) {
            for (int k = 0; k < n; ++k) {
                auto q = p;
                q.push_back(domain[2 * i] + (domain[2 * i + 1] - domain[2 * i]) * k / (n - 1));
                next.push_back(q);
            }
        }
        points.swap(next);
    }
    return points;
}

// program: the calculator program text, "{ ... }".
inline GsComparison CompareWithGhostscript(const Function& f, const std::string& program) {
    GsComparison result;
    const FunctionImpl& impl = *f.GetImpl();
    const int m = impl.GetInputCount();
    const int n = impl.GetOutputCount();
    const std::vector<std::vector<double>> grid = Grid(impl.GetDomain(), m);
    // idiv, mod and bitshift take the 32-bit truncations of their operands
    // in the calculator; PostScript refuses reals there, so Ghostscript is
    // given the truncation first (floor results are reals: 4 mul floor 2 mod).
    std::string ps = "/idiv { cvi exch cvi exch idiv } bind def\n"
                     "/mod { cvi exch cvi exch mod } bind def\n"
                     "/bitshift { cvi exch cvi exch bitshift } bind def\n"
                     "/f " + program + " bind def\n"
                     "/run { mark exch aload pop { f } stopped { cleartomark (ERR) = }"
                     " { counttomark array astore exch pop { =only ( ) print } forall (\\n) print } ifelse } def\n";
    for (const auto& p : grid) {
        ps += "[";
        for (double x : p) ps += " " + Num(x);
        ps += " ] run\n";
    }
    support::ScratchDir dir("kzr-gs");
    const std::string file = dir.Write("f.ps", ps);
    const support::CommandResult gs =
        support::RunCommand({"gs", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-q", file});
    if (!gs.ran || gs.status != 0) {
        result.error = "gs failed: " + gs.output.substr(0, 400);
        return result;
    }
    std::istringstream lines(gs.output);
    std::string line;
    std::vector<double> ours(static_cast<std::size_t>(n));
    for (const auto& p : grid) {
        if (!std::getline(lines, line)) {
            result.error = "gs answered fewer lines than points";
            return result;
        }
        if (line == "ERR") {
            ++result.skipped;
            continue;
        }
        std::vector<double> stack;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            stack.push_back(word == "true" ? 1.0 : word == "false" ? 0.0 : std::strtod(word.c_str(), nullptr));
        }
        f.Eval(p.data(), ours.data());
        ++result.points;
        for (int j = n - 1, k = static_cast<int>(stack.size()) - 1; j >= 0; --j, --k) {
            double y = k >= 0 ? stack[k] : 0.0;
            const std::vector<double>& range = impl.GetRange();
            y = std::min(std::max(y, range[2 * j]), range[2 * j + 1]);
            const double diff = std::fabs(ours[j] - y) / std::max(1.0, std::fabs(y));
            if (diff > result.max_diff || std::isnan(diff)) {
                result.max_diff = std::isnan(diff) ? 1e300 : diff;
                std::string at;
                for (double x : p) at += Num(x) + " ";
                result.worst = "at [" + at + "] output " + std::to_string(j) + ": ours " + Num(ours[j]) +
                               ", gs " + Num(y);
            }
        }
    }
    result.ran = true;
    return result;
}

}  // namespace kzr::PDF::testing
