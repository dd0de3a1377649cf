#include "annotation/canvas/ResizeBoxes.h"
