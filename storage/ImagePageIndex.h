#pragma once
#include <memory>
#include <string>
#include <vector>

// The ids behind the gallery's image pages. For one filter (imageset,
// assignment, annotation status, name or state pattern) it answers every
// matching image id in ascending order, the same ids the page statement
// would step through; a page is then a slice of them and the count their
// number. The lists are kept per filter. A change of images, rois,
// roi_states or states on the shared connection mends them: only the images
// it touched are read again (a changed state drops the state searches). A
// commit by another connection, a new connection or a change of thousands
// of images at once drops them all. Inside an open transaction nothing is
// kept.
namespace imagepage {

struct Filter
{
    int imagesetId = 0;
    std::string pattern;  // LIKE pattern; "%%" is the empty search
    int assignFilter = -1; // -1 any assign_type
    int annotationStatus = 0; // 1 with a ROI, 2 without, anything else both
    bool byState = false;
};

// The matching ids, ascending. Callers hold the database lock; database
// errors reach the caller as SQLite::Exception.
std::shared_ptr<const std::vector<int>> matchingIds(const Filter& filter);

} // namespace imagepage
