#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/appInfo.h"

#include "support/testFiles.h"
#include "support/testMain.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

class TestSystemInformation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { makeBuildInfo(QStringLiteral("Extra line for support")); }

    // The build lines, one a line, for pasting into a support request.
    void copiesBuildInformation()
    {
        const QStringList lines = getBuildInfo();
        QVERIFY(lines.size() > 4);
        QApplication::clipboard()->setText(QStringLiteral("before"));

        MainWindow window;
        QString title;
        QStringList copies;
        bool openAfterCopies = false;
        QTimer::singleShot(50, this, [&]() {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            auto *box = dialog->findChild<QDialogButtonBox *>();
            QPushButton *copy = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("Copy to Clipboard"))
                    copy = qobject_cast<QPushButton *>(button);
            }
            QVERIFY(copy);
            for (int i = 0; i < 2; ++i) {
                copy->click();
                copies << QApplication::clipboard()->text();
            }
            openAfterCopies = dialog->isVisible();
            dialog->resize(500, 350);
            dialog->grab().save(testfiles::picturePath(QStringLiteral("systemInformation.png")));
            box->button(QDialogButtonBox::Ok)->click();
        });
        window.on_actionSystem_Information_triggered();

        QCOMPARE(title, QStringLiteral("Quilm Information"));
        QVERIFY(openAfterCopies);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies.at(0), copies.at(1));
        QVERIFY(!copies.at(0).contains(QStringLiteral("<br")));
        QCOMPARE(copies.at(0).split(QLatin1Char('\n')).mid(0, lines.size()), lines);
        QVERIFY(copies.at(0).contains(QStringLiteral("\nExtra line for support\n")));
        // Gone when the command returns.
        QVERIFY(window.findChildren<QDialog *>().isEmpty());
    }
};

QUILM_TEST_MAIN(TestSystemInformation)
#include "tst_systemInformation.moc"
