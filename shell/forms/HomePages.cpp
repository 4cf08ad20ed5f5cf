/*
 * Maps each role to a registered home-page factory. When no factory is registered, or the factory
 * returns nullptr, a titled placeholder page is used instead. Either way, a page left without an
 * object name gets the role's class name.
 */
#include "shell/forms/HomePages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tw {

namespace {
QHash<int, HomePageFactory> &factories()
{
    static QHash<int, HomePageFactory> map;
    return map;
}
} // namespace

void registerHomePage(Role role, HomePageFactory factory)
{
    if (factory)
        factories().insert(int(role), std::move(factory));
    else
        factories().remove(int(role));
}

QWidget *createHomePage(Role role, QWidget *parent)
{
    const auto it = factories().constFind(int(role));
    QWidget *page = it != factories().constEnd() ? (*it)(parent) : nullptr;
    if (!page)
        page = new PlaceholderHomePage(role, parent);
    // A factory's own object name is kept; only an empty one is filled, e.g. a nameless
    // administrator page becomes TfrmMain_tp.
    if (page->objectName().isEmpty())
        page->setObjectName(homePageClassName(role));
    return page;
}

QString homePageClassName(Role role)
{
    switch (role) {
    case Role::Employee:
        return QStringLiteral("TfrmFw1");
    case Role::Administrator:
        return QStringLiteral("TfrmMain_tp");
    case Role::Leader:
        return QStringLiteral("TfrmFw2");
    case Role::None:
        break;
    }
    // Role::None has no class name, so its page is left with an empty object name.
    return {};
}

PlaceholderHomePage::PlaceholderHomePage(Role role, QWidget *parent) : QWidget(parent)
{
    setObjectName(homePageClassName(role));
    QString title;
    switch (role) {
    case Role::Employee:
        title = QStringLiteral("员工主页");
        break;
    case Role::Administrator:
        title = QStringLiteral("管理员主页");
        break;
    case Role::Leader:
        title = QStringLiteral("领导主页");
        break;
    // The placeholder for Role::None still gets a generic title, so no page is created untitled.
    case Role::None:
        title = QStringLiteral("主页");
        break;
    }
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("欢迎使用 Tenwick"), this);
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch(2);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch(3);
}

} // namespace tw
