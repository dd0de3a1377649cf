#pragma once
#include "storage/Records.h"

#include <memory>
#include <string>
#include <vector>

// Rows of geometries: the shape of a ROI as WKT text in image pixels, with
// its kind ("rect", "poly").

// The last geometry stepped, or none.
GeometryRecord* selectGeometriesOfRoi(int roi_id);

// Every geometry of the ROI by ascending id; empty (after printing the
// error) when the database fails.
std::vector<GeometryRecord*> selectOrderedGeometriesOfRoi(int roi_id);

// A geometry with a new key; false for a ROI id below 1 or on failure.
bool insertGeometry(int roi_id, const std::string& type, const std::string& wkt);
// Inserts the record's key, type, WKT and ROI id; the new row id or 0.
int insertGeometryRecord(const GeometryRecord* record);
// 0 for an id of 0 or less.
int deleteGeometriesOfRoi(int roi_id);
