/*
 * Registers with the form registry the factories that build the basic settings dialog and the
 * small maintenance dialog under their form codes.
 */
#include "shell/forms/MaintenanceForms.h"

#include "shell/forms/FormRegistry.h"
#include "shell/forms/SmallForm.h"
#include "shell/forms/SystemSettingsForm.h"

namespace tw {

void registerMaintenanceForms()
{
    registerForm(5, [](QWidget *parent) -> QDialog * { return new TfrmSystem2(parent); });
    // All three codes share one factory, because the small form reads the current form code itself
    // when it is built and picks its page from it.
    for (int code : {int(TfrmSmallForm::PasswordPage), int(TfrmSmallForm::BackupPage), int(TfrmSmallForm::RestorePage)})
        registerForm(code, [](QWidget *parent) -> QDialog * { return new TfrmSmallForm(parent); });
}

} // namespace tw
