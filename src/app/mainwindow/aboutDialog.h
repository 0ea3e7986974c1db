#pragma once

#include <QDialog>
#include <QString>

struct AboutDialogForm;

// The About box: the about text, the running version's release notes, the credits and the licence,
// beside the logo and a link that opens the data folder. The pages are HTML files of the resource
// folder's "Html" folder, in the chosen language where one exists.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // resourceFolder: where the "Html" folder lies; empty for the program's resource folder.
    explicit AboutDialog(QWidget *parent, const QString &resourceFolder = QString());
    ~AboutDialog() override;

    QString getAbout();
    QString getCredits();
    QString getLicense();
    QString getRelnotes();
    QString getHtmlFilePath(const QString &name) const;
    QString translateLanguagesLine(const QString &page) const;

private:
    // The page's text, or apology when it cannot be read.
    QString readPage(const QString &name, const QString &apology) const;

    AboutDialogForm *ui = nullptr;
    QString m_resourceFolder;
};
