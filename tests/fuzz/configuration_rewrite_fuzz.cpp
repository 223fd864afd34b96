// configuration_rewrite_fuzz.cpp: the rewrite of configurations.xml. A document that is read is rewritten with
// the same elements and attributes, the same headings, names and settings, and the same texts apart from the white
// space between elements; rewriting the result again gives the same bytes. A document that is refused is never
// written.
#include "fuzz_support.h"
#include "test_files.h"

#include "application.h"
#include "configuration_editor_data.h"
#include "configuration_parameter_manager.h"
#include "database_parameter_manager.h"
#include "installer_utils.h"
#include "platform_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ced = configuration_editor_data;
namespace cpm = configuration_parameter_manager;

namespace {

constexpr const char* CONFIG = "configurations.xml";

// The text without its white space: the rewrite may change white space that stands between elements.
std::string squeezed(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

struct Reading
{
    std::vector<ced::Priority> headings;
    cpm::TransferSettings settings;
};

// The scratch folder as the application folder.
const application::Application& app()
{
    static const application::Application folder(".");
    return folder;
}

Reading read()
{
    Reading reading{ced::readHeadingTree(CONFIG), cpm::readTransferSettings(app())};
    for (ced::Priority& priority : reading.headings) {
        for (ced::Paragraph& paragraph : priority.paragraphs) {
            for (ced::ParameterValue& parameter : paragraph.parameters) {
                if (parameter.text) parameter.text = squeezed(*parameter.text);
            }
        }
    }
    cpm::TransferSettings& s = reading.settings;
    for (std::string* setting :
         {&s.root_folderpath_export, &s.root_folderpath_import, &s.TRV_version_export, &s.TRV_version_import})
        *setting = squeezed(*setting);
    return reading;
}

bool sameSettings(const cpm::TransferSettings& a, const cpm::TransferSettings& b)
{
    return a.root_folderpath_export == b.root_folderpath_export &&
           a.root_folderpath_import == b.root_folderpath_import && a.TRV_version_export == b.TRV_version_export &&
           a.TRV_version_import == b.TRV_version_import;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    fuzz::enterScratchFolder("configuration_rewrite");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    writeFile(CONFIG, input);
    Reading before;
    try {
        before = read();
    } catch (const platform::FileError&) {
        bool refused = false;
        try {
            cpm::writeRootFolderpaths(app());
        } catch (const platform::FileError&) {
            refused = true;
        }
        fuzz::require(refused, "a document that cannot be read was rewritten");
        fuzz::require(readFile(CONFIG) == input, "a refused document was changed");
        return 0;
    }

    // Rewriting without a value to store is what every writer of the file does around its change.
    cpm::writeRootFolderpaths(app());
    const std::string once = readFile(CONFIG);
    Reading after;
    try {
        after = read();
    } catch (const platform::FileError& error) {
        fuzz::require(false, std::string("the rewritten document cannot be read: ") + error.what());
    }
    fuzz::require(after.headings == before.headings, "headings, names or texts changed in the rewrite");
    fuzz::require(sameSettings(after.settings, before.settings), "a transfer setting changed in the rewrite");
    fuzz::require(!database_parameter_manager::differentDocuments(input, once),
                  "elements or attributes changed in the rewrite");

    cpm::writeTRVVersions(app());
    fuzz::require(readFile(CONFIG) == once, "rewriting the rewritten document changed it");
    return 0;
}
