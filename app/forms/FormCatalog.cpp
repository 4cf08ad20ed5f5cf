// The one place where the windows of every subsystem are made known to the
// dispatcher. Each subsystem offers a registration function next to its
// windows; add its call here.
#include "charging/forms/BatchReadingForm.h"
#include "charging/forms/ReadingForms.h"
#include "charging/forms/ChargeCorrectionForm.h"
#include "charging/forms/OperationForm.h"
#include "charging/forms/PaymentForm.h"
#include "notify/forms/SmsForms.h"
#include "charging/forms/SupplementaryForm.h"
#include "registry/forms/BaseinfoForm.h"
#include "registry/forms/ClientForms.h"
#include "registry/forms/ClientInfoForm.h"
#include "registry/forms/OfficeForms.h"
#include "registry/forms/RoomForm.h"
#include "registry/forms/RoomMaintenanceForms.h"
#include "reports/forms/BrowseForms.h"
#include "reports/forms/LedgerForms.h"
#include "reports/forms/ControlPanel.h"
#include "reports/forms/ProfitAnalysisForm.h"
#include "reports/forms/WelcomeForm.h"
#include "reports/forms/AdminHomePage.h"
#include "reports/forms/ArrearsForm.h"
#include "reports/forms/StatementForm.h"
#include "phone/forms/PhoneServerWindow.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/MaintenanceForms.h"
#include "tenancy/forms/BookingForm.h"
#include "tenancy/forms/CheckInForm.h"
#include "tenancy/forms/CheckOutForm.h"
#include "tenancy/forms/FirstSetupWizard.h"

namespace tw {

// Makes the windows of all subsystems known in one pass by calling each subsystem's own
// registration function, declared in the header included above. A window whose function is not
// called here stays unknown to the dispatcher, so adding a subsystem means adding both its include
// and its call.
void registerProgramForms()
{
    registerMaintenanceForms();
    registerAdminHomePage();
    registerBaseinfoForms();
    registerRoomForms();
    registerRoomMaintenanceForms();
    registerClientForms();
    registerClientInfoForms();
    registerCheckInForms();
    registerCheckOutForms();
    registerBookingForms();
    registerOperationForms();
    registerPaymentForms();
    registerLedgerForms();
    registerArrearsForms();
    registerStatementForms();
    registerPhoneForms();
    registerProfitAnalysisForms();
    registerBatchReadingForms();
    registerReadingForms();
    registerOfficeForms();
    registerControlPanelForms();
    registerSmsForms();
    registerSupplementaryForms();
    registerChargeCorrectionForms();
    registerBrowseForms();
    registerWelcomeForm();
    registerFirstSetupForms();
}

} // namespace tw
