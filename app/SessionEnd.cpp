#include "SessionEnd.h"

#include "ConverterDlg.h"
#include "platform/EndRequests.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

SessionEndWatcher::SessionEndWatcher(CConverterDlg& dialog) : m_dialog(dialog) {
    const int fd = platform::CatchEndRequests();
    if (fd >= 0) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (platform::TakeEndRequest() != 0)
                m_dialog.EndSession();
        });
    }
    // The session manager's quit arrives as a Quit event, which would only
    // close (hide) the window.
    QCoreApplication::instance()->installEventFilter(this);
    // Before a log-out the session manager asks for the data first; the
    // folder is saved then, so even a log-out that ends with a kill keeps it.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { m_dialog.SaveSettings(); });
}

SessionEndWatcher::~SessionEndWatcher() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool SessionEndWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        m_dialog.EndSession();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
