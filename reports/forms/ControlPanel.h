#pragma once
// 控制台 (TfrmKzt, form code 109): the data repair with its two progress
// bars, and shortcuts to the type lists, backup and restore.
#include <QDialog>
#include <QHash>

class QProgressBar;
class QPushButton;

namespace tw {

class TDM;

class TfrmKzt : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKzt(QWidget *parent = nullptr, TDM *dm = nullptr);

    QPushButton *button(const QString &caption) const { return buttons_.value(caption); }
    QProgressBar *stepBar() const { return steps_; }
    QProgressBar *recordBar() const { return records_; }
    // 数据整理: asks, then repairs in one transaction and tells the outcome;
    // then lists the rooms whose balance does not add up from their records
    // and repairs them when the operator confirms.
    void repairData();
    void checkBalances();

private:
    TDM *dm_;
    QHash<QString, QPushButton *> buttons_;
    QProgressBar *steps_;
    QProgressBar *records_;
};

void registerControlPanelForms();

} // namespace tw
