#include "annotation/canvas/IPolygonEditScene.h"
