#pragma once
// The decode chain of streams: one decoder per entry of a stream's /Filter,
// stacked on the filter that delivers the data so far.
//
// Names, compared byte for byte with the whole name:
//   FlateDecode, Fl       FlateDecode (zlib data), then the predictor
//   LZWDecode, LZW        LZWDecode (EarlyChange, default 1), then the predictor
//   ASCII85Decode, A85    ASCII85Decode
//   ASCIIHexDecode, AHx   ASCIIHexDecode
//   RunLengthDecode, RL   RunLengthDecode
//   _kzrLZMA              LZMADecode (our private name; no predictor)
//   Crypt                 see StreamCreateDecodeFilter
//   DCTDecode, DCT        DCTDecode (ColorTransform, -1 when absent)
//   CCITTFaxDecode, CCF   CCITTFaxDecode (K, EndOfLine, EncodedByteAlign,
//                         Columns, Rows, EndOfBlock, BlackIs1,
//                         DamagedRowsBeforeError); a negative Columns takes
//                         the image's /Width when larger, else fails with
//                         "CCITTFaxDecode Columns is negative"; Rows is
//                         raised to the image's /Height
//   JBIG2Decode           JBIG2Decode of the image's /Width and /Height, with
//                         the decoded JBIG2Globals stream
//   JPXDecode             JPXDecode expecting the components of the image's
//                         /ColorSpace (-1 when the stream layer cannot tell)
//                         at its /BitsPerComponent (default 8)
// The image entries come from `stream`'s dictionary. The private name
// PNGCompress is recognised but not available in this build: it fails with
// "Unsupported filter: PNGCompress" before anything is built.
// Every other name fails with "Unknown filter"; so do the names decoders
// give themselves ("LZMADecode", "BrotliDecode"), which are not PDF filters.
//
// Parameters are read only from a dictionary; any other object counts as
// none. Numbers are truncated toward zero into 32-bit integers (values out of
// that range are clamped to it, NaN reads as 0). A value of the wrong kind
// fails with the object interface's exception. No parameter sizes anything
// without the decoder's own limits (Filters/FilterLimits.h).
#include "Filters/Filter.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Stacks the decoder named by `name` (a Name, or an Indirect of one) with
// `params` (may be null) on `input` (may be empty) and answers the new head,
// which owns the chain. `stream` (may be null) is the stream being decoded.
//
// On success `input` is empty, except for "Crypt" in a document with a
// decryptor: the result is then the stream's raw, undecrypted data and the
// input stays with the caller, who discards it. "Crypt" in a document
// without one (or for a stream without document) makes the warning report
// "Bad Crypt stm" and answers the input itself. "Crypt" without a stream
// fails with "Crypt filter needs its stream".
//
// When it fails before a decoder is built (unknown or unsupported name, a
// parameter of the wrong kind) the input stays in the caller's handle; a
// decoder or predictor that fails to build takes the input with it.
// Failures name the function "StreamCreateDecodeFilter" and the file
// "SDF/Stream".
Filters::FilterPtr StreamCreateDecodeFilter(Obj* name, Obj* params, Filters::FilterPtr& input, Obj* stream);

// Wraps `chain` in the predictor the parameters ask for: none for a missing
// or dictionary-less /Predictor, or one of 1 or less; the TIFF predictor for
// 2; the PNG predictor for 10 to 15 (each row names its own PNG filter).
// Columns, Colors and BitsPerComponent default to 1, 1 and 8. Any other
// /Predictor fails with "Unknown predictor function." (the chain is dropped).
Filters::FilterPtr StreamCreatePredictorFilter(Obj* params, Filters::FilterPtr chain);

}  // namespace kzr::SDF
