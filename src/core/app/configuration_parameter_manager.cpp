// configuration_parameter_manager.cpp: the transfer settings of configurations.xml.
#include "configuration_parameter_manager.h"

#include "detail/xml_util.h"
#include "installer_utils.h"
#include "text_util.h"

namespace configuration_parameter_manager {
namespace {

// The first `item` named `name` in any `group` element below the root, in document order.
xmlNode* settingElement(xmlDoc* doc, const char* group, const char* item, const char* name)
{
    // A document without a root element skips the loop and gives nullptr, the same answer as for a
    // setting that is not there.
    const xmlNode* root = xmlDocGetRootElement(doc);
    for (const xmlNode* holder = root ? root->children : nullptr; holder; holder = holder->next) {
        // The children of the root also include text nodes, such as the line breaks between
        // elements, so the node type is tested before the name.
        if (holder->type != XML_ELEMENT_NODE || !xmlStrEqual(holder->name, BAD_CAST group)) continue;
        // A group without the item does not end the search: with two folderpaths elements where
        // only the second holds the name, that second one is used.
        if (xmlNode* found = xml_util::firstChild(holder, item, "name", name)) return found;
    }
    return nullptr;
}

std::string readSetting(xmlDoc* doc, const char* group, const char* item, const char* name)
{
    // Blanks around the value are cut off, so an element holding only spaces reads as empty, which
    // missingVersionWarnings treats as no value.
    return text_util::trimWhitespace(xml_util::nodeText(settingElement(doc, group, item, name)));
}

void writeSetting(const application::Application& app, xmlDoc* doc, const char* group, const char* item,
                  const char* name, const std::optional<std::string>& value, std::vector<Warning>* warnings)
{
    // No value means "leave the setting as it is"; an empty string is a value and is passed on to
    // be written.
    if (!value) return;
    xmlNode* element = settingElement(doc, group, item, name);
    // A missing element is not created: it ends in the same warning as a text that could not be
    // set. Neither case throws, so the caller goes on with its remaining settings.
    if (element && xml_util::setText(element, *value)) return;
    std::string text = "WARNING: Inserting: \"" + *value + "\" into configurations.xml failed";
    app.log(text);
    // The text is moved only after it has been logged. The list is optional, so a caller without
    // one finds the warning in the log alone.
    if (warnings) warnings->push_back({WarningKind::SettingNotStored, "", "", std::move(text), false});
}

} // namespace

// Parses the file anew on each call, so the result shows what is stored now and not what was there
// at start-up.
TransferSettings readTransferSettings(const application::Application& app)
{
    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    TransferSettings settings;
    settings.root_folderpath_export = readSetting(doc.get(), "folderpaths", "folderpath", "folderpath for export");
    settings.root_folderpath_import = readSetting(doc.get(), "folderpaths", "folderpath", "folderpath for import");
    settings.TRV_version_export = readSetting(doc.get(), "versions", "version", "version for export");
    settings.TRV_version_import = readSetting(doc.get(), "versions", "version", "version for import");
    return settings;
}

// Gives the texts back without logging them, which leaves that to the caller, as in
// readTRVVersions. Both versions empty gives two warnings, the export one first.
std::vector<std::string> missingVersionWarnings(const TransferSettings& settings)
{
    std::vector<std::string> warnings;
    if (settings.TRV_version_export.empty())
        warnings.emplace_back("WARNING: No value found for export TRV version in configurations.xml .");
    if (settings.TRV_version_import.empty())
        warnings.emplace_back("WARNING: No value found for import TRV version in configurations.xml .");
    return warnings;
}

std::pair<std::string, std::string> readRootFolderpaths(const application::Application& app)
{
    // Reads all four settings but keeps the folders, export first; an empty version is not logged
    // here.
    TransferSettings settings = readTransferSettings(app);
    return {std::move(settings.root_folderpath_export), std::move(settings.root_folderpath_import)};
}

std::pair<std::string, std::string> readTRVVersions(const application::Application& app)
{
    TransferSettings settings = readTransferSettings(app);
    // The warnings are made before the strings are moved out below, since a moved-from version
    // could look empty.
    for (const std::string& warning : missingVersionWarnings(settings))
        app.log(warning);
    return {std::move(settings.TRV_version_export), std::move(settings.TRV_version_import)};
}

void writeTransferSettings(const application::Application& app, const TransferSettingsUpdate& settings,
                           std::vector<Warning>* warnings)
{
    // All changes go into one parsed document that is written once at the end, so a setting that
    // could not be stored does not keep the others from being saved.
    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    writeSetting(app, doc.get(), "folderpaths", "folderpath", "folderpath for export", settings.root_folderpath_export,
                 warnings);
    writeSetting(app, doc.get(), "folderpaths", "folderpath", "folderpath for import", settings.root_folderpath_import,
                 warnings);
    writeSetting(app, doc.get(), "versions", "version", "version for export", settings.TRV_version_export, warnings);
    writeSetting(app, doc.get(), "versions", "version", "version for import", settings.TRV_version_import, warnings);
    // Runs even when no setting was given or none could be set, so each call that gets this far
    // rewrites the file.
    xml_util::writeIndentedXml(doc.get(), app.configPath(), app_data::CONFIG_FILENAME);
}

void writeRootFolderpaths(const application::Application& app, const std::optional<std::string>& root_folderpath_export,
                          const std::optional<std::string>& root_folderpath_import)
{
    // The members are filled by position: export folder, import folder, export version, import
    // version. The two empty ones leave the stored versions untouched, and with no warning list
    // passed, failures show only in the log.
    writeTransferSettings(app, {root_folderpath_export, root_folderpath_import, std::nullopt, std::nullopt});
}

void writeTRVVersions(const application::Application& app, const std::optional<std::string>& TRV_version_export,
                      const std::optional<std::string>& TRV_version_import)
{
    // The counterpart with the folders left out; swapping the pairs here would write version names
    // into the folder settings without any type error.
    writeTransferSettings(app, {std::nullopt, std::nullopt, TRV_version_export, TRV_version_import});
}

} // namespace configuration_parameter_manager
