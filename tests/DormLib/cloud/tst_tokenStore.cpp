#include <QtTest>

#include "DormLib/cloud/oauth2Handler.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("CloudAuth/Test/");
const QString kUndecryptable = QStringLiteral("OAuth2: could not decrypt a saved token; the user must sign in again");

QVariant stored(const QString &key)
{
    return QSettings().value(kGroup + key);
}

void store(const QString &key, const QVariant &value)
{
    QSettings().setValue(kGroup + key, value);
}

QString settingsFileText()
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_tokenStore : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;

    static OAuth2Config config() { return OAuth2Config(); }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_tokenStore"))); }
    void init() { QSettings().clear(); }

    // Each encryption has its own nonce; both texts give the token back.
    void encryptRoundTrip()
    {
        const QString token = QStringLiteral("sl.token-ÄÖÜ-123");
        const QString first = OAuth2Handler::encryptToken(token);
        const QString second = OAuth2Handler::encryptToken(token);
        QVERIFY(first.startsWith(QLatin1String("#ENC1#")) && OAuth2Handler::isEncryptedToken(first));
        QVERIFY(first != second);
        QCOMPARE(QByteArray::fromBase64(first.mid(6).toLatin1()).size(), 12 + token.toUtf8().size() + 16);
        bool ok = false;
        QCOMPARE(OAuth2Handler::decryptToken(first, &ok), token);
        QVERIFY(ok);
        QCOMPARE(OAuth2Handler::decryptToken(second), token);
        QCOMPARE(OAuth2Handler::encryptToken(QString()), QString());
    }

    // A damaged stored text gives no token, a warning and a false flag.
    void damagedText_data()
    {
        QTest::addColumn<int>("offset"); // byte changed; -1: cut to 28 bytes
        QTest::newRow("nonce") << 0;
        QTest::newRow("ciphertext") << 14;
        QTest::newRow("tag") << -2;
        QTest::newRow("too short") << -1;
    }
    void damagedText()
    {
        QFETCH(int, offset);
        QByteArray bytes = QByteArray::fromBase64(
            OAuth2Handler::encryptToken(QStringLiteral("token-xyz")).mid(6).toLatin1());
        if (offset == -1)
            bytes.truncate(28);
        else
            bytes[offset < 0 ? bytes.size() + offset : offset] ^= 0x01;
        LogCapture log;
        bool ok = true;
        QCOMPARE(OAuth2Handler::decryptToken(QStringLiteral("#ENC1#") + QString::fromLatin1(bytes.toBase64()), &ok),
                 QString());
        QVERIFY(!ok);
        QCOMPARE(log.count(QtWarningMsg, kUndecryptable), 1);
    }

    // Saved tokens come back in a new handler and are never in the settings file in the clear.
    void saveAndLoad()
    {
        QSettings().setValue(QStringLiteral("CloudAuth/Test/refreshToken"), QStringLiteral("plain-refresh"));
        OAuth2Handler first(config());
        first.loadTokens(QStringLiteral("Test"));
        QVERIFY(first.hasRefreshToken());
        first.saveTokens(QStringLiteral("Test"));
        QVERIFY(!settingsFileText().contains(QLatin1String("plain-refresh")));
        QVERIFY(OAuth2Handler::isEncryptedToken(stored(QStringLiteral("refreshToken")).toString()));
        QCOMPARE(stored(QStringLiteral("accessToken")).toString(), QString());
        QVERIFY(!QSettings().contains(kGroup + QStringLiteral("tokenExpiry")));

        OAuth2Handler second(config());
        second.loadTokens(QStringLiteral("Test"));
        QVERIFY(second.hasRefreshToken() && !second.isTokenValid());
    }

    // A token found in plain is taken as it is and rewritten encrypted at once; an empty one is left alone.
    void plainTokenAdopted()
    {
        store(QStringLiteral("accessToken"), QStringLiteral("plain-access"));
        store(QStringLiteral("refreshToken"), QString());
        LogCapture log;
        OAuth2Handler handler(config());
        handler.loadTokens(QStringLiteral("Test"));
        QCOMPARE(handler.accessToken(), QStringLiteral("plain-access"));
        QVERIFY(!handler.hasRefreshToken());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("OAuth2: encrypting saved \"Test\" tokens")), 1);
        QVERIFY(OAuth2Handler::isEncryptedToken(stored(QStringLiteral("accessToken")).toString()));
        QCOMPARE(stored(QStringLiteral("refreshToken")).toString(), QString());
        QVERIFY(log.problems().isEmpty());

        LogCapture again;
        OAuth2Handler next(config());
        next.loadTokens(QStringLiteral("Test"));
        QCOMPARE(next.accessToken(), QStringLiteral("plain-access"));
        QVERIFY(again.texts(QtDebugMsg).isEmpty());
    }

    // How a stored expiry is read.
    void expiryRead_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QDateTime>("expiry");
        const QDateTime instant(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC);
        QTest::newRow("milliseconds") << QVariant(instant.toMSecsSinceEpoch()) << instant;
        QTest::newRow("ISO text") << QVariant(QStringLiteral("2030-05-06T07:08:09Z")) << instant;
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << QDateTime();
        QTest::newRow("negative") << QVariant(QStringLiteral("-5")) << QDateTime();
        QTest::newRow("junk") << QVariant(QStringLiteral("soon")) << QDateTime();
    }
    void expiryRead()
    {
        QFETCH(QVariant, value);
        QFETCH(QDateTime, expiry);
        store(QStringLiteral("accessToken"), OAuth2Handler::encryptToken(QStringLiteral("a")));
        store(QStringLiteral("tokenExpiry"), value);
        OAuth2Handler handler(config());
        handler.loadTokens(QStringLiteral("Test"));
        QCOMPARE(handler.tokenExpiry().isValid(), expiry.isValid());
        if (expiry.isValid())
            QCOMPARE(handler.tokenExpiry().toMSecsSinceEpoch(), expiry.toMSecsSinceEpoch());
        else
            QVERIFY(handler.isTokenValid()); // no expiry: counts as not expiring
    }

    // Saving without an expiry keeps the stored one; clearing removes the whole group.
    void saveKeepsExpiryAndClearRemoves()
    {
        const qint64 earlier = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        store(QStringLiteral("tokenExpiry"), earlier);
        store(QStringLiteral("accessToken"), OAuth2Handler::encryptToken(QStringLiteral("a")));
        {
            QSettings settings;
            settings.remove(kGroup + QStringLiteral("tokenExpiry"));
        }
        OAuth2Handler handler(config());
        handler.loadTokens(QStringLiteral("Test"));
        QVERIFY(!handler.tokenExpiry().isValid());
        store(QStringLiteral("tokenExpiry"), earlier);
        handler.saveTokens(QStringLiteral("Test"));
        QCOMPARE(stored(QStringLiteral("tokenExpiry")).toLongLong(), earlier);
        OAuth2Handler reloaded(config());
        reloaded.loadTokens(QStringLiteral("Test"));
        QCOMPARE(reloaded.tokenExpiry().toMSecsSinceEpoch(), earlier);
        QVERIFY(!reloaded.isTokenValid());

        reloaded.clearTokens(QStringLiteral("Test"));
        QSettings settings;
        settings.beginGroup(QStringLiteral("CloudAuth/Test"));
        QCOMPARE(settings.allKeys(), QStringList());
        settings.endGroup();
        OAuth2Handler cleared(config());
        cleared.loadTokens(QStringLiteral("Test"));
        QVERIFY(cleared.accessToken().isEmpty() && !cleared.hasRefreshToken() && !cleared.tokenExpiry().isValid());
    }

    // The key is a setting: a text written under another key cannot be read back.
    void keyFromSettings()
    {
        QSettings().setValue(QStringLiteral("Cloud/tokenKey"), QString(64, QLatin1Char('7')));
        const QString text = OAuth2Handler::encryptToken(QStringLiteral("token"));
        QCOMPARE(OAuth2Handler::decryptToken(text), QStringLiteral("token"));
        QSettings().remove(QStringLiteral("Cloud/tokenKey"));
        LogCapture log;
        QCOMPARE(OAuth2Handler::decryptToken(text), QString());
        QCOMPARE(log.count(QtWarningMsg, kUndecryptable), 1);
    }
};

QUILM_TEST_GUILESS_MAIN(tst_tokenStore)
#include "tst_tokenStore.moc"
