// message_windows.cpp: the "Error" window and the text of exceptions shown to a user.
#include "message_windows.h"

#include "popups.h"
#include "secret_masking.h"

#include <stdexcept>

namespace message_windows {

void showError(const QString& what, const QString& reason)
{
    new SimpleMessagePopup(QStringLiteral("Error"), what + QStringLiteral(" failed:\n") + reason);
}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // A parser's message may quote what it read, a connection string among it.
        return QString::fromStdString(secret_masking::maskSecrets(e.what()));
    } catch (...) {
        return QStringLiteral("an unknown error occurred");
    }
}

bool runReportingErrors(const QString& what, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        showError(what, exceptionText(std::current_exception()));
        return false;
    }
}

QWidget* showStartupError(const QString& reason)
{
    return new SimpleMessagePopup(QStringLiteral(" Tarvik Installer"),
                                  QStringLiteral("The program cannot start:\n") + reason);
}

} // namespace message_windows
