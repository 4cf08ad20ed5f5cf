// The one place where the windows of every subsystem are made known to the
// dispatcher. Each subsystem offers a registration function next to its
// windows; add its call here.
#include "app/forms/FormRegistry.h"
#include "app/forms/MaintenanceForms.h"

namespace tw {

void registerProgramForms()
{
    registerMaintenanceForms();
}

} // namespace tw
