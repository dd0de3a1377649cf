#include "annotation/canvas/ShapeObject.h"
