/*
 * Sets up the surroundings that model tests share: the test main server, a local database, a
 * signed-in user and dialog hooks that give preset answers. A test sets folderAnswer, fileAnswer
 * or dialogAnswer before the step that asks, then reads what the hooks recorded. Builders next to
 * the fixture make the server's JSON replies, and helpers insert sessions, imagesets and images.
 * The hooks, exchange settings and model selections belong to the whole process, so SetUp saves or
 * resets them and TearDown puts the saved ones back.
 */
#pragma once
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "models/ModelArchiveTransfer.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "server/RemoteLists.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// The content is pasted in as it stands and must already be valid JSON: [] gives
// {"result":"succeed","content":[]}.
inline QByteArray succeedWith(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}

// One model of the server's list as JSON.
inline QJsonObject modelJson(const QString& name, const QString& type, const QString& key = QString())
{
    // Keys follow from the name: "Gauge" gets "k-Gauge" and "task-Gauge", and tests write request
    // paths from that. Two models of one name need an explicit key to differ.
    QJsonObject o;
    o["key"] = key.isEmpty() ? "k-" + name : key;
    o["name"] = name;
    o["model_type"] = type;
    o["model_arch"] = "OxelNetDet-Max";
    o["res_x"] = 640;
    o["res_y"] = 480;
    o["tile_use"] = false;
    o["is_retrainable"] = true;
    o["task_key"] = "task-" + name;
    o["date"] = "2024-03-05T10:15:30.123";
    return o;
}

inline QByteArray modelList(const QList<QJsonObject>& models)
{
    QJsonArray a;
    for (const QJsonObject& m : models)
        a.append(m);
    return succeedWith(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// The test main server, a fresh working folder with local.db, a signed-in
// user, the modal choices answered by the test and the process-wide values
// of the model steps reset.
class ModelsFixture : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        LoginState.token = "tok-1";
        LoginState.user_key = "u1";
        remoteModels.clear();
        activeImageset.reset();
        selectedAnnotationSet.reset();
        clearActiveSession();
        fineTuningSelected = false;
        trainingTypeName.clear();
        activeTaskRunning = false;
        predictionModelKey.clear();
        predictionImagesetKey.clear();
        baseModelKey.clear();
        // Saved before the hooks are replaced. The new ones capture this fixture, so they must not
        // stay in place after the test.
        saved = modelDialogs();
        modelDialogs().chooseFolder = [this](QWidget*, const QString& caption, const QString& start) {
            folderCaptions << caption;
            folderStarts << start;
            return folderAnswer;
        };
        modelDialogs().chooseFile = [this](QWidget*, const QString&, const QString&, const QString& filter) {
            fileFilters << filter;
            return fileAnswer;
        };
        // The dialog is never run; its label texts are noted and the preset result is returned at
        // once.
        modelDialogs().runDialog = [this](QDialog* dialog) {
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                texts << label->text();
            dialogTexts << texts.join('|');
            ++dialogsRun;
            return dialogAnswer;
        };
        // No SFTP server unless a test asks for one: a closed port.
        savedExchange = modelExchange();
        modelExchange().sftpPort = 1;
    }
    void TearDown() override
    {
        // From here on no hook points to this fixture, which is about to be destroyed.
        modelDialogs() = saved;
        modelExchange() = savedExchange;
        // Filled in only by useSftp; tests without SFTP have no remote folder to remove.
        if (!remoteDir.isEmpty())
            QDir(remoteDir).removeRecursively();
        clearActiveSession();
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // The loopback SSH server started by scripts/test as the exchange server.
    void useSftp()
    {
        const QString host = requiredEnv("OXEL_TEST_SSH_HOST");
        const QString port = requiredEnv("OXEL_TEST_SSH_PORT");
        const QString user = requiredEnv("OXEL_TEST_SSH_USER");
        const QString password = requiredEnv("OXEL_TEST_SSH_PASSWORD");
        const QString root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        // Stops only this helper: the calling test continues, with the failure recorded and the
        // exchange still on the closed port.
        ASSERT_FALSE(host.isEmpty() || root.isEmpty()) << "no SSH test server";
        g_settings.base_url = host.toStdString();
        g_settings.sftp_username = user.toStdString();
        g_settings.sftp_password = password.toStdString();
        // A new key per call keeps tests from seeing each other's archives. The final slash
        // matters, as tests append file names directly.
        remoteDir = root + "/models_" + QString::fromStdString(newKey()) + "/";
        ASSERT_TRUE(QDir().mkpath(remoteDir));
        // The SSH user writes into it, whoever runs the tests.
        QFile::setPermissions(remoteDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                             QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        modelExchange().folder = remoteDir;
        modelExchange().sftpPort = port.toInt();
    }

    // Counts exact path matches since the server's log began. To wait for a new request, take the
    // count first and compare with it.
    int requestsTo(const QString& path) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            if (r.path == path)
                ++n;
        return n;
    }

    // A session opened as the session screen opens it.
    SessionRecord openSession(const std::string& name = "S")
    {
        SessionRecord s(0, newKey(), name, "Local", "Editor");
        // The folder path is built from the id, so the row has to be inserted before the folder
        // can be made.
        s.id = insertSession(&s);
        EXPECT_GT(s.id, 0);
        QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
        setActiveSession(s.key, s.name);
        return s;
    }

    ImagesetRecord addImageset(const SessionRecord& s, const std::string& name, int usageType = 0)
    {
        // The inserted record comes back as a raw pointer that the caller must delete; the test
        // gets a copy, or an empty record if the insert failed.
        std::unique_ptr<ImagesetRecord> r(insertImageset(name, s.key));
        EXPECT_TRUE(r);
        if (!r)
            return {};
        setImagesetUsageType(usageType, r->id);
        // The usage type is written to the database separately, so the record in hand is brought
        // in line by hand.
        r->usage_type = usageType;
        return *r;
    }

    int addImage(int imagesetId, const std::string& name = "img.png")
    {
        ImageRecord image(0, newKey(), name, "h", work.file(QString::fromStdString(name)).toStdString(), "",
                          imagesetId, 0, 1, 1, 3);
        // Gives back the new row's id, for tests that link further rows to the image.
        return insertImage(&image);
    }

    ModelDialogs saved;
    ModelExchange savedExchange;
    QString folderAnswer;
    QString fileAnswer;
    // Equals QDialog::Accepted, so dialogs count as confirmed unless a test says otherwise.
    int dialogAnswer = 1;
    int dialogsRun = 0;
    QStringList folderCaptions;
    QStringList folderStarts;
    QStringList fileFilters;
    QStringList dialogTexts; // every label of each dialog run, joined by "|"
    QString remoteDir;
};
