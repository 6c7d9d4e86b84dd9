#pragma once

#include <QMessageBox>

// The program's message box, titled with the program's name. Its texts are also its accessible
// description: under Qt 6.8, Orca 48 reads a box's text from there alone (Orca 43 under Qt 6.4
// reads the labels and the description, so it says the text twice).
class SpokenMessageBox final : public QMessageBox {
public:
    SpokenMessageBox(Icon icon, const QString &text, const QString &informativeText,
                     QWidget *parent);
};
