#include <QtTest>

#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "support/testMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Buttons = QMessageBox::StandardButtons;
using Button = QMessageBox::StandardButton;

enum Kind { WithIcon, Question, Information, Warning, Critical };

int callBox(Kind kind, const QString &title, const QString &text, Buttons buttons, Button defaultButton)
{
    switch (kind) {
    case WithIcon:
        return messageBoxWithIcon(QMessageBox::NoIcon, nullptr, title, text, buttons, defaultButton);
    case Question:
        return messageBoxQuestion(nullptr, title, text, buttons, defaultButton);
    case Information:
        return messageBoxInformation(nullptr, title, text, buttons, defaultButton);
    case Warning:
        return messageBoxWarning(nullptr, title, text, buttons, defaultButton);
    case Critical:
        return messageBoxCritical(nullptr, title, text, buttons, defaultButton);
    }
    return -1;
}

// What a scheduled look at the screen found while a box function ran.
struct SeenBox
{
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Buttons buttons;
};

// Waits for a modal message box, records it and presses a key on it. Gives up after a few seconds
// so that a box that never appears fails the test instead of hanging it.
void pressOnBox(SeenBox *seen, int key, int triesLeft = 300)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        if (triesLeft > 0)
            QTimer::singleShot(10, [=] { pressOnBox(seen, key, triesLeft - 1); });
        return;
    }
    seen->seen = true;
    seen->icon = box->icon();
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->buttons = box->standardButtons();
    if (key)
        QTest::keyClick(box, Qt::Key(key));
    else
        box->reject();
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        Prompts::resetInteractive();
    }

    void enterPressesTheDefault_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Button>("defaultButton");
        QTest::addColumn<int>("result");

        QTest::newRow("question, default No") << Question << QMessageBox::Question
                                              << Buttons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
                                              << 0x10000;
        QTest::newRow("question, default Yes") << Question << QMessageBox::Question
                                               << Buttons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::Yes
                                               << 0x4000;
        QTest::newRow("information, default OK") << Information << QMessageBox::Information
                                                 << Buttons(QMessageBox::Ok | QMessageBox::Cancel) << QMessageBox::Ok
                                                 << 0x400;
        QTest::newRow("warning, default Cancel") << Warning << QMessageBox::Warning
                                                 << Buttons(QMessageBox::Ok | QMessageBox::Cancel)
                                                 << QMessageBox::Cancel << 0x400000;
        QTest::newRow("critical, OK alone") << Critical << QMessageBox::Critical << Buttons(QMessageBox::Ok)
                                            << QMessageBox::NoButton << 0x400;
        QTest::newRow("no icon, default No") << WithIcon << QMessageBox::NoIcon
                                             << Buttons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
                                             << 0x10000;
    }
    void enterPressesTheDefault()
    {
        QFETCH(Kind, kind);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(Buttons, buttons);
        QFETCH(Button, defaultButton);
        QFETCH(int, result);

        // The offscreen platform would make prompts answer themselves; this test wants the real box.
        Prompts::setInteractive(true);
        QVERIFY(Prompts::isInteractive());
        SeenBox seen;
        QTimer::singleShot(0, [&] { pressOnBox(&seen, Qt::Key_Return); });
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Prompt")));
        QCOMPARE(callBox(kind, "Purge data", "Delete all CPAP data?", buttons, defaultButton), result);
        QVERIFY(seen.seen);
        QCOMPARE(seen.icon, icon);
        QCOMPARE(seen.title, QStringLiteral("Purge data"));
        QCOMPARE(seen.text, QStringLiteral("Delete all CPAP data?"));
        QCOMPARE(seen.buttons, buttons);
    }

    void escapeRejects()
    {
        Prompts::setInteractive(true);
        SeenBox seen;
        QTimer::singleShot(0, [&] { pressOnBox(&seen, Qt::Key_Escape); });
        QCOMPARE(messageBoxQuestion(nullptr, "Restart", "Restart now?", QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes),
                 int(QMessageBox::No));
        QVERIFY(seen.seen);
    }

    void nobodyToAsk_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Button>("defaultButton");
        QTest::addColumn<int>("result");
        QTest::addColumn<QtMsgType>("level");
        QTest::addColumn<QString>("answer");

        const Buttons yesNo = QMessageBox::Yes | QMessageBox::No;
        const Buttons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        QTest::newRow("default No") << Question << yesNo << QMessageBox::No << 0x10000 << QtDebugMsg << "No";
        QTest::newRow("default Yes") << Question << yesNo << QMessageBox::Yes << 0x4000 << QtDebugMsg << "Yes";
        QTest::newRow("default OK") << Information << okCancel << QMessageBox::Ok << 0x400 << QtDebugMsg << "Ok";
        QTest::newRow("no default: No") << Question << yesNo << QMessageBox::NoButton << 0x10000 << QtDebugMsg
                                        << "No";
        QTest::newRow("no default: Cancel before No")
            << Warning << Buttons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
            << QMessageBox::NoButton << 0x400000 << QtWarningMsg << "Cancel";
        QTest::newRow("default not offered") << Critical << yesNo << QMessageBox::Cancel << 0x10000
                                             << QtWarningMsg << "No";
        QTest::newRow("OK alone") << Information << Buttons(QMessageBox::Ok) << QMessageBox::NoButton << 0x400
                                  << QtDebugMsg << "Ok";
        QTest::newRow("Yes alone") << WithIcon << Buttons(QMessageBox::Yes) << QMessageBox::NoButton << 0x4000
                                   << QtDebugMsg << "Yes";
        QTest::newRow("no buttons: OK") << Warning << Buttons() << QMessageBox::NoButton << 0x400
                                        << QtWarningMsg << "Ok";
        QTest::newRow("no safe choice: OK") << Question << Buttons(QMessageBox::Yes | QMessageBox::Save)
                                            << QMessageBox::NoButton << 0x400 << QtDebugMsg << "Ok";
    }
    void nobodyToAsk()
    {
        QFETCH(Kind, kind);
        QFETCH(Buttons, buttons);
        QFETCH(Button, defaultButton);
        QFETCH(int, result);
        QFETCH(QtMsgType, level);
        QFETCH(QString, answer);

        Prompts::setInteractive(false);
        // Should the box be shown after all, this finds it and closes it, so the test fails instead of hanging.
        SeenBox seen;
        QTimer::singleShot(0, [&] { pressOnBox(&seen, 0); });
        QTest::ignoreMessage(level, qPrintable("Prompt (no user): \"Purge data\": \"Delete all\\nCPAP data?\" -> "
                                               + answer));
        QCOMPARE(callBox(kind, "Purge data", "Delete all\nCPAP data?", buttons, defaultButton), result);
        QVERIFY(!seen.seen);
    }

    void offscreenAsksNobody()
    {
        // Tests run offscreen: without an override nothing may wait for a person.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!Prompts::isInteractive());
        QTest::ignoreMessage(QtDebugMsg, "Prompt (no user): \"Restart\": \"Restart now?\" -> No");
        QCOMPARE(messageBoxQuestion(nullptr, "Restart", "Restart now?", QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No),
                 int(QMessageBox::No));
    }

    void noWindowOffTheGuiThread()
    {
        Prompts::setInteractive(true);
        bool interactive = true;
        int result = 0;
        QThread *worker = QThread::create([&] {
            interactive = Prompts::isInteractive();
            result = messageBoxWarning(nullptr, "Import", "Card removed", QMessageBox::Ok, QMessageBox::Ok);
        });
        QTest::ignoreMessage(QtWarningMsg, "Prompt (no user): \"Import\": \"Card removed\" -> Ok");
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(!interactive);
        QCOMPARE(result, int(QMessageBox::Ok));
        QVERIFY(Prompts::isInteractive());
    }

    // The text question: Return in the line edit accepts what was typed, even nothing; the cancel
    // button and nobody to answer give a null text.
    void textQuestion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("result");
        QTest::newRow("typed") << "DELETE" << false << "DELETE";
        QTest::newRow("nothing typed") << "" << false << "";
        QTest::newRow("cancelled") << "DELETE" << true << QString();
    }
    void textQuestion()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, result);
        Prompts::setInteractive(true);
        QString label;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            label = dialog->findChild<QLabel *>()->text();
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                buttons << button->text();
                if (cancel && button->text() == QLatin1String("Keep"))
                    button->click();
            }
            if (!cancel) {
                auto *edit = dialog->findChild<QLineEdit *>();
                edit->setText(typed);
                QTest::keyClick(edit, Qt::Key_Return);
            }
        });
        const QString answer = textInput("Destroy", "Type <b>DELETE</b>", "Delete", "Keep");
        QCOMPARE(answer, result);
        QCOMPARE(answer.isNull(), result.isNull());
        QCOMPARE(label, QStringLiteral("Type <b>DELETE</b>"));
        QCOMPARE(buttons, QStringList({"Keep", "Delete"}));
    }

    void textQuestionWithNobodyToAsk()
    {
        Prompts::setInteractive(false);
        QTest::ignoreMessage(QtDebugMsg, "Prompt (no user): \"Destroy\": \"Type DELETE\" -> Keep");
        QVERIFY(textInput("Destroy", "Type DELETE", "Delete", "Keep").isNull());
    }
};

QUILM_TEST_MAIN(TestMessageBox)
#include "tst_messageBox.moc"
