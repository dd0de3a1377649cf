/*
 * Asks the user for files or a folder through QFileDialog's static functions, unless a replacement
 * answer is installed. Each choose function first passes its arguments to answeredByTest and opens
 * the dialog only when that returns false. The installed function is shared by the whole process
 * and stays in force until it is replaced.
 */
#include "widgets/FileDialogs.h"

#include <QFileDialog>

namespace oxel_gui {

namespace {

FileDialogAnswer& testAnswer()
{
    // Built empty on the first call, so it is ready whether a setter or a chooser comes first.
    static FileDialogAnswer answer;
    return answer;
}

// The test's answer for the request, or nothing when the real dialog runs.
bool answeredByTest(QWidget* parent, FileDialogRequest::Kind kind, const QString& caption, const QString& directory,
                    const QString& filter, QStringList* paths)
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (!testAnswer())
        return false;
    FileDialogRequest request;
    request.kind = kind;
    request.caption = caption;
    request.directory = directory;
    request.filter = filter;
    request.parent = parent;
    *paths = testAnswer()(request);
    return true;
}

} // namespace

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    QStringList paths;
    // value(0) turns an empty list into an empty string, which is also what QFileDialog returns on
    // cancel.
    if (answeredByTest(parent, FileDialogRequest::OpenFile, caption, directory, filter, &paths))
        return paths.value(0);
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QStringList chooseOpenFiles(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter)
{
    QStringList paths;
    if (answeredByTest(parent, FileDialogRequest::OpenFiles, caption, directory, filter, &paths))
        return paths;
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    QStringList paths;
    if (answeredByTest(parent, FileDialogRequest::SaveFile, caption, directory, filter, &paths))
        return paths.value(0);
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString chooseDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    QStringList paths;
    // Choosing a directory takes no filter, so the request carries an empty one.
    if (answeredByTest(parent, FileDialogRequest::Directory, caption, directory, QString(), &paths))
        return paths.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

void setFileDialogAnswerForTests(FileDialogAnswer answer)
{
    testAnswer() = std::move(answer);
}

} // namespace oxel_gui
