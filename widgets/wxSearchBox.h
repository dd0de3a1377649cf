#pragma once
#include <QLineEdit>
#include <QSize>

namespace oxel_gui {

// Filter box of lists and galleries. A magnifier is painted at the right;
// while the focused box holds text it turns into a cross, and a left click
// released in the bottom-right 40 x 40 square clears the text.
class wxSearchBox : public QLineEdit
{
    Q_OBJECT
public:
    wxSearchBox(QWidget* parent, const QSize& iconSize);

    // 1 to 150 characters, none of * ? < > | " / : % &.
    static const QString& validatorPattern();

    // Whether a name is shown for the search text: its letters appear in
    // the name, whatever their case; blanks round the text do not count, so
    // a text of blanks alone shows everything.
    static bool matches(const QString& name, const QString& searchText);

    // Where the current image is drawn.
    QRect imageRect() const;
    // True while the clear cross shows instead of the magnifier.
    bool showsClearImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize m_iconSize;
};

} // namespace oxel_gui
