#pragma once
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

// A rich tool tip: a light rounded card with a large title line and an
// optional smaller text line. The owner moves and shows it.
class wxToolTip : public QWidget
{
    Q_OBJECT
public:
    // Two lines; never smaller than 234 x 84.
    wxToolTip(const QString& title, const QString& text, QWidget* parent, bool translucent);
    // One line; never smaller than 234 x 54.
    wxToolTip(const QString& text, QWidget* parent, bool translucent);

    QLabel* topLabel() const { return m_top; }
    QLabel* bottomLabel() const { return m_bottom; }
    bool isFilled() const { return m_fill; }
    // Off: no light card; a style sheet's background shows instead.
    void setFilled(bool fill);
    // The dark card the program's tips use: white title and a grey line
    // that both read at 4.5 : 1 or better on it.
    void setDark();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(bool translucent);

    QLabel* m_top = nullptr;
    QLabel* m_bottom = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_fill = true;
};

} // namespace oxel_gui
