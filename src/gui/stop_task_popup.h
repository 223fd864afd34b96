// stop_task_popup.h: the question asked when the busy window or the main window is closed while a task that can be
// stopped (the IIS set-up) runs.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class StopTaskPopup : public QWidget
{
    Q_OBJECT
  public:
    // "Yes" runs stop and closes the question; "No" (the default, and Esc) only closes it. Y and N answer too.
    StopTaskPopup(const QString& title, const QString& message, std::function<void()> stop);

    QLabel* lbl_message = nullptr;
    QPushButton* btn_yes = nullptr;
    QPushButton* btn_no = nullptr;

  private:
    std::function<void()> m_stop;
};
