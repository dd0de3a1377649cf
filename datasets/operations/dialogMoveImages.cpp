#include "datasets/operations/dialogMoveImages.h"

#include "core/Fonts.h"
#include "gallery/wxFolderTableModel.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

dialogMoveImages::dialogMoveImages(QWidget* parent) : QDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setFixedSize(410, 520);
    setProperty("type", QStringLiteral("import_export_dialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Move Images"), this);
    title->setMinimumHeight(85);
    title->setStyleSheet(QStringLiteral("color: white; font: 12pt 'Inter'; font-weight: 600;"));
    titleRow->addWidget(title);
    m_close = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);

    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: white;"));
        l->setFont(fonts->interFontFamily(QFont::Normal, 10));
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return l;
    };
    m_countLabel = label(QStringLiteral("X Images are selected"));
    layout->addWidget(m_countLabel);
    layout->addSpacing(30);
    layout->addWidget(label(QStringLiteral("Choose a Folder:")));

    m_model = new wxFolderTableModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setIconSize(QSize(32, 32));
    m_table->setFixedHeight(180);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setAlternatingRowColors(false);
    m_table->setShowGrid(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalScrollBar()->setSingleStep(6);
    m_table->setStyleSheet(QStringLiteral("QTableView::item:selected { background-color: rgb(34, 37, 41); } "
                                          "QTableView {background-color: rgb(34, 37, 41);}"));
    auto* header = new QHeaderView(Qt::Horizontal, m_table);
    m_table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setFixedHeight(34);
    header->setStyleSheet(QStringLiteral(" QHeaderView::section{ color: rgb(130,130,130); font: 8pt 'Inter'; "
                                         "font-weight: 500; }"));
    header->resizeSection(0, 40);
    header->resizeSection(1, 250);
    header->resizeSection(2, 80);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);

    m_deleteSources = new wxCheckBox(this, QStringLiteral("Delete source images"));
    m_deleteSources->setMinimumHeight(30);
    m_deleteSources->setFont(fonts->interFontFamily(QFont::Normal, 10));
    layout->addWidget(m_deleteSources);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout();
    m_cancel = new wxButton(this, QStringLiteral("Cancel"));
    m_cancel->setProperty("type", QStringLiteral("transparent_button"));
    m_cancel->setFixedSize(156, 40);
    m_move = new wxButtonGreen(QStringLiteral("Move"), this);
    m_move->setFixedSize(156, 40);
    m_move->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_move, &QPushButton::clicked, this, &dialogMoveImages::slotClickedMergeButton);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_move);
    layout->addLayout(buttons);
    layout->addSpacing(30);

    // The checks first, then the rules on them.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &dialogMoveImages::updateChecks);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &dialogMoveImages::slotItemsUpdatedListTo);
}

void dialogMoveImages::addImageset(QString name, int imageCount, int imagesetId)
{
    m_model->addImageset(name, imageCount, false, true, imagesetId);
}

void dialogMoveImages::resetTable()
{
    if (m_model->rowCount() > 0)
        m_model->clear();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->clearSelection();
    m_table->selectionModel()->clear();
    m_move->setEnabled(false);
}

void dialogMoveImages::disableRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_model->setCheckable(row, false);
}

void dialogMoveImages::setSelectedImageCount(int n)
{
    if (n == 0)
        reject();
    m_countLabel->setText(n == 1 ? QStringLiteral("1 image is selected for moving operation")
                                 : QString::number(n) + QStringLiteral(" images are selected for moving operation"));
}

void dialogMoveImages::updateChecks()
{
    m_model->setAllChecked(false);
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        m_model->setChecked(index.row(), true);
    m_table->viewport()->update();
}

void dialogMoveImages::slotItemsUpdatedListTo(QItemSelection, QItemSelection)
{
    bool anyChecked = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!m_model->isCheckable(row)) {
            if (m_model->isChecked(row))
                m_table->selectionModel()->clear();
            m_model->setChecked(row, false);
        }
        anyChecked = anyChecked || m_model->isChecked(row);
    }
    m_move->setEnabled(anyChecked);
}

void dialogMoveImages::slotClickedMergeButton()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isChecked(row)) {
            emit signalMoveIsDone(row, m_deleteSources->isChecked());
            break;
        }
    }
    accept();
}

} // namespace oxel_train_gui
