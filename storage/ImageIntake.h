#pragma once
#include "storage/Records.h"

#include <string>

// Size into which the thumbnail made at intake is fitted.
inline constexpr int kIntakeThumbnailSize = 256;

// Copies the file into a folder of its own inside the imageset's folder,
// makes its "th_" thumbnail (fitted into 256 x 256, after the orientation
// stored in the file), hashes the thumbnail's pixels and inserts the row.
// None when the name is not one safe file-name component, the imageset, its
// session or its folder is missing, or the image cannot be copied, read or
// thumbnailed, or the row cannot be inserted; nothing is left behind then.
ImageRecord* addImageToImageset(const std::string& imageName, const std::string& sourcePath,
                                int imagesetId, int assignType);

// Writes the Base64 data as the image file, hashes the file bytes, inserts
// the row (assigned to the training set, 1) and queues the 224 x 224
// thumbnail on thumbnailQueue. The size is measured as stored. None under
// the same conditions as above, also when the data is no readable image.
ImageRecord* addImageToImagesetQueued(const std::string& imageName, const std::string& base64Data,
                                      int imagesetId);
