#pragma once
// 关于...: the product with its version and the supplier's details of
// login.ini, with the supplier's web address as a link; below them the
// version, the data folder and the database this run works on.
#include "widgets/FormBase.h"

#include <QUrl>
#include <functional>

namespace tw {

class TfrmWelcome : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget *parent = nullptr);

    // The product name followed by the program's version ("Tenwick 0.1").
    static QString productText();
    // Opens the web address in the desktop's browser.
    void openWebAddress();

private:
    QString www_;
};

// Registers the window under form 22 (act_help_about).
void registerWelcomeForm();

} // namespace tw
