#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

// Runs work on the thread that owns this object (the GUI thread) on behalf of
// other threads, and hands each caller its result before it goes on. On the
// owning thread the work runs at once. The owning thread must keep its event
// loop running while another thread may be waiting here, and never wait for
// such a thread itself.
class GuiCallQueue : public QObject {
    Q_OBJECT
public:
    explicit GuiCallQueue(QObject* parent = nullptr) : QObject(parent) {}

    bool OnOwnerThread() const;

    template <class Work> auto Call(Work&& work) -> std::invoke_result_t<Work&> {
        using Result = std::invoke_result_t<Work&>;
        if (OnOwnerThread())
            return work();
        if constexpr (std::is_void_v<Result>) {
            Run(std::function<void()>(std::ref(work)));
        } else {
            std::optional<Result> result;
            Run([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }

private:
    struct PendingCall {
        std::function<void()> work;
        std::exception_ptr failure;
        bool done = false;
    };

    void Run(std::function<void()> work);
    Q_INVOKABLE void RunPendingCalls();

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<PendingCall*> m_pending;
};
