#pragma once
// A date typed or picked: yyyy-mm-dd, yyyymmdd (and yyyy/m/d, yyyy.m.d) are
// read as typed and shown as yyyy-mm-dd; an empty entry is no date. The
// calendar button opens a calendar at the date shown, or at today when the
// entry is empty, with 今天 and 清除.
#include <QDate>
#include <QLineEdit>

class QAction;

namespace tw {

// What an entry says of a text that is no date.
inline const QString kBadDateMessage = QStringLiteral("日期不正确，请按 2026-12-14 或 20261214 的样子输入。");

// The date a text means (blanks around ignored), or an invalid date. Years
// 1901 to 9999.
QDate parseTypedDate(const QString &text);

class DateEntry : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEntry(QWidget *parent = nullptr);

    // The date shown; invalid when the entry is empty or its text is no date.
    QDate date() const;
    // Shows the date; an invalid date empties the entry.
    void setDate(const QDate &date);
    // True when the text is empty or a date.
    bool isAcceptable() const;

    // Opens the calendar (as the button does).
    void showCalendar();

Q_SIGNALS:
    // The date changed by typing (once the cursor leaves), by the calendar
    // or by setDate; invalid when emptied.
    void dateChanged(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void settle();
    void choose(const QDate &date);

    QDate last_;
    QAction *calendar_ = nullptr;
};

} // namespace tw
