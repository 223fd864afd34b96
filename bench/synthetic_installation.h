// synthetic_installation.h: writes a large made-up installation pair, catalogue and configurations.xml for benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace synthetic_installation {

struct Shape
{
    std::size_t parameters = 2000;
    std::size_t files = 200;
    std::size_t file_kib = 250;
    // The lines between the parameters' lines: other settings (<add key="..." value="..." />) or comment lines.
    bool comment_filler = false;
};

// Writes, below folder:
//   app/app_data.xml and app/configurations.xml  the application folder (one version "bench"; one file and pattern
//                                                 per parameter, the parameters spread round-robin over the files)
//   source/site<k>/web.config                     the installation to export from (values "https://source/...")
//   target/site<k>/web.config                     the installation to import into (values "old-...")
// configurations.xml names source/ for export and target/ for import, both as absolute paths.
void generate(const std::filesystem::path& folder, const Shape& shape);

} // namespace synthetic_installation
