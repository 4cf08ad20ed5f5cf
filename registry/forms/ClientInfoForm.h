#pragma once
// The information window (信息综合查询): the current tenancies, and for the
// chosen one its room, the tenancy itself, its client and the charges
// settled for it. Read-only.
#include "base/Records.h"
#include "print/GridExport.h"
#include "widgets/RecordWidgets.h"
#include "widgets/FormBase.h"

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;

namespace tw {

class RoomNamingListModel;
class TDM;

namespace formcode {
inline constexpr int ClientInfo = 1;
} // namespace formcode

class TfrmClient1 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmClient1(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmClient1() override;

    void search();
    void showAll();
    void exportList();

    RecordListView *tenancyView() const { return tenancyView_; }
    RecordListView *chargeView() const { return chargeView_; }
    Records &tenancies() { return *tenancies_; }
    // The shown value of a detail ("room", "tenancy", "checkIn", "client") by column.
    QString detail(const QString &panel, const QString &column) const;

    QSize sizeHint() const override;

private:
    QGroupBox *buildDetails(const QString &name, const BaseinfoKind &kind, PanelEntries *&entries);
    // Shows the tenancies `read` puts into the list, from the first.
    void load(const std::function<void(Records &)> &read);
    // The panels and the charges show the current tenancy.
    void showCurrent();

    TDM *dm_;
    std::unique_ptr<Records> tenancies_;
    std::unique_ptr<Records> room_;
    std::unique_ptr<Records> client_;
    std::unique_ptr<Records> charges_;
    BaseinfoKind chargeKind_;
    RoomNamingListModel *tenancyModel_ = nullptr;
    RecordListView *tenancyView_ = nullptr;
    RecordListView *chargeView_ = nullptr;
    PanelEntries *roomEntries_ = nullptr;
    PanelEntries *tenancyEntries_ = nullptr;
    PanelEntries *checkInEntries_ = nullptr;
    PanelEntries *clientEntries_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
};

// Registers the information window with the dispatcher.
void registerClientInfoForms();

} // namespace tw
