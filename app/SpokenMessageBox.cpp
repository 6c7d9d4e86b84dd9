/*
 * Sets up a message box with an OK button and joins its texts, a line break between them, as the
 * accessible description.
 */
#include "app/SpokenMessageBox.h"

#include <QApplication>

SpokenMessageBox::SpokenMessageBox(Icon icon, const QString &text, const QString &informativeText,
                                   QWidget *parent)
    : QMessageBox(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent)
{
    setInformativeText(informativeText);
    setAccessibleDescription(informativeText.isEmpty() ? text : text + u'\n' + informativeText);
}
