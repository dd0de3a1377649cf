#pragma once
// Training iterations: replies of the iteration list and the broker's
// iteration messages share one record.
#include <QByteArray>
#include <QJsonValue>
#include <QMetaType>
#include <string>
#include <vector>

namespace Http {

struct DtoIteration
{
    int id = 0;
    std::string key;
    std::string user_key;
    std::string train_key;
    int epoch = 0;
    double learning_rate = 0.0;
    double train_loss = 0.0;
    double train_iou = 0.0;
    double train_acc = 0.0;
    double train_map50 = 0.0;
    double val_loss = 0.0;
    double val_iou = 0.0;
    double val_acc = 0.0;
    double val_map50 = 0.0;
    std::string remaining_time;
};

// Reads one iteration object. A text that does not parse writes
// "Iteration: " + the parser's error to the standard output and gives the
// initial record.
DtoIteration ParseIteration(const QByteArray& json);
std::vector<DtoIteration> ParseIterationList(const QJsonValue& value);

// The trainer writes Infinity and NaN, which are not JSON: a screen that
// follows a task passes a broker message through this (every "Infinity" and
// "NaN" becomes "0.0") before ParseIteration.
QByteArray IterationTextWithoutNonFinite(const std::string& message);

} // namespace Http

Q_DECLARE_METATYPE(Http::DtoIteration)
