#pragma once

// Hands the model and imageset wizard steps of the models library to the
// annotation screen's import wizards; call before the screen is built.
void installAnnotationPickerSteps();

// Hands the training wizard's annotation-set and state-distribution pages to
// the gallery's "State Distribution" wizard; call before the gallery is built.
void installGalleryStateDistributionSteps();
