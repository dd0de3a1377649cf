#include "tests/shell/LoginTestSupport.h"

#include <QFile>

using oxel_train_gui::LoginScreen;

namespace {

class DamagedSettings : public LoginFixture
{
protected:
    void write(const QByteArray& bytes)
    {
        QFile f(work.file(QString::fromLatin1(kSettingsFile)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray read() const
    {
        QFile f(work.file(QString::fromLatin1(kSettingsFile)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

} // namespace

// The login page's Next keeps the chosen server for this run only and never
// writes a settings.json that does not read as JSON back with empty fields.
TEST_F(DamagedSettings, NextKeepsTheServerInMemoryAndTheFileAsItIs)
{
    const QByteArray contents[] = {QByteArray("{ \"base_url\": \"kept.example\", "), QByteArray("[1,2]"),
                                   QByteArray()};
    int port = 8441;
    for (const QByteArray& bytes : contents) {
        write(bytes);
        g_settings = defaultAppSettings();
        LoginScreen& s = makeScreen();
        const QString url = QStringLiteral("https://new.example:%1").arg(++port);
        goToUserPage(url);
        EXPECT_EQ(s.pages()->currentIndex(), 1) << bytes.constData();
        EXPECT_EQ(g_settings.base_url, "new.example") << bytes.constData();
        EXPECT_EQ(g_settings.base_port, port) << bytes.constData();
        EXPECT_EQ(Http::HttpConnectionManager().GetBaseUrl(), url);
        EXPECT_EQ(read(), bytes);
        // The choice is still remembered in local.db's history.
        ASSERT_FALSE(selectServerUrls().empty());
        EXPECT_EQ(selectServerUrls().front(), url.toStdString());
    }
}
