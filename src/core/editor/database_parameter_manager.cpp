// database_parameter_manager.cpp: reading, writing, comparing and editing the database list document.
#include "database_parameter_manager.h"

#include "app_data.h"
#include "detail/xml_util.h"
#include "installer_utils.h"
#include "platform_files.h"
#include "text_util.h"

#include <map>
#include <utility>

namespace database_parameter_manager {
namespace {

constexpr const char* STORED_LIST_NAME = "Databases";

std::optional<std::string> optionalAttribute(const xmlNode* node, const char* name)
{
    bool present = false;
    std::string value = xml_util::attribute(node, name, &present);
    if (!present) return std::nullopt;
    return value;
}

DatabasesList recordsOf(xmlDoc* doc)
{
    DatabasesList records;
    // Only the first `services` and `reportTypes` of a database count; a missing one means none.
    for (const xmlNode* database : xml_util::childElements(xmlDocGetRootElement(doc), "database")) {
        DatabaseRecord record;
        record.alias = optionalAttribute(database, "alias");
        record.type = optionalAttribute(database, "type");
        record.interlisModelPath = optionalAttribute(database, "interlisModelPath");
        record.connectionString = optionalAttribute(database, "connectionString");
        record.user = optionalAttribute(database, "user");
        for (const xmlNode* service : xml_util::childElements(xml_util::firstChild(database, "services"), "service")) {
            bool present = false;
            const std::string type = xml_util::attribute(service, "type", &present);
            if (!present) continue;
            if (type == "Dialog") record.dialog = true;
            if (type == "Report") record.report = true;
            if (type == "Map") record.map = true;
        }
        for (const xmlNode* report_type :
             xml_util::childElements(xml_util::firstChild(database, "reportTypes"), "reportType")) {
            record.reportTypes.push_back(
                {optionalAttribute(report_type, "alias"), optionalAttribute(report_type, "prefix")});
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Attribute values in the written form: tab, line feed and carriage return as character references so that a
// reader gets them back instead of normalising them to blanks or line feeds.
std::string escapeAttribute(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

class Writer
{
  public:
    explicit Writer(std::string name) : m_name(std::move(name)) {}

    // label is what the editor shows beside the box ("Interlis Model Path of database 2"), for the message.
    void attribute(const char* name, const std::optional<std::string>& value, const std::string& label)
    {
        if (!value) return;
        // A character that XML cannot hold would leave a working copy that no later step can read.
        if (!text_util::isXmlText(*value)) {
            throw platform::FileError(m_name + ": the value of " + label +
                                      " holds a character that XML does not allow");
        }
        m_line += " ";
        m_line += name;
        m_line += "=\"";
        m_line += escapeAttribute(*value);
        m_line += "\"";
    }

    void open(int level, const char* tag) { m_line = std::string(static_cast<std::size_t>(level), '\t') + "<" + tag; }

    // Ends the start tag; an element without children is written as an empty-element tag.
    void endStartTag(bool has_children)
    {
        m_line += has_children ? ">" : " />";
        emit();
    }

    void close(int level, const char* tag)
    {
        m_line = std::string(static_cast<std::size_t>(level), '\t') + "</" + tag + ">";
        emit();
    }

    std::string text() const { return m_text; }

  private:
    void emit()
    {
        if (!m_text.empty()) m_text += "\n";
        m_text += m_line;
        m_line.clear();
    }

    std::string m_name;
    std::string m_line;
    std::string m_text;
};

std::string writtenForm(const DatabasesList& databases_list, const std::string& name)
{
    Writer writer(name);
    writer.open(0, "databases");
    writer.endStartTag(!databases_list.empty());
    for (std::size_t i = 0; i < databases_list.size(); ++i) {
        const DatabaseRecord& record = databases_list[i];
        const std::string database = " of database " + std::to_string(i + 1);
        writer.open(1, "database");
        writer.attribute("alias", record.alias, "\"Alias\"" + database);
        writer.attribute("type", record.type, "\"Type\"" + database);
        writer.attribute("interlisModelPath", record.interlisModelPath, "\"Interlis Model Path\"" + database);
        writer.attribute("connectionString", record.connectionString, "\"Connection String\"" + database);
        writer.attribute("user", record.user, "\"User\"" + database);
        writer.endStartTag(true);

        writer.open(2, "services");
        writer.endStartTag(record.dialog || record.report || record.map);
        for (const auto& [enabled, type] :
             {std::pair{record.dialog, "Dialog"}, std::pair{record.report, "Report"}, std::pair{record.map, "Map"}}) {
            if (!enabled) continue;
            writer.open(3, "service");
            writer.attribute("type", std::string(type), "the service type" + database);
            writer.endStartTag(false);
        }
        if (record.dialog || record.report || record.map) writer.close(2, "services");

        writer.open(2, "reportTypes");
        writer.endStartTag(!record.reportTypes.empty());
        for (std::size_t r = 0; r < record.reportTypes.size(); ++r) {
            const ReportType& report_type = record.reportTypes[r];
            const std::string report = " of report type " + std::to_string(r + 1) + database;
            writer.open(3, "reportType");
            writer.attribute("alias", report_type.alias, "\"Alias\"" + report);
            writer.attribute("prefix", report_type.prefix, "\"Prefix\"" + report);
            writer.endStartTag(false);
        }
        if (!record.reportTypes.empty()) writer.close(2, "reportTypes");

        writer.close(1, "database");
    }
    if (!databases_list.empty()) writer.close(0, "databases");
    return writer.text();
}

// An empty database list may be stored as an empty value (or one of white space only): it is the list without
// databases, not a broken document.
const char* const EMPTY_LIST = "<databases />";

bool isBlankText(const std::string& text)
{
    return text_util::trimWhitespace(text).empty();
}

xml_util::XmlPtr<xmlDoc> parseListText(const std::string& text, const std::string& name)
{
    return xml_util::parseXmlString(isBlankText(text) ? std::string(EMPTY_LIST) : text, name);
}

xml_util::XmlPtr<xmlDoc> parseWorkingCopy()
{
    std::string text;
    if (!installer_utils::readTextFile(app_data::CONFIG_DATABASES_FILENAME, text)) {
        // Let the parser name the reason (a missing file, for example).
        return xml_util::parseXmlFile(app_data::CONFIG_DATABASES_FILENAME);
    }
    return parseListText(text, app_data::CONFIG_DATABASES_FILENAME);
}

DatabasesList readWorkingCopy()
{
    const auto doc = parseWorkingCopy();
    return recordsOf(doc.get());
}

void writeWorkingCopy(const DatabasesList& databases_list)
{
    // Built whole before the file is touched, so a value that cannot be written leaves the working copy as it was.
    const std::string text = writtenForm(databases_list, app_data::CONFIG_DATABASES_FILENAME);
    installer_utils::writeStringToFile(app_data::CONFIG_DATABASES_FILENAME, text);
}

DatabaseRecord newDatabase()
{
    DatabaseRecord record;
    record.alias = NEW_DATABASE_ALIAS;
    record.type = NEW_DATABASE_TYPE;
    record.interlisModelPath = "";
    record.connectionString = "";
    record.user = "";
    record.dialog = record.report = record.map = true;
    record.reportTypes.push_back({std::string(), std::string()});
    return record;
}

ReportType newReportType()
{
    return {std::string(), std::string()};
}

DatabasesList::iterator findDatabase(DatabasesList& records, const std::optional<std::string>& alias)
{
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->alias == alias) return it;
    }
    return records.end();
}

std::string qualifiedName(const xmlNs* ns, const xmlChar* name)
{
    std::string qualified;
    if (ns && ns->prefix) qualified = std::string(reinterpret_cast<const char*>(ns->prefix)) + ":";
    return qualified + reinterpret_cast<const char*>(name);
}

std::map<std::string, std::string> attributeMap(const xmlNode* element)
{
    std::map<std::string, std::string> attributes;
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        xml_util::XmlPtr<xmlChar> value(xmlNodeListGetString(element->doc, attr->children, 1));
        attributes[qualifiedName(attr->ns, attr->name)] =
            value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
    }
    return attributes;
}

// Only elements count: texts, comments, processing instructions and white space between elements do not.
bool differentElem(const xmlNode* a, const xmlNode* b)
{
    if (qualifiedName(a->ns, a->name) != qualifiedName(b->ns, b->name)) return true;
    if (attributeMap(a) != attributeMap(b)) return true;
    const auto children_a = xml_util::childElements(a);
    const auto children_b = xml_util::childElements(b);
    if (children_a.size() != children_b.size()) return true;
    for (std::size_t i = 0; i < children_a.size(); ++i) {
        if (differentElem(children_a[i], children_b[i])) return true;
    }
    return false;
}

bool isNamed(const xmlNode* node, const char* tag, const char* name)
{
    bool present = false;
    return xml_util::hasName(node, tag) && xml_util::attribute(node, "name", &present) == name && present;
}

// The stored list's element: a `parameter` "Databases" in a `p` "Databases" in a `priority` in a `parameters` that
// is not the root itself. The first in document order.
const xmlNode* findStoredList(const xmlNode* node)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (isNamed(child, "parameter", STORED_LIST_NAME)) {
            const xmlNode* p = child->parent;
            const xmlNode* priority = p ? p->parent : nullptr;
            const xmlNode* parameters = priority ? priority->parent : nullptr;
            if (isNamed(p, "p", STORED_LIST_NAME) && xml_util::hasName(priority, "priority") &&
                xml_util::hasName(parameters, "parameters") && parameters->parent &&
                parameters->parent->type == XML_ELEMENT_NODE)
                return child;
        }
        if (const xmlNode* found = findStoredList(child)) return found;
    }
    return nullptr;
}

} // namespace

DatabasesList readDatabasesList()
{
    return readWorkingCopy();
}

DatabasesList parseDatabasesList(const std::string& text, const std::string& name)
{
    const auto doc = parseListText(text, name);
    return recordsOf(doc.get());
}

std::string createTreeFromDatabasesList(const DatabasesList& databases_list)
{
    return writtenForm(databases_list, "database list");
}

void updateDatabasesConfigurationsFile(const DatabasesList& databases_list)
{
    writeWorkingCopy(databases_list);
}

void writeToDatabasesConfigurations(const std::string& text)
{
    installer_utils::writeStringToFile(app_data::CONFIG_DATABASES_FILENAME, text);
}

std::string writeFromDatabasesConfigurations()
{
    std::string text;
    if (!installer_utils::readTextFile(app_data::CONFIG_DATABASES_FILENAME, text))
        installer_utils::log(app_data::LOG_FILENAME, installer_utils::fileNotFoundWarning(app_data::CONFIG_DATABASES_FILENAME));
    return text;
}

bool hasChanged()
{
    const auto working_copy = parseWorkingCopy();
    const auto configuration = xml_util::parseXmlFile(app_data::CONFIG_FILENAME);
    const xmlNode* stored = findStoredList(xmlDocGetRootElement(configuration.get()));
    if (!stored) {
        throw platform::FileError(std::string(app_data::CONFIG_FILENAME) +
                                  ": no parameter \"Databases\" in a paragraph \"Databases\" under "
                                  "parameters/priority");
    }
    const auto stored_list = parseListText(xml_util::nodeText(stored),
                                           std::string(app_data::CONFIG_FILENAME) + ": the parameter \"Databases\"");
    return differentElem(xmlDocGetRootElement(working_copy.get()), xmlDocGetRootElement(stored_list.get()));
}

bool differentDocuments(const std::string& text_a, const std::string& text_b)
{
    const auto a = parseListText(text_a, "first document");
    const auto b = parseListText(text_b, "second document");
    return differentElem(xmlDocGetRootElement(a.get()), xmlDocGetRootElement(b.get()));
}

void addDatabase()
{
    DatabasesList records = readWorkingCopy();
    records.push_back(newDatabase());
    writeWorkingCopy(records);
}

EditResult removeDatabase(const std::optional<std::string>& alias)
{
    DatabasesList records = readWorkingCopy();
    const auto database = findDatabase(records, alias);
    if (database == records.end()) return EditResult::NoSuchDatabase;
    records.erase(database);
    writeWorkingCopy(records);
    return EditResult::Done;
}

EditResult addReportType(const std::optional<std::string>& db_alias)
{
    DatabasesList records = readWorkingCopy();
    const auto database = findDatabase(records, db_alias);
    if (database == records.end()) return EditResult::NoSuchDatabase;
    database->reportTypes.push_back(newReportType());
    writeWorkingCopy(records);
    return EditResult::Done;
}

EditResult removeReportType(const std::optional<std::string>& db_alias,
                            const std::optional<std::string>& report_type_alias)
{
    DatabasesList records = readWorkingCopy();
    const auto database = findDatabase(records, db_alias);
    if (database == records.end()) return EditResult::NoSuchDatabase;
    auto& report_types = database->reportTypes;
    for (auto it = report_types.begin(); it != report_types.end(); ++it) {
        if (it->alias == report_type_alias) {
            report_types.erase(it);
            writeWorkingCopy(records);
            return EditResult::Done;
        }
    }
    return EditResult::NoSuchReportType;
}

EditResult removeDatabaseAt(std::size_t db_index)
{
    DatabasesList records = readWorkingCopy();
    if (db_index >= records.size()) return EditResult::NoSuchDatabase;
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(db_index));
    writeWorkingCopy(records);
    return EditResult::Done;
}

EditResult addReportTypeAt(std::size_t db_index)
{
    DatabasesList records = readWorkingCopy();
    if (db_index >= records.size()) return EditResult::NoSuchDatabase;
    records[db_index].reportTypes.push_back(newReportType());
    writeWorkingCopy(records);
    return EditResult::Done;
}

EditResult removeReportTypeAt(std::size_t db_index, std::size_t report_type_index)
{
    DatabasesList records = readWorkingCopy();
    if (db_index >= records.size()) return EditResult::NoSuchDatabase;
    auto& report_types = records[db_index].reportTypes;
    if (report_type_index >= report_types.size()) return EditResult::NoSuchReportType;
    report_types.erase(report_types.begin() + static_cast<std::ptrdiff_t>(report_type_index));
    writeWorkingCopy(records);
    return EditResult::Done;
}

} // namespace database_parameter_manager
