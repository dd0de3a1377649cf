#pragma once
#include "annotation/screen/AnnotationPickerSteps.h"
#include "gallery/screen/StateDistributionSteps.h"

// The model and imageset wizard steps of the models library, for the
// annotation screen's import wizards.
oxel_gui::AnnotationPickerPages annotationPickerSteps();

// The training wizard's annotation-set and state-distribution pages, for the
// gallery's "State Distribution" wizard.
oxel_train_gui::StateDistributionStepsMaker galleryStateDistributionSteps();
