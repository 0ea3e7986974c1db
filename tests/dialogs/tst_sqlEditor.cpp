#include <QtTest>

#include "dialogs/sqlEditor.h"
#include "support/modalAnswers.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QPlainTextEdit>
#include <QPushButton>

class tst_sqlEditor : public QObject
{
    Q_OBJECT

private slots:
    void modes()
    {
        SQLEditor editor;
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit SQL Query"));
        auto *edit = editor.findChild<QPlainTextEdit *>(QStringLiteral("queryEdit"));
        auto *ok = editor.findChild<QPushButton *>(QStringLiteral("okButton"));
        auto *cancel = editor.findChild<QPushButton *>(QStringLiteral("cancelButton"));
        editor.setQuery(QStringLiteral("\n  SELECT 1  \n"));
        QCOMPARE(editor.query(), QStringLiteral("\n  SELECT 1  \n"));
        editor.setReadOnly(true);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(ok->text(), QStringLiteral("Close"));
        QVERIFY(cancel->isHidden());
        QVERIFY(edit->styleSheet().contains(QLatin1String("#f0f0f0")));
        editor.setReadOnly(false);
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(!cancel->isHidden());
        QVERIFY(edit->styleSheet().contains(QLatin1String("white")));
        edit->clear();
        QCOMPARE(editor.query(), QString());
    }

    void buttonsCloseIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << "okButton" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "cancelButton" << int(QDialog::Rejected);
    }
    void buttonsCloseIt()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        SQLEditor editor;
        ModalAnswers answers({}, [&](QWidget *modal) {
            if (modal != &editor)
                return false;
            QMetaObject::invokeMethod(editor.findChild<QPushButton *>(button), &QPushButton::click, Qt::QueuedConnection);
            return true;
        });
        QCOMPARE(editor.exec(), result);
    }

    void rendersReadably()
    {
        SQLEditor editor;
        editor.setWindowTitle(QStringLiteral("View SQL \u2014 by Day (read only)"));
        editor.setQuery(QStringLiteral("SELECT date, ahi\nFROM daily_summaries\nWHERE profile_id = #PROFILE_ID"));
        editor.setReadOnly(true);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.grab().save(testfiles::picturePath(QStringLiteral("sqlEditor.png"))));
    }
};

QUILM_TEST_MAIN(tst_sqlEditor)
#include "tst_sqlEditor.moc"
