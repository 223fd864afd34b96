// message_windows.h: how failures that reach a user are shown: the "Error" window, and the text of an exception.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace message_windows {

// A reason as the line of a window begins it: a first word of lower-case letters ("the ...", "another ...") gets its
// capital; one that names a file or a program keeps its spelling.
QString asSentence(const QString& reason);

// Opens SimpleMessagePopup("Error", "<what> failed:\n<reason>").
void showError(const QString& what, const QString& reason);

// Runs action; any exception it raises is shown with showError(what, its message). True when it ran through.
bool runReportingErrors(const QString& what, const std::function<void()>& action);

// The message of an exception caught with catch (...), for showing to the user.
QString exceptionText(const std::exception_ptr& error);

// The window that says why the program cannot start (a message window like every other, with "Ok"); the program
// ends when it is closed.
QWidget* showStartupError(const QString& reason);

} // namespace message_windows
