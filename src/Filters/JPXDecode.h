#pragma once
// JPEG 2000: JPXDecode turns JP2/JPX files, raw codestreams and Motion
// JPEG 2000 files (the first frame of the first video track) into rows of
// 8-bit samples; GetImagePropertiesWithOffset reads an image's size,
// components, bit depth and colour description without decoding; JPXEncode
// writes rows of samples as a JP2 file. OpenJPEG does the coding; its headers
// stay in the .cpp, and its errors become our exceptions.
//
// Two ways out of JPXDecode, one row per window:
// - components: when the codestream has exactly the expected component count
//   and a known colour description (colour code not 0), rows of those
//   components interleaved, one byte each at the requested bits per
//   component (with expand_low_precision and fewer than 8 bits a value v
//   becomes (v + 1) x 2^(8 - bits) - 1);
// - converted: otherwise every pixel is converted to the colour space that
//   an image without a fitting one of its own takes from the header: grey
//   for a greyscale file, CMYK for a CMYK one (one or four bytes), else red,
//   green, blue (a fourth byte of 255 with four_channels, which always
//   asks for RGB), from gray, sYCC, CMYK or RGB; a palette image gives its
//   palette's colours (the components way gives its indices).
// Either way a channel definition box (cdef) decides which component is
// which colour: the colours come in the order it associates them, then the
// components it names no colour for (an opacity channel among them), in
// codestream order. JPXOutput::e_opacity asks instead for the opacity
// channel alone, one byte per pixel scaled to 8 bits (the image's soft mask
// in its data); an image without one throws "JPX image has no opacity
// channel".
// The constructor copies the whole source into memory, reads the header and
// decodes. Data that is no JPEG 2000 throws "unable to read JPX codestream";
// sizes above the limits of Filters/FilterLimits.h throw before anything is
// allocated. A codestream that breaks off keeps the decoded part (the rest
// zero) with a warning report.
#include <memory>

#include "Filters/Filter.h"

namespace kzr::Filters {

class FilterReader;
class MemoryFilter;

// Colour codes of JPXImageProperties::color_code.
enum JPXColorCode : Int32 {
    e_jpx_unknown = 0,   // no known colour description
    e_jpx_cmyk = 1,      // four components, CMYK
    e_jpx_srgb = 2,      // three components, sRGB (or sYCC)
    e_jpx_gray = 3,      // one component, greyscale
    e_jpx_one = 4,       // one component of another colour description
    e_jpx_raw = 5,       // a raw codestream: no colour description at all
    e_jpx_other = 6,     // the file's colour description matches its components
};

// What a JPXDecode delivers (see above).
enum class JPXOutput { e_samples, e_opacity };

struct JPXImageProperties {
    Int32 width = 0;
    Int32 height = 0;
    Int32 num_components = 0;      // of the codestream
    Int32 color_channels = 0;      // of the JP2 colour description (0: raw codestream)
    Int32 bits_per_component = 0;  // of component 0
    Int32 color_code = e_jpx_unknown;
    // JP2 enumerated colour space (16 sRGB, 17 grey, 18 sYCC, 12 CMYK, ...),
    // 0 for an ICC profile or none.
    Int32 enum_cs = 0;
    // Component index of an opacity channel declared by the channel
    // definition box (the image's SMaskInData): the first for the whole
    // image, else the first for any colour; -1 when none, or when it names
    // no component of the codestream.
    Int32 alpha_component = -1;
};

class JPXDecode : public BufFilter {
public:
    // expected_components: of the image's colour space, -1 without one.
    JPXDecode(FilterPtr source, int expected_components, bool four_channels, int bits_per_component,
              bool expand_low_precision, JPXOutput output = JPXOutput::e_samples);
    ~JPXDecode() override;

    const char* GetName() const override { return "JPXDecode"; }
    void Flush() override {}
    UInt64 Process() override;

    // Reads the properties of the data from `offset` bytes into `input`;
    // false on any failure.
    static bool GetImagePropertiesWithOffset(FilterPtr input, Int64 offset, JPXImageProperties& props);

    const JPXImageProperties& GetProperties() const { return m_props; }
    // Bytes per output row, and whether the rows are converted (to RGB, or
    // to grey or CMYK: GetConvertedColours).
    UInt64 GetRowSize() const { return m_buf_size; }
    bool IsRGBOutput() const { return m_rgb && m_converted_colours == 3; }
    int GetConvertedColours() const { return m_rgb ? m_converted_colours : 0; }

    struct Image;

private:
    JPXImageProperties m_props;
    std::unique_ptr<Image> m_image;
    std::unique_ptr<unsigned char[]> m_row_buf;
    JPXOutput m_output;
    UInt32 m_next_row = 0;
    bool m_rgb = false;            // converted rather than the components as coded
    int m_converted_colours = 3;   // of converted rows: 1 grey, 3 RGB, 4 CMYK
    bool m_four_channels;
    int m_bits;
    bool m_expand;
    bool m_finished = false;
};

// Codes `height` rows of `bytes_per_row` bytes (components interleaved, 8
// bits each) read from `samples` as a JP2 file in a new memory filter, ready
// for reading. color_code: 0 or 1 grey, 2 or 3 sRGB, 4 CMYK. The coding is
// reversible, in twelve quality layers: decoding all of them gives the
// samples back exactly, fewer a lossy approximation. The jp2 flag asks for
// a JP2 file; without it the file is a JPX file (JPX brand, reader
// requirements) that JP2 readers read as well.
std::unique_ptr<MemoryFilter> JPXEncode(FilterReader& samples, int width, int height, int bytes_per_row,
                                        int color_code, int components, bool jp2);

}  // namespace kzr::Filters
