// message_windows.cpp: the "Error" window and the text of exceptions shown to a user.
#include "message_windows.h"

#include "popups.h"
#include "secret_masking.h"

#include <stdexcept>

namespace message_windows {

QString asSentence(const QString& reason)
{
    // Only a first word of letters: a reason may begin with a file's or a program's name ("configurations.xml: ...").
    const qsizetype end = reason.indexOf(QLatin1Char(' '));
    const QString first = reason.left(end < 0 ? reason.size() : end);
    if (first.isEmpty() || !first.front().isLower()) return reason;
    for (const QChar c : first) {
        if (!c.isLetter()) return reason;
    }
    return first.front().toUpper() + reason.mid(1);
}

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
