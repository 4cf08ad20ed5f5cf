/*
 * Builds the about dialog from the supplier details in the login settings and from facts about the
 * running installation. The supplier's web address is kept in www_ and becomes a link only when
 * webUrl accepts it. Activating that link calls openWebAddress, which parses www_ again and hands
 * the URL to the desktop. The dialog is registered under formcode::SupplierInfo.
 */
#include "reports/forms/WelcomeForm.h"

#include "base/AppState.h"
#include "base/Version.h"
#include "domain/Database.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/FormRegistry.h"
#include "widgets/Services.h"

#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// A web address as typed in login.ini ("www.example.com") as a URL.
QUrl webUrl(const QString &typed)
{
    // QUrl::fromUserInput adds a scheme to host-like text. The emptiness check makes blank or
    // whitespace-only input give an empty, invalid QUrl whatever fromUserInput returns.
    QUrl url = QUrl::fromUserInput(typed.trimmed());
    return url.isValid() && !typed.trimmed().isEmpty() ? url : QUrl();
}

} // namespace

TfrmWelcome::TfrmWelcome(QWidget *parent) : TwDialog(parent)
{
    setObjectName(QStringLiteral("TfrmWelcome"));
    setWindowTitle(QStringLiteral("关于..."));
    const LoginSettings &login = appState().login;
    www_ = login.www;
    auto *layout = new QVBoxLayout(this);
    auto *product = new QLabel(productText(), this);
    product->setObjectName(QStringLiteral("product"));
    product->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);

    auto *form = new QFormLayout;
    const auto add = [&](const char *caption, const QString &value, const char *name) {
        // Values are HTML-escaped because QLabel may read its text as rich text, so a value such
        // as "<b>" is shown literally. The label is returned so the web address can later be
        // turned into a link.
        auto *text = new QLabel(value.toHtmlEscaped(), this);
        text->setObjectName(QString::fromLatin1(name));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(caption), text);
        return text;
    };
    add("企业名称：", login.comp, "comp");
    add("联系电话：", login.tel, "tel");
    add("电子邮箱：", login.email, "email");
    QLabel *www = add("公司网站：", login.www, "www");
    if (webUrl(www_).isValid()) {
        // The href is only a placeholder. linkActivated ignores it, and openWebAddress opens www_
        // instead.
        www->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(login.www.toHtmlEscaped()));
        www->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(www, &QLabel::linkActivated, this, [this] { openWebAddress(); });
    }
    add("手机号码：", login.sj, "sj");
    layout->addLayout(form);

    // What this installation runs on: the version, and where its data lies.
    auto *installation = new QFormLayout;
    const auto addPath = [&](const char *caption, const QString &value, const char *name) {
        auto *text = new QLabel(value, this);
        text->setObjectName(QString::fromLatin1(name));
        // Paths are set as plain text rather than escaped, so characters such as "<" in a folder
        // name still show as typed.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        installation->addRow(QString::fromUtf8(caption), text);
    };
    addPath("程序版本：", programVersion(), "version");
    addPath("数据文件夹：",
            QDir::toNativeSeparators(appState().dataDir)
                + (appState().dataDirReason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(appState().dataDirReason)),
            "dataFolder");
    addPath("数据库：", databaseInUse(), "database");
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addLayout(installation);

    auto *close = new QPushButton(QStringLiteral("确定"), this);
    // Because this is the default button, Enter closes the dialog.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    setMinimumWidth(380);
}

QString TfrmWelcome::productText()
{
    return QStringLiteral("Tenwick %1").arg(programVersion());
}

void TfrmWelcome::openWebAddress()
{
    // The address is parsed again on every call, so invalid or blank text does nothing.
    const QUrl url = webUrl(www_);
    if (!url.isValid())
        return;
    files().openUrl(url);
}

void registerWelcomeForm()
{
    registerForm(formcode::SupplierInfo, [](QWidget *parent) -> QDialog * { return new TfrmWelcome(parent); });
}

} // namespace tw
