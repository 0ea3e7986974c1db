#include "dialogs/openFileChoice.h"

#include "DormLib/common/prompts.h"

QString openFileChoice(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                       QFileDialog::Options options)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, caption, folder, QStringLiteral("Cancel"));
        return QString();
    }
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setOptions(options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
