#pragma once
#include "server/DtoPipelines.h"

#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <string>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxButtonBlue;

// The card of one learned defect: a picture of its source data, name,
// description, creation date and "Generate Data". A right click asks the
// screen for the card's menu.
class DefectFolder : public QPushButton
{
    Q_OBJECT
public:
    DefectFolder(QWidget* parent, Http::DtoDefectGenAI record);

    const Http::DtoDefectGenAI& record() const { return m_record; }
    const QPixmap& picture() const { return m_picture; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    QLabel* dateLabel() const { return m_dateLabel; }
    wxButtonBlue* generateButton() const { return m_generateButton; }

    // The texts the card shows for a name, a description and a date.
    static QString shownName(const QString& name);
    static QString shownDescription(const QString& description);
    static QString shownDate(const std::string& isoDate);

signals:
    void signalStartDataGeneration(std::string defect_key, std::string defect_name);
    void signalShowEditMenu(std::string defect_key, std::string source_imageset_key, std::string defect_name);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadPictureFromSourceImageset();

    Http::DtoDefectGenAI m_record;
    QString m_name;
    QString m_description;
    QPixmap m_picture;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLabel* m_dateLabel = nullptr;
    wxButtonBlue* m_generateButton = nullptr;
};

} // namespace oxel_gui
