// choosers.cpp: the folder and file choosers, behind one seam that tests can answer in advance.
#include "choosers.h"

#include <QFileDialog>

#include <deque>
#include <optional>

namespace {

// Both choosers first ask takeAnswer, which counts the call and takes the oldest queued answer; a
// dialog opens only when the queue is empty. Queue and counter live as long as the process, so an
// unused answer waits for a later call.
std::deque<QString>& pendingAnswers()
{
    static std::deque<QString> answers;
    return answers;
}

int& callCount()
{
    static int count = 0;
    return count;
}

std::optional<QString> takeAnswer()
{
    ++callCount();
    auto& answers = pendingAnswers();
    // No value means "open the dialog"; a queued "" is still a value, so it is returned.
    if (answers.empty()) return std::nullopt;
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

QString chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (auto answer = takeAnswer()) return *answer;
    return QFileDialog::getExistingDirectory(parent, title, start);
}

QString chooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    if (auto answer = takeAnswer()) return *answer;
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

void answerNextChooserWith(const QString& path)
{
    pendingAnswers().push_back(path);
}

int chooserCallCount()
{
    return callCount();
}
