#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

// Runs f on the thread that owns context and returns its result. From that
// thread it is a plain call; from any other thread the caller blocks until
// the owner's event loop has run it. The owner must never wait for the caller
// meanwhile, or both would wait for ever.
template <class F> auto RunOn(QObject* context, F&& f) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    if (QThread::currentThread() == context->thread())
        return f();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection,
                                  &result);
        return result;
    }
}
