#pragma once
#include <QWidget>

namespace oxel_gui {

class wxBaseGraphicsView;

// Holds a zoomable picture view in a layout of its own; the view becomes its
// Qt child.
class wxImageContainer : public QWidget
{
    Q_OBJECT
public:
    wxImageContainer(wxBaseGraphicsView* view, QWidget* parent);

    wxBaseGraphicsView* view() const { return m_view; }
    // Marks a container that only holds its view (the annotation screen's).
    void setUnusedFlag(bool flag) { m_unusedFlag = flag; }
    bool unusedFlag() const { return m_unusedFlag; }

private:
    wxBaseGraphicsView* m_view = nullptr;
    bool m_unusedFlag = false;
};

} // namespace oxel_gui
