// Sampled functions: against a plain multilinear reference written here
// (with /Encode, /Decode and 1 to 32 bit samples), the edge cases of the
// table, the faults of damaged tables, and the evaluation cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FunctionTestUtil.h"
#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/FunctionLimits.h"
#include "PDF/Function/Sampled.h"

namespace kzr::PDF {
namespace {

using testing::FailedCondition;
using testing::FailureOf;
using testing::FunctionDoc;
using testing::HexStream;

// Samples packed most significant bit first, without padding.
std::string Pack(const std::vector<UInt64>& raw, int bits) {
    std::string out;
    UInt64 acc = 0;
    int held = 0;
    for (UInt64 v : raw) {
        for (int b = bits - 1; b >= 0; --b) {
            acc = (acc << 1) | ((v >> b) & 1);
            if (++held == 8) {
                out.push_back(static_cast<char>(acc));
                acc = 0;
                held = 0;
            }
        }
    }
    if (held) out.push_back(static_cast<char>(acc << (8 - held)));
    return out;
}

std::string Numbers(const std::vector<double>& v) {
    std::string out = "[";
    for (double x : v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g ", x);
        out += text;
    }
    return out + "]";
}

// The sampled function as the PDF reference describes it, computed the
// plain way: clip x to the domain, encode, clip to the grid, interpolate
// between the 2^m surrounding samples, decode, clip to the range.
struct Reference {
    int m, n, bits;
    std::vector<int> size;
    std::vector<double> domain, encode, decode, range;
    std::vector<UInt64> raw;

    void Eval(const double* in, double* out) const {
        std::vector<int> lo(m), hi(m);
        std::vector<double> f(m);
        for (int i = 0; i < m; ++i) {
            const double x = std::min(std::max(in[i], domain[2 * i]), domain[2 * i + 1]);
            double e = encode[2 * i] + (x - domain[2 * i]) * (encode[2 * i + 1] - encode[2 * i]) /
                                           (domain[2 * i + 1] - domain[2 * i]);
            e = std::min(std::max(e, 0.0), static_cast<double>(size[i] - 1));
            lo[i] = static_cast<int>(std::floor(e));
            hi[i] = std::min(lo[i] + 1, size[i] - 1);
            f[i] = e - lo[i];
        }
        const double max = std::pow(2.0, bits) - 1;
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int c = 0; c < (1 << m); ++c) {
                double w = 1;
                long index = 0;
                long stride = 1;
                for (int i = 0; i < m; ++i) {
                    const bool up = (c >> i) & 1;
                    w *= up ? f[i] : 1 - f[i];
                    index += (up ? hi[i] : lo[i]) * stride;
                    stride *= size[i];
                }
                sum += w * static_cast<double>(raw[index * n + j]) / max;
            }
            const double y = decode[2 * j] + sum * (decode[2 * j + 1] - decode[2 * j]);
            out[j] = std::min(std::max(y, range[2 * j]), range[2 * j + 1]);
        }
    }

    std::string Object() const {
        return HexStream("/FunctionType 0 /Domain " + Numbers(domain) + " /Range " + Numbers(range) +
                             " /Encode " + Numbers(encode) + " /Decode " + Numbers(decode) + " /Size " +
                             Numbers(std::vector<double>(size.begin(), size.end())) +
                             " /BitsPerSample " + std::to_string(bits),
                         Pack(raw, bits));
    }
};

TEST(Sampled, EqualsMultilinearReferenceForEveryBitDepth) {
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int bits : {1, 2, 4, 8, 12, 16, 24, 32}) {
        for (int m = 1; m <= 3; ++m) {
            Reference r{m, 2, bits, {}, {}, {}, {}, {}, {}};
            long count = r.n;
            for (int i = 0; i < m; ++i) {
                r.size.push_back(2 + static_cast<int>(random() % 4));
                count *= r.size.back();
                r.domain.push_back(-1 + i);
                r.domain.push_back(2 + i);
                // Reversed or partial encodings, as files have them.
                const bool reverse = (i + bits) % 2 == 1;
                r.encode.push_back(reverse ? r.size.back() - 1 : 0.5);
                r.encode.push_back(reverse ? 0 : r.size.back() - 1);
            }
            r.decode = {0.2, 0.9, 1, -1};
            r.range = {0, 1, -0.8, 0.8};
            const UInt64 mask = bits == 64 ? ~UInt64{0} : (UInt64{1} << bits) - 1;
            for (long s = 0; s < count; ++s) r.raw.push_back(random() & mask);
            FunctionDoc doc({r.Object()});
            const Function f(doc.Get(2));
            ASSERT_EQ(f.GetInputCardinality(), m);
            ASSERT_EQ(f.GetOutputCardinality(), 2);
            for (int trial = 0; trial < 200; ++trial) {
                double in[3];
                // Inside the domain: outside it the input is not limited
                // (only the encoded value is), see OutsideTheDomain.
                for (int i = 0; i < m; ++i) in[i] = r.domain[2 * i] + 3 * unit(random);
                double ours[2], expected[2];
                f.Eval(in, ours);
                r.Eval(in, expected);
                for (int j = 0; j < 2; ++j) {
                    ASSERT_NEAR(ours[j], expected[j], 1e-12) << bits << " bits, " << m << " inputs";
                }
            }
        }
    }
}

// One input, /Size [2], samples 0 and 255 unless given.
std::string Ramp(const std::string& extra, const std::string& bytes = std::string("\x00\xff", 2)) {
    return HexStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 " + extra, bytes);
}

double Eval1(const Function& f, double x) {
    double out[4] = {};
    f.Eval(&x, out);
    return out[0];
}

TEST(Sampled, TableEdges) {
    FunctionDoc doc({Ramp(""), Ramp("/Encode [1 0]"), Ramp("/Decode [1 0]"),
                     HexStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
                               std::string("\x00\x0F\xFF", 3)),
                     HexStream("/FunctionType 0 /Domain [0 7] /Range [0 1] /Size [8] /BitsPerSample 1",
                               std::string("\xA5", 1))});
    const Function ramp(doc.Get(2));
    EXPECT_DOUBLE_EQ(Eval1(ramp, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(Eval1(ramp, 1), 1);
    EXPECT_DOUBLE_EQ(Eval1(ramp, -3), 0);
    EXPECT_DOUBLE_EQ(Eval1(ramp, 7), 1);
    EXPECT_DOUBLE_EQ(Eval1(Function(doc.Get(3)), 0.25), 0.75);
    EXPECT_DOUBLE_EQ(Eval1(Function(doc.Get(4)), 0), 1);
    const Function twelve(doc.Get(5));  // 0x000 and 0xFFF
    EXPECT_DOUBLE_EQ(Eval1(twelve, 0), 0);
    EXPECT_DOUBLE_EQ(Eval1(twelve, 1), 1);
    const Function one(doc.Get(6));  // 1 0 1 0 0 1 0 1
    const double bits[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Eval1(one, i), bits[i]) << i;
    // NaN inputs read the first sample rather than an index out of nothing.
    EXPECT_EQ(Eval1(ramp, std::nan("")), 0);
}

// The input is not limited to the domain; its encoded value is limited to
// the grid. With an /Encode that maps the domain inside the grid, an input
// beyond the domain therefore reaches past the encoded interval.
TEST(Sampled, OutsideTheDomainOnlyTheEncodedValueIsLimited) {
    FunctionDoc doc({HexStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 "
                               "/Encode [0.5 1.5]",
                               std::string("\x00\x80\xff", 3))});
    const Function f(doc.Get(2));
    EXPECT_DOUBLE_EQ(Eval1(f, 0), 0.5 * 128 / 255);
    EXPECT_DOUBLE_EQ(Eval1(f, -0.25), 0.25 * 128 / 255);  // e = 0.25
    EXPECT_DOUBLE_EQ(Eval1(f, -5), 0);                    // e limited to 0
    EXPECT_DOUBLE_EQ(Eval1(f, 2), 1);                     // e = 2.5 limited to 2
}

TEST(Sampled, DamagedTablesFailAtConstruction) {
    struct Case {
        const char* defect;
        std::string object;
        const char* message;
    };
    const std::string base = "/FunctionType 0 /Domain [0 1] /Range [0 1] ";
    const std::vector<Case> cases = {
        {"no range", HexStream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", "ab"),
         "Sampled function is missing the range"},
        {"size of two for one input", HexStream(base + "/Size [2 2] /BitsPerSample 8", "abcd"),
         "The function has invalid sample size."},
        {"encode of two inputs", Ramp("/Encode [0 1 0 1]"), "The function has invalid Encode array."},
        {"decode of 2n+2", Ramp("/Decode [0 1 0 1]"), "The function has invalid Decode array."},
        {"no bits per sample", HexStream(base + "/Size [2]", "ab"),
         "The dictionary does not contain required key: BitsPerSample"},
        {"one byte short", Ramp("", std::string("\x00", 1)), "BitsPerSample per sample is not valid."},
        // The faults: each is rejected before anything is allocated.
        {"size 0", HexStream(base + "/Size [0] /BitsPerSample 8", ""), "The function has invalid sample size."},
        {"size -3", HexStream(base + "/Size [-3] /BitsPerSample 8", ""), "The function has invalid sample size."},
        {"size 0.5", HexStream(base + "/Size [0.5] /BitsPerSample 8", "ab"),
         "The function has invalid sample size."},
        {"bits 3", HexStream(base + "/Size [2] /BitsPerSample 3", "ab"), "The function has invalid BitsPerSample."},
        {"bits 0", HexStream(base + "/Size [2] /BitsPerSample 0", "ab"), "The function has invalid BitsPerSample."},
        {"bits 64", HexStream(base + "/Size [2] /BitsPerSample 64", "abcdefghabcdefgh"),
         "The function has invalid BitsPerSample."},
        {"size product past 32 bits",
         HexStream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] "
                   "/BitsPerSample 8",
                   "ab"),
         "The function's sample table is too large."},
        {"size product wrapping to a small 32-bit number",
         HexStream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65537] /BitsPerSample 8", "ab"),
         "The function's sample table is too large."},
        {"huge size", HexStream(base + "/Size [99999999999999] /BitsPerSample 8", "ab"),
         "The function's sample table is too large."},
        // A table the stream does not hold fails when the data ends, after
        // at most one chunk, not after allocating what /Size claims.
        {"table far larger than the stream",
         HexStream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [4096 4096] "
                   "/BitsPerSample 32",
                   "abcdefgh"),
         "BitsPerSample per sample is not valid."},
    };
    for (const Case& c : cases) {
        FunctionDoc doc({c.object});
        EXPECT_EQ(FailureOf([&] { Function f(doc.Get(2)); }), c.message) << c.defect;
    }
}

// A sampled function of m inputs with /Size 2 for the first and 1 for the
// others: samples 0 and 255.
std::string ManyInputs(int m) {
    std::string domain, size;
    for (int i = 0; i < m; ++i) {
        domain += "0 1 ";
        size += i == 0 ? "2 " : "1 ";
    }
    return HexStream("/FunctionType 0 /Domain [" + domain + "] /Range [0 1] /Size [" + size +
                         "] /BitsPerSample 8",
                     std::string("\x00\xff", 2));
}

TEST(Sampled, CacheFromSixInputs) {
    FunctionDoc doc({ManyInputs(5), ManyInputs(6)});
    const Function five(doc.Get(2));
    const Function six(doc.Get(3));
    EXPECT_FALSE(static_cast<Funct::Sampled*>(five.GetImpl())->HasCache());
    auto* sampled = static_cast<Funct::Sampled*>(six.GetImpl());
    ASSERT_TRUE(sampled->HasCache());
    double in[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    double a = 0, b = 0, c = 0;
    six.Eval(in, &a);
    six.Eval(in, &b);
    EXPECT_EQ(a, b);
    EXPECT_DOUBLE_EQ(a, 0.5);
    EXPECT_EQ(sampled->GetCache()->Size(), 1u);
    in[0] = 0.5 + 1e-12;  // the same quantised key: the first result
    six.Eval(in, &c);
    EXPECT_EQ(c, a);
    EXPECT_EQ(sampled->GetCache()->Size(), 1u);
    in[0] = 0.75;
    six.Eval(in, &c);
    EXPECT_DOUBLE_EQ(c, 0.75);
    EXPECT_EQ(sampled->GetCache()->Size(), 2u);
}

// Evaluated at ever new points (a shading drawn at a fine resolution), the
// cache stays within its byte budget and keeps answering correctly.
TEST(Sampled, CacheStaysWithinItsBudgetAtManyDistinctInputs) {
    FunctionDoc doc({ManyInputs(6)});
    const Function six(doc.Get(2));
    auto* sampled = static_cast<Funct::Sampled*>(six.GetImpl());
    ASSERT_TRUE(sampled->HasCache());
    std::size_t largest = 0;
    for (int i = 0; i < 400000; ++i) {
        const double x = (i + 0.5) / 400000.0;
        double in[6] = {x, 0.5, 0.5, 0.5, 0.5, 0.5};
        double out = 0;
        six.Eval(in, &out);
        ASSERT_NEAR(out, x, 1e-9) << i;
        largest = std::max(largest, sampled->GetCache()->HeldBytes());
    }
    EXPECT_LE(largest, FunctionLimits::kMaxEvalCacheBytes + 4096);
    EXPECT_GT(sampled->GetCache()->Size(), 0u);
}

TEST(Sampled, MoreThan28InputsFailAtEvaluation) {
    FunctionDoc doc({ManyInputs(28), ManyInputs(29)});
    const Function ok(doc.Get(2));
    std::vector<double> in(29, 0.25);
    double out = 0;
    ok.Eval(in.data(), &out);
    EXPECT_DOUBLE_EQ(out, 0.25);
    const Function many(doc.Get(3));
    // The storage-capacity failure names its cause in the condition.
    EXPECT_EQ(FailedCondition([&] { many.Eval(in.data(), &out); }),
              "new_size is over the maximum capacity of AlignedBuffer.");
    // The failed evaluation left no entry: it fails again.
    EXPECT_EQ(FailedCondition([&] { many.Eval(in.data(), &out); }),
              "new_size is over the maximum capacity of AlignedBuffer.");
}

}  // namespace
}  // namespace kzr::PDF
