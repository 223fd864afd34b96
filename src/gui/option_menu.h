// option_menu.h: a drop-down menu button that shows its current value, also one that is not among its entries.
#pragma once

#include <QPushButton>
#include <QStringList>

class OptionMenu : public QPushButton
{
    Q_OBJECT
  public:
    OptionMenu(QWidget* parent, const QStringList& entries, const QString& value);

    QString value() const { return m_value; }
    void setValue(const QString& value);
    QStringList entries() const { return m_entries; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void valueChanged(const QString& value);

  private:
    QStringList m_entries;
    QString m_value;
};
