#pragma once
#include <string>

namespace ImportExport {

// Dataset format codes; the import and export workers select the class by
// them, and the export wizard's output formats use the same values 0 to 5.
enum Format
{
    LabelMe = 0,
    COCO = 1,
    YoloDarknet = 2,
    YoloV3 = 3,
    YoloV4 = 4,
    YoloV5 = 5,
    Classification = 6,
};

// The name itself when no imageset of any session has exactly that name
// (case counts), else the name followed by " (n)" for the first free
// n = 1, 2, ... (each candidate built from the given name).
std::string uniqueImagesetName(const std::string& name);

} // namespace ImportExport
