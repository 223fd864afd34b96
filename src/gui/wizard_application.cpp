// wizard_application.cpp: the one application folder of the wizard's windows.
#include "wizard_application.h"

#include <memory>
#include <stdexcept>

namespace wizard_application {
namespace {

std::unique_ptr<application::Application>& held()
{
    static std::unique_ptr<application::Application> app;
    return app;
}

} // namespace

const application::Application& current()
{
    if (!held()) throw std::logic_error("the wizard's application folder is not known yet");
    return *held();
}

void use(application::Application app)
{
    held() = std::make_unique<application::Application>(std::move(app));
}

} // namespace wizard_application
