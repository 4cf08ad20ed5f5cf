#pragma once
// 设置向导: the landlord's first steps on an empty data folder, page by page:
// the company, the buildings, the room types, the names of the fees and the
// equipment, rooms by batch with their rents, fees and unit prices, an
// optional import of rooms and current tenants from a workbook, and a last
// page that sums up and says where to go next. Every page that changes
// something saves it when the operator goes on (or presses its button), in
// one transaction of its own; the rules are in registry/PropertySetup.h,
// registry/RoomBatch.h, tenancy/PropertyImport.h and
// shell/FieldCaptionSettings.h.
//
// 完成 and 跳过向导 are remembered, and the window then no longer opens by
// itself after a login; 以后再说 only closes it.
#include "widgets/FormBase.h"

#include <QList>
#include <QStringList>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace tw {

class TDM;

class TfrmFirstSetup : public TwDialog {
    Q_OBJECT
public:
    enum Page { Company, Buildings, RoomTypes, Captions, Rooms, Import, Summary, PageCount };

    explicit TfrmFirstSetup(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmFirstSetup() override;

    int page() const;
    // 下一步 (完成 on the last page): saves the page and goes on; false (and
    // told) when the page's entries are refused.
    bool next();
    void back();
    // 增加楼栋, 增加类型, 增加这些房间: false (and told) when refused.
    bool addBuilding();
    bool addRoomType();
    bool addRooms();
    // 填入常用名称.
    void fillCommonCaptions();
    // 保存导入模板... and 选择表格并导入...: the file from the desktop's file
    // dialog (files()); false when none was chosen or it was refused.
    bool saveTemplate();
    bool importWorkbook();
    // 跳过向导: remembered, the window closes.
    void skip();

    QLineEdit *entry(const QString &name) const;
    QComboBox *choice(const QString &name) const;
    // The caption boxes: fees 0..7 (field0, field01, field1..6), equipment 0..19.
    QComboBox *feeCaption(int i) const { return feeCaptions_[size_t(i)]; }
    QComboBox *equipmentCaption(int i) const { return equipmentCaptions_[size_t(i)]; }
    QTableWidget *buildingList() const { return buildings_; }
    QListWidget *typeList() const { return types_; }
    QPlainTextEdit *importReport() const { return importReport_; }
    QLabel *summary() const { return summary_; }
    QStringList roomsMade() const { return roomsMade_; }

private:
    QWidget *buildCompanyPage();
    QWidget *buildBuildingsPage();
    QWidget *buildTypesPage();
    QWidget *buildCaptionsPage();
    QWidget *buildRoomsPage();
    QWidget *buildImportPage();
    QWidget *buildSummaryPage();
    QLineEdit *addEntry(const QString &name, QWidget *parent);
    QComboBox *addChoice(const QString &name, QWidget *parent);
    // Shows the page with what the database holds now.
    void enter(int page);
    // Saves what the page changed; false when refused.
    bool leave(int page);
    void showBuildings();
    void showTypes();
    void showCaptions();
    void showRoomChoices();
    void showSummary();
    void focusField(const QString &field);

    TDM *dm_;
    QStackedWidget *pages_ = nullptr;
    QListWidget *steps_ = nullptr;
    QPushButton *skip_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *next_ = nullptr;
    QList<QLineEdit *> entries_;
    QList<QComboBox *> choices_;
    QTableWidget *buildings_ = nullptr;
    QListWidget *types_ = nullptr;
    std::array<QComboBox *, 8> feeCaptions_{};
    std::array<QComboBox *, 20> equipmentCaptions_{};
    std::array<QLabel *, 8> feeLabels_{};
    std::array<QLabel *, 4> priceLabels_{};
    QLabel *roomsNote_ = nullptr;
    QPlainTextEdit *importReport_ = nullptr;
    QLabel *summary_ = nullptr;
    QString companyShown_, phoneShown_;
    bool officeShown_ = false;
    QStringList roomsMade_;
    int tenantsImported_ = 0;
};

// Opens the assistant after a login when the property has no room yet, the
// assistant was neither finished nor skipped, and the operator holds the
// right of the settings. True when it was opened.
bool offerFirstSetup(QWidget *parent, TDM &dm);

void registerFirstSetupForms();

} // namespace tw
