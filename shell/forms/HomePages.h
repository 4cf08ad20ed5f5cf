#pragma once
// The home pages of the three roles: child windows of the main window that
// live from the login to the end of the run. The main window creates the page
// of the current role through the factory registered for that role. A page
// that has buttons governed by operator rights implements RightsTarget (the
// administrator page does); the login then sets their enabled state, by
// button caption.
#include "base/AppState.h"
#include "domain/OperatorRights.h"

#include <QHash>
#include <QWidget>
#include <functional>

namespace tw {

using HomePageFactory = std::function<QWidget *(QWidget *parent)>;

// Registers (or replaces) the home page of a role.
void registerHomePage(Role role, HomePageFactory factory);
// A new home page of the role: the registered one, else a placeholder.
QWidget *createHomePage(Role role, QWidget *parent = nullptr);
// Class name of a role's home page: TfrmFw1, TfrmMain_tp, TfrmFw2.
QString homePageClassName(Role role);

// Stand-in home page used until a role's real page is registered: a titled
// window with a short text. Records the rights it is given.
class PlaceholderHomePage : public QWidget, public RightsTarget {
    Q_OBJECT
public:
    explicit PlaceholderHomePage(Role role, QWidget *parent = nullptr);
    void setRightEnabled(const QString &control, bool enabled) override { rights_[control] = enabled; }
    // Rights received so far; controls never set are absent.
    const QHash<QString, bool> &rights() const { return rights_; }

private:
    QHash<QString, bool> rights_;
};

} // namespace tw
