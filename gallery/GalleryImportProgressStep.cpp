/*
 * Shows the progress of a running import and offers a way to stop it. The dialog does no importing
 * itself: its owner reports through onImportProgressChange, onImportDone and onErrorOccured, and a
 * click on Stop goes out as signalCancelImport. showEvent puts all widgets and both result flags
 * back to their starting state, so one dialog can serve several imports, provided it is shown
 * before the reports of the next one arrive. A finished import closes the dialog, whereas an error
 * leaves it open with the reason until the user closes it.
 */
#include "gallery/GalleryImportProgressStep.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"

#include <QVariant>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

// Shared by the constructor and showEvent, which has to restore the text after onErrorOccured
// cleared it.
const char* const kWaitText = "Importing has begun. It may take\n a while, please wait.";

QFont interFont(int points, int weight = QFont::Normal)
{
    QFont font(QStringLiteral("Inter"), points, weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The returned row has no parent yet; the addLayout call that receives it takes ownership.
QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

GalleryImportProgressStep::GalleryImportProgressStep(QWidget* parent) : QDialog(parent)
{
    // Comes before the labels, whose fonts ask for Inter by name.
    loadInterFonts();
    IconRegistry::instance();
    setFixedSize(430, 540);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setProperty("type", QStringLiteral("import_export_dialog"));

    auto* outer = new QVBoxLayout(this);
    outer->setMargin(0);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 25, 0, 45);
    auto* inner = new QWidget(this);
    inner->setFixedSize(430, 500);
    outer->addWidget(inner);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addSpacing(10);
    auto* closeRow = new QHBoxLayout();
    closeRow->setContentsMargins(0, 0, 30, 0);
    m_close = new wxImageButton(QSize(30, 30), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    // Stays disabled while the import runs; a stop, an error or the end of the import enables it.
    m_close->setEnabled(false);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::close);
    closeRow->addStretch();
    closeRow->addWidget(m_close);
    layout->addLayout(closeRow);
    layout->addSpacing(40);

    m_sandTimer = new wxImage(inner, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Training/synching_sandtimer.svg")),
                              88, 88);
    layout->addLayout(centred(m_sandTimer));
    layout->addSpacing(30);

    auto* title = new QLabel(QStringLiteral("Importing..."), inner);
    title->setFixedSize(196, 42);
    title->setFont(interFont(35, 63));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("line-height:42px;text-align:center;color:#FFFFFF;font-size:35px;"));
    layout->addLayout(centred(title));
    layout->addSpacing(15);

    m_explanation = new QLabel(QString::fromLatin1(kWaitText), inner);
    QLabel* explanation = m_explanation;
    explanation->setFixedSize(294, 50);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setFont(interFont(18));
    explanation->setStyleSheet(QStringLiteral("line-height:17px;color:#BDBDBD;font-size:18px;"));
    auto* explanationRow = new QHBoxLayout();
    explanationRow->addStretch();
    // The two spacings and the label fill the inner widget exactly: 68 + 294 + 68 = 430.
    explanationRow->addSpacing(68);
    explanationRow->addWidget(explanation);
    explanationRow->addSpacing(68);
    explanationRow->addStretch();
    layout->addLayout(explanationRow);

    auto* statusRow = new QHBoxLayout();
    m_chart = new wxProgressChart(30, inner);
    m_status = new QLabel(QStringLiteral("Importing in progress"), inner);
    m_status->setFont(interFont(14));
    m_status->setStyleSheet(QStringLiteral("line-height:17px;color:#BDBDBD;font-size:14px;"));
    statusRow->addStretch();
    statusRow->addWidget(m_chart);
    statusRow->addSpacing(10);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    layout->addLayout(statusRow);

    layout->addSpacing(20);
    m_error = new QLabel(inner);
    m_error->setFont(interFont(14));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("line-height:17px;color:red;font-size:14px;"));
    layout->addLayout(centred(m_error));
    layout->addSpacing(20);

    m_stop = new wxButtonRed(QStringLiteral("Stop Importing"), inner);
    m_stop->setFixedSize(154, 40);
    m_stop->setStyleSheet(QStringLiteral("border: 1px solid #F25555; border-radius: 4px; color: #F25555;"));
    QSizePolicy keep = m_stop->sizePolicy();
    // The hidden Stop button keeps its place in the layout, so the rows around it do not shift
    // when an import ends.
    keep.setRetainSizeWhenHidden(true);
    m_stop->setSizePolicy(keep);
    // Without focus the button cannot be pressed from the keyboard, so a stray space bar does not
    // stop the import.
    m_stop->setFocusPolicy(Qt::NoFocus);
    connect(m_stop, &QAbstractButton::clicked, this, &GalleryImportProgressStep::onStopClicked);
    layout->addLayout(centred(m_stop));
    layout->addSpacing(20);

    m_done = new wxButton(inner, QStringLiteral("Done"));
    m_done->setFixedSize(156, 40);
    m_done->setProperty("type", QStringLiteral("green_button"));
    // Appears only in onErrorOccured, since a normal end closes the dialog without a click.
    m_done->hide();
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::close);
    layout->addLayout(centred(m_done));
}

void GalleryImportProgressStep::showEvent(QShowEvent* event)
{
    // Undoes what the previous run left behind: Stop hidden, the close button enabled, an error
    // text, a filled chart or a visible Done button.
    m_stop->show();
    m_close->setEnabled(false);
    m_status->setText(QStringLiteral("Importing in progress"));
    m_explanation->setText(QString::fromLatin1(kWaitText));
    m_error->clear();
    m_chart->setValue(0);
    m_done->hide();
    m_failed = false;
    // An earlier import's success says nothing of this one.
    m_succeeded = false;
    QDialog::showEvent(event);
}

void GalleryImportProgressStep::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes it; no other key does anything either.
    event->accept();
}

void GalleryImportProgressStep::onImportProgressChange(float percent)
{
    m_chart->setValue(percent);
}

void GalleryImportProgressStep::onImportDone(bool success)
{
    // Stored before close() because closing a visible QDialog goes through reject(). The dialog's
    // result code is therefore Rejected even after a successful import, and this flag is what
    // tells the two apart.
    m_succeeded = success;
    m_status->setText(success ? QStringLiteral("Import Completed") : QStringLiteral("Import stopped"));
    m_stop->hide();
    m_close->setEnabled(true);
    // Closes for both outcomes, so the status text set above is hardly seen.
    close();
}

void GalleryImportProgressStep::onErrorOccured(QString error)
{
    qDebug().noquote() << error;
    // m_succeeded needs no change here, as showEvent already set it to false for this run.
    m_failed = true;
    // The import has ended: the hint to wait no longer holds, its reason does.
    m_explanation->clear();
    m_error->setText(error);
    m_status->setText(QStringLiteral("Import stopped"));
    m_stop->hide();
    m_close->setEnabled(true);
    // The dialog stays open so that the error can be read; Done and the close button now both
    // close it.
    m_done->show();
}

void GalleryImportProgressStep::onStopClicked()
{
    // Goes out first, so directly connected receivers have handled the cancel request before the
    // buttons change. The dialog does not close itself here: it waits for onImportDone or for the
    // user.
    emit signalCancelImport();
    m_stop->hide();
    m_close->setEnabled(true);
    m_status->setText(QStringLiteral("Import stopped"));
    // Paints the new state at once, even if the GUI thread is kept busy afterwards. Other pending
    // events are handled here as well, including a click on the close button just enabled, so the
    // dialog may already be closed when this returns.
    QCoreApplication::processEvents();
}

} // namespace oxel_gui
