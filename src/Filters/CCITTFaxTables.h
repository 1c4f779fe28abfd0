#pragma once
// The code tables of ITU-T T.4 and T.6 shared by CCITTFaxDecode and
// CCITTFaxEncode: run-length codes of each colour and the two-dimensional
// mode codes, as (bit length, code bits, value).
#include <cstdint>

namespace kzr::Filters::ccitt {

struct Code {
    std::uint8_t length;
    std::uint16_t bits;
    std::int16_t value;
};

// Terminating codes 0 to 63, indexed by run length.
extern const Code kWhiteTerminating[64];
extern const Code kBlackTerminating[64];
// Make-up codes 64 to 1728 in steps of 64, indexed by run / 64 - 1.
extern const Code kWhiteMakeUp[27];
extern const Code kBlackMakeUp[27];
// The make-up codes 1792 to 2560 of both colours, indexed by (run - 1792) / 64.
extern const Code kExtendedMakeUp[13];

// Modes of two-dimensional coding; vertical modes are kVertical0 + offset
// (offset -3 to 3, positive to the right).
enum Mode : int { kPass = 0, kHorizontal = 1, kVertical0 = 5, kExtension = 9, kEOLMode = 10 };
extern const Code kModes[9];  // pass, horizontal, VL3, VL2, VL1, V0, VR1, VR2, VR3

inline constexpr int kEOLBits = 12;  // eleven 0 bits and a 1
inline constexpr int kMaxRunCodeBits = 13;

// The code of a run of `white` or black pixels of at most 2560 (make-up
// codes above 63, terminating codes below 64).
inline const Code& MakeUpCode(bool white, int run) {
    const int index = run / 64 - 1;
    if (index >= 27) return kExtendedMakeUp[index - 27];
    return white ? kWhiteMakeUp[index] : kBlackMakeUp[index];
}
inline const Code& TerminatingCode(bool white, int run) {
    return (white ? kWhiteTerminating : kBlackTerminating)[run];
}

}  // namespace kzr::Filters::ccitt
