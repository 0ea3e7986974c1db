#pragma once

#include "DormLib/loaders/intellipap/intellipapLoader.h"

#include "support/logCapture.h"
#include "support/reimportTest.h"

#include <QMap>
#include <QtTest>

// What the IntelliPAP tests of a damaged card followed by the intact card share: the card's
// folder (SL or DV6) written file by file from its builder, three sessions, and the damage rows
// of a whole file. A test class derives from it and gives the card's files.
class IntellipapReimportTest : public ReimportTest
{
protected:
    explicit IntellipapReimportTest(const QString &cardFolder) : m_cardFolder(cardFolder) { }

    // The intact card's files by name.
    virtual QMap<QString, QByteArray> intactFiles() const = 0;

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<IntellipapLoader>(); }
    QString loaderClass() const override { return QStringLiteral("IntellipapLoader"); }
    void prepare() override { IntellipapLoader().registerChannels(); }
    bool writeIntact() const override { return writeFiles(intactFiles()); }
    int importData() const override { return f().import(folder() + QStringLiteral("/card")); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString file(const QString &name) const
    {
        return folder() + QStringLiteral("/card/") + m_cardFolder + QLatin1Char('/') + name;
    }
    // Writes the card's files by name, each anew.
    bool writeFiles(const QMap<QString, QByteArray> &files) const
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!ReimportCase::rewrite(file(it.key()), it.value()))
                return false;
        }
        return true;
    }

    // Rows of the damage table (a first column "name", then ReimportCase's): the file emptied,
    // made a folder or a link, each named.
    static void wholeFileDamages(const char *name, int result, int sessions)
    {
        const QList<QPair<const char *, const char *>> damages{
            {"emptied", "it is empty"},
            {"folder", "it is a folder, not a file"},
            {"link", "it is a link, and links are not followed"}};
        for (const auto &[kind, named] : damages)
            QTest::addRow("%s %s", name, kind) << name << kind << QString() << qint64(0) << QByteArray() << result
                                               << sessions << named;
    }

private:
    QString m_cardFolder;
};
