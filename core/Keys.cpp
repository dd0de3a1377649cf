/*
 * Turns a fresh QUuid into the plain text used as a row key.
 */
#include "core/Keys.h"

#include <QUuid>

std::string newKey()
{
    const QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return text.toStdString();
}
