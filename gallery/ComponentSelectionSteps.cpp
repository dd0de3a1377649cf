/*
 * Builds the two pages on which the user ticks components of one imageset, one for export and one
 * for ROI extraction. On both, loadImageset empties the list, has visibleGroups fetch the unhidden
 * components and fill the name label, then adds a row with the ROI count for each component and
 * frees its record. The list widgets hold the ticks, so the getters ask them and keep no copy.
 * Changes to the ticks leave a page as anyRoiGroupSelected, which showEvent sends again with the
 * state at that moment.
 */
#include "gallery/ComponentSelectionSteps.h"

#include "gallery/SelectionPageParts.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "widgets/wxToggleButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {

QVBoxLayout* pageLayout(QWidget* page)
{
    QVBoxLayout* layout = selectionPageLayout(page);
    // 600 high where its dialog has the room; lower on a 1366 x 768 screen,
    // where the dialog takes the screen's height.
    page->setMaximumHeight(600);
    return layout;
}

// The visible components of the imageset, in id order; the caller owns them.
std::vector<RoiGroupRecord*> visibleGroups(const std::string& imagesetKey, QLabel* name)
{
    std::vector<RoiGroupRecord*> groups;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        // An unknown key empties the label too, so the name of an imageset loaded earlier does not
        // stay above an empty list.
        if (!imageset) {
            name->clear();
            return groups;
        }
        name->setText(QString::fromStdString(imageset->name));
        for (RoiGroupRecord* g : selectRoiGroupsOfImageset(imageset->id)) {
            // Hidden records are freed here because the caller sees, and deletes, just the ones in
            // the returned vector.
            if (g->hide)
                delete g;
            else
                groups.push_back(g);
        }
    } catch (const std::exception& e) {
        // A failed read is printed and not passed on; when a query throws, the caller gets an
        // empty vector and the page has no rows.
        std::cout << e.what() << std::endl;
    }
    return groups;
}

// Lets the database count, so no RoiRecord is built. The answer 0 stands for a group without ROIs
// as well as for a failed query.
int countRoisOfGroup(int groupId)
{
    try {
        // Declared before the statement, so the statement is destroyed first, while the lock
        // object still exists.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT COUNT(*) FROM rois WHERE roi_group_id = ?");
        // Bind parameters count from 1, but result columns from 0.
        st.bind(1, groupId);
        return st.executeStep() ? st.getColumn(0).getInt() : 0;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

} // namespace

ExportComponentSelectionStep::ExportComponentSelectionStep(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = pageLayout(this);
    m_name = selectionPageNameLabel(this);
    m_list = new wxRoiGroupExportList();
    m_exportImages = new wxToggleButton(this, QSize(48, 24), QColor("#fff"), QColor("#43bd43"), QColor("#bcbcbc"));
    m_exportImages->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_exportImages->setFont(selectionPageFont(12));
    layout->addStretch();
    layout->addWidget(selectionPageCaption(QStringLiteral("From"), this));
    layout->addSpacing(5);
    layout->addWidget(m_name);
    layout->addStretch();
    layout->addWidget(selectionPageCaption(QStringLiteral("Annotation Sets"), this));
    layout->addSpacing(5);
    layout->addWidget(selectionPageScroll(m_list, this, 450));
    layout->addSpacing(9);
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("Export Images"), this);
    label->setStyleSheet(QStringLiteral("color:white; font-family:\"Inter\";font-size:15px;font-weight:400;"));
    row->addWidget(m_exportImages);
    row->addSpacing(18);
    row->addWidget(label);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    // Signal to signal: the page passes on the list's report unchanged.
    connect(m_list, &wxRoiGroupExportList::anyCheckboxSelected, this, &ExportComponentSelectionStep::anyRoiGroupSelected);
}

void ExportComponentSelectionStep::loadImageset(const std::string& imagesetKey)
{
    // Without this, loading a second imageset would append its components to those of the first.
    m_list->clearItems();
    for (RoiGroupRecord* g : visibleGroups(imagesetKey, m_name)) {
        const int rois = countRoisOfGroup(g->id);
        qDebug().noquote() << QString::fromStdString(g->name) << rois;
        m_list->addItem(QString::fromStdString(g->name), rois);
        delete g;
    }
}

std::string ExportComponentSelectionStep::checkedGroupNames() const
{
    return m_list->checkedNames();
}

bool ExportComponentSelectionStep::isExportImagesChecked() const
{
    return m_exportImages->isChecked();
}

void ExportComponentSelectionStep::showEvent(QShowEvent* event)
{
    // The list may have been filled or ticked before the page came up, so listeners are told the
    // current state on every show.
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QWidget::showEvent(event);
}

ExtractComponentSelectionStep::ExtractComponentSelectionStep(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = pageLayout(this);
    m_name = selectionPageNameLabel(this);
    m_list = new wxRoiGroupExtractList();
    m_header = new wxRoiGroupExtractItem(this);
    layout->addStretch();
    layout->addWidget(selectionPageCaption(QStringLiteral("From"), this));
    layout->addSpacing(5);
    layout->addWidget(m_name);
    layout->addStretch();
    layout->addWidget(selectionPageCaption(QStringLiteral("Annotation Sets"), this));
    layout->addSpacing(5);
    layout->addWidget(m_header);
    layout->addSpacing(5);
    layout->addWidget(selectionPageScroll(m_list, this, 450));
    layout->addSpacing(9);
    layout->addStretch();
    // Connected before the forwarding below, and Qt calls receivers in connection order, so the
    // rows are already switched when the page reports the change.
    connect(m_header, &wxRoiGroupExtractItem::selectAll, m_list, [this](bool all) { m_list->setAllItemsChecked(all); });
    connect(m_header, &wxRoiGroupExtractItem::selectAll, this, &ExtractComponentSelectionStep::anyRoiGroupSelected);
    connect(m_header, &wxRoiGroupExtractItem::sort, m_list, &wxRoiGroupExtractList::sortItems);
    // Runs the other way from the connections above: the page's own signal sets the header's
    // select-all box, and showEvent emits it.
    connect(this, &ExtractComponentSelectionStep::resetExtractionGroupCheckboxState, m_header,
            &wxRoiGroupExtractItem::setSelectAllChecked);
    connect(m_list, &wxRoiGroupExtractList::anyCheckboxSelected, this,
            &ExtractComponentSelectionStep::anyRoiGroupSelected);
}

void ExtractComponentSelectionStep::loadImageset(const std::string& imagesetKey)
{
    m_list->clearItems();
    for (RoiGroupRecord* g : visibleGroups(imagesetKey, m_name)) {
        // Unlike the export page, this loads the records themselves to count them, and they must
        // be deleted one by one afterwards.
        std::vector<RoiRecord*> rois = selectRoisOfRoiGroup(g->id);
        m_list->addItem(QString::fromStdString(g->name), static_cast<int>(rois.size()));
        for (RoiRecord* r : rois)
            delete r;
        delete g;
    }
}

std::string ExtractComponentSelectionStep::imagesetName() const
{
    // Read back from the label that visibleGroups fills, so it is empty after loading an unknown
    // key.
    return m_name->text().toStdString();
}

std::string ExtractComponentSelectionStep::checkedGroupNames() const
{
    return m_list->checkedNames();
}

void ExtractComponentSelectionStep::showEvent(QShowEvent* event)
{
    emit resetExtractionGroupCheckboxState(false);
    // Sent after the header reset, so the last report listeners get comes from the rows
    // themselves.
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QWidget::showEvent(event);
}

} // namespace oxel_gui
