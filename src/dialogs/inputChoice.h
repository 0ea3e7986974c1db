#pragma once

#include <QFileDialog>
#include <QStringList>

class QDialog;
class QString;
class QWidget;

// Modal questions of the dialogs that go through the prompt layer: with nobody to answer they
// log the question and take Cancel instead of waiting.

// Text typed in a modal input dialog (multiLine: a plain-text editor); ok tells whether it was
// accepted.
QString textChoice(QWidget *parent, const QString &title, const QString &label, const QString &text, bool multiLine,
                   bool &ok);
// One of items picked in a modal, non-editable list, the first preselected.
QString itemChoice(QWidget *parent, const QString &title, const QString &label, const QStringList &items, bool &ok);
// An existing file picked in a modal open-file dialog; empty when cancelled.
QString openFileChoice(QWidget *parent, const QString &title, const QString &filter);
// The same, opening in folder with the program's file-dialog options.
QString openFileChoice(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                       QFileDialog::Options options);
// Runs dialog modally and returns its result; Rejected at once with nobody to answer.
int execOrCancel(QDialog &dialog);
