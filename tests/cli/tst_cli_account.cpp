// tolva-cli account: set, shown with where the password comes from, and used by sync without --url with
// the password in a real Secret Service (gnome-keyring on a D-Bus session of this test's own) through
// QtKeychain, checked from outside with secret-tool.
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

namespace {

QString passwordLine(const Run& r)
{
    const auto m = QRegularExpression(QStringLiteral("^password +(.*)$"), QRegularExpression::MultilineOption)
                       .match(r.out);
    return m.hasMatch() ? m.captured(1) : r.out + r.err;
}

// What another program finds in the Secret Service under the attributes QtKeychain stores with.
QString lookUp(const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {"lookup", "server", PasswordStore::kService, "user", key});
    return p.waitForFinished(10000) && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput())
                                                         : QStringLiteral("(none)");
}

PasswordStore::Result answer(QSignalSpy& spy)
{
    return spy.wait(PasswordStore::kTimeoutMs + 1000) ? spy.at(0).at(1).value<PasswordStore::Result>()
                                                      : PasswordStore::Result{};
}

} // namespace

class TestCliAccount : public QObject
{
    Q_OBJECT

    KeyringSession m_keyring;
    QString m_noKeyring;
    RadicaleServer m_server;
    QTemporaryDir m_dir, m_home;

private slots:
    void initTestCase()
    {
        if (!m_keyring.start(m_noKeyring))
            qWarning("no Secret Service: %s", qPrintable(m_noKeyring));
        QString error;
        QVERIFY2(m_server.start(error), qPrintable(error));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qunsetenv(CalDavAccount::kPasswordVariable);
        writeFolder(m_dir.path(), richYear(2026), everyYearDays(2026));
        QProcess peer;
        peer.start(QStringLiteral("/usr/bin/python3"),
                   {TOLVA_CALDAV_PEER, m_server.baseUrl(), RadicaleServer::kUser, RadicaleServer::kPassword,
                    "make", "year"});
        QVERIFY(peer.waitForFinished(30000) && peer.exitCode() == 0);
    }

    // Why: the account is what both programs share; a wrong one is refused before it is stored, a password
    // typed into the URL is not echoed, and the user learns where the password will come from.
    void setAccountIsShownWithoutPassword()
    {
        Run r = runInProcess({"account"});
        QVERIFY2(r.status == 1 && r.err.contains(QStringLiteral("no calendar account is set")),
                 qPrintable(r.err));
        r = runInProcess(
            {"account", "set", "--url", "https://alice:hunter2@cal.example.org/", "--user", "alice"});
        QVERIFY(r.status == 2 && !r.err.contains(QStringLiteral("hunter2")));
        QVERIFY(!QFile::exists(SyncAccount::defaultPath()));

        r = runInProcess(
            {"account", "set", "--url", m_server.calendarUrl("year"), "--user", RadicaleServer::kUser});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith(QStringLiteral("url                 ") + m_server.calendarUrl("year")));
        QVERIFY2(passwordLine(r).startsWith(QStringLiteral("none")), qPrintable(r.out));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(CalDavAccount::kPasswordVariable, RadicaleServer::kPassword);
        QCOMPARE(passwordLine(runProgram({"account"}, env)), QLatin1String(CalDavAccount::kPasswordVariable));
        env.remove(CalDavAccount::kPasswordVariable);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        const QString none = passwordLine(runProgram({"account"}, env));
        QVERIFY2(none.startsWith(QStringLiteral("none (no keyring answers: ")), qPrintable(none));
    }

    // Why: set once in the planner, the account and the keyring's password are all a sync needs; the
    // password is in the keyring itself, not in a file of ours, and gone everywhere once removed.
    void syncWithoutUrlUsesTheAccountAndTheKeyring()
    {
        if (!m_noKeyring.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no Secret Service to test against: ") + m_noKeyring));
        const QString key = PasswordStore::keyFor(QUrl(m_server.baseUrl()), RadicaleServer::kUser);
        QCOMPARE(key, QStringLiteral("caldav:alice@127.0.0.1"));
        PasswordStore store;
        QSignalSpy written(&store, &PasswordStore::writeFinished),
            removed(&store, &PasswordStore::removeFinished);
        store.write(key, RadicaleServer::kPassword);
        QCOMPARE(answer(written).outcome, PasswordStore::Outcome::Done);
        QCOMPARE(lookUp(key), QLatin1String(RadicaleServer::kPassword));
        QCOMPARE(passwordLine(runInProcess({"account"})), QStringLiteral("keyring"));

        const Run r = runInProcess({"--dir", m_dir.path(), "sync", "2026"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(
                     QRegularExpression(QStringLiteral("[1-9][0-9]* added, 0 changed, 0 removed on the"))),
                 qPrintable(r.out));
        QVERIFY(!fileBytes(SyncAccount::defaultPath()).contains(RadicaleServer::kPassword));

        store.remove(key);
        QCOMPARE(answer(removed).outcome, PasswordStore::Outcome::Done);
        QCOMPARE(PasswordStore::readNow(key).outcome, PasswordStore::Outcome::NotFound);
        QCOMPARE(lookUp(key), QStringLiteral("(none)"));
    }
};

QTEST_GUILESS_MAIN(TestCliAccount)
#include "tst_cli_account.moc"
