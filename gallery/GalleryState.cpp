/*
 * Holds the two current gallery selections, both empty at start, and copies an imageset row field
 * by field into its record.
 */
#include "gallery/GalleryState.h"

std::optional<Http::DtoImageset> activeImageset;
std::optional<Http::DtoRoiGroup> selectedAnnotationSet;

Http::DtoImageset copyImagesetRecord(const ImagesetRecord& record)
{
    Http::DtoImageset imageset;
    imageset.id = record.id;
    imageset.key = record.key;
    imageset.name = record.name;
    imageset.usage_type = record.usage_type;
    return imageset;
}
