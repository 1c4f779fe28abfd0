// Appearances of sticky notes, sounds and file attachments: fixed vector
// icons written as content text, tinted with the annotation colour.
#include "PDF/Annots/Kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "PDF/AnnotOptions.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

// Names the source in failure reports and validity checks.
constexpr char kIconAppFile[] = "PDF/Annots/IconAppearances";

// One icon: the text drawn before the annotation's colour is set, the text
// drawn after it, and the icon's box from the origin. The colour text (an
// "rg" of the colour) stands between the two where coloured is set.
struct IconArt {
    // Holds the parts that must lie under the tinted shape or keep their own colour, such as the
    // black shadow bars of the Graph icon or the sound waves of the Speaker. Where more text
    // follows, it has to end in a blank, because the pieces are joined without a separator.
    const char* before;
    // Fills with the annotation's colour until the text sets another fill. The Note icon paints
    // its sheet in the tint and then switches to black with "0 g" for the writing lines, so the
    // order inside the string decides which parts are tinted.
    const char* after;
    // Width and height become the box given to the finished stream and need not be equal: the
    // Paperclip is 7 x 17, the PushPin 14 x 20 and the Tag 20 x 16.
    double width;
    double height;
    // False for the Unknown row alone, whose text paints nothing, so a colour would have no use
    // there.
    bool coloured;
};

// The values index kIconArt directly, so both must keep the same order; a swapped pair compiles
// and draws the wrong icon. The last enumerator gives the table its size: a row too many is a
// compile error, but a new enumerator without a row leaves an entry with null texts at the end.
enum IconArtIndex : int {
    e_art_comment, e_art_key, e_art_help, e_art_new_paragraph, e_art_paragraph, e_art_insert, e_art_note,
    e_art_check, e_art_circle, e_art_cross, e_art_star, e_art_right_arrow, e_art_speaker, e_art_mic, e_art_graph, e_art_push_pin, e_art_paperclip, e_art_tag,
    e_art_unknown, e_art_count
};

// clang-format off
constexpr IconArt kIconArt[e_art_count] = {
    // Comment
    {"",
     "0 G 0 i 0.60 w 4 M 1 j 0 J []0 d 6.03 4.26 m 3.66 4.26 l 1.84 4.26 0.36 5.74 0.36 "
         "7.56 c 0.36 14.33 l 0.36 16.15 1.84 17.63 3.66 17.63 c 16.32 17.63 l 18.14 17.63 "
         "19.62 16.15 19.62 14.33 c 19.62 7.56 l 19.62 5.74 18.14 4.26 16.32 4.26 c 9.07 4.25 l "
         "4.93 0.32 l 6.03 4.26 l h B 0 g 3.87 14.41 m 16.11 14.41 l 16.28 14.41 16.41 14.28 "
         "16.41 14.11 c 16.41 13.94 16.28 13.81 16.11 13.81 c 3.87 13.81 l 3.70 13.81 3.57 "
         "13.94 3.57 14.11 c 3.57 14.28 3.70 14.41 3.87 14.41 c h 3.87 11.23 m 16.11 11.23 l "
         "16.28 11.23 16.41 11.10 16.41 10.93 c 16.41 10.76 16.28 10.63 16.11 10.63 c 3.87 "
         "10.63 l 3.70 10.63 3.57 10.76 3.57 10.93 c 3.57 11.10 3.70 11.23 3.87 11.23 c h 3.87 "
         "8.05 m 12.85 8.05 l 13.02 8.05 13.15 7.92 13.15 7.75 c 13.15 7.58 13.02 7.45 12.85 "
         "7.45 c 3.87 7.45 l 3.70 7.45 3.57 7.58 3.57 7.75 c 3.57 7.92 3.70 8.05 3.87 8.05 c h "
         "f ",
     20, 20, true},
    // Key
    {"",
     "0 G 0 i 10.44 9.17 m 11.87 11.26 11.38 14.01 9.30 15.55 c 7.20 17.11 4.18 16.95 2.28 "
         "15.21 c 0.39 13.46 0.22 10.67 1.91 8.74 c 3.58 6.82 6.56 6.36 8.83 7.69 c 8.83 7.69 l "
         "12.92 3.92 l 11.51 2.62 l 12.49 1.71 l 13.89 3.01 l 14.59 2.36 l 13.47 1.33 l 14.31 "
         "0.55 l 15.44 1.58 l 15.71 1.33 l 17.33 2.82 l h 5.98 13.21 m 5.98 12.43 5.30 11.79 "
         "4.45 11.79 c 3.59 11.79 2.91 12.43 2.91 13.21 c 2.91 14.00 3.59 14.63 4.45 14.63 c "
         "5.30 14.63 5.98 14.00 5.98 13.21 c h f 0.59 w 4 M 1 j 0 J []0 d 10.44 9.17 m 11.87 "
         "11.26 11.38 14.01 9.30 15.55 c 7.20 17.11 4.18 16.95 2.28 15.21 c 0.39 13.46 0.22 "
         "10.67 1.91 8.74 c 3.58 6.82 6.56 6.36 8.83 7.69 c 8.83 7.69 l 12.92 3.92 l 11.51 2.62 "
         "l 12.49 1.71 l 13.89 3.01 l 14.59 2.36 l 13.47 1.33 l 14.31 0.55 l 15.44 1.58 l 15.71 "
         "1.33 l 17.33 2.82 l h 5.98 13.21 m 5.98 12.43 5.30 11.79 4.45 11.79 c 3.59 11.79 2.91 "
         "12.43 2.91 13.21 c 2.91 14.00 3.59 14.63 4.45 14.63 c 5.30 14.63 5.98 14.00 5.98 "
         "13.21 c h S 0 0 1 RG 8.88 8.66 m 16.93 1.36 l 17.13 1.58 l 9.08 8.88 l h f ",
     20, 20, true},
    // Help
    {"",
     "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 19.62 9.96 m 19.62 15.28 15.31 19.59 9.99 19.59 c "
         "4.67 19.59 0.36 15.28 0.36 9.96 c 0.36 4.64 4.67 0.33 9.99 0.33 c 15.31 0.33 19.62 "
         "4.64 19.62 9.96 c h B 1 1 1 rg 5.58 12.07 m 5.58 14.04 6.87 15.77 8.75 16.33 c 10.63 "
         "16.90 12.66 16.16 13.74 14.52 c 14.82 12.88 14.69 10.72 13.43 9.22 c 12.30 8.30 10.95 "
         "8.00 10.95 6.53 c 9.10 6.53 l 9.10 8.30 10.10 9.60 11.71 10.66 c 12.34 11.41 12.40 "
         "12.47 11.86 13.28 c 11.33 14.10 10.33 14.46 9.39 14.18 c 8.46 13.90 7.83 13.05 7.83 "
         "12.07 c h 11.22 4.39 m 11.22 5.13 10.62 5.72 9.88 5.72 c 9.15 5.72 8.55 5.13 8.55 "
         "4.39 c 8.55 3.66 9.15 3.07 9.88 3.07 c 10.62 3.07 11.22 3.66 11.22 4.39 c h B ",
     20, 20, true},
    // NewParagraph
    {"",
     "0 G 0 i 0.58 w 4 M 0 j 0 J []0 d 0.58 8.83 m 6.49 19.37 l 12.39 8.83 l h B 0 0 1 RG "
         "0.97 0.12 m 0.97 7.13 l 2.17 7.13 l 5.40 2.30 l 5.40 7.13 l 6.60 7.13 l 6.60 0.12 l "
         "5.40 0.12 l 2.17 4.95 l 2.17 0.12 l h 7.93 0.12 m 7.93 7.18 l 10.90 7.18 l 11.95 7.18 "
         "12.81 6.38 12.81 5.39 c 12.81 4.40 11.95 3.60 10.90 3.60 c 9.13 3.60 l 9.13 0.12 l h "
         "9.13 4.70 m 10.80 4.70 l 11.25 4.70 11.60 5.01 11.60 5.39 c 11.60 5.77 11.25 6.08 "
         "10.80 6.08 c 9.13 6.08 l h f ",
     20, 20, true},
    // Paragraph
    {"",
     "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 0.52 14.81 m 1.36 19.69 6.83 19.71 10.61 19.43 c "
         "10.61 13.02 10.61 6.73 10.61 0.37 c 10.14 0.37 9.67 0.37 9.01 0.37 c 9.01 6.24 9.01 "
         "11.54 9.01 17.78 c 8.32 17.78 7.86 17.78 7.20 17.78 c 7.20 11.92 7.20 6.19 7.20 0.37 "
         "c 6.69 0.37 6.25 0.37 5.65 0.37 c 5.65 3.29 5.65 5.79 5.65 8.77 c 2.43 8.63 -0.03 "
         "11.59 0.52 14.81 c h B ",
     20, 20, true},
    // Insert
    {"",
     "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 10.01 0.33 m 0.54 0.33 l 5.27 8.35 l 10.01 16.36 l "
         "14.74 8.35 l 19.47 0.33 l 10.01 0.33 l h B ",
     20, 20, true},
    // Note
    {"",
     "0 G 0 i 0.61 w 4 M 0 j 0 J []0 d 11.07 0.36 m 17.69 7.15 l 17.50 4.60 17.00 2.30 "
         "15.70 1.35 c 14.40 0.60 12.80 0.40 11.07 0.36 c h B 10.97 0.42 m 0.38 0.40 l 0.38 "
         "19.65 l 17.62 19.65 l 17.62 6.84 l h B 0 g 4.48 15.91 m 13.67 15.91 l 13.87 15.91 "
         "14.03 15.75 14.03 15.55 c 14.03 15.36 13.87 15.20 13.67 15.20 c 4.48 15.20 l 4.28 "
         "15.20 4.12 15.36 4.12 15.55 c 4.12 15.75 4.28 15.91 4.48 15.91 c h 4.48 12.16 m 13.67 "
         "12.16 l 13.87 12.16 14.03 12.00 14.03 11.80 c 14.03 11.61 13.87 11.45 13.67 11.45 c "
         "4.48 11.45 l 4.28 11.45 4.12 11.61 4.12 11.80 c 4.12 12.00 4.28 12.16 4.48 12.16 c h "
         "4.47 8.41 m 11.15 8.41 l 11.35 8.41 11.51 8.25 11.51 8.05 c 11.51 7.86 11.35 7.70 "
         "11.15 7.70 c 4.47 7.70 l 4.28 7.70 4.12 7.86 4.12 8.05 c 4.12 8.25 4.28 8.41 4.47 "
         "8.41 c h f ",
     20, 20, true},
    // Check
    {"",
     " 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1 0 0 1 7.1836 1.2061 cm 0 0 m 6.691 11.152 11.31 "
         "14.196 v 10.773 15.201 9.626 16.892 8.155 17.587 c 2.293 10.706 -0.255 4.205 y -4.525 "
         "9.177 l -6.883 5.608 l h b ",
     20, 20, true},
    // Circle: a ring
    {"",
     "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 19.60 10.00 m 19.60 15.30 15.30 19.60 10.00 19.60 c "
         "4.70 19.60 0.40 15.30 0.40 10.00 c 0.40 4.70 4.70 0.40 10.00 0.40 c 15.30 0.40 19.60 "
         "4.70 19.60 10.00 c h B 1 1 1 rg 14.80 10.00 m 14.80 12.65 12.65 14.80 10.00 14.80 c "
         "7.35 14.80 5.20 12.65 5.20 10.00 c 5.20 7.35 7.35 5.20 10.00 5.20 c 12.65 5.20 14.80 "
         "7.35 14.80 10.00 c h B ",
     20, 20, true},
    // Cross
    {"",
     "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 3.50 0.50 m 10.00 7.00 l 16.50 0.50 l 19.50 3.50 l "
         "13.00 10.00 l 19.50 16.50 l 16.50 19.50 l 10.00 13.00 l 3.50 19.50 l 0.50 16.50 l "
         "7.00 10.00 l 0.50 3.50 l h B ",
     20, 20, true},
    // Star
    {"",
     "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 10.00 18.90 m 7.71 12.46 l 0.87 12.27 l 6.29 8.09 l "
         "4.36 1.53 l 10.00 5.40 l 15.64 1.53 l 13.71 8.09 l 19.13 12.27 l 12.29 12.46 l h B ",
     20, 20, true},
    // RightArrow
    {"",
     "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 0.50 6.50 m 10.50 6.50 l 10.50 2.00 l 19.50 10.00 l "
         "10.50 18.00 l 10.50 13.50 l 0.50 13.50 l h B ",
     20, 20, true},
    // Speaker
    {"0 G 0 i 0.59 w 4 M 0 j 1 J []0 d  12.08 9.68 m 14.61 7.90 12.08 5.37 v S 13.77 11.99 "
         "m 19.05 8.29 13.77 3.01 v S 15.74 14.56 m 24.10 8.70 15.74 0.35 v S ",
     " 1 j 0 J  9.68 14.38 m 5.43 10.05 l 5.43 10.05 l 0.38 10.05 l 0.38 5.01 l 5.43 5.01 l "
         "5.43 5.03 l 9.68 0.70 l 9.68 14.38 l h B 0.2 w 0 j  5.19 10.07 m 5.19 5.09 l S ",
     20, 20, true},
    // Mic
    {"",
     "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 1.45 12.13 m 1.94 3.44 l 3.72 3.47 l 4.30 12.13 l h "
         "B 0 g 5.26 14.78 m 5.26 16.08 4.20 17.14 2.89 17.14 c 1.58 17.14 0.52 16.08 0.52 "
         "14.78 c 0.52 13.47 1.58 12.41 2.89 12.41 c 4.20 12.41 5.26 13.47 5.26 14.78 c h B 1 1 "
         "0 RG 1.19 12.12 m 4.60 12.12 l 4.60 12.92 l 1.19 12.92 l h B 2.83 3.45 m 2.90 1.20 "
         "5.50 0.59 7.60 1.40 c 9.60 2.20 11.00 4.37 12.42 3.90 c S ",
     20, 20, true},
    // Graph
    {"1 1 1 rg 0 G 0 i 0.39 w 4 M 1 j 0 J []0 d 19.65 0.24 m 0.27 0.24 l 0.27 19.62 l 19.65 "
         "19.62 l 19.65 0.24 l h B 0 g 9.43 1.35 m 6.34 1.35 l 6.34 10.24 l 9.43 10.24 l 9.43 "
         "1.35 l h B 4.98 1.35 m 1.89 1.35 l 1.89 14.53 l 4.98 14.53 l 4.98 1.35 l h B 13.88 "
         "1.35 m 10.79 1.35 l 10.79 17.60 l 13.88 17.60 l 13.88 1.35 l h B 18.34 1.35 m 15.24 "
         "1.35 l 15.24 13.16 l 18.34 13.16 l 18.34 1.35 l h B ",
     "8.89 1.90 m 5.79 1.90 l 5.79 10.78 l 8.89 10.78 l 8.89 1.90 l h B 4.44 1.90 m 1.34 "
         "1.90 l 1.34 15.07 l 4.44 15.07 l 4.44 1.90 l h B 13.34 1.90 m 10.25 1.90 l 10.25 "
         "18.14 l 13.34 18.14 l 13.34 1.90 l h B 17.79 1.90 m 14.70 1.90 l 14.70 13.70 l 17.79 "
         "13.70 l 17.79 1.90 l h B",
     20, 20, true},
    // PushPin
    {"",
     "0 G 0 i 0.61 w 4 M 1 j 0 J []0 d 6.63 6.35 m 7.04 0.36 l 7.40 6.35 l h B -0.51 6.16 m "
         "14.37 6.16 l 14.37 7.90 12.20 9.30 10.30 9.60 c 10.30 15.60 l 11.60 16.10 12.40 17.00 "
         "12.40 17.90 c 12.40 18.90 10.00 19.63 6.93 19.63 c 3.86 19.63 1.46 18.90 1.46 17.90 c "
         "1.46 17.00 2.26 16.10 3.56 15.60 c 3.56 9.60 l 1.66 9.30 -0.51 7.90 -0.51 6.16 c h B "
         "0.20 w 4.30 16.30 m 9.60 16.30 l S 4.30 10.20 m 9.60 10.20 l S ",
     14, 20, true},
    // Paperclip
    {"",
     "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 3.81 4.64 m 3.81 12.84 l 3.81 13.16 3.49 13.42 3.11 "
         "13.42 c 2.73 13.42 2.40 13.16 2.40 12.84 c 2.40 2.42 l 2.40 1.68 3.13 1.08 4.03 1.08 "
         "c 4.93 1.08 5.66 1.68 5.66 2.42 c 5.66 14.06 l 5.66 15.02 4.71 15.80 3.54 15.80 c "
         "2.37 15.80 1.42 15.02 1.42 14.06 c 1.42 6.06 l 1.42 5.85 1.21 5.68 0.95 5.68 c 0.69 "
         "5.68 0.48 5.85 0.48 6.06 c 0.48 14.06 l 0.48 15.45 1.85 16.57 3.54 16.57 c 5.23 16.57 "
         "6.60 15.45 6.60 14.06 c 6.60 2.42 l 6.60 1.25 5.45 0.31 4.03 0.31 c 2.61 0.31 1.47 "
         "1.25 1.47 2.42 c 1.47 12.84 l 1.47 13.58 2.21 14.19 3.11 14.19 c 4.01 14.19 4.75 "
         "13.58 4.75 12.84 c 4.75 4.64 l 3.81 4.43 4.02 4.26 4.28 4.26 c 4.54 4.26 4.75 4.43 "
         "4.75 4.64 c h B ",
     7, 17, true},
    // Tag
    {"",
     "0 i 1.44 7.99 m 6.80 15.63 l 19.58 15.63 l 19.58 0.35 l 6.80 0.35 l h 4.68 7.98 m "
         "4.68 7.46 4.25 7.03 3.73 7.03 c 3.21 7.03 2.78 7.46 2.78 7.98 c 2.78 8.50 3.21 8.93 "
         "3.73 8.93 c 4.25 8.93 4.68 8.50 4.68 7.98 c h f 0 G 0.59 w 4 M 1 j 0 J []0 d 1.44 "
         "7.99 m 6.80 15.63 l 19.58 15.63 l 19.58 0.35 l 6.80 0.35 l h 4.68 7.98 m 4.68 7.46 "
         "4.25 7.03 3.73 7.03 c 3.21 7.03 2.78 7.46 2.78 7.98 c 2.78 8.50 3.21 8.93 3.73 8.93 c "
         "4.25 8.93 4.68 8.50 4.68 7.98 c h S 0 g 7.30 11.19 m 16.50 11.19 l 16.50 11.86 l 7.30 "
         "11.86 l h 7.30 7.63 m 16.50 7.63 l 16.50 8.30 l 7.30 8.30 l h 7.30 4.06 m 14.16 4.06 "
         "l 14.16 4.74 l 7.30 4.74 l h f 3.47 7.98 m 2.60 8.90 1.20 9.16 0.50 8.40 c S 0.50 "
         "8.40 m 0.20 7.20 0.70 5.50 1.40 4.60 c S 1.40 4.60 m 1.90 3.60 1.60 2.50 1.00 1.90 c "
         "S ",
     20, 16, true},
    // Unknown
    {"1 G",
     "",
     20, 20, false},
};
// clang-format on

// A colour component as a standard stream writes a double (six significant
// digits, shortest form), held to 0 to 1 first; where that form would take
// an exponent, which content syntax has not, the same digits in plain
// notation.
std::string IconColorNumber(double v) {
    // Negative zero is replaced by plain 0 as well, so no "-0" gets into the content.
    if (!(v > 0)) v = 0;  // also NaN
    if (v > 1) v = 1;
    char text[48];
    // Six significant digits: a third is written as "0.333333", one half as "0.5" and full
    // intensity as "1".
    std::snprintf(text, sizeof text, "%g", v);
    // After the clamping an exponent can only come from a small value, below 0.0001. Zero prints
    // as "0" and returns here, which keeps it away from the logarithm below.
    if (!std::strchr(text, 'e')) return text;
    // Counts the decimals needed for six significant digits. For 0.00001234 the logarithm is about
    // -4.9, its floor -5, and 5 + 5 gives 10 decimals: "0.0000123400".
    const int digits = 5 - int(std::floor(std::log10(v)));
    // The cap of 20 decimals keeps the text well within the buffer. Anything too small to show in
    // 20 decimals comes out as zeros and is trimmed to "0".
    std::snprintf(text, sizeof text, "%.*f", digits > 20 ? 20 : digits, v);
    std::string plain = text;
    while (plain.size() > 1 && plain.back() == '0') plain.pop_back();
    // When the zeros were all that stood behind the point, the point is left over and goes too, so
    // "0." becomes "0".
    if (plain.back() == '.') plain.pop_back();
    return plain;
}

// "r g b rg ": white without a colour array, else the colour as RGB.
std::string IconColorText(const Annot& annot) {
    Common::ColorComponents rgb(1, 1, 1, 0);
    // An annotation with no colour components keeps the white set above; other component counts
    // are brought to RGB, since the text always uses the rg operator.
    if (annot.GetColorCompNum() != 0) rgb = annot.GetColorAsRGB();
    // The blank at the end is needed: the icon text that follows often starts with a number, which
    // would run into the operator. An orange of 1, 0.5, 0 gives "1 0.5 0 rg ".
    return IconColorNumber(rgb[0]) + " " + IconColorNumber(rgb[1]) + " " + IconColorNumber(rgb[2]) + " rg ";
}

// /ca alone (1 when absent): an icon's fill does not fall back to /CA.
double IconFillOpacity(const Annot& annot) {
    SDF::Obj* ca = annot.GetSDFObj()->FindObj(SDF::Name("ca"));
    // The entry may be a reference, so it is resolved before its kind is tested. Anything but a
    // number counts as fully opaque.
    ca = ca ? ca->Resolve(true) : nullptr;
    return ca && ca->IsNumber() ? ca->GetNumber() : 1.0;
}

// An opacity counts as translucent when it is below 1 in steps of 1/1024.
bool IconTranslucent(double opacity) { return std::nearbyint(opacity * 1024) < 1024; }

// Writes the icon into the refresh target, or into a new stream that
// becomes the normal appearance. With_opacity: an opacity below 1 is set
// through the state /G0 of the stream's own resources.
void WriteIconAppearance(Annot& annot, const AppearanceRefreshOptions* options, const IconArt& art,
                         bool with_opacity) {
    // Options may be null, which means the same as having no target: a new stream is made and
    // attached to the annotation.
    SDF::Obj* target = options ? options->GetRefreshTarget() : nullptr;
    const double fill = IconFillOpacity(annot);
    const double stroke = annot.GetStrokeOpacity();
    // The comparison is made on rounded steps: 0.9996 x 1024 is 1023.6, rounds to 1024 and counts
    // as opaque, while 0.999 gives 1023 and is translucent. This avoids a graphics state for a
    // difference that can't be seen.
    const bool fill_translucent = with_opacity && IconTranslucent(fill);
    const bool stroke_translucent = with_opacity && IconTranslucent(stroke);
    const bool state = fill_translucent || stroke_translucent;

    // The state is selected first so that it covers the whole icon, the untinted parts included.
    // The same flag decides below whether /G0 is put in the resources; the two must agree, or the
    // content would name a state that is not there.
    std::string content = state ? "/G0 gs " : "";
    content += art.before;
    if (art.coloured) content += IconColorText(annot);
    content += art.after;

    SDF::Obj* stream = target;
    if (target) {
        // Replaces the content of the caller's stream in place, so references to that stream stay
        // valid. No document is needed on this path.
        target->SetStreamData(reinterpret_cast<const UInt8*>(content.data()), content.size(), nullptr);
    } else {
        SDF::SDFDoc* doc = annot.GetSDFObj()->GetDoc();
        // A new stream has to be an indirect object, and that needs a document to belong to. The
        // check comes before anything is created or changed.
        if (!doc) {
            Common::ReportText({"doc", __LINE__, kIconAppFile, "WriteIconAppearance"},
                               "Annotation is not in a document");
        }
        stream = SDF::CreateIndirectStream(*doc, StringRef(content));
    }
    if (state) {
        // Built from the outside in, each call giving the dictionary for the next: Resources, then
        // ExtGState, then G0. This is done after the stream is chosen, so it serves a refresh
        // target and a new stream alike.
        SDF::Obj* g0 = SDF::PutDict(*SDF::PutDict(*SDF::PutDict(*stream, "Resources"), "ExtGState"), "G0");
        // An opaque value is left out, which leaves that opacity as it is when the icon is drawn.
        // A translucent fill with an opaque stroke thus writes ca without CA.
        if (fill_translucent) SDF::PutNumberByName(*g0, "ca", fill);
        if (stroke_translucent) SDF::PutNumberByName(*g0, "CA", stroke);
        SDF::PutName(*g0, "Type", "ExtGState");
        // Makes ca and CA count as opacity and not as shape, which matters when the icon is drawn
        // inside a transparency group.
        SDF::PutBool(*g0, "AIS", false);
    }
    // The box is that of the artwork from the origin, not the annotation's rectangle: a Paperclip
    // passes 0, 0, 7, 17 wherever it sits on the page.
    AddDefaultApp(stream, Rect(0, 0, art.width, art.height));
    // Attached last, so a failure in an earlier step leaves the annotation with the appearance it
    // had. With a target the annotation's appearance entry is not touched here.
    if (!target) annot.SetAppearance(stream, Annot::e_normal);
}

// Icon kinds that are no value of the table are internal errors.
[[noreturn]] void BadIconKind(const char* function) {
    // The report throws and does not come back, which is what lets the switches below end in this
    // call without returning a row.
    Common::ReportText({"false", __LINE__, kIconAppFile, function}, "invalid enum value");
}

// Gives a reference into the constant table, so nothing is copied or owned. A new icon value needs
// a case here as well as a row in the table, or it ends in the error of the default branch.
const IconArt& NoteArt(int icon) {
    switch (icon) {
        case Text::e_Comment: return kIconArt[e_art_comment];
        case Text::e_Key: return kIconArt[e_art_key];
        case Text::e_Help: return kIconArt[e_art_help];
        case Text::e_NewParagraph: return kIconArt[e_art_new_paragraph];
        case Text::e_Paragraph: return kIconArt[e_art_paragraph];
        case Text::e_Insert: return kIconArt[e_art_insert];
        case Text::e_Note:
        case Text::e_Unknown: return kIconArt[e_art_note];
        case Text::e_Check: return kIconArt[e_art_check];
        default: BadIconKind("Text::RefreshAppearanceImpl");
    }
}

// Note names outside the icon table that have pictures of their own; any
// other name is drawn as a Note.
const IconArt& UnlistedNoteArt(const Text& note) {
    SDF::Obj* name = note.GetSDFObj()->FindObj(SDF::Name("Name"));
    // The result is checked again below, because resolving can change what the entry is; a missing
    // entry stays null and leaves the text empty.
    name = name ? name->Resolve(true) : nullptr;
    std::string text;
    if (name && name->IsName()) text = name->GetName();
    // The name is accepted as a string too. An entry of another kind leaves the text empty, which
    // matches none of the names below.
    if (name && name->IsString()) text = name->GetAsPDFText();
    // The comparison is exact, so "circle" in lower case is drawn as a Note.
    if (text == "Circle") return kIconArt[e_art_circle];
    if (text == "Cross") return kIconArt[e_art_cross];
    if (text == "Star") return kIconArt[e_art_star];
    if (text == "RightArrow") return kIconArt[e_art_right_arrow];
    return kIconArt[e_art_note];
}

// Differs from the notes in its fallback: an unknown attachment icon gets the row that paints
// nothing, and the name is not looked at for further pictures.
const IconArt& AttachmentArt(int icon) {
    switch (icon) {
        case FileAttachment::e_Graph: return kIconArt[e_art_graph];
        case FileAttachment::e_PushPin: return kIconArt[e_art_push_pin];
        case FileAttachment::e_Paperclip: return kIconArt[e_art_paperclip];
        case FileAttachment::e_Tag: return kIconArt[e_art_tag];
        case FileAttachment::e_Unknown: return kIconArt[e_art_unknown];
        default: BadIconKind("FileAttachment::RefreshAppearanceImpl");
    }
}

}  // namespace

void Text::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kIconAppFile, "RefreshAppearanceImpl");
    const int icon = GetIcon();
    // The name entry is read for icons that GetIcon does not know, so "Star" or "Cross" still get
    // their own picture while the listed kinds go straight to their row.
    const IconArt& art = icon == e_Unknown ? UnlistedNoteArt(*this) : NoteArt(icon);
    // A note is a 20 x 20 square that keeps its upper left corner.
    SDF::Obj* target = options ? options->GetRefreshTarget() : nullptr;
    // The rectangle is read from and written back to the same place, chosen by target, so a
    // refresh into a given stream stays consistent with itself.
    const Rect r = GetTargetUnnormalizedRect(target);
    // A rectangle of 100, 700, 130, 750 becomes 100, 730, 120, 750. Doing it again gives the same
    // result, so repeated refreshes do not move the note.
    SetTargetRect(Rect(r.x1, r.y2 - 20, r.x1 + 20, r.y2), target);
    WriteIconAppearance(*this, options, art, true);
}

void Sound::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kIconAppFile, "RefreshAppearanceImpl");
    // Each icon other than the microphone is drawn as a speaker, so an unknown one is no error
    // here, in contrast to the switches above.
    const IconArt& art = GetIcon() == e_Mic ? kIconArt[e_art_mic] : kIconArt[e_art_speaker];
    // The false leaves opacity out: no graphics state is written, and a sound is drawn opaque even
    // if the annotation has ca or CA. Its rectangle is not changed either.
    WriteIconAppearance(*this, options, art, false);
}

void FileAttachment::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kIconAppFile, "RefreshAppearanceImpl");
    // The rectangle stays as it is, unlike that of a note. The icon is looked up before anything
    // is written, so an invalid kind fails with the old appearance still in place.
    WriteIconAppearance(*this, options, AttachmentArt(GetIcon()), true);
}

}  // namespace kzr::PDF::Annots
