#include "Layout/Markup/MarkupWriter.h"
