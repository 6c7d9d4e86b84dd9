// The floor for start-up: a bare widget of the window's size with one label, up to its first
// paint. The label is Japanese, so that the floor too loads a font that can show it.

#include "FirstPaint.h"

#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(342, 514);
    QLabel label(QStringLiteral("ポルメリ"), &window);
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
