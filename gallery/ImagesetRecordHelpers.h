#pragma once
#include "gallery/GalleryState.h"

#include <string>

// True for "POLYGON((x y,x y,x y,x y,x y))" closed, with five points, starting
// at its smallest corner (by x, then y) and with edges that alternate between
// vertical and horizontal: an axis-parallel rectangle in canonical order.
bool isRectangleWkt(const std::string& wkt);
