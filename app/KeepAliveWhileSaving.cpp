/*
 * Runs the save on a second thread while the calling thread sits in a nested event loop that goes
 * on painting. The saving thread ends that loop when it is done, and its exception travels back in
 * an exception_ptr. Meanwhile an application-wide event filter keeps input out, and a timer brings
 * up the note.
 */
#include "app/KeepAliveWhileSaving.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <thread>

namespace {

// A save on a local disk is done well before; one that takes longer is waiting.
constexpr std::chrono::milliseconds kNoteAfter(500);

// Holds back what the user does while it lives: input and the window manager's close.
class UserInputBlocker : public QObject {
public:
    UserInputBlocker() { qApp->installEventFilter(this); }
    ~UserInputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only events from the window system are spontaneous, so what the program posts or sends
        // itself still gets through.
        return event->spontaneous() && (event->isInputEvent() || event->type() == QEvent::Close);
    }
};

class WaitNote : public QDialog {
public:
    explicit WaitNote(QWidget *window)
        : QDialog(window)
    {
        setObjectName(QStringLiteral("waitNote"));
        setWindowTitle(QApplication::applicationDisplayName());
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(
            QStringLiteral("保存しています。ほかのポルメリが同じファイルを保存しているあいだは、"
                           "その保存が終わるまで待ちます。"),
            this));
    }
};

} // namespace

void SaveKeepingWindowAlive(QWidget *window, const std::function<void()> &save)
{
    if (!qApp) {
        save();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread saver([&] {
        try {
            save();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that a save that ends before exec() begins still stops the loop: the call
        // waits in the queue of the loop's thread, where a direct quit() would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        const UserInputBlocker blocker;
        WaitNote note(window);
        bool cursorSet = false;
        // With the note as context the timer dies with it, so the lambda cannot run after a save
        // of less than 500 ms, when its captures are gone.
        QTimer::singleShot(kNoteAfter, &note, [&] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            cursorSet = true;
            note.show();
        });
        loop.exec();
        if (cursorSet)
            QApplication::restoreOverrideCursor();
    }
    // Joined before failure is read, as the other thread writes it.
    saver.join();
    if (failure)
        std::rethrow_exception(failure);
}
