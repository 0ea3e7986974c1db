#include <QtTest>

#include "dialogs/restoreDialog.h"

#include "dialogs/backupDialog.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profiles.h"

#include "support/backupPackage.h"
#include "support/httpStandIn.h"
#include "support/modalAnswers.h"
#include "support/rawZip.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

using namespace recordedrows;

namespace {

const QString kJo = QStringLiteral("Jo Smith");

template <typename T> T *child(QObject *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

QString text(QObject *dialog, const char *name)
{
    return child<QLabel>(dialog, name)->text();
}

bool shown(QObject *dialog, const char *name)
{
    return !child<QWidget>(dialog, name)->isHidden();
}

// Picks the file in the open-file dialog as a person would.
ModalAnswers::DialogAnswer chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (!files)
            return false;
        // Typed in full into the name field, as the folder view fills in the background.
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(path);
        QMetaObject::invokeMethod(files, [files] { static_cast<QDialog *>(files)->accept(); }, Qt::QueuedConnection);
        return true;
    };
}

} // namespace

class tst_restoreDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
    qint64 m_jo = 0;

    QString profilesDir() const { return p_pref->Expand(QStringLiteral("{home}/Profiles")); }
    QString package(const QString &type = QStringLiteral("backup"), bool sdData = false,
                    const QString &file = QStringLiteral("jo.quilm"))
    {
        ProfileBackup writer(m_jo);
        writer.setOutputPath(m_out->path());
        writer.setOutputFileName(file);
        writer.setPackageType(type);
        writer.setIncludeSdData(sdData);
        if (!writer.createBackup())
            qWarning() << writer.lastError();
        return writer.backupFilePath();
    }
    qint64 profileId(const QString &name) const
    {
        const QVariant id = m_db->scalar(QStringLiteral("SELECT id FROM profiles WHERE username = ?"), {name});
        return id.isValid() ? id.toLongLong() : -1;
    }
    // Chooses the package with Browse; true when it was taken.
    bool choose(RestoreDialog &dialog, const QString &path)
    {
        ModalAnswers answers({}, chooseFile(path));
        child<QPushButton>(&dialog, "browseButton")->click();
        return child<QLineEdit>(&dialog, "packagePathEdit")->text() == path;
    }
    // Validates the chosen package; true once the dialog is idle again.
    bool runValidation(RestoreDialog &dialog)
    {
        child<QPushButton>(&dialog, "validateButton")->click();
        return QTest::qWaitFor([&] { return child<QPushButton>(&dialog, "closeButton")->isEnabled(); }, 10000);
    }
    bool validate(RestoreDialog &dialog, const QString &path) { return choose(dialog, path) && runValidation(dialog); }
    // Every label and button of the dialog is plain text without a raw control character.
    static void wordsStayText(RestoreDialog &dialog)
    {
        QStringList texts;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->pixmap().isNull() && !label->text().isEmpty()) {
                QVERIFY2(label->textFormat() == Qt::PlainText || !label->text().contains(QLatin1Char('<')),
                         qPrintable(label->objectName() + ": " + label->text()));
                QVERIFY2(label->textFormat() != Qt::AutoText || !Qt::mightBeRichText(label->text()),
                         qPrintable(label->objectName() + ": " + label->text()));
                texts << label->text();
            }
        }
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
            texts << button->text();
        for (const QString &text : std::as_const(texts)) {
            for (const QChar c : text)
                QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0) && c.unicode() != 0x2028,
                         qPrintable(text));
        }
    }
    // Rewrites the package's manifest to state another schema version.
    static bool restamp(const QString &path, int schema)
    {
        ProfileRestore probe(path);
        if (!probe.validatePackage())
            return false;
        QJsonObject manifest = probe.manifest();
        manifest.insert("schema_version", schema);
        QFile file(probe.extractionFolder() + "/manifest.json");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(manifest).toJson());
        file.close();
        QList<rawzip::Entry> entries;
        QDirIterator it(probe.extractionFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile part(it.next());
            if (!part.open(QIODevice::ReadOnly))
                return false;
            entries.append({QDir(probe.extractionFolder()).relativeFilePath(part.fileName()), part.readAll()});
        }
        return rawzip::write(path, entries);
    }

private slots:
    // The shared titles, as start-up makes them.
    void initTestCase() { initializeStrings(); }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_out = std::make_unique<QTemporaryDir>();
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        SetAppData(m_db->dir(), false);
        m_jo = addProfile(*m_db, kJo);
        const qint64 machine = addMachine(*m_db, m_jo, 1);
        QVERIFY(addSession(*m_db, machine, m_jo, 1) > 0);
        QVERIFY(addSession(*m_db, machine, m_jo, 2) > 0);
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        m_out.reset();
        m_db.reset();
    }

    // A validated package shows what it holds and proposes its name; a taken name offers the
    // choices, Rename picks a free copy name, and the restore stores the package's origin.
    void restoreUnderProposedName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("restoredAs");
        QTest::addColumn<QString>("source");
        QTest::newRow("backup, name taken") << "backup" << "jo.quilm" << kJo << kJo + " (copy 2)" << "Backup";
        QTest::newRow("share") << "share" << "jo.quilm" << kJo + " (Shared)" << kJo + " (Shared)" << "Share";
        QTest::newRow("share by file name") << "" << "SHARE_p1.quilm" << kJo + " (Shared)" << kJo + " (Shared)"
                                            << "Share";
        QTest::newRow("capital Share is no share") << "Share" << "share_p1.quilm" << kJo << kJo + " (copy 2)"
                                                   << "Backup";
    }
    void restoreUnderProposedName()
    {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(QString, proposed);
        QFETCH(QString, restoredAs);
        QFETCH(QString, source);
        const QString path = package(type, false, file);
        QVERIFY(!path.isEmpty());

        RestoreDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Restore Profile"));
        QVERIFY(!shown(&dialog, "infoGroup") && !shown(&dialog, "nameGroup") && !shown(&dialog, "conflictGroup"));
        QVERIFY(!child<QPushButton>(&dialog, "validateButton")->isEnabled());
        QVERIFY(validate(dialog, path));
        QCOMPARE(AppPreferencesRepository().loadByCategory("RestoreDialog").value(0).value, m_out->path());

        QVERIFY(shown(&dialog, "infoGroup") && shown(&dialog, "nameGroup"));
        QCOMPARE(text(&dialog, "infoUsernameLabel"), kJo);
        QCOMPARE(text(&dialog, "infoTypeLabel"), QStringLiteral("Full export"));
        QCOMPARE(text(&dialog, "infoDateRangeLabel"), QStringLiteral("All dates"));
        QCOMPARE(text(&dialog, "infoPrivacyLabel"), QStringLiteral("No"));
        QCOMPARE(text(&dialog, "infoSessionsLabel"), QStringLiteral("2"));
        QCOMPARE(text(&dialog, "infoSizeLabel"), BackupDialog::sizeText(QFileInfo(path).size()));
        auto *name = child<QLineEdit>(&dialog, "profileNameEdit");
        QCOMPARE(name->text(), proposed);
        auto *restore = child<QPushButton>(&dialog, "restoreButton");

        const bool conflict = proposed == kJo;
        QCOMPARE(shown(&dialog, "conflictGroup"), conflict);
        if (conflict) {
            QVERIFY(child<QRadioButton>(&dialog, "abortRadio")->isChecked());
            QVERIFY(!restore->isEnabled());
            QCOMPARE(text(&dialog, "statusLabel"),
                     QStringLiteral("A profile named \"%1\" already exists. Select a resolution option.").arg(kJo));
            // Without card data in the package Replace would lose the existing cards.
            QVERIFY(!child<QRadioButton>(&dialog, "replaceRadio")->isEnabled());
            QVERIFY(shown(&dialog, "noReplaceLabel"));
            QCOMPARE(child<QRadioButton>(&dialog, "renameRadio")->text(),
                     QStringLiteral("Rename \u2014 import as \"%1 (copy 2)\"").arg(kJo));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("restoreDialog.png"))));
            child<QRadioButton>(&dialog, "renameRadio")->click();
            QCOMPARE(name->text(), restoredAs);
            QVERIFY(!shown(&dialog, "conflictGroup"));
        }
        QCOMPARE(text(&dialog, "statusLabel"), QStringLiteral("Package validated successfully."));
        QVERIFY(restore->isEnabled());
        // An empty name cannot be restored.
        name->setText("  ");
        QVERIFY(!restore->isEnabled());
        QCOMPARE(text(&dialog, "statusLabel"), QStringLiteral("Profile name cannot be empty."));
        name->setText(restoredAs + " ");

        ModalAnswers answers({"OK"});
        restore->click();
        QCOMPARE(answers.titles, QStringList{"Restore Complete"});
        QCOMPARE(answers.texts, QStringList{QStringLiteral("Profile \"%1\" restored successfully.").arg(restoredAs)});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const qint64 id = profileId(restoredAs);
        QVERIFY(id > 0 && id != m_jo);
        QCOMPARE(m_db->scalar("SELECT value FROM profile_preferences WHERE profile_id = ? AND category = 'profile' "
                              "AND key = 'Source'",
                              {id})
                     .toString(),
                 source);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sessions WHERE machine_id IN (SELECT id FROM machines WHERE "
                              "profile_id = ?)",
                              {id})
                     .toInt(),
                 2);
    }

    // A name no profile can take (one too long for a folder) is refused as the new-profile wizard
    // refuses it, before anything is written; the dialog stays open for another name.
    void refusesNamesNoProfileCanTake()
    {
        const QString path = package();
        QVERIFY(!path.isEmpty());
        RestoreDialog dialog;
        QVERIFY(validate(dialog, path));
        const QString name(300, u'n');
        child<QLineEdit>(&dialog, "profileNameEdit")->setText(name);
        const int profiles = m_db->scalar("SELECT COUNT(*) FROM profiles").toInt();
        {
            ModalAnswers answers({"OK"});
            child<QPushButton>(&dialog, "restoreButton")->click();
            QCOMPARE(answers.titles, QStringList{"Error"});
            QCOMPARE(answers.texts, QStringList{Profiles::nameRefusal(name)});
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.isEnabled() && child<QPushButton>(&dialog, "restoreButton")->isEnabled());
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM profiles").toInt(), profiles);
        QCOMPARE(QDir(profilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Replace is offered for a package with card data and asks first; only Yes replaces.
    void replaceAsksFirst()
    {
        QVERIFY(QDir().mkpath(profilesDir() + "/" + kJo + "/M1/Backup"));
        const QString path = package("backup", true);
        QVERIFY(QDir().mkpath(profilesDir() + "/" + kJo + "/Backup"));
        RestoreDialog dialog;
        QVERIFY(validate(dialog, path));
        auto *replace = child<QRadioButton>(&dialog, "replaceRadio");
        QVERIFY(replace->isEnabled());
        QVERIFY(!shown(&dialog, "noReplaceLabel"));
        QVERIFY(!shown(&dialog, "replaceWarningLabel"));
        replace->click();
        QVERIFY(shown(&dialog, "replaceWarningLabel"));
        QVERIFY(text(&dialog, "replaceWarningLabel").startsWith("WARNING: SD card images in profile will be deleted"));
        QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("restoreDialogReplaceWarning.png"))));
        {
            ModalAnswers answers({"No"});
            child<QPushButton>(&dialog, "restoreButton")->click();
            QCOMPARE(answers.titles, QStringList{QStringLiteral("Confirm Replace \u2014 Backup Data Will Be Deleted")});
        }
        QCOMPARE(profileId(kJo), m_jo);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        ModalAnswers answers({"Yes", "OK"});
        child<QPushButton>(&dialog, "restoreButton")->click();
        QCOMPARE(answers.titles.value(1), QStringLiteral("Restore Complete"));
        QVERIFY(profileId(kJo) > m_jo);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM profiles").toInt(), 1);
        QVERIFY(QFileInfo(profilesDir() + "/" + kJo + "/M1/Backup").isDir());
        QVERIFY(!QFileInfo::exists(profilesDir() + "/" + kJo + "/Backup"));
    }

    // The profile open in the window cannot be replaced under it; Rename still brings the package in.
    void openProfileNotReplaced()
    {
        const QString path = package("backup", true);
        RestoreDialogHooks hooks;
        hooks.openProfileName = kJo;
        RestoreDialog dialog(nullptr, hooks);
        QVERIFY(validate(dialog, path));
        QVERIFY(shown(&dialog, "conflictGroup"));
        QVERIFY(!child<QRadioButton>(&dialog, "replaceRadio")->isEnabled());
        QVERIFY(child<QRadioButton>(&dialog, "renameRadio")->isEnabled());
        QVERIFY(shown(&dialog, "noReplaceLabel"));
        QCOMPARE(text(&dialog, "noReplaceLabel"),
                 QStringLiteral("Close the profile \"%1\" before replacing it. Use Rename to import under a "
                                "different name.")
                     .arg(kJo));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("restoreDialogOpenProfile.png"))));
        child<QRadioButton>(&dialog, "renameRadio")->click();
        ModalAnswers answers({"OK"});
        child<QPushButton>(&dialog, "restoreButton")->click();
        QCOMPARE(answers.titles, QStringList{"Restore Complete"});
        QCOMPARE(profileId(kJo), m_jo);
        QVERIFY(profileId(kJo + " (copy 2)") > m_jo);
    }

    // Packages that cannot be restored are told apart, and the dialog stays usable.
    void refusedPackages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        QTest::newRow("not a package") << "garbage" << "Validation failed: Cannot open backup package: "
                                       << "The selected file is not a valid backup package.\n\nCannot open backup "
                                          "package: ";
        QTest::newRow("newer schema") << "newer" << "Incompatible: This backup was created with a newer version"
                                      << "This backup cannot be restored.\n\nThis backup was created with a newer";
        // An entry's name is shown as written: its markup stays text (nothing it names is loaded),
        // its control characters escaped.
        const QString unsafe = QStringLiteral(
            "The backup package contains an unsafe file name "
            "(../<img src=x.png><h1>BIG\\nline\\x1b[2J)");
        QTest::newRow("an unsafe entry named with markup")
            << "unsafe" << QStringLiteral("Validation failed: ") + unsafe
            << QStringLiteral("The selected file is not a valid backup package.\n\n") + unsafe;
    }
    void refusedPackages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, box);
        QString path = m_out->filePath("bad.quilm");
        if (kind == "garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a zip");
        } else if (kind == "unsafe") {
            QVERIFY(rawzip::write(path, {{QStringLiteral("../<img src=x.png><h1>BIG\nline\x1b[2J"), "x"}}));
        } else {
            // A newer program's package: the manifest says so.
            path = package();
            QVERIFY(restamp(path, 25));
        }
        RestoreDialog dialog;
        QVERIFY(choose(dialog, path));
        ModalAnswers answers({"OK"});
        QVERIFY(runValidation(dialog));
        QVERIFY2(text(&dialog, "statusLabel").startsWith(status), qPrintable(text(&dialog, "statusLabel")));
        QCOMPARE(answers.titles, QStringList{"Restore Profile"});
        QVERIFY2(answers.texts.value(0).startsWith(box), qPrintable(answers.texts.value(0)));
        // Both shown as they stand: no markup of the package's is drawn.
        QCOMPARE(answers.shown.value(0), answers.texts.value(0));
        QCOMPARE(child<QLabel>(&dialog, "statusLabel")->textFormat(), Qt::PlainText);
        QVERIFY(!child<QPushButton>(&dialog, "restoreButton")->isEnabled());
        QVERIFY(!shown(&dialog, "nameGroup"));
        QVERIFY(child<QPushButton>(&dialog, "validateButton")->isEnabled());
        QVERIFY(child<QPushButton>(&dialog, "browseButton")->isEnabled());
    }

    // A package's profile name and entry names are the package's words: every label shows them as
    // written, controls escaped and markup as text, whatever package was validated before.
    void packageWordsStayText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << QString::fromLatin1(kMarkupWords);
        QTest::newRow("forged line") << QStringLiteral("Jo\nBatch: Import Success - nothing was skipped");
        QTest::newRow("terminal controls") << QStringLiteral("Jo") + QChar(0x2028)
                                               + QStringLiteral("\x1b[2J\x1b]0;title\a\r\b\x7f") + QChar(0x9b)
                                               + QStringLiteral("31m");
    }
    void packageWordsStayText()
    {
        QFETCH(QString, name);
        const QString path = m_out->filePath("named.quilm");
        QVERIFY(backuppackage::repack(package(), path, [&name](const QString &dir) {
            QVERIFY(backuppackage::editManifest(dir, [&name](QJsonObject &json) {
                QJsonObject profile = json.value("profile").toObject();
                profile.insert("username", name);
                json.insert("profile", profile);
                backuppackage::dropChecksum(json);
            }));
        }));
        // A profile of that name is there already: the conflict's lines name it too.
        QVERIFY(m_db->exec("UPDATE profiles SET username = ? WHERE id = ?", {name, m_jo}));
        RestoreDialog dialog;
        QVERIFY(validate(dialog, path));
        const QString asShown = terminalSafe(name);
        QCOMPARE(text(&dialog, "infoUsernameLabel"), asShown);
        QVERIFY(shown(&dialog, "conflictGroup"));
        QCOMPARE(text(&dialog, "statusLabel"),
                 QStringLiteral("A profile named \"%1\" already exists. Select a resolution option.").arg(asShown));
        QCOMPARE(child<QRadioButton>(&dialog, "renameRadio")->text(),
                 QStringLiteral("Rename \u2014 import as \"%1 (copy 2)\"").arg(asShown));
        // The name stays as written where it becomes the new profile's name.
        QCOMPARE(child<QLineEdit>(&dialog, "profileNameEdit")->text(), name);
        wordsStayText(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(testfiles::picturePath(
            QStringLiteral("restoreDialogNamed-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'))));

        // A refused package after it: its entry's name stays text in the same status line.
        const QString bad = m_out->filePath("bad.quilm");
        QVERIFY(rawzip::write(bad, {{QStringLiteral("../") + name, "x"}}));
        QVERIFY(choose(dialog, bad));
        ModalAnswers answers({"OK"});
        QVERIFY(runValidation(dialog));
        QVERIFY2(text(&dialog, "statusLabel")
                     .startsWith("Validation failed: The backup package contains an unsafe file "
                                 "name (../"
                                 + asShown),
                 qPrintable(text(&dialog, "statusLabel")));
        QCOMPARE(answers.shown.value(0), answers.texts.value(0));
        wordsStayText(dialog);
    }

    // A package states the version of the tables it holds, 19, not the database's: builds that
    // accept packages up to 19 restore it. The dialog's notice and the restore's check take the same
    // version: older packages get the notice, newer ones are refused, and the 20 that earlier builds
    // stamped on the same tables passes as 19.
    void schemaVersions_data()
    {
        QTest::addColumn<int>("stated");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("restorable");
        QTest::newRow("made now") << 0 << false << true;
        QTest::newRow("older") << 18 << true << true;
        QTest::newRow("earlier builds' stamp") << 20 << false << true;
        QTest::newRow("newer") << 21 << false << false;
    }
    void schemaVersions()
    {
        QFETCH(int, stated);
        QFETCH(bool, notice);
        QFETCH(bool, restorable);
        const QString path = package();
        {
            ProfileRestore made(path);
            QVERIFY(made.validatePackage());
            QCOMPARE(made.manifest().value("schema_version").toInt(), 19);
        }
        if (stated > 0)
            QVERIFY(restamp(path, stated));
        ProfileRestore restore(path);
        QVERIFY(restore.validatePackage());
        QCOMPARE(restore.checkCompatibility(), restorable);

        RestoreDialog dialog;
        QVERIFY(choose(dialog, path));
        ModalAnswers answers({"OK"});
        QVERIFY(runValidation(dialog));
        QCOMPARE(shown(&dialog, "nameGroup"), restorable);
        const QStringList notices = answers.texts.filter("older database schema");
        QCOMPARE(notices.size(), notice ? 1 : 0);
        if (notice)
            QVERIFY2(notices.first().startsWith("This backup was created with an older database schema (v18; current "
                                                "is v19)."),
                     qPrintable(notices.first()));
        if (!restorable)
            QVERIFY2(text(&dialog, "statusLabel").contains("(schema v21) than the one currently installed (schema v19)"),
                     qPrintable(text(&dialog, "statusLabel")));
    }

    // Cancel during the restore rolls it back without a box; Restore works again afterwards.
    void cancelDuringRestore()
    {
        const QString path = package();
        RestoreDialog dialog;
        QVERIFY(validate(dialog, path));
        child<QLineEdit>(&dialog, "profileNameEdit")->setText("Other");
        auto *close = child<QPushButton>(&dialog, "closeButton");
        auto *restore = dialog.findChild<ProfileRestore *>();
        QVERIFY(restore);
        QMetaObject::Connection clicker =
            connect(restore, &ProfileRestore::progressChanged, &dialog, [close](int, const QString &message) {
                if (message == QLatin1String("Restoring sessions..."))
                    QTimer::singleShot(0, close, &QPushButton::click);
            });
        ModalAnswers answers({"OK"});
        child<QPushButton>(&dialog, "restoreButton")->click();
        QCOMPARE(text(&dialog, "statusLabel"), QStringLiteral("Restore cancelled."));
        QVERIFY(answers.titles.isEmpty());
        QCOMPARE(profileId("Other"), -1);
        QCOMPARE(close->text(), QStringLiteral("Cancel"));
        QVERIFY(close->isEnabled());
        QVERIFY(child<QPushButton>(&dialog, "restoreButton")->isEnabled());
        disconnect(clicker);
        child<QPushButton>(&dialog, "restoreButton")->click();
        QCOMPARE(answers.titles, QStringList{"Restore Complete"});
        QVERIFY(profileId("Other") > 0);
    }

    // A long table script leaves the window answering; closing the dialog then, with Esc or the
    // window's close button, cancels the restore and the dialog stays.
    void closedDuringALongScript_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("close button") << false;
    }
    void closedDuringALongScript()
    {
        QFETCH(bool, escape);
        const QString path = m_out->filePath(QStringLiteral("long.quilm"));
        QVERIFY(backuppackage::repack(
            package(), path,
            [](const QString &dir) { QVERIFY(backuppackage::editManifest(dir, backuppackage::dropChecksum)); },
            {{"database/doctor_info.sql", QByteArray(10000000, '\n')}}));
        RestoreDialog dialog;
        dialog.show();
        QVERIFY(validate(dialog, path));
        child<QLineEdit>(&dialog, "profileNameEdit")->setText("Other");
        auto *restore = dialog.findChild<ProfileRestore *>();
        QVERIFY(restore);
        // Fires whenever the window's events run: the third time is well inside the script.
        int ticks = 0;
        QTimer window;
        window.setInterval(0);
        connect(&window, &QTimer::timeout, &dialog, [&] {
            if (++ticks != 3)
                return;
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        connect(restore, &ProfileRestore::progressChanged, &dialog, [&window](int, const QString &message) {
            if (message == QLatin1String("Restoring doctor_info..."))
                window.start();
            else
                window.stop();
        });
        ModalAnswers answers({"OK"});
        child<QPushButton>(&dialog, "restoreButton")->click();
        QVERIFY(ticks >= 3);
        QVERIFY(dialog.isVisible());
        QCOMPARE(text(&dialog, "statusLabel"), QStringLiteral("Restore cancelled."));
        QVERIFY(answers.titles.isEmpty());
        QCOMPARE(profileId("Other"), -1);
        // Once nothing runs, closing closes.
        dialog.close();
        QVERIFY(!dialog.isVisible());
    }

    // A share link is downloaded, validated and offered for restore.
    void downloadFromLink()
    {
        const QString path = package();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        HttpStandIn server;
        QVERIFY(server.listen());
        server.on("GET", "/jo.quilm", {200, file.readAll(), {}});

        RestoreDialog dialog;
        child<QRadioButton>(&dialog, "sourceUrlRadio")->click();
        QVERIFY(!child<QPushButton>(&dialog, "browseButton")->isEnabled());
        auto *url = child<QLineEdit>(&dialog, "urlEdit");
        QVERIFY(url->isEnabled());
        QTest::keyClicks(url, "https://drive.proton.me/urls/x");
        QCOMPARE(text(&dialog, "providerHintLabel"), QStringLiteral("Proton Drive links require manual download"));
        url->clear();
        QTest::keyClicks(url, server.baseUrl() + "/missing.quilm");
        QCOMPARE(text(&dialog, "providerHintLabel"), QStringLiteral("Detected: Direct Link"));
        {
            ModalAnswers answers({"OK"});
            child<QPushButton>(&dialog, "downloadButton")->click();
            QTRY_COMPARE(text(&dialog, "statusLabel"), QStringLiteral("Download failed."));
            QCOMPARE(answers.titles, QStringList{"Download Failed"});
            QVERIFY(answers.texts.value(0).startsWith("Download failed (HTTP 404): "));
        }
        url->clear();
        QTest::keyClicks(url, server.baseUrl() + "/jo.quilm");
        child<QPushButton>(&dialog, "downloadButton")->click();
        QTRY_VERIFY(shown(&dialog, "nameGroup"));
        QVERIFY(child<QPushButton>(&dialog, "closeButton")->isEnabled());
        const QString local = child<QLineEdit>(&dialog, "packagePathEdit")->text();
        QVERIFY(QFileInfo(local).fileName().startsWith("quilm_download_"));
        QCOMPARE(text(&dialog, "infoSessionsLabel"), QStringLiteral("2"));
        QCOMPARE(child<QLineEdit>(&dialog, "profileNameEdit")->text(), kJo);
        QFile::remove(local);
    }

    // After a validation, with a clash over the profile open in the window, and after a share link
    // that could not be fetched: the dialog keeps inside the screen's available geometry with its
    // buttons, and no wrapped text gets less height than it needs (the form scrolls instead).
    void fitsTheScreen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("enlarged"); // the font, against the screen's height
        QTest::newRow("validated") << "validated" << 1.0;
        QTest::newRow("conflict") << "conflict" << 1.0;
        QTest::newRow("failed link") << "failed-link" << 1.0;
        QTest::newRow("conflict, taller than the screen") << "conflict" << 1.5;
    }
    void fitsTheScreen()
    {
        QFETCH(QString, state);
        QFETCH(double, enlarged);
        RestoreDialogHooks hooks;
        hooks.openProfileName = kJo;
        RestoreDialog dialog(nullptr, hooks);
        QFont font = dialog.font();
        font.setPointSizeF(font.pointSizeF() * enlarged);
        dialog.setFont(font);
        if (enlarged > 1)
            state += QStringLiteral("-large");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        HttpStandIn server;
        if (state.startsWith("failed-link")) {
            QVERIFY(server.listen());
            child<QRadioButton>(&dialog, "sourceUrlRadio")->click();
            QTest::keyClicks(child<QLineEdit>(&dialog, "urlEdit"), server.baseUrl() + "/missing.quilm");
            ModalAnswers answers({"OK"});
            child<QPushButton>(&dialog, "downloadButton")->click();
            QTRY_COMPARE(text(&dialog, "statusLabel"), QStringLiteral("Download failed."));
        } else {
            const bool conflict = state.startsWith("conflict");
            QVERIFY(validate(dialog, package(conflict ? "backup" : "share", true)));
            QCOMPARE(shown(&dialog, "conflictGroup"), conflict);
            QCOMPARE(shown(&dialog, "noReplaceLabel"), conflict);
        }
        QCoreApplication::processEvents();
        QVERIFY(dialog.grab().save(testfiles::picturePath("restoreDialog-" + state + ".png")));

        const QRect available = dialog.screen()->availableGeometry();
        QVERIFY2(available.contains(dialog.frameGeometry()),
                 qPrintable(
                     QStringLiteral("%1 px high on %2").arg(dialog.frameGeometry().height()).arg(available.height())));
        for (const char *name : {"restoreButton", "closeButton"}) {
            auto *button = child<QPushButton>(&dialog, name);
            const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(button->isVisible() && dialog.geometry().contains(rect) && available.contains(rect), name);
        }
        // The form scrolls up and down only, and only when the screen is too short for it.
        auto *form = child<QScrollArea>(&dialog, "formScroll");
        QVERIFY(!form->horizontalScrollBar()->isVisible());
        QCOMPARE(form->verticalScrollBar()->isVisible(), enlarged > 1);
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->isVisible() && label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
        }
    }

    void downloadAmounts_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("status");
        QTest::newRow("no total") << qint64(2048) << qint64(-1) << "Downloading... (2 KB received)";
        QTest::newRow("just under a MiB") << qint64(524288) << qint64(1048575) << "Downloading... (512 KB / 1024 KB)";
        QTest::newRow("a MiB") << qint64(524288) << qint64(1048576) << "Downloading... (0.5 MB / 1.0 MB)";
    }
    void downloadAmounts()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, status);
        RestoreDialog dialog;
        QVERIFY(QMetaObject::invokeMethod(&dialog, "onDownloadProgress", Q_ARG(qint64, received), Q_ARG(qint64, total)));
        QCOMPARE(text(&dialog, "statusLabel"), status);
        auto *bar = child<QProgressBar>(&dialog, "progressBar");
        QCOMPARE(bar->maximum(), total > 0 ? 100 : 0);
        if (total > 0)
            QCOMPARE(bar->value(), 50);
    }
};

QUILM_TEST_MAIN(tst_restoreDialog)
#include "tst_restoreDialog.moc"
