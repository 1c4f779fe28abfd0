// Hand-written calculator programs, together using every operator, against
// Ghostscript running them as PostScript over a grid of inputs (within 1e-5,
// relative above magnitude 1: Ghostscript computes in single precision).
// Skipped without Ghostscript.
//
// Where the calculator's rules differ from PostScript by design the grids
// stay away: round takes halves away from zero (PostScript: up), integers
// are 32-bit (Ghostscript's are 64-bit, which shows in bitshift by 32 or
// more and in right shifts of negative numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FunctionTestUtil.h"
#include "GhostscriptCompare.h"
#include "PDF/Function/Function.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

struct GsCase {
    const char* program;
    const char* domain;
    const char* range;
};

const std::vector<GsCase> kGsCases = {
    {"{ abs }", "-3 3", "-10 10"},
    {"{ add }", "-2 2 -1 5", "-10 10"},
    {"{ cvi exch cvi exch and }", "-20 20 -7 9", "-100 100"},
    {"{ atan }", "-1 1 -1 1", "0 360"},
    {"{ cvi exch cvi exch bitshift }", "0 255 -8 8", "-100000 100000"},
    {"{ ceiling }", "-3.03 3.41", "-10 10"},
    {"{ floor }", "-3.03 3.41", "-10 10"},
    {"{ truncate }", "-3.03 3.41", "-10 10"},
    {"{ round }", "-3.03 3.41", "-10 10"},
    {"{ 2 copy add 3 1 roll mul }", "-2 2 -1 3", "-100 100 -100 100"},
    {"{ cos }", "-360 360", "-1 1"},
    {"{ sin }", "-360 360", "-1 1"},
    {"{ cvi }", "-5.3 5.7", "-10 10"},
    {"{ cvr 2 div }", "-5 5", "-10 10"},
    {"{ div }", "-2 2 -2 2", "-1000 1000"},
    {"{ dup mul }", "-3 3", "0 10"},
    {"{ eq { 1 } { 0 } ifelse }", "0 1 0 1", "0 1"},
    {"{ exch sub }", "-2 2 -1 1", "-10 10"},
    {"{ exch abs exch exp }", "-3 3 -2 2", "0 1000"},
    {"{ 0.3 gt false or true and }", "0 1", "0 1"},
    {"{ 0.3 ge true xor }", "0 1", "0 1"},
    {"{ ge }", "0 1 0 1", "0 1"},
    {"{ le }", "0 1 0 1", "0 1"},
    {"{ lt }", "0 1 0 1", "0 1"},
    {"{ ne }", "0 1 0 1", "0 1"},
    {"{ gt }", "0 1 0 1", "0 1"},
    {"{ cvi exch cvi exch idiv }", "-50 50 -7 7", "-100 100"},
    {"{ cvi exch cvi exch mod }", "-50 50 -7 7", "-100 100"},
    {"{ dup 0.2 gt { 2 mul } if }", "0 1", "0 2"},
    {"{ 0.2 gt { 1 } if }", "0 1", "0 1"},
    {"{ dup 0 lt { neg 1 } { dup 1 gt { 2 } { 3 } ifelse } ifelse mul }", "-2 2", "-10 10"},
    {"{ 1 index add }", "-1 1 0 2", "-10 10 -10 10"},
    {"{ abs 0.001 add ln }", "-4 4", "-10 10"},
    {"{ abs 0.001 add log }", "-4 4", "-10 10"},
    {"{ ln }", "0.5 4", "-10 10"},
    {"{ neg }", "-3 3", "-10 10"},
    {"{ cvi not }", "-40 40", "-100 100"},
    {"{ 0 gt not }", "-1 1", "0 1"},
    {"{ cvi exch cvi exch or }", "-20 20 -7 9", "-100 100"},
    {"{ cvi exch cvi exch xor }", "-20 20 -7 9", "-100 100"},
    {"{ pop }", "0 1 0 1", "0 1"},
    {"{ abs sqrt }", "-4 4", "0 10"},
    {"{ exch }", "0 1 0 1", "0 1 0 1"},
    {"{ 3 copy 3 -1 roll mul add 4 1 roll add add }", "0 1 0 1 0 1", "-10 10 -10 10"},
    {"{ 2 index 2 index sub 3 1 roll pop pop }", "0 1 0 1 0 1", "-10 10 -10 10"},
    {"{ 0 index 360 mul sin exch 4 exch sub 1 roll }", "0 1", "-1 1"},
    // The DeviceN tint transform of the corpus's colorspace_atan.pdf: at
    // x = 1 the angle of (cos 360, sin 360) is 0, not 360.
    {"{ pop exch 360 mul dup sin exch cos atan 360 div sub abs .1 exch sub dup 0 lt { pop 0 } if 10 mul sqrt "
     "1 exch sub dup dup }",
     "0 1 0 1 0 1", "0 1 0 1 0 1"},
    // A separation-to-CMYK tint transform as files write them.
    {"{ dup 0.1 mul exch dup 0.9 mul exch dup 0.3 mul exch 0 mul }", "0 1", "0 1 0 1 0 1 0 1"},
};

TEST(PostScriptGhostscript, HandWrittenProgramsCoverEveryOperator) {
    if (!support::HaveTool("gs")) KZR_SKIP_MISSING("gs (ghostscript)");
    // Every operator appears in some program.
    const char* operators[] = {"abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
                               "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
                               "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
                               "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
                               "truncate", "xor"};
    for (const char* op : operators) {
        bool found = false;
        for (const GsCase& c : kGsCases) found = found || std::string(c.program).find(std::string(" ") + op + " ") != std::string::npos;
        EXPECT_TRUE(found) << op;
    }
    long points = 0, skipped = 0;
    double worst = 0;
    for (const GsCase& c : kGsCases) {
        testing::FunctionDoc doc({testing::TextStream(
            std::string("/FunctionType 4 /Domain [") + c.domain + "] /Range [" + c.range + "]", c.program)});
        Function f(doc.Get(2));
        const testing::GsComparison r = testing::CompareWithGhostscript(f, c.program);
        ASSERT_TRUE(r.ran) << c.program << ": " << r.error;
        EXPECT_LE(r.max_diff, 1e-5) << c.program << " " << r.worst;
        points += r.points;
        skipped += r.skipped;
        worst = std::max(worst, r.max_diff);
    }
    std::printf("%zu programs, %ld grid points compared with gs, %ld skipped (gs error), max difference %.3g\n",
                kGsCases.size(), points, skipped, worst);
}

}  // namespace
}  // namespace kzr::PDF
