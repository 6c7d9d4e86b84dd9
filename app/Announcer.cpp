/*
 * Before Qt 6.8 the announcer is an accessible object of its own: announce() stores the text, and
 * the events it sends make Qt fetch an interface from the factory, which reads the text back
 * through text(). From 6.8 on, a single event on the window carries the text and nothing is
 * stored.
 */
#include "app/Announcer.h"

#include <QAccessible>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)

#include <QAccessibleObject>

namespace {

class AnnouncementAccessible : public QAccessibleObject {
public:
    explicit AnnouncementAccessible(Announcer *announcer)
        : QAccessibleObject(announcer)
    {}

    QAccessibleInterface *parent() const override
    {
        // The announcer is no widget, so its place in the accessible tree has to be given here:
        // below the window it was constructed with.
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? static_cast<Announcer *>(object())->text() : QString();
    }
};

QAccessibleInterface *announcementAccessible(const QString &className, QObject *object)
{
    // Qt asks the factory about objects of other classes too; null lets it go on to its other
    // factories.
    return className == QLatin1String(Announcer::staticMetaObject.className())
               ? new AnnouncementAccessible(static_cast<Announcer *>(object))
               : nullptr;
}

} // namespace

Announcer::Announcer(QWidget *window)
    : QObject(window)
{
    // A static initialiser runs once per process, so a second announcer does not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(announcementAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void Announcer::announce(const QString &text)
{
    m_text = text;
    // The new name first: a screen reader that keeps the names it has read would otherwise
    // speak the earlier text when told the notification is shown.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

#else

Announcer::Announcer(QWidget *window)
    : QObject(window)
{}

void Announcer::announce(const QString &text)
{
    QAccessibleAnnouncementEvent announcement(parent(), text);
    QAccessible::updateAccessibility(&announcement);
}

#endif
