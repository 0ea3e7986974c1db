#pragma once

#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/platform/mountedVolumes.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include "support/isolatedSettings.h"
#include "support/modalAnswers.h"
#include "support/resmed/resmedImporter.h"
#include "support/profileFolder.h"
#include "support/testDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace mainwindowtest {

// Answers the message boxes and dialogs that come up as a person would, recording them: Yes
// where offered, else OK; a folder dialog gets the folder, a text question the typed text.
// Prompts must be interactive for anything to come up.
class ScriptedAnswers : public QObject
{
public:
    explicit ScriptedAnswers(const QString &folder = QString(), const QString &typed = QString())
        : m_folder(folder), m_typed(typed)
    {
        connect(&m_timer, &QTimer::timeout, this, &ScriptedAnswers::answer);
        m_timer.start(20);
    }

    QStringList titles;
    // "title: text" of every box and text question.
    QStringList boxes;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_answered)
            return;
        // Answered from the event loop, not from inside this timer, which could not answer a box
        // the answer itself brings up.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_answered = modal;
            titles << box->windowTitle();
            boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button)
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            m_answered = modal;
            titles << dialog->windowTitle();
            // Typed as a person would: the dialog's own listing may not have been read yet.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(m_folder);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            m_answered = modal;
            titles << input->windowTitle();
            boxes << input->windowTitle() + QStringLiteral(": ") + input->labelText();
            input->setTextValue(m_typed);
            QMetaObject::invokeMethod(input, &QDialog::accept, Qt::QueuedConnection);
        }
    }

    QString m_folder;
    QString m_typed;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
};

// The main window as start-up leaves it, for the tests of its commands: a fresh database in its
// own data folder, the app-wide preferences open, no profile open.

// From init. beforeWindow runs once the database and preferences are open.
inline bool openWindow(std::unique_ptr<TestDatabase> &db, std::unique_ptr<MainWindow> &window,
                       const std::function<void()> &beforeWindow = {})
{
    db = std::make_unique<TestDatabase>();
    if (!profilefolder::open(*db))
        return false;
    if (beforeWindow)
        beforeWindow();
    window = std::make_unique<MainWindow>();
    mainwin = window.get();
    window->SetupGUI(false);
    // One look for a data card, not twenty seconds of them.
    window->setCardWaitLimit(0);
    appSettings->setAutoOpenLastUsed(false);
    return true;
}

// From cleanup. afterProfiles runs once the window, the profiles, the registered loaders and the
// preferences are gone.
inline void closeWindow(std::unique_ptr<TestDatabase> &db, std::unique_ptr<MainWindow> &window,
                        const std::function<void()> &afterProfiles = {})
{
    window->closeCurrentProfile();
    window.reset();
    mainwin = nullptr;
    profilefolder::close();
    if (afterProfiles)
        afterProfiles();
    db.reset();
}

// A window over an opened profile folder, set up for batch so that no start-up step moves the
// tabs behind a test's back; hidden, so it gets its daily page where OpenGL is missing.
inline void openBatchWindow(std::unique_ptr<MainWindow> &window)
{
    window = std::make_unique<MainWindow>();
    mainwin = window.get();
    window->SetupGUI(true);
    window->setCardWaitLimit(0);
}

inline void closeBatchWindow(std::unique_ptr<MainWindow> &window)
{
    window->closeCurrentProfile();
    window.reset();
    mainwin = nullptr;
}

// A new profile of that name opened in window, with the ResMed card folder at cardPath imported.
inline bool openCardProfile(MainWindow &window, const QString &name, const QString &cardPath)
{
    if (!findLoader(QStringLiteral("ResMed")))
        registerLoader(resmedcard::importer().release());
    if (!Profiles::Create(name))
        return false;
    p_profile = nullptr;
    return window.OpenProfile(name) && window.importCPAPFromPath(cardPath, true);
}

// openWindow with the ResMed loader registered and, in place of the machine's volumes, one
// temporary folder mounted as a FAT data card.
inline bool openCardWindow(std::unique_ptr<TestDatabase> &db, std::unique_ptr<MainWindow> &window,
                           std::unique_ptr<FakeMountedVolumes> &volumes)
{
    volumes = std::make_unique<FakeMountedVolumes>();
    setMountedVolumes(volumes.get());
    return openWindow(db, window, []() { registerLoader(resmedcard::importer().release()); });
}

inline void closeCardWindow(std::unique_ptr<TestDatabase> &db, std::unique_ptr<MainWindow> &window,
                            std::unique_ptr<FakeMountedVolumes> &volumes)
{
    closeWindow(db, window, []() { deleteLoaders(); });
    setMountedVolumes(nullptr);
    volumes.reset();
}

// Answers the file dialogs that come up by typing the names in turn; leaves other dialogs alone.
inline ModalAnswers::DialogAnswer typeIntoFileDialogs(QStringList names)
{
    return [names](QWidget *modal) mutable {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog || names.isEmpty())
            return false;
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(names.takeFirst());
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return true;
    };
}

} // namespace mainwindowtest
