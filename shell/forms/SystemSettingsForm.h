#pragma once
#include "base/AppState.h"
// The basic-settings window: edits the settings row `cs` (company, default
// pay day, late-fee rates, rounding; the unit prices and reading rules ride
// along on pages that are not shown) through BasicSettings. Saving ends the
// program, so that the next start works with the new settings.
#include "shell/BasicSettings.h"
#include "widgets/FormBase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace tw {

class TDM;

class TfrmSystem2 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmSystem2(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSystem2() override;

    // What ends the program after a save; QCoreApplication::exit by default.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }

    // The "确定": checks the entries, saves the row, tells the operator to
    // start again and ends the program. False (window stays open) when an
    // entry is missing or not a number, or the database refused the row.
    bool save();

    // 设置向导: opens the set-up assistant, then shows the company and phone
    // as they are stored now.
    void openAssistant();

    // Columns edited as numbers; the prices among them are saved as 0 when empty.
    static const QStringList &numberFields() { return BasicSettings::numberFields(); }
    static const QStringList &priceFields() { return BasicSettings::priceFields(); }

    // The edit of a text or number column (nullptr for others).
    QLineEdit *edit(const QString &field) const { return edits_.value(field); }
    QSpinBox *payDayEdit() const { return mrjz_; }
    QSpinBox *backupDaysEdit() const { return bakDays_; }
    QSpinBox *backupWeeksEdit() const { return bakWeeks_; }

    // The payment code's image: "选择图片..." takes the file this returns (a
    // file dialog by default; empty: nothing chosen), "清除图片" drops it.
    void choosePayImage();
    void clearPayImage();
    // What the window shows as the image: the chosen file, else the stored name.
    QString payImageText() const;
    QTabWidget *pages() const { return pages_; }
    // 单个结算时显示抄刻度.
    QComboBox *readingInputsBox() const { return xskd_; }
    // The caption entry of a fields.ini key ("field0", "field1", "rs", "sb3", ...).
    QLineEdit *captionEdit(const QString &key) const { return captions_.value(key); }

private:
    QWidget *buildBasicPage();
    QWidget *buildPricePage();
    QWidget *buildReadingPage();
    // The names of the fees, meters and equipment (fields.ini).
    QWidget *buildCaptionPage();
    FieldCaptions typedCaptions() const;
    void addPayCodeAndBackupRows(QWidget *page, QGridLayout *g, int &row);
    QLineEdit *addEdit(const QString &field, int width);
    void load();
    BasicSettingsTexts typed() const;
    // Shows the refused entry: its page, the focus, and for numbers the text selected.
    void showRefusedEntry(const SettingsEntryError &e);
    void checkOnLeave(QLineEdit *e);

    TDM *dm_;
    bool loaded_ = false;
    QHash<QString, QLineEdit *> edits_;
    QSpinBox *mrjz_ = nullptr;
    QCheckBox *ismoney_ = nullptr;
    QCheckBox *iscb_ = nullptr;
    QSpinBox *bakDays_ = nullptr;
    QSpinBox *bakWeeks_ = nullptr;
    QLabel *payImageLabel_ = nullptr;
    QString payImage_;       // the stored image's name
    QString payImageSource_; // a newly chosen file
    QComboBox *xskd_ = nullptr;
    QHash<QString, QLineEdit *> captions_; // by fields.ini key
    QTabWidget *pages_ = nullptr;
    std::function<void()> endProgram_;
    // The field last reported as not a number when the focus left it, so
    // that pressing "确定" right after does not report it twice.
    QLineEdit *reported_ = nullptr;
    QElapsedTimer reportedAt_;
};

} // namespace tw
