#pragma once
// FlateDecode and FlateEncode: the buffered filters of the PDF filter
// "FlateDecode", on zlib.
//
// FlateDecode inflates a zlib (or, with the raw flag, a raw deflate) stream
// read in place from its source filter's windows. It never sizes anything by a
// length the data claims: each Process fills at most its own buffer. Damage is
// not an error for a reader: the bytes decoded before it are delivered, the
// warning report "Flate stream is corrupt." is made and the stream ends. A
// stream cut short ends silently after the last bytes zlib can produce; bytes
// after the end of the compressed stream stay unread in the source.
//
// FlateEncode deflates what is written into it straight into its sink's
// windows. Flush ends the compressed stream and flushes the sink; after that
// the encoder offers no room, so a later write fails. The destructor does not flush. A sink without room
// or a zlib failure throws kzr::Common::Exception and leaves the encoder unusable.
#include "Filters/Filter.h"

namespace kzr::Filters {

class FlateDecode : public BufFilter {
public:
    // `raw`: a deflate stream without zlib header and Adler-32 trailer.
    explicit FlateDecode(FilterPtr source, UInt64 buf_size = 4096, bool raw = false);
    ~FlateDecode() override;

    const char* GetName() const override { return "FlateDecode"; }
    // The source is not flushed.
    void Flush() override {}
    UInt64 Process() override;

private:
    // zlib's stream record, held in place (checked against sizeof(z_stream) in Flate.cpp).
    alignas(8) unsigned char m_zstream[112];
    bool m_ended = false;
};

class FlateEncode : public BufFilter {
public:
    // `level`: negative for zlib's default, otherwise min(level, 9).
    // `raw`: a deflate stream without zlib header and trailer.
    // `tune`: asks for three-byte matches over the whole window; the zlib
    // linked here has no such setting, so it changes nothing.
    explicit FlateEncode(FilterPtr sink, int level = -1, UInt64 buf_size = 4096, bool raw = false,
                         bool tune = false);
    ~FlateEncode() override;

    const char* GetName() const override { return "FlateEncode"; }
    const char* GetDecodeName() const override { return "FlateDecode"; }
    void Flush() override;
    UInt64 Process() override;

    // The level in effect (-1: zlib's default).
    int GetLevel() const { return m_level; }

private:
    alignas(8) unsigned char m_zstream[112];
    int m_level;
    bool m_finished = false;
};

}  // namespace kzr::Filters
