#pragma once
// Appearances made from image data that XFDF carries ("imagedata", a base64
// data URI of an image file).
namespace kzr::SDF {
class Obj;
class SDFDoc;
}  // namespace kzr::SDF

namespace kzr::FDF {

// Turns the annotation's "imagedata" into its normal appearance (marked
// "__kzrFromImage"); removes "imagedata" in every case. Data that makes no
// appearance is a warning report and the caller goes on; only running out
// of memory or room is thrown.
void IMPL_KZR_FDFDocPutAP(SDF::SDFDoc& doc, SDF::Obj* annot, void* unused);

}  // namespace kzr::FDF
