#pragma once

// Hands the model and imageset wizard steps of the models library to the
// annotation screen's import wizards; call before the screen is built.
void installAnnotationPickerSteps();
