// database_parameter_manager.cpp: reading, writing, comparing and editing the database list document.
#include "database_parameter_manager.h"

#include "detail/xml_util.h"
#include "installer_utils.h"
#include "platform_files.h"
#include "text_util.h"

#include <map>
#include <utility>

namespace database_parameter_manager {
namespace {

// Both the `p` and the `parameter` inside it must carry this name for findStoredList to accept
// them.
constexpr const char* STORED_LIST_NAME = "Databases";

// The wrapper returns "" for a missing attribute as well as for an empty one; the present flag
// separates them. A missing attribute stays missing when the list is rewritten, and alias="" stays
// alias="".
std::optional<std::string> optionalAttribute(const xmlNode* node, const char* name)
{
    bool present = false;
    std::string value = xml_util::attribute(node, name, &present);
    if (!present) return std::nullopt;
    return value;
}

// Copies the tree into records that no longer depend on doc. What a record has no field for, such
// as a comment or a further attribute, is not carried over, so a rewrite through writtenForm
// leaves it out.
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
            // The match is exact and case-sensitive. A repeated type sets the same flag again, so
            // it is written once afterwards, and an unknown type leaves the flags as they are.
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
        // Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all above
        // the ASCII range and reach the default branch. The value a<b & "c" becomes a&lt;b &amp;
        // &quot;c&quot;. An apostrophe or '>' needs no escape, since Writer encloses values in
        // double quotes.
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

// What the editor shows beside a box, for messages: "\"Alias\" of database 2".
std::string databaseLabel(const char* field, std::size_t db_index)
{
    return std::string("\"") + field + "\" of database " + std::to_string(db_index + 1);
}

// Both indexes count from 0 and are shown from 1: field Prefix with db_index 0 and
// report_type_index 2 reads "Prefix" of report type 3 of database 1.
std::string reportTypeLabel(const char* field, std::size_t db_index, std::size_t report_type_index)
{
    return std::string("\"") + field + "\" of report type " + std::to_string(report_type_index + 1) + " of database " +
           std::to_string(db_index + 1);
}

// Starts in lower case because Writer puts the document name and a colon before it; setField and
// setReportTypeField use it as the whole message.
std::string unwritableValue(const std::string& label)
{
    return "the value of " + label + " holds a character that XML does not allow";
}

// Builds the document one line at a time. For each element the order is open, then its attributes,
// then endStartTag, and close when children were announced. Nothing checks the nesting: the caller
// passes the level and must pair each close with the has_children value it gave.
class Writer
{
  public:
    explicit Writer(std::string name) : m_name(std::move(name)) {}

    // label is what the editor shows beside the box ("Interlis Model Path of database 2"), for the message.
    void attribute(const char* name, const std::optional<std::string>& value, const std::string& label)
    {
        // An absent value writes no attribute at all, whereas an empty one writes name="".
        if (!value) return;
        // A character that XML cannot hold would leave a working copy that no later step can read.
        if (!text_util::isXmlText(*value)) {
            throw platform::FileError(m_name + ": " + unwritableValue(label));
        }
        m_line += " ";
        m_line += name;
        m_line += "=\"";
        m_line += escapeAttribute(*value);
        m_line += "\"";
    }

    // Replaces the pending line instead of adding to it, so the previous line must have been
    // emitted by endStartTag or close. The tag stays unfinished until endStartTag.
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
    // Moves the pending line to the text. The line feed goes before every line but the first, so
    // the finished text does not end with one.
    void emit()
    {
        if (!m_text.empty()) m_text += "\n";
        m_text += m_line;
        m_line.clear();
    }

    // Names the document at the start of error messages; it does not appear in the text written.
    std::string m_name;
    // The line under construction, empty again after each emit.
    std::string m_line;
    std::string m_text;
};

// Builds the whole document in memory and throws at the first value that XML cannot hold, before
// any caller gets a text to store. An empty list gives the single line `<databases />`, which
// parseListText reads back as no databases.
std::string writtenForm(const DatabasesList& databases_list, const std::string& name)
{
    Writer writer(name);
    writer.open(0, "databases");
    writer.endStartTag(!databases_list.empty());
    for (std::size_t i = 0; i < databases_list.size(); ++i) {
        const DatabaseRecord& record = databases_list[i];
        writer.open(1, "database");
        writer.attribute("alias", record.alias, databaseLabel("Alias", i));
        writer.attribute("type", record.type, databaseLabel("Type", i));
        writer.attribute("interlisModelPath", record.interlisModelPath, databaseLabel("Interlis Model Path", i));
        writer.attribute("connectionString", record.connectionString, databaseLabel("Connection String", i));
        writer.attribute("user", record.user, databaseLabel("User", i));
        // Has children in every case, because `services` and `reportTypes` are written even when
        // empty; hence the unconditional close at the end of the loop.
        writer.endStartTag(true);

        writer.open(2, "services");
        // The same condition decides on the closing tag below; the two must change together, or
        // the tags no longer match.
        writer.endStartTag(record.dialog || record.report || record.map);
        // Fixes the order to Dialog, Report, Map, whatever order the services had in the document
        // that was read. With dialog and map set, two `service` elements are written.
        for (const auto& [enabled, type] :
             {std::pair{record.dialog, "Dialog"}, std::pair{record.report, "Report"}, std::pair{record.map, "Map"}}) {
            if (!enabled) continue;
            writer.open(3, "service");
            writer.attribute("type", std::string(type), "the service type of database " + std::to_string(i + 1));
            writer.endStartTag(false);
        }
        if (record.dialog || record.report || record.map) writer.close(2, "services");

        writer.open(2, "reportTypes");
        writer.endStartTag(!record.reportTypes.empty());
        for (std::size_t r = 0; r < record.reportTypes.size(); ++r) {
            const ReportType& report_type = record.reportTypes[r];
            writer.open(3, "reportType");
            writer.attribute("alias", report_type.alias, reportTypeLabel("Alias", i, r));
            writer.attribute("prefix", report_type.prefix, reportTypeLabel("Prefix", i, r));
            writer.endStartTag(false);
        }
        if (!record.reportTypes.empty()) writer.close(2, "reportTypes");

        writer.close(1, "database");
    }
    // An empty list was already completed by its empty-element tag.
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

// Blank text is replaced because XML requires a root element and the parser would refuse it. Other
// text goes to the parser unchanged, and name appears in its error messages.
xml_util::XmlPtr<xmlDoc> parseListText(const std::string& text, const std::string& name)
{
    return xml_util::parseXmlString(isBlankText(text) ? std::string(EMPTY_LIST) : text, name);
}

// Reads the file as text first, so that a blank file takes the empty-list path of parseListText
// instead of going straight to the XML parser.
xml_util::XmlPtr<xmlDoc> parseWorkingCopy(const std::string& working_copy_path)
{
    std::string text;
    if (!installer_utils::readTextFile(working_copy_path, text)) {
        // Let the parser name the reason (a missing file, for example).
        return xml_util::parseXmlFile(working_copy_path, application::shownName(working_copy_path));
    }
    return parseListText(text, application::shownName(working_copy_path));
}

// Returns exactly the text handed to the file, so a caller can go on with it without reading the
// file again.
std::string writeWorkingCopy(const std::string& working_copy_path, const DatabasesList& databases_list)
{
    // Built whole before the file is touched, so a value that cannot be written leaves the working copy as it was.
    std::string text = writtenForm(databases_list, application::shownName(working_copy_path));
    installer_utils::writeStringToFile(working_copy_path, text);
    return text;
}

// One edit of the working copy: read, edit in memory, rewrite when Done.
template <class Edit> EditResult editWorkingCopy(const std::string& working_copy_path, Edit edit)
{
    // The list is read afresh for every edit; no records are kept between calls.
    DatabasesList records = readDatabasesList(working_copy_path);
    const EditResult result = edit(records);
    // An edit that finds no target returns another result, and the file is then not touched. An
    // exception from the edit skips the write as well.
    if (result == EditResult::Done) writeWorkingCopy(working_copy_path, records);
    return result;
}

// The reference points into record, so an assignment through it changes the record itself. User
// leaves the switch by break and shares the final return, which gives every path a value.
std::optional<std::string>& fieldOf(DatabaseRecord& record, DatabaseField field)
{
    switch (field) {
    case DatabaseField::Alias:
        return record.alias;
    case DatabaseField::Type:
        return record.type;
    case DatabaseField::InterlisModelPath:
        return record.interlisModelPath;
    case DatabaseField::ConnectionString:
        return record.connectionString;
    case DatabaseField::User:
        break;
    }
    return record.user;
}

// The texts equal those writtenForm passes to databaseLabel, so a refused value is named alike
// whether it is caught on entry or on writing. Keep both in step.
const char* labelOf(DatabaseField field)
{
    switch (field) {
    case DatabaseField::Alias:
        return "Alias";
    case DatabaseField::Type:
        return "Type";
    case DatabaseField::InterlisModelPath:
        return "Interlis Model Path";
    case DatabaseField::ConnectionString:
        return "Connection String";
    case DatabaseField::User:
        break;
    }
    return "User";
}

// Text fields are set to "" rather than left absent, so that their attributes are written. All
// three services are on, and one blank report type is included.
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

// Compares optionals: an absent alias matches a record without the attribute, but not one with
// alias="". With duplicate aliases the first record wins, so the later ones can be reached by
// index only.
DatabasesList::iterator findDatabase(DatabasesList& records, const std::optional<std::string>& alias)
{
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->alias == alias) return it;
    }
    return records.end();
}

// Uses the prefix as written, not the namespace address: a:database and b:database differ even
// when both prefixes stand for the same namespace. An element in a default namespace gets its bare
// name.
std::string qualifiedName(const xmlNs* ns, const xmlChar* name)
{
    std::string qualified;
    if (ns && ns->prefix) qualified = std::string(reinterpret_cast<const char*>(ns->prefix)) + ":";
    return qualified + reinterpret_cast<const char*>(name);
}

// Keyed by name, so the order of attributes does not matter in a comparison. Namespace
// declarations do not enter the map, as libxml2 keeps them apart from the properties.
std::map<std::string, std::string> attributeMap(const xmlNode* element)
{
    std::map<std::string, std::string> attributes;
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        // libxml2 allocates this string, and XmlPtr releases it at the end of each turn. It can be
        // null for an empty value, which is stored as "".
        xml_util::XmlPtr<xmlChar> value(xmlNodeListGetString(element->doc, attr->children, 1));
        attributes[qualifiedName(attr->ns, attr->name)] =
            value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
    }
    return attributes;
}

// Only elements count: texts, comments, processing instructions and white space between elements do not.
bool differentElem(const xmlNode* a, const xmlNode* b)
{
    // Compares the cheap things first and stops at the first difference; the children follow
    // recursively.
    if (qualifiedName(a->ns, a->name) != qualifiedName(b->ns, b->name)) return true;
    if (attributeMap(a) != attributeMap(b)) return true;
    const auto children_a = xml_util::childElements(a);
    const auto children_b = xml_util::childElements(b);
    if (children_a.size() != children_b.size()) return true;
    // Children are paired by position, so two databases in swapped order count as a difference.
    // The equal sizes checked above let one index run over both lists.
    for (std::size_t i = 0; i < children_a.size(); ++i) {
        if (differentElem(children_a[i], children_b[i])) return true;
    }
    return false;
}

// A missing attribute also reads as "", so present must confirm that the attribute exists.
bool isNamed(const xmlNode* node, const char* tag, const char* name)
{
    bool present = false;
    return xml_util::hasName(node, tag) && xml_util::attribute(node, "name", &present) == name && present;
}

// The stored list's element: a `parameter` "Databases" in a `p` "Databases" in a `priority` in a `parameters` that
// is not the root itself. The first in document order.
const xmlNode* findStoredList(const xmlNode* node)
{
    // Searches depth first: each child is tested before its own descendants, which yields document
    // order.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (isNamed(child, "parameter", STORED_LIST_NAME)) {
            const xmlNode* p = child->parent;
            const xmlNode* priority = p ? p->parent : nullptr;
            const xmlNode* parameters = priority ? priority->parent : nullptr;
            // Checks the ancestors from the inside out. The parent of the root is the document
            // node, not an element, so a `parameters` that is itself the root fails the last test.
            // A `parameter` of the right name in the wrong place does not end the search.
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

// The records hold their own strings, so the parsed document can be freed on return. Throws
// platform::FileError when the text is not well-formed.
DatabasesList readDatabasesList(const std::string& working_copy_path)
{
    const auto doc = parseWorkingCopy(working_copy_path);
    return recordsOf(doc.get());
}

// Also serves as a check: hasUnsavedChanges calls it for its exception alone and drops the
// records.
DatabasesList parseDatabasesList(const std::string& text, const std::string& name)
{
    const auto doc = parseListText(text, name);
    return recordsOf(doc.get());
}

// No file is involved, so a fixed description takes the place of the file name in error messages.
std::string createTreeFromDatabasesList(const DatabasesList& databases_list)
{
    return writtenForm(databases_list, "database list");
}

// Throws before the file is touched when a value cannot be written; otherwise returns the new
// content.
std::string updateDatabasesConfigurationsFile(const std::string& working_copy_path, const DatabasesList& databases_list)
{
    return writeWorkingCopy(working_copy_path, databases_list);
}

// Stores the text as given, without parsing it. Malformed text is therefore noticed when the
// working copy is next read, not here.
void writeToDatabasesConfigurations(const std::string& working_copy_path, const std::string& text)
{
    installer_utils::writeStringToFile(working_copy_path, text);
}

// Writes nothing, whatever the name suggests: it returns what the application reads from the file
// CONFIG_DATABASES_FILENAME.
std::string writeFromDatabasesConfigurations(const application::Application& app)
{
    return app.readAppFile(app_data::CONFIG_DATABASES_FILENAME);
}

// Compares parsed elements rather than records, so an attribute or element that DatabaseRecord has
// no field for counts as a change too.
bool hasChanged(const std::string& config_path, const std::string& working_copy_path)
{
    const auto working_copy = parseWorkingCopy(working_copy_path);
    const auto configuration = xml_util::parseXmlFile(config_path, application::shownName(config_path));
    // The pointer belongs to configuration, which has to outlive it.
    const xmlNode* stored = findStoredList(xmlDocGetRootElement(configuration.get()));
    // A configuration without the parameter is an error, unlike a parameter with blank text, which
    // stands for the empty list.
    if (!stored) {
        throw platform::FileError(application::shownName(config_path) +
                                  ": no parameter \"Databases\" in a paragraph \"Databases\" under "
                                  "parameters/priority");
    }
    // The list is stored as the text of the parameter, not as child elements, so it has to be
    // parsed a second time as a document of its own.
    const auto stored_list = parseListText(xml_util::nodeText(stored),
                                           application::shownName(config_path) + ": the parameter \"Databases\"");
    return differentElem(xmlDocGetRootElement(working_copy.get()), xmlDocGetRootElement(stored_list.get()));
}

// Two blank texts are equal, and a blank text equals `<databases />`. The fixed names tell in an
// error message which of the two texts is malformed.
bool differentDocuments(const std::string& text_a, const std::string& text_b)
{
    const auto a = parseListText(text_a, "first document");
    const auto b = parseListText(text_b, "second document");
    return differentElem(xmlDocGetRootElement(a.get()), xmlDocGetRootElement(b.get()));
}

void addDatabase(DatabasesList& databases_list)
{
    databases_list.push_back(newDatabase());
}

// Removes one record, the first with this alias; further records with the same alias stay.
EditResult removeDatabase(DatabasesList& databases_list, const std::optional<std::string>& alias)
{
    const auto database = findDatabase(databases_list, alias);
    if (database == databases_list.end()) return EditResult::NoSuchDatabase;
    databases_list.erase(database);
    return EditResult::Done;
}

// The new entry goes to the end with an empty alias and prefix, both present.
EditResult addReportType(DatabasesList& databases_list, const std::optional<std::string>& db_alias)
{
    const auto database = findDatabase(databases_list, db_alias);
    if (database == databases_list.end()) return EditResult::NoSuchDatabase;
    database->reportTypes.push_back(newReportType());
    return EditResult::Done;
}

// The database is looked up first, so a wrong db_alias gives NoSuchDatabase even when the report
// type is unknown too.
EditResult removeReportType(DatabasesList& databases_list, const std::optional<std::string>& db_alias,
                            const std::optional<std::string>& report_type_alias)
{
    const auto database = findDatabase(databases_list, db_alias);
    if (database == databases_list.end()) return EditResult::NoSuchDatabase;
    auto& report_types = database->reportTypes;
    for (auto it = report_types.begin(); it != report_types.end(); ++it) {
        if (it->alias == report_type_alias) {
            report_types.erase(it);
            // Leaves at once: erase invalidates the iterator, and duplicates of the alias are
            // meant to stay by the same first-match rule as in removeDatabase.
            return EditResult::Done;
        }
    }
    return EditResult::NoSuchReportType;
}

// Reaches records that an alias cannot single out, such as duplicates. Later records move down by
// one: after removing index 0, the former index 1 is index 0.
EditResult removeDatabaseAt(DatabasesList& databases_list, std::size_t db_index)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    // Iterator arithmetic takes a signed offset, hence the cast; the check above keeps the index
    // within the list.
    databases_list.erase(databases_list.begin() + static_cast<std::ptrdiff_t>(db_index));
    return EditResult::Done;
}

EditResult addReportTypeAt(DatabasesList& databases_list, std::size_t db_index)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    databases_list[db_index].reportTypes.push_back(newReportType());
    return EditResult::Done;
}

// The database index is checked before the report type index, because the second list is reached
// through the first.
EditResult removeReportTypeAt(DatabasesList& databases_list, std::size_t db_index, std::size_t report_type_index)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    auto& report_types = databases_list[db_index].reportTypes;
    if (report_type_index >= report_types.size()) return EditResult::NoSuchReportType;
    report_types.erase(report_types.begin() + static_cast<std::ptrdiff_t>(report_type_index));
    return EditResult::Done;
}

// Checks the characters on entry, so that the error names the box just edited rather than
// surfacing when the whole list is written. The old value stays when it throws. An empty string
// makes the field present and empty; this function cannot make it absent again.
EditResult setField(DatabasesList& databases_list, std::size_t db_index, DatabaseField field, std::string value)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    if (!text_util::isXmlText(value))
        throw platform::FileError(unwritableValue(databaseLabel(labelOf(field), db_index)));
    fieldOf(databases_list[db_index], field) = std::move(value);
    return EditResult::Done;
}

EditResult setReportTypeField(DatabasesList& databases_list, std::size_t db_index, std::size_t report_type_index,
                              ReportTypeField field, std::string value)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    auto& report_types = databases_list[db_index].reportTypes;
    if (report_type_index >= report_types.size()) return EditResult::NoSuchReportType;
    // Selects both the label in the message and the field assigned, so the two agree. A field
    // other than Alias is taken as the prefix.
    const bool alias = field == ReportTypeField::Alias;
    if (!text_util::isXmlText(value)) {
        throw platform::FileError(
            unwritableValue(reportTypeLabel(alias ? "Alias" : "Prefix", db_index, report_type_index)));
    }
    ReportType& report_type = report_types[report_type_index];
    (alias ? report_type.alias : report_type.prefix) = std::move(value);
    return EditResult::Done;
}

EditResult setService(DatabasesList& databases_list, std::size_t db_index, Service service, bool enabled)
{
    if (db_index >= databases_list.size()) return EditResult::NoSuchDatabase;
    DatabaseRecord& record = databases_list[db_index];
    // Any service other than Dialog and Report selects the map flag, so a new Service value would
    // need its own branch here.
    bool& flag = service == Service::Dialog ? record.dialog : service == Service::Report ? record.report : record.map;
    flag = enabled;
    return EditResult::Done;
}

// The overloads on a path apply the in-memory edit of the same name to the working copy file. The
// result is dropped because this edit has no failing result; errors in reading or refused values
// arrive as exceptions.
void addDatabase(const std::string& working_copy_path)
{
    editWorkingCopy(working_copy_path, [](DatabasesList& records) {
        addDatabase(records);
        return EditResult::Done;
    });
}

EditResult removeDatabase(const std::string& working_copy_path, const std::optional<std::string>& alias)
{
    // Capturing by reference is enough, as editWorkingCopy runs the edit before it returns.
    return editWorkingCopy(working_copy_path, [&](DatabasesList& records) { return removeDatabase(records, alias); });
}

// With an unknown alias the file is left untouched and NoSuchDatabase is returned.
EditResult addReportType(const std::string& working_copy_path, const std::optional<std::string>& db_alias)
{
    return editWorkingCopy(working_copy_path, [&](DatabasesList& records) { return addReportType(records, db_alias); });
}

// Either of the two not-found results leaves the file as it was.
EditResult removeReportType(const std::string& working_copy_path, const std::optional<std::string>& db_alias,
                            const std::optional<std::string>& report_type_alias)
{
    return editWorkingCopy(working_copy_path, [&](DatabasesList& records) {
        return removeReportType(records, db_alias, report_type_alias);
    });
}

// The index counts in the file as it stands at this call, so a caller that removes several
// databases has to allow for the shift after each removal.
EditResult removeDatabaseAt(const std::string& working_copy_path, std::size_t db_index)
{
    return editWorkingCopy(working_copy_path,
                           [&](DatabasesList& records) { return removeDatabaseAt(records, db_index); });
}

EditResult addReportTypeAt(const std::string& working_copy_path, std::size_t db_index)
{
    return editWorkingCopy(working_copy_path,
                           [&](DatabasesList& records) { return addReportTypeAt(records, db_index); });
}

// Both indexes are checked against the freshly read list, not against what a caller may have read
// earlier.
EditResult removeReportTypeAt(const std::string& working_copy_path, std::size_t db_index, std::size_t report_type_index)
{
    return editWorkingCopy(working_copy_path, [&](DatabasesList& records) {
        return removeReportTypeAt(records, db_index, report_type_index);
    });
}

} // namespace database_parameter_manager
