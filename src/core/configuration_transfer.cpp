// configuration_transfer.cpp: export and import of parameter values between configurations.xml and installations.
#include "configuration_parameter_manager.h"

#include <stdexcept>

namespace configuration_parameter_manager {

std::string exportConfigurations()
{
    throw std::logic_error("export is not available yet");
}

std::string importConfigurations()
{
    throw std::logic_error("import is not available yet");
}

} // namespace configuration_parameter_manager
