#pragma once
// Registers the settings and maintenance windows with the dispatcher:
// basic settings (5), password change (40), backup (42) and restore (43).
namespace tw {

void registerMaintenanceForms();

} // namespace tw
