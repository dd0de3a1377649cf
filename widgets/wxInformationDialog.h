#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;

namespace oxel_gui {

class wxButton;
class wxImage;

// A server's (or any outside) text made safe for a rich-text label: markup
// characters escaped, line breaks kept as breaks.
QString escapeServerText(const QString& text);

// Frameless notice of fixed width: close cross, icon, large title, rich text and
// OK. A screen builds one and reuses it; it has no lock signal, the screen
// takes and releases the lock around exec(), which always answers 0.
class dialogInfo : public QDialog
{
    Q_OBJECT
public:
    explicit dialogInfo(QWidget* parent);

    void setIcon(const QPixmap& pixmap);
    void setWarningIcon();
    // The program's own notice, markup allowed.
    void setText(const QString& richText);
    // A text from a server or a file: shown as typed, never as markup.
    void setServerText(const QString& text);

    // Callers may set these directly. The title is plain text; the text label
    // reads rich text, so outside texts go through escapeServerText. Links in
    // it are never opened.
    QLabel* titleLabel = nullptr;
    QLabel* textLabel = nullptr;

    // Shown, the dialog keeps its width and grows in height for a text that
    // does not fit its usual 520 px, so no sentence is cut.
    void setVisible(bool visible) override;

private:
    void fitHeightToText();

    wxButton* m_okButton = nullptr;
    wxImage* m_icon = nullptr;
};

} // namespace oxel_gui
