#pragma once
// The payment window: the open charges, their last adjustments, late fees,
// bills, and collecting through the cashier dialog.
#include "base/Records.h"
#include "charging/Payments.h"
#include "print/GridExport.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"

#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;

namespace tw {

class RecordListModel;
class RecordListView;
class TDM;

// 财务收费: the amount received of one charge (or of the first charge of a
// check-in), how it was paid, its date and the balance it leaves; 确定
// collects.
class TfrmSf_sub : public TwDialog {
    Q_OBJECT
public:
    // `due`: the charge's amount to collect as the payment window shows it.
    TfrmSf_sub(TDM &dm, qint64 chargeId, double due, QWidget *parent = nullptr);
    // The first charge of the room's current tenancy, just checked in.
    TfrmSf_sub(TDM &dm, const FirstChargeDue &first, QWidget *parent = nullptr);

    QLineEdit *receivedEntry() const { return received_; }
    QDateEdit *dateEntry() const { return date_; }
    QComboBox *methodBox() const { return method_; }
    QLineEdit *referenceEntry() const { return reference_; }
    QString balanceText() const;
    // 确定: collects; true when the charge is paid (the dialog accepted).
    bool confirm();
    const CollectionResult &collection() const { return result_; }

private:
    void build(const QString &dueText);
    // The balance of the amount typed; false (and told) when it is no number.
    bool updateBalance();

    TDM &dm_;
    qint64 chargeId_ = 0;
    qint64 tenancyId_ = 0;
    double due_;
    // The charge as it was shown, so that 确定 waits for no read first.
    std::optional<ShownCharge> shown_;
    QLineEdit *received_ = nullptr;
    QDateEdit *date_ = nullptr;
    QLabel *dateLabel_ = nullptr;
    QComboBox *method_ = nullptr;
    QLineEdit *reference_ = nullptr;
    QLabel *balance_ = nullptr;
    CollectionResult result_;
};

// After a collection: tells 收款成功 with the amount, method and the room's
// balance, and offers the receipt: printed at once when the office prints
// every receipt (`alwaysPrint`), else when the operator says yes to
// "是否打印收据?". True when it was printed.
bool OfferReceipt(const CollectionResult &result, bool alwaysPrint, const std::function<void()> &print);

// 批量选择要打印收费单: open charges filtered and ticked here (the ticks
// belong to this dialog), printed as bills in the rooms' order.
class TfrmPl_dysfd : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmPl_dysfd(TDM &dm, QWidget *parent = nullptr);
    ~TfrmPl_dysfd() override;

    void search();
    void showAll();
    // 选择全部 / 选择取消: the ticks of every listed charge.
    void tickListed(bool on);
    // 确定打印.
    void print();
    // 保存为图片: the ticked charges' bills as pictures in the data folder's
    // bills/<month>/, one file per room.
    void savePictures();

    QLineEdit *officeEntry() const { return office_; }
    QLineEdit *buildingEntry() const { return building_; }
    QComboBox *specialBox() const { return special_; }
    RecordListModel *model() const { return model_; }
    Records &list() const { return *list_; }

private:
    TDM &dm_;
    std::unique_ptr<Records> list_;
    RecordListModel *model_ = nullptr;
    QLineEdit *office_ = nullptr;
    QLineEdit *building_ = nullptr;
    QComboBox *special_ = nullptr;
};

class TfrmSf : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmSf(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSf() override;

    // The room number search preset (as the room lists open the window).
    void setRoomSearch(const QString &roomCode);
    // 查询显示, 全部数据, 银行租户 / 非银行租户.
    void search();
    void showAll();
    void showBankTenants(bool withAccount);
    // 编辑 and 保存.
    void edit();
    bool save();
    // 删除, after asking.
    void removeSelected();
    // 单个计算滞纳金 / 批量计算滞纳金.
    void lateFeeSelected();
    void lateFeesListed();
    // 收费: the cashier dialog for the selected charge; true when collected.
    bool collect();
    // 单个收费单 / 批量收费单 / 导出.
    void printBill();
    // 图片收费单: the selected charge's bill as a picture for a phone.
    void billPicture();
    void batchBills();
    void exportList();

    bool isEditing() const { return editing_; }
    Records &list() const { return *list_; }
    // An entry of the panels by its column ("fwzj", "field3", "jzlx", ...).
    QWidget *entry(const QString &column) const { return entries_.value(column); }
    QLineEdit *searchEntry(const QString &column) const;
    QMenu *popupMenu() const { return menu_; }
    RecordListView *listView() const { return view_; }

private:
    void build();
    QWidget *buildFees();
    QWidget *buildRecord();
    void setEditing(bool on);
    void reload(const PaymentFilter &filter);
    void showCurrent();
    // The adjustment as typed; false (and told) at a field that is no number.
    bool takeEntries(ChargeAdjustment &a) const;
    void amountLeft(QLineEdit *e);
    void selectCharge(qint64 id);
    bool hasSelection() const;

    TDM *dm_;
    std::unique_ptr<Records> list_;
    PaymentFilter filter_;
    RecordListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    QHash<QString, QWidget *> entries_;
    QList<QLineEdit *> amountEntries_;
    QWidget *panels_ = nullptr;
    QList<QWidget *> commands_;
    QWidget *saveButton_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchName_ = nullptr;
    QMenu *menu_ = nullptr;
    bool editing_ = false;
    ChargeAdjustment editingCharge_;
};

// Registers the window as form 28 and the room lists' 结算租金水电及收费.
void registerPaymentForms();

} // namespace tw
