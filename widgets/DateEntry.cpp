/*
 * Reads dates typed in several spellings and adds a popup calendar to a line edit. parseTypedDate
 * turns text into a QDate, and date() calls it. On editingFinished, settle rewrites an acceptable
 * text through setDate. setDate keeps the shown date in last_ and emits dateChanged only when the
 * new date differs. A pick from the calendar goes through choose, which sets the date and then
 * emits editingFinished, so a pick ends editing just as typing does.
 */
#include "widgets/DateEntry.h"

#include "base/Clock.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tw {

namespace {

// A small calendar leaf for the button inside the entry.
QIcon calendarIcon()
{
    // A transparent 16×16 leaf: outline, red top band and a 3 by 4 grid of dots for the days.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(70, 90, 120));
    g.setBrush(Qt::white);
    g.drawRect(QRectF(1.5, 2.5, 13, 12));
    g.fillRect(QRectF(2, 3, 12, 3), QColor(200, 60, 60));
    g.setPen(QColor(90, 90, 90));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            g.drawPoint(QPointF(4 + c * 2.7, 8 + r * 2.2));
    return QIcon(p);
}

} // namespace

QDate parseTypedDate(const QString &text)
{
    QString t = text.trimmed();
    // Full-width digits and separators count as their plain forms.
    for (QChar &c : t) {
        // U+FF10 to U+FF19 are the full-width digits; the three other code points become '-',
        // which the separated pattern accepts.
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c == QChar(0xFF0D) || c == QChar(0xFF0F) || c == QChar(0xFF0E))
            c = QLatin1Char('-');
    }
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // Separators may mix, so 2026-3/7 reads as 2026-03-07; the compact form needs all eight
    // digits.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    static const QRegularExpression chinese(QStringLiteral("^(\\d{4})年(\\d{1,2})月(\\d{1,2})日?$"));
    QRegularExpressionMatch m = compact.match(t);
    if (!m.hasMatch())
        m = separated.match(t);
    if (!m.hasMatch())
        m = chinese.match(t);
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    // Years below 1901 are refused, the same bound setDate keeps, so every shown date reads back;
    // \d{4} caps years at 9999.
    if (year < 1901)
        return {};
    // Example: 20260231 matches the compact pattern but gives an invalid date.
    return QDate(year, m.captured(2).toInt(), m.captured(3).toInt()); // invalid when there is no such day
}

DateEntry::DateEntry(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("年-月-日"));
    setToolTip(QStringLiteral("输入日期，如 2026-12-14 或 20261214；F4 或右边的按钮打开日历；清空即无日期"));
    setMaxLength(16);
    calendar_ = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    calendar_->setObjectName(QStringLiteral("calendarButton"));
    calendar_->setToolTip(QStringLiteral("日历"));
    connect(calendar_, &QAction::triggered, this, [this] { showCalendar(); });
    // Pressing Enter or leaving the entry settles the typed text.
    connect(this, &QLineEdit::editingFinished, this, [this] { settle(); });
}

QDate DateEntry::date() const { return parseTypedDate(text()); }

void DateEntry::setDate(const QDate &date)
{
    const QDate shown = date.isValid() && date.year() > 1900 ? date : QDate();
    setText(shown.isValid() ? shown.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    // last_ starts invalid, so clearing an entry that never had a date emits nothing.
    if (shown != last_) {
        last_ = shown;
        Q_EMIT dateChanged(shown);
    }
}

bool DateEntry::isAcceptable() const { return text().trimmed().isEmpty() || date().isValid(); }

void DateEntry::settle()
{
    if (!isAcceptable())
        return; // the window says so and keeps the text for mending
    // Re-shows the date as yyyy-MM-dd, so 2026/3/7 becomes 2026-03-07; an empty text gives an
    // invalid date and clears the entry.
    setDate(date());
}

void DateEntry::choose(const QDate &date)
{
    setDate(date);
    // The constructor's connection also runs settle here; it reads back the date just written, so
    // dateChanged is not sent twice.
    Q_EMIT editingFinished();
}

void DateEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEntry::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("calendarPopup"));
    // Qt::Popup closes on a click outside; WA_DeleteOnClose then deletes the frame and its
    // children, so each call builds a new calendar.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setGridVisible(true);
    const QDate shown = date().isValid() ? date() : today();
    calendar->setSelectedDate(shown);
    calendar->setCurrentPage(shown.year(), shown.month());
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    auto *todayButton = new QPushButton(QStringLiteral("今天"), popup);
    todayButton->setObjectName(QStringLiteral("todayButton"));
    auto *clearButton = new QPushButton(QStringLiteral("清除"), popup);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    buttons->addWidget(todayButton);
    buttons->addStretch(1);
    buttons->addWidget(clearButton);
    layout->addLayout(buttons);
    // activated comes from Enter or a double click, clicked from a single click; both close the
    // popup before the date is taken.
    connect(calendar, &QCalendarWidget::activated, popup, [this, popup](const QDate &d) {
        popup->close();
        choose(d);
    });
    connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate &d) {
        popup->close();
        choose(d);
    });
    connect(todayButton, &QPushButton::clicked, popup, [this, popup] {
        popup->close();
        choose(today());
    });
    connect(clearButton, &QPushButton::clicked, popup, [this, popup] {
        popup->close();
        choose(QDate());
    });
    popup->adjustSize();
    // Placed just under the entry's bottom-left corner.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus();
}

} // namespace tw
