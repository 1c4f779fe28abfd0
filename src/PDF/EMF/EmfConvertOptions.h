#pragma once
// kzr::PDF::EMF::EMF_ConvertOptions: what the caller of one EMF conversion
// says about the fitting of the picture and the drawing of thin features.
// The caller fills it (SetEmfDefaults first) and keeps it alive for the
// conversion; the converter writes only the unhandled-record counters.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr::PDF::EMF {

// Record types 1..122 have one counter each, type t at index t - 1.
constexpr std::size_t kEmfRecordTypeCount = 122;

struct EMF_ConvertOptions {
    // Stored for the converter; no record handling reads it.
    Int32 m_mode = 1;
    // Width of pens thinner than 2 logical units and of the stock pens,
    // before the output scale.
    double m_thinLineWidth = 0.0005;
    // One pixel of a brush bitmap, before the horizontal output scale.
    double m_patternPixelSize = 0.0012;
    // Counts every record that has no handler in m_unhandledRecords.
    bool m_countUnhandledRecords = false;
    std::vector<Int32> m_unhandledRecords = std::vector<Int32>(kEmfRecordTypeCount, 0);
    // Dots per inch for fitting the picture into the target box; 0 fits by
    // the picture frame's size.
    Int32 m_resolution = 0;
    // The box the picture is fitted into; the form's /BBox is
    // [0 0 width height] of it.
    Rect m_targetBox{0, 0, 612, 792};
    // Stored for the converter.
    UInt64 m_reserved = 0;
    // One uniform scale; when false x and y are scaled independently.
    bool m_keepAspectRatio = true;
    // Stored for the converter.
    bool m_secondFlag = true;
    // Appended to the converter's warnings.
    std::string m_pictureName;
    // The records were rewritten from a WMF: changes window extents in
    // MM_TEXT and the text handling.
    bool m_sourceWasWMF = false;
    // Passed to the form made of a PDF embedded in a comment.
    double m_embeddedPdfScale = 1.0;
};

// The flow output names the same record this way.
using EmfConversionSettings = EMF_ConvertOptions;

// Every field to its default; the counters become exactly 122 zeros
// whatever they held.
void SetEmfDefaults(EMF_ConvertOptions& options);

}  // namespace kzr::PDF::EMF
