#include "dialogs/saveFileChoice.h"

#include "DormLib/common/prompts.h"

#include <QFileDialog>

QString saveFileChoice(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, caption, suggested, QStringLiteral("Cancel"));
        return QString();
    }
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
