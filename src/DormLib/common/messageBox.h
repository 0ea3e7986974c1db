#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// Modal message boxes that return the standard-button code of the button that closed them.
// With nobody to answer (see Prompts) they log the prompt and return at once with the safe
// default: the default button when one of the buttons, else the button Escape would press
// (Cancel, Abort, Close, No, or the only button), else OK.
int messageBoxWithIcon(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxQuestion(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxInformation(QWidget *parent, const QString &title, const QString &text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxWarning(QWidget *parent, const QString &title, const QString &text,
                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxCritical(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);

class QColor;

// A colour picked in a modal colour dialog starting at initial; an invalid colour when the dialog
// is cancelled or nobody can answer (logged as such).
QColor colorDialogChoice(QWidget *parent, const QColor &initial, const QString &title);
