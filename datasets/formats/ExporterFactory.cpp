#include "datasets/formats/ExporterFactory.h"
#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/LabelMeExporter.h"
#include "datasets/formats/YoloDarknetExporter.h"
#include "datasets/formats/YoloV3Exporter.h"
#include "datasets/formats/YoloV4Exporter.h"
#include "datasets/formats/YoloV5Exporter.h"

namespace ImportExport {

std::unique_ptr<DatasetExporter> makeDatasetExporter(int format)
{
    switch (format) {
    case LabelMe:
        return std::make_unique<LabelMeExporter>();
    case COCO:
        return std::make_unique<CocoExporter>();
    case YoloDarknet:
        return std::make_unique<YoloDarknetExporter>();
    case YoloV3:
        return std::make_unique<YoloV3Exporter>();
    case YoloV4:
        return std::make_unique<YoloV4Exporter>();
    case YoloV5:
        return std::make_unique<YoloV5Exporter>();
    default:
        return nullptr;
    }
}

} // namespace ImportExport
