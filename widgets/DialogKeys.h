#pragma once

class QAbstractButton;
class QKeyEvent;

namespace oxel_gui {

// Escape does what the dialog's close button does, and only while that
// button may be used (shown and enabled: a running job that disabled it
// keeps the dialog open). True when the key was Escape (taken either way).
bool closeOnEscape(QKeyEvent* event, QAbstractButton* closeButton);

} // namespace oxel_gui
