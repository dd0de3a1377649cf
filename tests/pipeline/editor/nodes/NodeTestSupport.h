/*
 * Supplies the node tests with a fixed set of server models and imagesets, and with helpers that
 * turn JSON into text and back. The fixture writes to the shared lists directly, so tests depend
 * on both their contents and their order.
 */
#pragma once
#include "server/RemoteLists.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline Http::DtoModelWithParams trainedModel(const std::string& key, const std::string& name, const std::string& type,
                                             std::vector<std::string> states = {})
{
    Http::DtoModelWithParams m;
    m.key = key;
    m.name = name;
    m.model_type = type;
    m.res_x = 224;
    m.res_y = 224;
    m.state_names = std::move(states);
    return m;
}

inline Http::DtoImageset serverImageset(const std::string& key, const std::string& name)
{
    Http::DtoImageset s;
    s.key = key;
    s.name = name;
    return s;
}

// The shared server lists, filled with a known set and emptied afterwards.
class RemoteListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fresh models take their defaults from the first entries, so is-a, det-1, cls-1 and an-1
        // must stay in front. The lists are assigned as written, without the sorting done on
        // receipt.
        remoteImagesets = {serverImageset("is-a", "Alpha"), serverImageset("is-b", "beta")};
        remoteModels.clear();
        remoteModels.detection = {trainedModel("det-1", "Det one", "detection", {"ok", "scratch", "dent"}),
                                  trainedModel("det-2", "Det two", "detection", {"good", "bad"}),
                                  trainedModel("det-3", "Det three", "detection", {"x", "y", "z", "w"})};
        remoteModels.classification = {trainedModel("cls-1", "Cls one", "classification", {"OK", "NG", "Scratch"}),
                                       trainedModel("cls-2", "Cls two", "classification", {"only"})};
        remoteModels.semseg = {trainedModel("seg-1", "Seg one", "semseg", {"ok", "scratch", "dent"})};
        remoteModels.anomaly_detection = {trainedModel("an-1", "Anom one", "anomaly_detection"),
                                          trainedModel("an-2", "Anom two", "anomaly_detection")};
    }
    void TearDown() override
    {
        // The lists outlive the fixture, so leftovers would reach later tests.
        remoteImagesets.clear();
        remoteModels.clear();
    }
};

inline QJsonObject json(const char* text)
{
    // Text that does not parse gives an empty object and no error.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline std::string text(const QJsonObject& o)
{
    // QJsonObject keeps its keys sorted, so equal objects give equal text whatever the order of
    // insertion.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

inline void settle()
{
    // Handling one round of events can queue more, hence the repeat. The fixed count does not wait
    // for timers that are still running.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
