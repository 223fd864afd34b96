// configuration_editor_data.h: what the configurations editor reads from and writes to configurations.xml: the
// headings and values it shows, the saving of typed values, the values of an uploaded file and the check for
// unsaved changes.
#pragma once

#include "app_data.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace configuration_editor_data {

// The parameter whose text is the database list document; the editor shows it as the databases section.
inline constexpr const char* DATABASES_PARAMETER = "Databases";

// One `parameter` element. An absent text stands for an element without any text.
struct ParameterValue
{
    std::string name;
    std::optional<std::string> text;

    bool operator==(const ParameterValue&) const = default;
};

// One `p` element (a sub-heading) with its parameters, in document order.
struct Paragraph
{
    std::string name;
    std::vector<ParameterValue> parameters;

    bool operator==(const Paragraph&) const = default;
};

// One `priority` element (a group heading) with its paragraphs, in document order.
struct Priority
{
    std::string name;
    std::vector<Paragraph> paragraphs;

    bool operator==(const Priority&) const = default;
};

// The headings and values of the file at path: every `priority` under the root's `parameters` elements, their `p`
// children and those children's `parameter` children, in document order; a missing `name` attribute reads as "".
// Throws platform::FileError when the file is missing or not well-formed.
std::vector<Priority> readHeadingTree(const std::string& path);

// Every element at parameters/priority/p/parameter of the file at path, in document order. Throws
// platform::FileError when the file is missing or not well-formed.
std::vector<ParameterValue> readParameters(const std::string& path);

// The value a text box stores: its text (without the box's own trailing line feed) with leading and trailing blanks
// removed (spaces only; tabs and line feeds stay); what is left empty is stored as a single line feed, so that the
// element keeps a text.
std::string storedValueOfBox(const std::string& box_text);

// Saves the editor into the configuration file at config_path and rewrites it whole: every parameter named in
// box_texts (other than "Databases") whose box text differs from the stored text (compared as hasUnsavedChanges
// compares them) gets storedValueOfBox of its text; "Databases" gets databases_text when one is given and its list
// differs from the stored one; every other element, an unchanged one included, stays as it was. Throws
// platform::FileError, before writing anything, when the file is missing or not well-formed, or when a value holds a
// character that XML does not allow (the message names the parameter); a failed write throws as well. A file that then
// holds a secret in the clear (a value of a parameter that the catalogue, when given, or its name marks sensitive,
// or a password in a value; secret references aside) is made its owner's alone.
void saveParameterValues(const std::string& config_path, const std::map<std::string, std::string>& box_texts,
                         const std::optional<std::string>& databases_text,
                         const app_data::Catalogue* catalogue = nullptr);

// Whether closing the editor would lose something: a parameter of the configuration file at config_path named in
// box_texts whose stored text (absent counts as empty) differs from its box text, both with white space of every kind
// removed at both ends; or, when databases_text is given, a database list that differs from the stored "Databases"
// text element by element (a stored text that is not well-formed counts as different). Parameters without a box are
// not compared. Throws platform::FileError when the configuration file is missing or not well-formed, or when
// databases_text is not a well-formed database list.
bool hasUnsavedChanges(const std::string& config_path, const std::map<std::string, std::string>& box_texts,
                       const std::optional<std::string>& databases_text);

} // namespace configuration_editor_data
