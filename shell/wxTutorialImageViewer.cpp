/*
 * Shows one picture at a time and keeps the page box in step with it. The buttons and the page box
 * set m_index and call showCurrentImage, which loads the file again and then selects the matching
 * entry in the page box. When that changes the entry, its signal comes back through goToPage, so
 * m_paths and m_index have to be up to date before the page box is touched.
 */
#include "shell/wxTutorialImageViewer.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxIconButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace oxel_gui {

wxTutorialImageViewer::wxTutorialImageViewer(QWidget* parent) : QWidget(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFixedSize(1000, 600);
    // Stretches a picture over the whole 1000 x 600 label, whatever its own proportions are.
    m_picture->setScaledContents(true);

    IconRegistry* icons = IconRegistry::instance();
    // The radius 25 is half the 50 pixel side set below, which makes the buttons round; change
    // both together.
    const QString round = QStringLiteral("QPushButton { background-color: #36393C; border-radius: %1px;}").arg(25);
    m_previous = new wxIconButton(this, *icons->chevronLeftIcon(), 4, QSize(42, 42));
    m_next = new wxIconButton(this, *icons->chevronRightIcon(), 4, QSize(42, 42));
    for (wxIconButton* b : {m_previous, m_next}) {
        b->setFixedSize(50, 50);
        b->setStyleSheet(round);
    }
    connect(m_previous, &wxIconButton::clicked, this, &wxTutorialImageViewer::showPreviousImage);
    connect(m_next, &wxIconButton::clicked, this, &wxTutorialImageViewer::showNextImage);

    auto* layout = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(m_previous);
    row1->addWidget(m_picture);
    row1->addWidget(m_next);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addStretch();
    auto* goTo = new QLabel(QStringLiteral("Go to page: "), this);
    goTo->setMinimumSize(80, 24);
    goTo->setFont(fonts->interFontFamily(57, 10));
    goTo->setStyleSheet(QStringLiteral("color: rgba(255,255,255,64);"));
    row2->addWidget(goTo);
    m_pageBox = new wxComboBox(this, QSize(24, 24), QSize(24, 24));
    m_pageBox->setProperty("type", QStringLiteral("page_capacity"));
    m_pageBox->setFixedSize(52, 24);
    row2->addWidget(m_pageBox);
    row2->addStretch();
    layout->addLayout(row2);
    connect(m_pageBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &wxTutorialImageViewer::goToPage);
}

void wxTutorialImageViewer::clearImages()
{
    // The paths go first: emptying the page box reports index -1, which goToPage drops.
    m_paths.clear();
    m_pageBox->clear();
}

void wxTutorialImageViewer::addImage(QString path)
{
    // The path goes in first: the first item of an empty page box becomes current, and its signal
    // calls goToPage(0), which needs the path.
    m_paths.push_back(path);
    m_pageBox->addItem(QString::number(m_paths.size()));
}

void wxTutorialImageViewer::showCurrentImage()
{
    if (m_paths.empty())
        return;
    const QString& path = m_paths[size_t(m_index)];
    QPixmap pixmap(path);
    if (pixmap.isNull()) {
        qDebug() << "Error loading image:" << path;
        return;
    }
    m_picture->setPixmap(pixmap);
    // Selecting the entry that is already current sends no signal, which ends the round trip
    // through goToPage.
    m_pageBox->setCurrentIndex(m_index);
}

void wxTutorialImageViewer::showFirstImage()
{
    m_index = 0;
    showCurrentImage();
}

void wxTutorialImageViewer::goToPage(int index)
{
    if (index < 0 || index >= int(m_paths.size()))
        return;
    m_index = index;
    showCurrentImage();
    emit signalImageLoaded(index);
}

void wxTutorialImageViewer::showNextImage()
{
    const int n = int(m_paths.size());
    if (n == 0)
        return;
    // Wraps at the end: with 3 pages, index 2 gives 3 % 3 = 0.
    m_index = (m_index + 1) % n;
    showCurrentImage();
    emit signalImageLoaded(m_index);
    emit signalNextImageClicked(m_index);
}

void wxTutorialImageViewer::showPreviousImage()
{
    const int n = int(m_paths.size());
    if (n == 0)
        return;
    // Adding n keeps the sum from going below zero: with 3 pages, index 0 gives (0 + 3 - 1) % 3 =
    // 2.
    m_index = (m_index + n - 1) % n;
    showCurrentImage();
    emit signalImageLoaded(m_index);
    emit signalPreviousImageClicked(m_index);
}

} // namespace oxel_gui
