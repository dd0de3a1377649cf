#pragma once
#include "storage/Records.h"
#include "widgets/wxWidgetList.h"

#include <string>
#include <vector>

class QLabel;

namespace oxel_gui {

class wxTextButton;

// One trained model of the server in the model step's list, with its export
// and delete buttons.
class PredictionModelSelectionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    PredictionModelSelectionItem(std::string key, std::string name, std::string model_type, std::string model_arch,
                                 int res_x, int res_y, std::string date, bool tile_use,
                                 std::vector<std::string> state_names, bool is_retrainable, QWidget* parent);

    const std::string& key() const { return m_key; }
    const std::string& name() const { return m_name; }
    const std::string& modelType() const { return m_modelType; }
    const std::string& modelArch() const { return m_modelArch; }
    int resX() const { return m_resX; }
    int resY() const { return m_resY; }
    bool tileUse() const { return m_tileUse; }
    bool isRetrainable() const { return m_isRetrainable; }
    std::vector<std::string> stateNames() const { return m_stateNames; }

    QLabel* dateLabel() const { return m_dateLabel; }
    QLabel* typeLabel() const { return m_typeLabel; }
    wxTextButton* exportButton() const { return m_exportButton; }
    wxTextButton* deleteButton() const { return m_deleteButton; }

    // The server's ISO 8601 date with milliseconds as "MMM d,yyyy" (en_US);
    // empty when it does not parse.
    static QString dateText(const std::string& date);

signals:
    void deleteItem(std::string model_name);
    void downloadModel(std::string model_name);

private:
    std::string m_key;
    std::string m_name;
    std::string m_modelType;
    std::string m_modelArch;
    int m_resX = 0;
    int m_resY = 0;
    bool m_tileUse = false;
    bool m_isRetrainable = false;
    std::vector<std::string> m_stateNames;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_typeLabel = nullptr;
    wxTextButton* m_exportButton = nullptr;
    wxTextButton* m_deleteButton = nullptr;
};

// One imageset of the local store in the imageset step's list; counts the
// imageset's images once, when it is built.
class PredictionImagesetSelectionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    PredictionImagesetSelectionItem(ImagesetRecord imageset, QWidget* parent);

    const std::string& key() const { return m_key; }
    const std::string& name() const { return m_name; }
    bool hasNoImages() const { return m_hasNoImages; }
    QLabel* countLabel() const { return m_countLabel; }

private:
    std::string m_key;
    std::string m_name;
    bool m_hasNoImages = false;
    QLabel* m_countLabel = nullptr;
};

} // namespace oxel_gui
