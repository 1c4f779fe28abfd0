/*
 * Gives the exception's destructor, its one declared member, an out-of-line definition.
 */
#include "PDF/DispCache/InterruptedException.h"

namespace kzr { namespace PDF {

InterruptedException::~InterruptedException() = default;

}}  // namespace kzr::PDF
