/*
 * Splits packed axis table entries and their weight words into plain records, then compares two
 * such lists field by field, so that a failure names the table, the field and the index.
 */
#pragma once
// Axis sampling tables of the slice renderers, unpacked for comparison.
#include <gtest/gtest.h>

#include <vector>

#include "Common/FlexVector.h"
#include "PDF/Render/PDFAGG/AxisSampleMath.h"

namespace kzr { namespace PDF { namespace AxisTableTest {

struct Tap { uint32_t own, code, wo, wn; };

inline std::vector<Tap> Unpack(const FlexVector<uint32_t>& entries, const FlexVector<uint32_t>& weights)
{
    EXPECT_EQ(entries.size(), weights.size());
    std::vector<Tap> out;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // The low half of a weight word is wo and the high half wn: 0x00400010 gives wo 16 and wn
        // 64.
        out.push_back({SampleOwn(entries[i]), SampleCode(entries[i]), weights[i] & 0xFFFF, weights[i] >> 16});
    }
    return out;
}

inline void ExpectTaps(const std::vector<Tap>& got, const std::vector<Tap>& want, const char* what)
{
    // Stops this helper on a length mismatch, before the loop could index past the shorter list.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].own, want[i].own) << what << " at " << i;
        EXPECT_EQ(got[i].code, want[i].code) << what << " at " << i;
        EXPECT_EQ(got[i].wo, want[i].wo) << what << " at " << i;
        EXPECT_EQ(got[i].wn, want[i].wn) << what << " at " << i;
    }
}

}}}  // namespace kzr::PDF::AxisTableTest
