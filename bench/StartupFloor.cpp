// The floor for start-up: a bare widget of the window's size with one label, up to its first
// paint. The label shows the texts the main page shows at start, so that the floor draws the
// same Japanese glyphs and the difference is what the window itself costs.

#include "bench/FirstPaint.h"

#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(342, 514);
    QLabel label(
        QStringLiteral("2018/7/10 1日に1回あなたの体重と身長を入力し保存してください。保存後、"
                       "【勝負】をクリックしてください 【現在の体重と身長を入力して下さい】 "
                       "体重 例  60.5 身長 例 1.65 保存 今までの結果 勝負"),
        &window);
    label.setWordWrap(true);
    label.resize(window.size());
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
