#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// Modal message boxes that return the standard-button code of the button that closed them.
// With nobody to answer (see Prompts) they log the prompt and return at once with the safe
// default: the default button when one of the buttons, else the button Escape would press
// (Cancel, Abort, Close, No, or the only button), else OK.
// The text is shown as rich text when it looks like it (Qt::AutoText); a plain text that holds
// words from a device, a file or a package is shown with Qt::PlainText, so markup in them stays
// text. (A rich text escapes such words instead: QString::toHtmlEscaped.)
int messageBoxWithIcon(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                       Qt::TextFormat format = Qt::AutoText);
int messageBoxQuestion(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxInformation(QWidget *parent, const QString &title, const QString &text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxWarning(QWidget *parent, const QString &title, const QString &text,
                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
int messageBoxCritical(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);

// A modal text question: label (rich text) above an empty line edit, cancelText at the left and
// acceptText at the right below it; Return in the line edit accepts. No parent, no default
// button. The text as typed when accepted; a null string when cancelled or, with nobody to answer
// (logged), at once.
QString textInput(const QString &title, const QString &label, const QString &acceptText, const QString &cancelText);

class QColor;

// A colour picked in a modal colour dialog starting at initial; an invalid colour when the dialog
// is cancelled or nobody can answer (logged as such).
QColor colorDialogChoice(QWidget *parent, const QColor &initial, const QString &title);
