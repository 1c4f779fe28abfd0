/*
 * Low() returns constant 0, but compiling it needs High/High.h and Generated.h on the include
 * path.
 */
#include "Low/Low.h"
#include "High/High.h"
#include "Generated.h"
int Low() { return 0; }
