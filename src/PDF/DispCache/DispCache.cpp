#include "PDF/DispCache/DispCache.h"
