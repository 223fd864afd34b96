// background_task.cpp: the worker threads of export, import and the IIS set-up, and waiting for them at exit.
#include "background_task.h"

#include "message_windows.h"
#include "popups.h"
#include "window_placement.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

std::vector<QPointer<QThread>>& runningTasks()
{
    static std::vector<QPointer<QThread>> tasks;
    return tasks;
}

void forgetFinishedTasks()
{
    auto& tasks = runningTasks();
    std::erase_if(tasks, [](const QPointer<QThread>& task) { return !task || task->isFinished(); });
}

} // namespace

namespace background_task_detail {

void start(QWidget* root, const QString& busyTitle, const QString& busyText, const QString& failedWhat,
           std::function<std::function<void()>()> body, std::optional<StopOffer> stopOffer)
{
    QPointer<LoadingPopup> busy = new LoadingPopup(root, busyTitle, busyText);
    if (stopOffer) busy->offerStop(stopOffer->title, stopOffer->question, std::move(stopOffer->stop));
    window_placement::showOverMainWindow(busy);

    QThread* task = QThread::create([body = std::move(body), busy, failedWhat] {
        std::function<void()> showResult;
        try {
            showResult = body();
        } catch (...) {
            showResult = [reason = message_windows::exceptionText(std::current_exception()), failedWhat] {
                message_windows::showError(failedWhat, reason);
            };
        }
        // The result window opens first, then the busy window goes, so the grab passes straight to the result.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [showResult, busy, failedWhat] {
            if (busy && busy->endsProgram()) {
                // The user closed the main window and stopped the task: no result to read, the window goes.
                const QPointer<QWidget> window = busy->parentWidget() ? busy->parentWidget()->window() : nullptr;
                busy->destroy();
                if (window) window->close();
                return;
            }
            message_windows::runReportingErrors(failedWhat, showResult);
            if (busy) busy->destroy();
        });
    });
    QObject::connect(task, &QThread::finished, task, &QObject::deleteLater);
    forgetFinishedTasks();
    runningTasks().emplace_back(task);
    task->start();
}

} // namespace background_task_detail

bool backgroundTaskRunning()
{
    forgetFinishedTasks();
    return !runningTasks().empty();
}

void waitForBackgroundTasks()
{
    while (backgroundTaskRunning()) {
        QPointer<QThread> task = runningTasks().front();
        QEventLoop loop;
        QObject::connect(task, &QThread::finished, &loop, &QEventLoop::quit);
        if (task && !task->isFinished()) loop.exec();
        // Let the task's last queued window operations run too.
        QCoreApplication::processEvents();
    }
}
