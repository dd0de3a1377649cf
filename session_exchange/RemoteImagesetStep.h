#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "server/DtoImages.h"
#include "widgets/wxWidgetList.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace oxel_gui {

class ImagesetDownload;
class wxImage;
class wxSearchBox;
class wxTextButton;

// One row of a server list: folder icon, name (elided), date and an
// optional "Delete Imageset" button.
class RemoteSessionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    RemoteSessionItem(const std::string& key, const std::string& name, const std::string& date,
                      wxWidgetList* parent, bool hideDeleteButton);

    std::string key() const { return m_key; }
    std::string name() const { return m_name; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* dateLabel() const { return m_dateLabel; }
    wxTextButton* deleteButton() const { return m_deleteButton; }
    void deleteChildWidgets();

    // The name as shown: whole when it fits in 350 pixels of the font,
    // otherwise as many leading characters as fit before "...".
    static QString elidedName(const QString& name, const QFont& font);

signals:
    // Carries the row's key: two server imagesets may share a name.
    void deleteImageset(std::string imageset_key);

private:
    std::string m_key;
    std::string m_name;
    std::string m_date;
    QHBoxLayout* m_outer = nullptr;
    wxImage* m_icon = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_inner = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_dateLabel = nullptr;
    wxTextButton* m_deleteButton = nullptr;
};

// The search box above a server list (570 x 48, Inter 12).
wxSearchBox* makeServerListSearchBox(QWidget* parent);
// Shows the rows whose name holds the text, ignoring case; every row for an
// empty text.
void filterServerList(wxWidgetList* list, const QString& text);

// "Select Image Set": the training server's imagesets, filtered by name,
// deletable on the server, and the download of the chosen one into the
// active session.
class RemoteSessionImagesetStep : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteSessionImagesetStep(QWidget* parent);
    ~RemoteSessionImagesetStep() override;

    void setServerUrl(const QString& url);
    void clearFilterText();
    QString filterText() const { return m_filter; }
    std::string selectedKey() const { return m_selectedKey; }
    wxSearchBox* searchBox() const { return m_search; }
    QLabel* loadingLabel() const { return m_loading; }
    wxWidgetList* list() const { return m_list; }
    ImagesetDownload* download() const { return m_download; }
    // Modal dialogs of the page (the question before a delete, the notice of
    // an imageset that is already local); tests answer them.
    std::function<int(QDialog* dialog)> runDialog;

    static const char* const kExistsTitle;
    static const char* const kExistsText;

signals:
    void setNextButtonEnabled(bool enabled);
    void setProgressBarDownload(double progress);
    void setProgressBarImageProcessing(double progress);
    void signalFileDownloadFiled(QString imageName, QString error);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void lockParentWidget(bool lock);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalStopImagesetSynch();
    void signalSwitchSyncButtonState(bool synch_is_working);

public slots:
    void createImagesetAndFetchData();
    void stopImagesetSynch(bool stop);
    void filterImagesets(QString text);
    void deleteImageset(std::string imageset_key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets);
    void onDeleted();
    void showImagesetExists();
    int runModal(QDialog* dialog);

    wxSearchBox* m_search = nullptr;
    QLabel* m_loading = nullptr;
    QScrollArea* m_scroll = nullptr;
    wxWidgetList* m_list = nullptr;
    ImagesetDownload* m_download = nullptr;
    std::string m_selectedKey;
    QString m_filter;
};

} // namespace oxel_gui
