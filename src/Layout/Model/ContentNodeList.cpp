#include "Layout/Model/ContentNodeList.h"
#include "Layout/Model/iContentNode.h"
