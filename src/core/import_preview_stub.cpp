// import_preview_stub.cpp: placeholder until the import preview exists.
#include "configuration_parameter_manager.h"

#include <stdexcept>

namespace configuration_parameter_manager {

ImportPreview previewImport(std::optional<std::string>, std::optional<std::string>)
{
    throw std::logic_error("import preview is not available yet");
}

} // namespace configuration_parameter_manager
