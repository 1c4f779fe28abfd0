/*
 * Builds one colour ramp of a gradient as a PDF function dictionary and appends it to the caller's
 * array, with both end colours made by the same helper.
 */
#include "PDF/ExponentialFunction.h"

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"

namespace kzr::PDF {

namespace {

SDF::Obj* ColourArray(UInt32 argb, bool alpha_only) {
    auto* array = new SDF::Array(3);
    const auto part = [argb](int shift) { return double((argb >> shift) & 0xFFu) / 255.0; };
    // For 0xFF336699 the red part is 0x33, so 51 / 255 = 0.2; alpha_only reads shift 24 on all
    // three rounds, here 1.0 each.
    for (int shift : {16, 8, 0}) array->PushBack(new SDF::Number(part(alpha_only ? 24 : shift)));
    return array;
}

}  // namespace

SDF::Obj* AppendExponentialFunction(SDF::Obj* functions, UInt32 start_argb, UInt32 end_argb, bool alpha_only) {
    KZR_VERIFY(functions && functions->IsArray(), "The functions must be an array.");
    auto* function = new SDF::Dict();
    function->Put(SDF::Name("FunctionType"), new SDF::Number(2));
    // An exponent of 1 makes the blend linear: C0 + x * (C1 - C0).
    function->Put(SDF::Name("N"), new SDF::Number(1));
    auto* domain = new SDF::Array(2);
    domain->PushBack(new SDF::Number(0));
    domain->PushBack(new SDF::Number(1));
    function->Put(SDF::Name("Domain"), domain);
    function->Put(SDF::Name("C0"), ColourArray(start_argb, alpha_only));
    function->Put(SDF::Name("C1"), ColourArray(end_argb, alpha_only));
    return functions->PushBack(function);
}

}  // namespace kzr::PDF
