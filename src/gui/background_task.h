// background_task.h: running an operation on a worker thread behind the busy window. The worker asks the UI
// thread for every window operation; the UI thread never waits for the worker.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

// Runs f on the UI thread and returns its value; called from a worker, it waits for the UI thread. An exception
// raised by f is raised again in the caller.
template <class F> auto onUiThread(F f)
{
    using R = std::invoke_result_t<F>;
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) return f();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<R> value;
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    value.emplace(f());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
}

// A task that can be stopped half-way: the busy window's "Stop" button, Esc and closing the busy window or the main
// window ask StopTaskPopup(title, question), and "Yes" calls stop on the UI thread (which must make the task end
// soon; its end then proceeds as usual, except that after closing the main window the window closes instead of
// showing the result, and the program ends). A task without one cannot be stopped, and the close buttons do nothing
// while it runs.
struct StopOffer
{
    QString title;
    QString question;
    std::function<void()> stop;
};

namespace background_task_detail {
// Opens the busy window and starts the worker; body runs on the worker and returns what the UI thread then runs.
void start(QWidget* root, const QString& busyTitle, const QString& busyText, const QString& failedWhat,
           std::function<std::function<void()>()> body, std::optional<StopOffer> stopOffer);
} // namespace background_task_detail

// Opens LoadingPopup(root, busyTitle, busyText), then runs work on a worker thread. On the UI thread afterwards:
// onResult with work's value (or, when work raised, the "Error" window "<failedWhat> failed:\n<reason>"), then the busy
// window closes. Throws, on the UI thread, when the busy window cannot be built; then no worker starts.
template <class R>
void runBackgroundTask(QWidget* root, const QString& busyTitle, const QString& busyText, const QString& failedWhat,
                       std::function<R()> work, std::function<void(const R&)> onResult,
                       const std::optional<StopOffer>& stopOffer = std::nullopt)
{
    background_task_detail::start(
        root, busyTitle, busyText, failedWhat,
        [work = std::move(work), onResult = std::move(onResult)]() -> std::function<void()> {
            R value = work();
            return [onResult, value = std::move(value)] { onResult(value); };
        },
        stopOffer);
}

// Whether a background task is running.
bool backgroundTaskRunning();

// Keeps the events flowing until every background task has ended; called before the program ends.
void waitForBackgroundTasks();
