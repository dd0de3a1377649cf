#pragma once
#include "storage/Records.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <string>

// Store routines of the gallery: counts and pictures of the folder tiles, and
// the imageset copies and deletions that its worker runs. They run on the
// shared connection under its lock and never throw.

// Number of images rows of the imageset; 0 for an id of 0 or less or on a
// database error.
int countImagesOfImageset(int imagesetId);

// The imageset's image with the lowest id (the caller owns it), or none.
ImageRecord* firstImageOfImageset(int imagesetId);

// "icon.png" in the imageset's own folder, the tile's cached picture; empty
// when the imageset or its session is unknown.
QString imagesetIconPath(int imagesetId);

// Deletes the imageset's images, components (with their ROIs, geometries,
// state links and states) and its row in one transaction, then its folder.
// False, with nothing changed, when the imageset or its session does not
// exist or a statement fails.
bool deleteImagesetById(int imagesetId);

struct CopyReport
{
    bool ok = false;
    // Source image files that did not exist; their rows are copied all the same.
    int missingFiles = 0;
};

// Copies every component, state, image (with its files), ROI, geometry and
// state link of the source into the existing target imageset, all rows in
// one transaction. A failed file copy or statement leaves the target as it
// was (copied files removed) and answers ok false.
CopyReport duplicateImageset(int sourceImagesetId, int targetImagesetId);
