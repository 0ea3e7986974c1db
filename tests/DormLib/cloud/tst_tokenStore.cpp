#include <QtTest>

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/cloud/oauth2Handler.h"
#include "DormLib/common/crypto.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>

#include <sys/stat.h>

namespace {

// The key every earlier build used when the setting Cloud/tokenKey was not set.
const QByteArray kBuiltInKey = QByteArray::fromHex("5175696c6d2d636c6f75642d746f6b656e2d73746f72652d6b65792d763121ab");

// A token text as an earlier build wrote it, under key.
QString writtenUnder(const QByteArray &key, const QString &token)
{
    const QByteArray nonce(12, '\x05');
    QByteArray ciphertext;
    QByteArray tag;
    if (encrypt_aes256_gcm(key, nonce, token.toUtf8(), ciphertext, tag) != 0)
        return QString();
    return QStringLiteral("#ENC1#") + QString::fromLatin1((nonce + ciphertext + tag).toBase64());
}

// Whether the text opens under key.
bool opensUnder(const QByteArray &key, const QString &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.mid(6).toLatin1());
    QByteArray plain;
    return bytes.size() > 28
        && decrypt_aes256_gcm(key, bytes.left(12), bytes.mid(12, bytes.size() - 28), bytes.right(16), plain) == 0;
}

// The permission bits of a file; -1 when it is missing.
int mode(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

QString settingsFilePath()
{
    return QSettings().fileName();
}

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
    void init()
    {
        QSettings().clear();
        QFile::remove(CloudSettings::tokenKeyPath());
    }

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

    // Each installation makes its own random key at the first use, in a file only the user reads;
    // a text written under another installation's key cannot be read back.
    void installationKey()
    {
        const QString path = CloudSettings::tokenKeyPath();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(settingsFilePath()).absolutePath());
        QVERIFY(!QFile::exists(path));
        const QString text = OAuth2Handler::encryptToken(QStringLiteral("token"));
        QCOMPARE(mode(path), 0600);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray key = QByteArray::fromHex(file.readAll());
        file.close();
        QCOMPARE(key.size(), 32);
        QVERIFY(key != kBuiltInKey);
        QVERIFY(opensUnder(key, text));
        QVERIFY(!opensUnder(kBuiltInKey, text));
        QCOMPARE(OAuth2Handler::decryptToken(OAuth2Handler::encryptToken(QStringLiteral("again"))),
                 QStringLiteral("again"));
        QCOMPARE(CloudSettings::tokenKey(), key);
        // Found readable by others, the key file is made private again and its key kept.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        QCOMPARE(mode(path), 0644);
        QCOMPARE(CloudSettings::tokenKey(), key);
        QCOMPARE(mode(path), 0600);
        // A key set in the settings is no longer written with: the settings file alone would give it away.
        QSettings().setValue(QStringLiteral("Cloud/tokenKey"), QString(64, QLatin1Char('7')));
        QVERIFY(opensUnder(key, OAuth2Handler::encryptToken(QStringLiteral("token"))));

        QVERIFY(QFile::remove(path));
        LogCapture log;
        QCOMPARE(OAuth2Handler::decryptToken(text), QString());
        QCOMPARE(log.count(QtWarningMsg, kUndecryptable), 1);
        QVERIFY(CloudSettings::tokenKey() != key);
    }

    // Tokens an earlier build wrote, under the built-in key or a key set in the settings, are read and
    // at once written again under the installation's key; the settings file is made private.
    void earlierBuildTokens_data()
    {
        QTest::addColumn<QString>("settingKey"); // Cloud/tokenKey; empty: not set
        QTest::newRow("built-in key") << QString();
        QTest::newRow("key in the settings") << QString(64, QLatin1Char('7'));
    }
    void earlierBuildTokens()
    {
        QFETCH(QString, settingKey);
        const QByteArray oldKey = settingKey.isEmpty() ? kBuiltInKey : QByteArray::fromHex(settingKey.toLatin1());
        if (!settingKey.isEmpty())
            QSettings().setValue(QStringLiteral("Cloud/tokenKey"), settingKey);
        store(QStringLiteral("refreshToken"), writtenUnder(oldKey, QStringLiteral("old-refresh")));
        store(QStringLiteral("accessToken"), writtenUnder(oldKey, QStringLiteral("old-access")));
        QSettings().sync();
        QVERIFY(QFile::setPermissions(settingsFilePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        QCOMPARE(mode(settingsFilePath()), 0644);

        LogCapture log;
        OAuth2Handler handler(config());
        handler.loadTokens(QStringLiteral("Test"));
        QCOMPARE(handler.accessToken(), QStringLiteral("old-access"));
        QVERIFY(handler.hasRefreshToken());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("OAuth2: encrypting saved \"Test\" tokens")), 1);
        QVERIFY(log.problems().isEmpty());

        const QByteArray key = CloudSettings::tokenKey();
        for (const QString &name : {QStringLiteral("refreshToken"), QStringLiteral("accessToken")}) {
            const QString text = stored(name).toString();
            QVERIFY2(opensUnder(key, text) && !opensUnder(oldKey, text), qPrintable(name));
        }
        QCOMPARE(mode(CloudSettings::tokenKeyPath()), 0600);
        QCOMPARE(mode(settingsFilePath()), 0600);
        // Later writes of the settings keep the file private.
        QSettings().setValue(QStringLiteral("Other/value"), 1);
        QSettings().sync();
        QCOMPARE(mode(settingsFilePath()), 0600);

        // Rewritten once: the next load finds nothing to rewrite.
        LogCapture again;
        OAuth2Handler next(config());
        next.loadTokens(QStringLiteral("Test"));
        QCOMPARE(next.accessToken(), QStringLiteral("old-access"));
        QCOMPARE(again.count(QtDebugMsg, QStringLiteral("OAuth2: encrypting saved \"Test\" tokens")), 0);
    }

    // Without a key file of its own (a folder stands in its place) nothing is encrypted, and tokens
    // an earlier build wrote are read and left as they are.
    void keyFileUnusable()
    {
        QVERIFY(QDir().mkpath(CloudSettings::tokenKeyPath()));
        const QString old = writtenUnder(kBuiltInKey, QStringLiteral("old-access"));
        store(QStringLiteral("accessToken"), old);
        LogCapture log;
        OAuth2Handler handler(config());
        handler.loadTokens(QStringLiteral("Test"));
        QCOMPARE(handler.accessToken(), QStringLiteral("old-access"));
        QCOMPARE(stored(QStringLiteral("accessToken")).toString(), old);
        QCOMPARE(OAuth2Handler::encryptToken(QStringLiteral("x")), QString());
        QVERIFY(!log.problems().filter(QStringLiteral("cannot be made or read")).isEmpty());
        QVERIFY(QDir(CloudSettings::tokenKeyPath()).removeRecursively());
    }

    // Saving makes the settings file private too.
    void savedSettingsFilePrivate()
    {
        OAuth2Handler handler(config());
        store(QStringLiteral("accessToken"), QStringLiteral("plain-access"));
        handler.loadTokens(QStringLiteral("Test"));
        QVERIFY(QFile::setPermissions(settingsFilePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        handler.saveTokens(QStringLiteral("Test"));
        QCOMPARE(mode(settingsFilePath()), 0600);
    }
};

QUILM_TEST_GUILESS_MAIN(tst_tokenStore)
#include "tst_tokenStore.moc"
