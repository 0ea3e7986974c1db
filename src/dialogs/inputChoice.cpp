#include "dialogs/inputChoice.h"

#include "DormLib/common/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>

namespace {

bool nobodyToAnswer(const QString &title, const QString &text)
{
    if (Prompts::isInteractive())
        return false;
    Prompts::logUnanswered(QtInfoMsg, title, text, QStringLiteral("Cancel"));
    return true;
}

// An input dialog with its title and label; the caller sets what it asks for.
void prepare(QInputDialog &dialog, const QString &title, const QString &label)
{
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    // Labels name reports and files: markup in those names stays text.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    for (QLabel *shown : labels)
        shown->setTextFormat(Qt::PlainText);
}

} // namespace

QString textChoice(QWidget *parent, const QString &title, const QString &label, const QString &text, bool multiLine,
                   bool &ok)
{
    ok = false;
    if (nobodyToAnswer(title, label))
        return QString();
    QInputDialog dialog(parent);
    prepare(dialog, title, label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput, multiLine);
    dialog.setTextValue(text);
    ok = dialog.exec() == QDialog::Accepted;
    return ok ? dialog.textValue() : QString();
}

QString itemChoice(QWidget *parent, const QString &title, const QString &label, const QStringList &items, bool &ok)
{
    ok = false;
    if (nobodyToAnswer(title, label))
        return QString();
    QInputDialog dialog(parent);
    prepare(dialog, title, label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (!items.isEmpty())
        dialog.setTextValue(items.first());
    ok = dialog.exec() == QDialog::Accepted;
    return ok ? dialog.textValue() : QString();
}

QString openFileChoice(QWidget *parent, const QString &title, const QString &filter)
{
    return openFileChoice(parent, title, QString(), filter, {});
}

QString openFileChoice(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                       QFileDialog::Options options)
{
    if (nobodyToAnswer(title, filter))
        return QString();
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setOptions(dialog.options() | options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

int execOrCancel(QDialog &dialog)
{
    if (nobodyToAnswer(dialog.windowTitle(), dialog.objectName()))
        return QDialog::Rejected;
    return dialog.exec();
}
