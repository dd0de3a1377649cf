#pragma once
#include <QMap>
#include <QObject>
#include <QString>

namespace oxel_train_gui {

struct AnnotationParts;

// The STATES panel's annotation-set menu: merging annotation sets or states
// (the merge dialogs and their workers), and importing annotation sets with
// their states from a trained model of the main server or from another
// imageset.
class AnnotationSetMenu : public QObject
{
    Q_OBJECT
public:
    AnnotationSetMenu(const AnnotationParts& parts, QObject* parent);

    void onAnnotationSetMenuClicked(bool checked);
    // A merge ended well: unlock, say so, show the image anew.
    void slotMergeDialogIsConfirmed();
    // The server client of the imports, made at the first import.
    QObject* importClient() const { return m_importClient; }  // Http::HttpConnectionManager

private:
    void restoreMenuButton();
    void openMergeAnnotationSets();
    void openMergeStates();
    void onImportFromModelFinished();
    void onStateColorsFromModel(const QMap<QString, QString>& colors);
    void onImportFromImagesetFinished();
    int imagesetIdForMerge() const;

    const AnnotationParts& m_parts;
    QObject* m_importClient = nullptr;
};

} // namespace oxel_train_gui
