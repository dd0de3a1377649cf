/*
 * Runs modal widgets according to their type and ends a failed request with a notice and an
 * unlocked screen.
 */
#include "genai/GenAIParts.h"

#include "widgets/wxVirtualWizard.h"

#include <QDebug>
#include <QDialog>

namespace oxel_train_gui {

void GenAIModals::run(QWidget* widget)
{
    if (runner) {
        runner(widget);
        return;
    }
    // A widget that is neither a wizard nor a QDialog is not run at all.
    if (auto* wizard = qobject_cast<oxel_gui::wxVirtualWizard*>(widget))
        wizard->run();
    else if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->exec();
}

void GenAINotices::httpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    notify(QString::fromStdString(message), false, 2000);
    lock(false);
}

} // namespace oxel_train_gui
