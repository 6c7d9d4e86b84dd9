// The window by keyboard alone, by screen reader and in high-contrast colour schemes: what
// each focusable control is called, where the focus goes, what Return does, and which edges
// and texts stand out from their background. tests/desktop/check-keyboard runs the same day
// under Orca.

#include "app/SpokenMessageBox.h"
#include "app/SystemEnvironment.h"
#include "app/Unit6.h"
#include "tests/Contrast.h"
#include "tests/FakeEnvironment.h"
#include "tests/RecordingApplication.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Builds a scheme of two colours and nothing between them, so that an edge or text drawn in a
// shade derived from some other role shows up as a contrast failure.
QPalette pureScheme(const QColor &background, const QColor &foreground)
{
    // This constructor takes the button colour first and the window colour second, and computes
    // the remaining roles from the two. The loops below then set the surfaces and texts outright,
    // Button among them, which is why the foreground can stand first here.
    QPalette palette(foreground, background);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button,
                                     QPalette::AlternateBase, QPalette::ToolTipBase})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::ToolTipText, QPalette::Highlight})
        palette.setColor(role, foreground);
    // Highlight is the foreground colour, so selected text has to take the background colour, or
    // it would vanish into its own selection.
    palette.setColor(QPalette::HighlightedText, background);
    return palette;
}

// The colour of the window's pixel at a point of a control, in the control's coordinates.
QColor pixel(const QImage &window, const QWidget *control, QPoint at)
{
    // The image is of the whole window, so the point is moved from the control to the window
    // first. Widget coordinates serve as image pixels, which holds at a device pixel ratio of 1.
    return window.pixelColor(control->mapTo(control->window(), at));
}

// Of the pixels inside a control and the window, the contrast of the one that stands out most
// from the colour at the top-left corner: how well its text reads against its background.
double strongestContrastInside(const QImage &window, const QWidget *control, int inset)
{
    // The inset steps over the control's own edge, which would otherwise count as text. Cutting at
    // the window's border keeps the pixel reads inside the image when a control reaches beyond it.
    const QRect inside = QRect(control->mapTo(control->window(), QPoint()), control->size())
                             .adjusted(inset, inset, -inset, -inset)
                             .intersected(window.rect());
    const QColor background = window.pixelColor(inside.topLeft());
    // Two equal colours have the ratio 1, so an area of one plain colour stays at 1 and fails a
    // limit of 4.5.
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, ContrastRatio(window.pixelColor(x, y), background));
    }
    return strongest;
}

} // namespace

// QTest calls init() before each test function and each data row, so a row starts with a new
// window and the focus where the window itself puts it. The folder and the environment are shared
// by the whole run.
class AccessibilityTest : public QObject {
    Q_OBJECT

public:
    explicit AccessibilityTest(RecordingApplication &application)
        : m_application(application)
    {}

private slots:
    void init();
    void everyFocusableControlIsNamed_data();
    void everyFocusableControlIsNamed();
    void theFirstFocusIsOnTheFirstFieldWithItsRing();
    void aWrongEntryBringsTheFocusBackToIt_data();
    void aWrongEntryBringsTheFocusBackToIt();
    void returnPressesTheFocusedButtonAsSpaceDoes_data();
    void returnPressesTheFocusedButtonAsSpaceDoes();
    void aFieldEnteredByTabSelectsAfterTakingTheFocus();
    void theRingStandsOutFromAnUnfocusedEdge_data();
    void theRingStandsOutFromAnUnfocusedEdge();
    void edgesAndTextsShowInHighContrastSchemes_data();
    void edgesAndTextsShowInHighContrastSchemes();
    void aBoxGivesItsTextsAsItsDescription_data();
    void aBoxGivesItsTextsAsItsDescription();
    void theBoxForAWrongEntryIsOneOfThem();

private:
    void show();
    QImage grabPage(QWidget *page);

    RecordingApplication &m_application;
    QTemporaryDir m_dir;
    FakeEnvironment m_environment;
    // Declared after the environment it is built on: members are destroyed in reverse order, so
    // the window goes first.
    std::unique_ptr<TForm6> m_form;
};

// The environment outlives the window, so its messages are emptied by hand; otherwise the count of
// one in aWrongEntryBringsTheFocusBackToIt() would include those of earlier rows.
void AccessibilityTest::init()
{
    m_environment.folder = m_dir.path();
    m_environment.messages.clear();
    show();
}

// The window must be active, not just visible, because QApplication::focusWidget() gives null
// while no window of the program has the focus. A QVERIFY that fails here returns from this helper
// alone, but QTest sees the failure after init() and does not run the test function.
void AccessibilityTest::show()
{
    m_form = std::make_unique<TForm6>(m_environment);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

// Leaves the page in front, which callers rely on: a page behind is not painted, and its controls
// are not visible. The whole window is grabbed rather than the control, so that pixels just
// outside an edge can be read too.
QImage AccessibilityTest::grabPage(QWidget *page)
{
    m_form->TabControl1->setCurrentWidget(page);
    return m_form->grab().toImage();
}

void AccessibilityTest::everyFocusableControlIsNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("btnFight") << "btnFight"
                              << "勝負"
                              << "";
    QTest::newRow("edtHeigth") << "edtHeigth"
                               << "身長"
                               << "m 例 1.65";
    // The text is compared exactly, so the two blanks before the number are part of the expected
    // description.
    QTest::newRow("edtWeigth") << "edtWeigth"
                               << "体重"
                               << "kg 例  60.5";
    QTest::newRow("btnKeep") << "btnKeep"
                             << "保存"
                             << "";
    QTest::newRow("Button1") << "Button1"
                             << "今までの結果"
                             << "";
    QTest::newRow("Button3") << "Button3"
                             << "戻る"
                             << "";
    QTest::newRow("btnPa") << "btnPa"
                           << "パー"
                           << "";
    QTest::newRow("btnTyoki") << "btnTyoki"
                              << "チョキ"
                              << "";
    QTest::newRow("btnGu") << "btnGu"
                           << "グー"
                           << "";
    QTest::newRow("Button2") << "Button2"
                             << "戻る"
                             << "";
    QTest::newRow("Memo1") << "Memo1"
                           << "今までの結果"
                           << "";
}

// As a screen reader reads them; the table holds every control that can take the focus.
void AccessibilityTest::everyFocusableControlIsNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);

    QStringList focusable;
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        // The test is on the TabFocus bit, so controls that also take the focus by click or wheel
        // count, and those that take it by click alone do not. A control with a focus proxy hands
        // the focus on and is no stop of its own. Controls on the pages behind are found as well.
        if (widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy())
            focusable << widget->objectName();
    }
    // One for each row of the table. The rows name eleven different controls and each is looked up
    // in this list, so together the two checks leave no focusable control without a row. A new one
    // needs its row and a higher number here.
    QCOMPARE(focusable.size(), 11);
    QVERIFY(focusable.contains(control));

    auto *widget = m_form->findChild<QWidget *>(control);
    // Qt keeps and owns the interface, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
}

void AccessibilityTest::theFirstFocusIsOnTheFirstFieldWithItsRing()
{
    QCOMPARE(QApplication::focusWidget(), m_form->edtHeigth);
    const QImage window = grabPage(m_form->tabMain);
    // Eleven pixels down the left edge, away from the corners. The other field, which has no
    // focus, gives the plain edge to compare with at the same height.
    const QColor ring = pixel(window, m_form->edtHeigth, {0, 11});
    const QColor edge = pixel(window, m_form->edtWeigth, {0, 11});
    QVERIFY2(ContrastRatio(ring, edge) >= 3, qPrintable(ring.name() + u' ' + edge.name()));
}

void AccessibilityTest::aWrongEntryBringsTheFocusBackToIt_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("entry");

    QTest::newRow("no number as weight") << "abc"
                                         << "1.65"
                                         << "edtWeigth";
    QTest::newRow("weight too high") << "300"
                                     << "1.65"
                                     << "edtWeigth";
    QTest::newRow("weight too low") << "20"
                                    << "1.65"
                                    << "edtWeigth";
    QTest::newRow("no number as height") << "60.5"
                                         << ""
                                         << "edtHeigth";
    QTest::newRow("height too high") << "60.5"
                                     << "3"
                                     << "edtHeigth";
    QTest::newRow("height too low") << "60.5"
                                    << "0.5"
                                    << "edtHeigth";
    // The weight is judged first: with both entries wrong there is still a single message, and the
    // focus goes to the weight.
    QTest::newRow("both wrong: the weight") << "x"
                                            << "y"
                                            << "edtWeigth";
}

// The save is pressed from its button, where the focus is when the box opens; the text to
// mend is selected, so that typing replaces it.
void AccessibilityTest::aWrongEntryBringsTheFocusBackToIt()
{
    QFETCH(QString, weight);
    QFETCH(QString, height);
    QFETCH(QString, entry);
    m_form->edtWeigth->setText(weight);
    m_form->edtHeigth->setText(height);
    // The focus is moved off the fields first. Without this the height field would still hold it
    // from the start, and the rows that expect it there would prove nothing.
    m_form->btnKeep->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_form->btnKeep, Qt::Key_Space);

    QCOMPARE(m_environment.messages.size(), 1);
    auto *field = m_form->findChild<QLineEdit *>(entry);
    QCOMPARE(QApplication::focusWidget(), field);
    // The whole entry is selected. In the row with an empty height both sides are empty strings,
    // so there the focus check above does the work.
    QCOMPARE(field->selectedText(), field->text());
}

void AccessibilityTest::returnPressesTheFocusedButtonAsSpaceDoes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The Enter key of the number pad comes with the keypad modifier, so a handler that accepts
    // Return just when there are no modifiers at all would miss it.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

// Down while the key is held, one click when it is let go, also after the key repeats.
void AccessibilityTest::returnPressesTheFocusedButtonAsSpaceDoes()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    m_form->btnFight->setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(m_form->btnFight, &QPushButton::clicked);

    // The events are made by hand because QTest::keyClick() lets the key go at once and cannot
    // mark a press as a repeat. sendEvent() delivers each one before it returns, so the state can
    // be checked between them.
    const auto send = [&](QEvent::Type type, bool repeated) {
        QKeyEvent event(type, key, modifiers, QString(), repeated);
        QApplication::sendEvent(m_form->btnFight, &event);
    };
    // After the press and its repeat the button is down with 0 clicks; the release brings the
    // count to 1. A button that clicked on the press would already fail at the 0.
    send(QEvent::KeyPress, false);
    send(QEvent::KeyPress, true);
    QVERIFY(m_form->btnFight->isDown());
    QCOMPARE(clicks.size(), 0);
    send(QEvent::KeyRelease, false);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabSetting);
}

// Qt 6.4 tells a screen reader of the selection when it is made; made with the focus, it would
// come first, and Orca would not name the field.
void AccessibilityTest::aFieldEnteredByTabSelectsAfterTakingTheFocus()
{
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    m_form->edtHeigth->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(m_form->edtHeigth, Qt::Key_Tab);

    QCOMPARE(QApplication::focusWidget(), m_form->edtWeigth);
    // Checked straight after the key, before the event loop runs again: the field has the focus
    // but no selection yet. QTRY_COMPARE then runs the loop until the selection appears.
    QVERIFY(!m_form->edtWeigth->hasSelectedText());
    QTRY_COMPARE(m_form->edtWeigth->selectedText(), QStringLiteral("60.5"));

    // A second visit, to show that the selection is made on each entry by Tab and not just on the
    // first.
    QTest::keyClick(m_form->edtWeigth, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_form->edtHeigth);
    QTest::keyClick(m_form->edtHeigth, Qt::Key_Tab);
    QTRY_COMPARE(m_form->edtWeigth->selectedText(), QStringLiteral("60.5"));
}

void AccessibilityTest::theRingStandsOutFromAnUnfocusedEdge_data()
{
    QTest::addColumn<QString>("control");

    for (const char *control : {"btnFight", "edtWeigth", "btnKeep", "Memo1"})
        QTest::newRow(control) << control;
}

// In the default colour scheme: the edge of a control, unfocused and then focused.
void AccessibilityTest::theRingStandsOutFromAnUnfocusedEdge()
{
    QFETCH(QString, control);
    auto *widget = m_form->findChild<QWidget *>(control);
    // The parent is passed to grabPage() as the page, so a control added to the table must be a
    // direct child of its page.
    auto *page = widget->parentWidget();
    const QPoint leftEdge(0, widget->height() / 2);

    // This picture has to be taken before setFocus() below; the second one then shows the same
    // spot with the ring on it.
    const QColor edge = pixel(grabPage(page), widget, leftEdge);
    widget->setFocus(Qt::TabFocusReason);
    const QImage focused = grabPage(page);
    // Both the outermost pixel and the next one inwards must differ from the plain edge, so the
    // ring has to be at least two pixels wide.
    for (int inside : {0, 1}) {
        const QColor ring = pixel(focused, widget, leftEdge + QPoint(inside, 0));
        QVERIFY2(ContrastRatio(ring, edge) >= 3, qPrintable(ring.name() + u' ' + edge.name()));
    }
}

void AccessibilityTest::edgesAndTextsShowInHighContrastSchemes_data()
{
    QTest::addColumn<QPalette>("scheme");

    // The data function runs before the first row, so this is the palette the program started with
    // and not one set by another row.
    QTest::newRow("default") << QApplication::palette();
    QTest::newRow("pure black") << pureScheme(Qt::black, Qt::white);
    QTest::newRow("pure white") << pureScheme(Qt::white, Qt::black);
}

// Every field, box and button edge stands out 3:1 from the page around it and from its
// inside; every text 4.5:1 from its background.
void AccessibilityTest::edgesAndTextsShowInHighContrastSchemes()
{
    QFETCH(QPalette, scheme);
    const QPalette before = QApplication::palette();
    // A failing check returns from the test at once. The guard still puts the palette back, which
    // belongs to the whole application and would colour the tests that follow.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QApplication::setPalette(scheme);
    // The window takes a new scheme when it is told, as on a desktop, after the call.
    QTRY_COMPARE(m_form->btnKeep->palette().color(QPalette::Button),
                 scheme.color(QPalette::Button));
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    // The loop below passes over empty labels and line edits but not an empty memo, so the memo
    // needs some text to measure.
    m_form->Memo1->setPlainText(QStringLiteral("2018/07/10"));
    m_form->btnKeep->setFocus();

    for (QWidget *page : {m_form->tabMain, m_form->tabSetting, m_form->tabKekka}) {
        const QImage window = grabPage(page);
        for (QWidget *control : page->findChildren<QWidget *>()) {
            // Names that begin with "qt_" are those of Qt's own inner widgets, such as the
            // viewport of a scroll area; their pixels are measured as part of the control around
            // them. Visibility can be asked here because grabPage() has just brought the page to
            // the front.
            if (!control->isVisible() || control->objectName().startsWith(u"img") ||
                control->objectName().startsWith(u"qt_"))
                continue;
            const QString where = control->objectName();
            // The focused control is left out, since its ring stands in the place of the edge. The
            // focus is asked for anew at each control, as changing the page may move it.
            if (control->focusPolicy() & Qt::TabFocus && control != QApplication::focusWidget()) {
                const QPoint edge(0, control->height() / 2);
                const QColor line = pixel(window, control, edge);
                // With the line at x = 0, the pixel at -1 belongs to the surroundings and the one
                // at 2 to the inside. A control at the window's left border has no pixel at -1, so
                // that side is passed over.
                for (QPoint next : {QPoint(-1, 0), QPoint(2, 0)}) {
                    if (!window.rect().contains(control->mapTo(m_form.get(), edge + next)))
                        continue;
                    const QColor beside = pixel(window, control, edge + next);
                    QVERIFY2(ContrastRatio(line, beside) >= 3,
                             qPrintable(where + u' ' + line.name() + u' ' + beside.name()));
                }
            }
            const auto *label = qobject_cast<QLabel *>(control);
            const auto *field = qobject_cast<QLineEdit *>(control);
            if ((label && label->text().isEmpty()) || (field && field->text().isEmpty()))
                continue;
            // An inset of 3 starts beyond the pixels probed for the edge, so the corner taken as
            // background is the control's inside.
            QVERIFY2(strongestContrastInside(window, control, 3) >= 4.5, qPrintable(where));
        }
    }
}

void AccessibilityTest::aBoxGivesItsTextsAsItsDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informativeText");
    QTest::addColumn<QString>("description");

    QTest::newRow("a wrong entry") << "入力値を見直してください"
                                   << ""
                                   << "入力値を見直してください";
    // The two texts are joined by a line break. In the row above, without a second text, no line
    // break may trail.
    QTest::newRow("an error with its cause") << "保存できませんでした"
                                             << "ディスクがいっぱいです"
                                             << "保存できませんでした\nディスクがいっぱいです";
}

// Orca 48 under Qt 6.8 reads a box's text from its description alone; the box still shows its
// texts under the program's name.
void AccessibilityTest::aBoxGivesItsTextsAsItsDescription()
{
    QFETCH(QString, text);
    QFETCH(QString, informativeText);
    QFETCH(QString, description);
    SpokenMessageBox box(QMessageBox::Critical, text, informativeText, m_form.get());

    QCOMPARE(box.windowTitle(), QApplication::applicationDisplayName());
    QCOMPARE(box.text(), text);
    QCOMPARE(box.informativeText(), informativeText);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Description), description);
}

// The box the window opens through the program's environment, read while it waits for OK.
void AccessibilityTest::theBoxForAWrongEntryIsOneOfThem()
{
    QString description;
    // The timer is set before the box is opened because showMessage() does not return until the
    // box is closed; the lambda runs in the box's own event loop. That is also why it may write to
    // a local variable by reference.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        description = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
        // Without this click the box would wait for ever and the test would hang.
        box->button(QMessageBox::Ok)->click();
    });
    SystemEnvironment().showMessage(QStringLiteral("入力値を見直してください"));
    QCOMPARE(description, QStringLiteral("入力値を見直してください"));
}

RECORDING_APPLICATION_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
