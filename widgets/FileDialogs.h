#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace oxel_gui {

// The platform's file dialogs behind one seam: screens ask through these, and
// tests answer them without a native dialog.
struct FileDialogRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, Directory };
    Kind kind = OpenFile;
    QString caption;
    QString directory;
    QString filter;
    // The widget the dialog belongs to: it takes the program's style sheet
    // from it and stays above its window.
    QWidget* parent = nullptr;
};

// Paths the dialog answers; empty when it was cancelled.
using FileDialogAnswer = std::function<QStringList(const FileDialogRequest& request)>;

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
QStringList chooseOpenFiles(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter);
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
QString chooseDirectory(QWidget* parent, const QString& caption, const QString& directory);

// Tests: every later request is answered by the function instead of a
// dialog; an empty function brings the dialogs back.
void setFileDialogAnswerForTests(FileDialogAnswer answer);

} // namespace oxel_gui
