#include "Layout/Model/ContentNode.h"
