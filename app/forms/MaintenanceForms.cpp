/*
 * Registers dialog factories by form code: code 5 builds a TfrmSystem2, and the password, backup
 * and restore page codes each build a TfrmSmallForm.
 */
#include "app/forms/MaintenanceForms.h"

#include "app/forms/FormRegistry.h"
#include "app/forms/SmallForm.h"
#include "app/forms/SystemSettingsForm.h"

namespace tw {

void registerMaintenanceForms()
{
    registerForm(5, [](QWidget *parent) -> QDialog * { return new TfrmSystem2(parent); });
    for (int code : {int(TfrmSmallForm::PasswordPage), int(TfrmSmallForm::BackupPage), int(TfrmSmallForm::RestorePage)})
        registerForm(code, [](QWidget *parent) -> QDialog * { return new TfrmSmallForm(parent); });
}

} // namespace tw
