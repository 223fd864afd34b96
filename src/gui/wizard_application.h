// wizard_application.h: the application folder of the wizard, made once at start and shared by its windows.
#pragma once

#include "application.h"

namespace wizard_application {

// The wizard's application folder. Set by start-up (and by the window tests) before the first window opens.
const application::Application& current();
void use(application::Application app);

} // namespace wizard_application
