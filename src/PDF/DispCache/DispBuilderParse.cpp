/*
 * A parse factory with no parse behind it: it ignores its arguments and ends in KZR_FAIL with a
 * fixed text.
 */
#include "Common/Exception.h"
#include "PDF/DispCache/DispCache.h"

namespace kzr::PDF {

std::unique_ptr<iDispParse> DefaultDispParseFactory(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                                    const DispRecursionSet& recursion) {
    (void)key;
    (void)disp;
    (void)resources;
    (void)recursion;
    KZR_FAIL("The display-list builder is not built in");
}

}  // namespace kzr::PDF
