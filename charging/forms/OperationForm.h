#pragma once
// The single settlement window: one room's charge of one billing month,
// computed by the settlement engine, checked and saved; the list of the
// open charges.
#include "base/Records.h"
#include "charging/SingleSettlement.h"
#include "print/GridExport.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QMenu;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tw {

class RecordListView;
class TDM;

class TfrmOperation : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmOperation(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmOperation() override;

    // 单个结算: a new charge for the room chosen (preselected: `roomId`).
    void startNew(qint64 roomId = 0);
    // 编辑: the selected charge.
    void editSelected();
    // 保存: true when saved (the window is back in browsing).
    bool save();
    void cancel();
    // 删除: the selected charge, after asking.
    void removeSelected();
    // 全部数据.
    void reload();
    // 选: the room picker.
    void pickRoom();
    // 查询显示: the open charges whose room number and internal code
    // contain the search texts.
    void search();
    // 导出抄表单.
    void exportList();
    // 打印通知单 (all open charges) and 单个通知单 (the selected one).
    void printNotices();
    void printSelectedNotice();

    // 照片: the meter photo of the selected charge.
    void showSelectedPhoto();

    // The reading group "抄刻度": shown for a room charged by reading, unless
    // the basic settings hide it (or always, when they say so).
    QGroupBox *readingGroup() const { return readingGroup_; }
    // The use and amount of a meter as the current reading gives them, and
    // what is wrong with a reading as typed (empty when nothing).
    QLabel *useLabel(Utility u) const { return uses_[u]; }
    QLabel *amountLabel(Utility u) const { return amounts_[u]; }
    QString readingProblemText() const;

    bool isEditing() const { return editing_; }
    // The charge as last computed (empty before a room is chosen).
    const std::optional<ChargeRecord> &computed() const { return computed_; }
    QComboBox *roomBox() const { return room_; }
    QSpinBox *yearBox() const { return year_; }
    QSpinBox *monthBox() const { return month_; }
    QLineEdit *readingEntry(Utility u) const;
    // 换表 and the usage typed for a replaced meter.
    QCheckBox *replacedBox(Utility u) const { return replaced_[u]; }
    QLineEdit *usageEntry(Utility u) const { return usages_[u]; }
    QLineEdit *searchEntry(int which) const { return which == 0 ? searchRoom_ : searchCode_; }
    QMenu *popupMenu() const { return menu_; }
    Records &list() const { return *list_; }

private:
    void build();
    void setEditing(bool on);
    void fillRooms();
    QString month() const;
    // Starts the settlement of the chosen room and month anew.
    void prepare();
    // Computes the charge again; `quiet` tells a refusal beside the readings
    // (while typing) instead of in a message box.
    void recompute(bool quiet = false);
    void showCharge();
    void showFigures();
    bool readingsShown() const;
    void showReadingRows();
    void readingTyped(Utility u);
    void readingLeft(Utility u);
    void usageLeft(Utility u);
    void replacedToggled(Utility u, bool on);
    void hideUsages();
    void clearPhoto();
    void printNotice(qint64 chargeId);

    TDM *dm_;
    std::unique_ptr<Records> list_;
    RecordListView *view_ = nullptr;
    QGroupBox *input_ = nullptr;
    QGroupBox *readingGroup_ = nullptr;
    QLabel *photoName_ = nullptr;
    QString photoSource_;
    QComboBox *room_ = nullptr;
    QSpinBox *year_ = nullptr;
    QSpinBox *month_ = nullptr;
    QLabel *cycle_ = nullptr;
    QLabel *start_ = nullptr;
    QLabel *total_ = nullptr;
    QLineEdit *readings_[4] = {};
    QLabel *previous_[4] = {};
    QCheckBox *replaced_[4] = {};
    QLineEdit *usages_[4] = {};
    QLabel *uses_[4] = {};
    QLabel *amounts_[4] = {};
    QList<QWidget *> rowWidgets_[4];
    QLabel *readingProblem_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QMenu *menu_ = nullptr;
    QList<QWidget *> commands_;
    QWidget *saveButton_ = nullptr;
    QWidget *cancelButton_ = nullptr;
    bool editing_ = false;
    bool filling_ = false;
    qint64 storedId_ = 0;
    std::optional<SettlementStart> start_data_;
    std::optional<ChargeRecord> computed_;
};

// Registers the window as form 27.
void registerOperationForms();

} // namespace tw
