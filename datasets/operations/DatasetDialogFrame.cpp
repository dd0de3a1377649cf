#include "datasets/operations/DatasetDialogFrame.h"
#include "core/Fonts.h"
#include "widgets/wxImageButton.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace oxel_train_gui {

namespace {

constexpr int kDialogWidth = 590;

// The dialog keeps its height where the screen has room for it; on a lower
// screen (1366 x 768) it takes the screen's height, so that its buttons stay
// on the screen, and its pages scroll.
class ScreenHeight : public QObject
{
public:
    ScreenHeight(QDialog* dialog, int height) : QObject(dialog), m_dialog(dialog), m_height(height)
    {
        fit();
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        const QWidget* anchor = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : m_dialog;
        const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().height() : m_height;
        m_dialog->setFixedSize(kDialogWidth, std::min(m_height, room));
    }

    QDialog* m_dialog;
    int m_height;
};

} // namespace

DatasetDialogFrame buildDatasetDialogFrame(QDialog* dialog, int height, const QString& title)
{
    loadInterFonts();
    new ScreenHeight(dialog, height);
    dialog->setProperty("type", QStringLiteral("import_export_dialog"));
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    DatasetDialogFrame frame;
    frame.layout = new QVBoxLayout(dialog);
    frame.layout->setContentsMargins(30, 10, 30, 10);
    frame.layout->setSpacing(3);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 0, 0, 0);
    frame.title = new QLabel(title, dialog);
    frame.title->setFont(QFont(QStringLiteral("Inter"), 20));
    frame.title->setMinimumHeight(85);
    frame.title->setProperty("type", QStringLiteral("select_format"));
    frame.close = new oxel_gui::wxImageButton(QSize(36, 36), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                              QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                              QSize(24, 24));
    titleRow->addWidget(frame.title);
    titleRow->addStretch();
    titleRow->addWidget(frame.close);
    frame.layout->addLayout(titleRow);
    frame.layout->addSpacing(10);
    return frame;
}

} // namespace oxel_train_gui
