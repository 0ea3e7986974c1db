#include "app/startup/languageSelection.h"

#include "support/isolatedSettings.h"
#include "support/messageLog.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

class TestLanguageSelection : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install()); }

    void qtTranslationFiles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("pt_BR") << "pt_BR" << QStringList{"pt_BR", "pt"};
        QTest::newRow("fil") << "fil" << QStringList{"fil", "fi"};
        QTest::newRow("de") << "de" << QStringList{"de"};
    }
    void qtTranslationFiles()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, candidates);
        QCOMPARE(qtTranslationCandidates(language), candidates);
    }

    void nativeDialogs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<bool>("native");
        QTest::newRow("de on a German system") << "de" << QStringList{"de-DE", "en-US"} << true;
        QTest::newRow("first two letters only") << "en_UK" << QStringList{"en-US"} << true;
        QTest::newRow("fr on an English system") << "fr" << QStringList{"en-US"} << false;
        QTest::newRow("nothing stored") << "" << QStringList{"en-US"} << false;
        QTest::newRow("no system languages") << "de" << QStringList{} << false;
    }
    void nativeDialogs()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, system);
        QFETCH(bool, native);
        QCOMPARE(fileDialogOptionsFor(language, system) == QFileDialog::Options(), native);
        if (!native)
            QCOMPARE(fileDialogOptionsFor(language, system), QFileDialog::Options(QFileDialog::DontUseNativeDialog));
    }

    // Without a person (batch, or no display) nothing is asked and nothing stored, so the chooser
    // comes at the next start that has one; a code outside the table counts as nothing stored.
    void firstStartWithoutAPersonStoresNothing_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("stored");
        QTest::newRow("batch") << true << "";
        QTest::newRow("no display") << false << "";
        QTest::newRow("unknown code") << false << "xx_YY";
    }
    void firstStartWithoutAPersonStoresNothing()
    {
        QFETCH(bool, batch);
        QFETCH(QString, stored);
        QSettings().remove(LanguageSettingKey);
        if (!stored.isEmpty())
            QSettings().setValue(LanguageSettingKey, stored);
        MessageLog log;
        initTranslations(batch);
        QVERIFY(log.contains(QtDebugMsg, "Using default language \"en_US\""));
        QCOMPARE(currentLanguage(), stored);
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestLanguageSelection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languageSelection.moc"
