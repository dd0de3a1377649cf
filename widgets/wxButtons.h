#pragma once
#include <QPushButton>
#include <QString>

namespace oxel_gui {

// Confirm button of dialogs and wizards: green, at least 171 x 40.
class wxButtonGreen : public QPushButton
{
    Q_OBJECT
public:
    explicit wxButtonGreen(const QString& text, QWidget* parent = nullptr);
};

// Cancel button: transparent until setRed(true); always 171 x 40.
class wxButtonRed : public QPushButton
{
    Q_OBJECT
public:
    explicit wxButtonRed(const QString& text, QWidget* parent = nullptr);
    void setRed(bool red);
};

// Neutral button: transparent until setBlue(true); no size constraint.
class wxButtonBlue : public QPushButton
{
    Q_OBJECT
public:
    explicit wxButtonBlue(const QString& text, QWidget* parent = nullptr);
    void setBlue(bool blue);
};

// Plain flat button, Inter 11, 50 high and at least 171 wide.
class wxButton : public QPushButton
{
    Q_OBJECT
public:
    explicit wxButton(QWidget* parent = nullptr, const QString& text = QString());
};

// Flat text link or page number. Its own sheet keeps the background in every
// state and only lightens the text under the mouse and while pressed.
class wxTextButton : public QPushButton
{
    Q_OBJECT
public:
    wxTextButton(QWidget* parent, const QString& text, Qt::Alignment alignment,
                 const QString& textColor);

    void setBackgroundColor(const QString& color);

    // The text-align word of the sheet: "left" for 1, "right" for 2,
    // "center" for 132 and "left" for anything else.
    static QString alignmentWord(Qt::Alignment alignment);

private:
    QString m_textColor;
    Qt::Alignment m_alignment;
};

} // namespace oxel_gui
