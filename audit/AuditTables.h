#pragma once
#include "server/DtoRuntime.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <vector>

// Paints the header behind the sections after the first two in the table's
// own background, so an unused header area does not show the default grey.
class HeaderEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit HeaderEventFilter(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace oxel_gui {

class wxButtonDelegate;
class wxMenu;

// The audit list: one row per audit of the runtime, ten columns (two without
// text, NAME, ACQUISITION TYPE, INSP. POINTS, PIPELINES, RULES, USERNAME,
// UPDATED (UTC) and the menu column).
class AuditModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AuditModel(QObject* parent);

    void addAudit(Http::DtoAuditConfigs audit);
    void clear();
    const std::vector<Http::DtoAuditConfigs>& audits() const { return m_records; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "Mar 5,2024 14:07:09" for 2024-03-05T14:07:09, in English whatever the
    // locale; "" for a text that does not read as an ISO 8601 date-time.
    static QString updatedText(const std::string& lastModified);

private:
    QPixmap m_icon;
    std::vector<Http::DtoAuditConfigs> m_records;
};

// The audit list's view with its row menu Duplicate / Export / Delete,
// opened by a right click or by the "more" button at the end of a row.
class AuditTableView : public QTableView
{
    Q_OBJECT
public:
    explicit AuditTableView(QWidget* parent);

    wxMenu* rowMenu() const { return m_menu; }
    wxButtonDelegate* moreDelegate() const { return m_delegate; }
    // Runs the row menu for the first selected row (nothing without one).
    void openRowMenu();

signals:
    // entry: 0 Duplicate, 1 Export, 2 Delete, -1 closed without a choice.
    void signalApplyMenuSelected(int row, int entry);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColumnLayout();

    wxMenu* m_menu = nullptr;
    wxButtonDelegate* m_delegate = nullptr;
};

struct AuditPipelineRow
{
    QString pipeline;
    QString dataSource;
    int view = 0;
};

// The pipelines of the loaded audit: PIPELINE, DATA SOURCE, DELETE.
class AuditPipelineModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AuditPipelineModel(QObject* parent);

    void addPipelineRow(const QString& pipeline, const QString& dataSource, int view);
    void clear();
    void removePipelineRow(int index);
    // The distinct data sources in the order of their first row.
    QStringList dataSourceNames() const;
    const QList<AuditPipelineRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<AuditPipelineRow> m_rows;
    QPixmap m_trash;
};

} // namespace oxel_gui
