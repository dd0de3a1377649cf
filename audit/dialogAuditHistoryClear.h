#pragma once
#include "server/DtoRuntime.h"

#include <QDate>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QPushButton;
class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxButtonGreen;
}

namespace oxel_train_gui {

// Deletes the stored results of audits on the runtime, by a range of dates
// or of audit ids, for all audits or one of them.
class dialogAuditHistoryClear : public QDialog
{
    Q_OBJECT
public:
    explicit dialogAuditHistoryClear(QWidget* parent);
    ~dialogAuditHistoryClear() override;

    // Rebuilds the audit choice ("ALL AUDITS" first); nothing else is reset.
    void setAudits(std::vector<Http::DtoAuditConfigs> audits);

    // The body the Delete action sends as things stand; empty while the
    // entries may not be sent.
    QByteArray requestBody() const;
    bool dateMode() const;

    // For the screen and tests: the widgets the user works with.
    QPushButton* dateBox() const { return m_dateBox; }
    QPushButton* idBox() const { return m_idBox; }
    QLabel* startDateLabel() const { return m_startLabel; }
    QLabel* endDateLabel() const { return m_endLabel; }
    QCalendarWidget* startCalendar() const { return m_startCalendar; }
    QCalendarWidget* endCalendar() const { return m_endCalendar; }
    QAbstractButton* startCalendarButton() const { return m_startButton; }
    QAbstractButton* endCalendarButton() const { return m_endButton; }
    QLineEdit* startIdField() const { return m_startId; }
    QLineEdit* endIdField() const { return m_endId; }
    QComboBox* auditCombo() const { return m_audits; }
    oxel_gui::wxButtonGreen* deleteButton() const { return m_delete; }
    Http::HttpConnectionManager* client() const { return m_client.get(); }

public slots:
    void slotAccepted();

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    void signalRequestLockScreen(bool state);

private:
    QWidget* dateRow(QLabel** label, QAbstractButton** button, const QString& text);
    void selectDateMode();
    void selectIdMode();
    void openCalendar(QCalendarWidget* calendar, QWidget* row);
    void pickDate(QCalendarWidget* calendar, QLabel* label, bool* chosen, const QDate& date);
    void updateDeleteButton();
    void restyleDateLabels(bool active);
    void notify(const QString& text);
    // The id range as read; false when a field is empty or holds a number
    // past the 32-bit ids.
    bool readIds(qint64* start, qint64* end) const;

    QIcon m_checked;
    QIcon m_unchecked;
    QPushButton* m_dateBox = nullptr;
    QPushButton* m_idBox = nullptr;
    bool m_dateChecked = true;
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QWidget* m_startRow = nullptr;
    QWidget* m_endRow = nullptr;
    QAbstractButton* m_startButton = nullptr;
    QAbstractButton* m_endButton = nullptr;
    QCalendarWidget* m_startCalendar = nullptr;
    QCalendarWidget* m_endCalendar = nullptr;
    bool m_startChosen = false;
    bool m_endChosen = false;
    QLineEdit* m_startId = nullptr;
    QLineEdit* m_endId = nullptr;
    QComboBox* m_audits = nullptr;
    oxel_gui::wxButtonGreen* m_delete = nullptr;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

} // namespace oxel_train_gui
