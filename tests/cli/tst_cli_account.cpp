// tolva-cli account: set, shown with where the password comes from, and used by sync without --url, the
// password found in a real keyring (gnome-keyring in a D-Bus session of this test's own).
#include "CalDavAccount.h"
#include "CliFixture.h"
#include "KeyringSession.h"
#include "PasswordStore.h"
#include "RadicaleServer.h"
#include "SyncAccount.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CliFixture;

class TestCliAccount : public QObject
{
    Q_OBJECT

    KeyringSession m_keyring;
    bool m_haveKeyring = false;
    RadicaleServer m_server;
    QTemporaryDir m_dir;
    QTemporaryDir m_home;

    QString passwordLine(const QString& out)
    {
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("password ")))
                return line.mid(19).trimmed();
        return QStringLiteral("(no password line in: %1)").arg(out);
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_haveKeyring = m_keyring.start(error);
        if (!m_haveKeyring)
            qWarning("no Secret Service, the keyring case will be skipped: %s", qPrintable(error));
        QVERIFY2(m_server.start(error), qPrintable(error));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qunsetenv(CalDavAccount::kPasswordVariable);
        writeFolder(m_dir.path(), richYear(2026), everyYearDays(2026));
        QProcess peer;
        peer.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(TOLVA_CALDAV_PEER), m_server.baseUrl(),
                    QLatin1String(RadicaleServer::kUser), QLatin1String(RadicaleServer::kPassword),
                    QStringLiteral("make"), QStringLiteral("year")});
        QVERIFY(peer.waitForFinished(30000) && peer.exitCode() == 0);
    }

    // Why: the account is what both programs share; a wrong one is refused before it is stored, and a
    // password typed into the URL is not echoed back.
    void setAccountIsShownWithoutPassword()
    {
        Run r = runInProcess({QStringLiteral("account")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no calendar account is set")), qPrintable(r.err));
        r = runInProcess({QStringLiteral("account"), QStringLiteral("set"), QStringLiteral("--url"),
                          QStringLiteral("https://alice:hunter2@cal.example.org/"), QStringLiteral("--user"),
                          QStringLiteral("alice")});
        QCOMPARE(r.status, 2);
        QVERIFY(!r.err.contains(QStringLiteral("hunter2")));
        QVERIFY(!QFile::exists(SyncAccount::defaultPath()));

        r = runInProcess({QStringLiteral("account"), QStringLiteral("set"), QStringLiteral("--url"),
                          m_server.calendarUrl(QStringLiteral("year")), QStringLiteral("--user"),
                          QLatin1String(RadicaleServer::kUser)});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith(QStringLiteral("url                 ") + m_server.calendarUrl("year")));
        QVERIFY2(passwordLine(r.out).startsWith(QStringLiteral("none")), qPrintable(r.out));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(CalDavAccount::kPasswordVariable), QLatin1String(RadicaleServer::kPassword));
        QCOMPARE(passwordLine(runProgram({QStringLiteral("account")}, env).out),
                 QLatin1String(CalDavAccount::kPasswordVariable));
        env.remove(QLatin1String(CalDavAccount::kPasswordVariable));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        const QString none = passwordLine(runProgram({QStringLiteral("account")}, env).out);
        QVERIFY2(none.startsWith(QStringLiteral("none (no keyring answers: ")), qPrintable(none));
    }

    // Why: set once in the dialog, the account and the keyring's password are all a sync needs.
    void syncWithoutUrlUsesTheAccountAndTheKeyring()
    {
        if (!m_haveKeyring)
            QSKIP("no Secret Service could be started (gnome-keyring, dbus)");
        const QString key =
            PasswordStore::keyFor(QUrl(m_server.baseUrl()), QLatin1String(RadicaleServer::kUser));
        PasswordStore store;
        QSignalSpy written(&store, &PasswordStore::writeFinished);
        store.write(key, QLatin1String(RadicaleServer::kPassword));
        QVERIFY(written.wait(PasswordStore::kTimeoutMs + 1000));
        QCOMPARE(passwordLine(runInProcess({QStringLiteral("account")}).out), QStringLiteral("keyring"));

        const Run r = runInProcess(
            {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("sync"), QStringLiteral("2026")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression(
                     QStringLiteral("[1-9][0-9]* added, 0 changed, 0 removed on the server"))),
                 qPrintable(r.out));
        QVERIFY(!fileBytes(SyncAccount::defaultPath()).contains(RadicaleServer::kPassword));
    }
};

QTEST_GUILESS_MAIN(TestCliAccount)
#include "tst_cli_account.moc"
