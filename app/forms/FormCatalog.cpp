// The one place where the windows of every subsystem are made known to the
// dispatcher. Each subsystem offers a registration function next to its
// windows; add its call here.
#include "shell/forms/FormRegistry.h"
#include "shell/forms/MaintenanceForms.h"

namespace tw {

void registerProgramForms()
{
    registerMaintenanceForms();
}

} // namespace tw
