#include "GuiCallQueue.h"

#include <QMetaObject>
#include <QThread>

bool GuiCallQueue::OnOwnerThread() const {
    return QThread::currentThread() == thread();
}

void GuiCallQueue::Run(std::function<void()> work) {
    PendingCall call{std::move(work), nullptr, false};
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&call);
    // A queued call by name, posted while the mutex is held: the event is made
    // and read inside Qt only, and the owning thread takes the mutex before it
    // acts on it, so everything this thread did so far is visible there.
    QMetaObject::invokeMethod(this, "RunPendingCalls", Qt::QueuedConnection);
    m_done.wait(lock, [&] { return call.done; });
    if (call.failure)
        std::rethrow_exception(call.failure);
}

void GuiCallQueue::RunPendingCalls() {
    for (;;) {
        PendingCall* call = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return;
            call = m_pending.front();
            m_pending.pop_front();
        }
        try {
            call->work();
        } catch (...) {
            call->failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            call->done = true;
        }
        m_done.notify_all();
    }
}
