// database_parameter_manager.h: the database list document and the editor's list of database records: reading and
// writing it, its working copy configurations_databases.xml, the comparison with the list stored in
// configurations.xml, and the edits the configurations editor makes to it in memory.
#pragma once

#include "application.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace database_parameter_manager {

// One reportType of a database. An absent value stands for an attribute that the element lacks.
struct ReportType
{
    std::optional<std::string> alias;
    std::optional<std::string> prefix;

    bool operator==(const ReportType&) const = default;
};

// One database of the list, as plain data: the editor pairs each record with its own widgets. An absent value
// stands for an attribute that the element lacks; the flags tell which services are enabled.
struct DatabaseRecord
{
    std::optional<std::string> alias;
    std::optional<std::string> type;
    std::optional<std::string> interlisModelPath;
    std::optional<std::string> connectionString;
    std::optional<std::string> user;
    bool dialog = false;
    bool report = false;
    bool map = false;
    std::vector<ReportType> reportTypes;

    bool operator==(const DatabaseRecord&) const = default;
};

using DatabasesList = std::vector<DatabaseRecord>;

// Wherever a database list document is read (the working copy, a stored "Databases" text, a text to compare), a text
// that is empty or holds only white space is the list without databases.

// What addDatabase appends.
inline constexpr const char* NEW_DATABASE_ALIAS = "New Database";
inline constexpr const char* NEW_DATABASE_TYPE = "MSSQL";

// The records of the working copy at working_copy_path, one per `database` child of the root, in order. A `database`
// without `services` or `reportTypes` has no services or no report types; a `service` of a type other than "Dialog",
// "Report" and "Map" is ignored. Throws platform::FileError when the working copy is missing or not well-formed.
DatabasesList readDatabasesList(const std::string& working_copy_path);
// The same from a text; `name` tells the document in the error message.
DatabasesList parseDatabasesList(const std::string& text, const std::string& name = "database list");

// The database list document of the records, as its written form (the caller gets the text, not a parsed tree):
// UTF-8 without declaration, one element per line indented by tabs, attributes in the order alias, type,
// interlisModelPath, connectionString, user (reportType: alias, prefix), values in double quotes with & < " escaped
// and tab, line feed and carriage return written as character references, `<x />` for an element without children,
// "\n" between lines and nothing after `</databases>`. An absent value leaves its attribute out. Throws
// platform::FileError when a value is not valid UTF-8 or holds a character that XML does not allow.
std::string createTreeFromDatabasesList(const DatabasesList& databases_list);

// Writes createTreeFromDatabasesList(databases_list) to the working copy and returns that text. Throws
// platform::FileError, before touching the file when a value cannot be written.
std::string updateDatabasesConfigurationsFile(const std::string& working_copy_path,
                                              const DatabasesList& databases_list);
// Writes text unchanged (platform line ends) to the working copy. Throws platform::FileError.
void writeToDatabasesConfigurations(const std::string& working_copy_path, const std::string& text);
// The text of the application folder's working copy; "" and a warning entry in its log when it cannot be read.
std::string writeFromDatabasesConfigurations(const application::Application& app);

// True when the working copy differs from the list stored in the configuration file at config_path: the text of the
// first `parameter` named "Databases" in a `p` named "Databases" on the path parameters/priority/p/parameter, where
// `parameters` may stand at any depth below the root. Throws platform::FileError when either file is missing or not
// well-formed, when the configuration has no such parameter, or when its text is not a well-formed document.
bool hasChanged(const std::string& config_path, const std::string& working_copy_path);

// Whether two documents' roots differ: by tag, by attributes (compared as name-value maps), by the number of child
// elements, or by any pair of child elements taken in order. Texts, comments, processing instructions and white
// space count for nothing. Throws platform::FileError when a text is not well-formed.
bool differentDocuments(const std::string& text_a, const std::string& text_b);

// What an edit did, with the codes of the edits' plain integer form.
enum class EditResult : int {
    Done = 0,
    NoSuchDatabase = 1,
    NoSuchReportType = 2, // the database has no such report type
};

// The edits of the list in memory, as the editor makes them: nothing is read or written. An edit that is not Done
// changes nothing. Lookups compare exact strings; an absent value matches a record without that value.

// Appends "New Database" of type "MSSQL" with empty path, connection string and user, all three services and one
// report type with empty alias and prefix.
void addDatabase(DatabasesList& databases_list);
// Removes the first database with this alias; NoSuchDatabase when there is none.
[[nodiscard]] EditResult removeDatabase(DatabasesList& databases_list, const std::optional<std::string>& alias);
// Appends a report type with empty alias and prefix to the first database with this alias; NoSuchDatabase when there
// is no such database.
[[nodiscard]] EditResult addReportType(DatabasesList& databases_list, const std::optional<std::string>& db_alias);
// Removes the first report type with report_type_alias from the first database with db_alias; NoSuchDatabase or
// NoSuchReportType when there is no such database or that database has no such report type.
[[nodiscard]] EditResult removeReportType(DatabasesList& databases_list, const std::optional<std::string>& db_alias,
                                          const std::optional<std::string>& report_type_alias);

// The same edits by position (0-based), for the block the user clicked even when aliases repeat: NoSuchDatabase when
// there is no database at db_index, NoSuchReportType when that database has no report type at report_type_index.
[[nodiscard]] EditResult removeDatabaseAt(DatabasesList& databases_list, std::size_t db_index);
[[nodiscard]] EditResult addReportTypeAt(DatabasesList& databases_list, std::size_t db_index);
[[nodiscard]] EditResult removeReportTypeAt(DatabasesList& databases_list, std::size_t db_index,
                                            std::size_t report_type_index);

// The values the editor's boxes and check boxes set.
enum class DatabaseField { Alias, Type, InterlisModelPath, ConnectionString, User };
enum class ReportTypeField { Alias, Prefix };
enum class Service { Dialog, Report, Map };

// Sets one value of the database at db_index (of its report type at report_type_index). Throws platform::FileError,
// changing nothing, when the value is not valid UTF-8 or holds a character that XML does not allow, so that the
// list always stays writable; the message names the box as the editor labels it ("Alias" of database 2).
[[nodiscard]] EditResult setField(DatabasesList& databases_list, std::size_t db_index, DatabaseField field,
                                  std::string value);
[[nodiscard]] EditResult setReportTypeField(DatabasesList& databases_list, std::size_t db_index,
                                            std::size_t report_type_index, ReportTypeField field, std::string value);
[[nodiscard]] EditResult setService(DatabasesList& databases_list, std::size_t db_index, Service service, bool enabled);

// The same edits on the working copy at working_copy_path: each reads it (throwing platform::FileError when it is
// missing or not well-formed), makes the edit in memory and, when Done, rewrites it whole in the written form;
// comments, unknown attributes and unknown elements of the working copy are not kept.
void addDatabase(const std::string& working_copy_path);
[[nodiscard]] EditResult removeDatabase(const std::string& working_copy_path, const std::optional<std::string>& alias);
[[nodiscard]] EditResult addReportType(const std::string& working_copy_path,
                                       const std::optional<std::string>& db_alias);
[[nodiscard]] EditResult removeReportType(const std::string& working_copy_path,
                                          const std::optional<std::string>& db_alias,
                                          const std::optional<std::string>& report_type_alias);
[[nodiscard]] EditResult removeDatabaseAt(const std::string& working_copy_path, std::size_t db_index);
[[nodiscard]] EditResult addReportTypeAt(const std::string& working_copy_path, std::size_t db_index);
[[nodiscard]] EditResult removeReportTypeAt(const std::string& working_copy_path, std::size_t db_index,
                                            std::size_t report_type_index);

} // namespace database_parameter_manager
