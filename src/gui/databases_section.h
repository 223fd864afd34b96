// databases_section.h: the configurations editor's databases section: one framed block per database of the list it
// edits in memory, with buttons to add and remove databases and report types.
#pragma once

#include "database_parameter_manager.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class EditorTextBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class QVBoxLayout;

// The widgets of one database block; they edit the record at the same position of the section's records().
struct DatabaseEntry
{
    QFrame* fr_database = nullptr;
    QPushButton* btn_remove_database = nullptr;
    EditorTextBox* txb_alias = nullptr;
    QComboBox* cmb_type = nullptr;
    EditorTextBox* txb_interlis_model_path = nullptr;
    EditorTextBox* txb_connection_string = nullptr;
    EditorTextBox* txb_user = nullptr;
    QCheckBox* chk_dialog = nullptr;
    QCheckBox* chk_report = nullptr;
    QCheckBox* chk_map = nullptr;
    // Alias box then prefix box for each report type, in order.
    std::vector<EditorTextBox*> report_type_boxes;
    std::vector<QPushButton*> btn_remove_report_type;
    QPushButton* btn_add_report_type = nullptr;
};

class DatabasesSection : public QObject
{
    Q_OBJECT
  public:
    // The section is drawn at the end of host, the layout of the content that canvas scrolls. It tells whoever
    // shows it through boxesChanged and refitRequested; it knows nothing of the window around it.
    DatabasesSection(QVBoxLayout* host, QScrollArea* canvas, QObject* parent = nullptr);

    // Why the list cannot be edited (shown instead of the blocks until the next drawing that succeeds).
    enum class Unavailable { None, NoDatabasesParameter, NotAList };

    // Takes the records from text (a stored or uploaded "Databases" value) and draws them.
    void loadDatabasesList(const std::string& text);
    // (Re)draws the section from the records in memory. When the configuration has no "Databases" parameter
    // (has_databases_parameter false) or the last text loaded was not a well-formed database list, the section shows
    // a message instead of the blocks and available() turns false.
    void renderDatabasesSection();
    void setHasDatabasesParameter(bool has_databases_parameter) { m_has_databases_parameter = has_databases_parameter; }
    bool available() const { return m_unavailable == Unavailable::None; }

    // The list as edited; what was typed since the last updateDatabasesList is not in it yet.
    const database_parameter_manager::DatabasesList& records() const { return m_records; }
    // Copies what was typed into the records (trimmed of white space of every kind). Throws platform::FileError,
    // naming the box, at the first value that XML cannot hold.
    void updateDatabasesList();
    // updateDatabasesList, then rewrites the working copy at working_copy_path from the records and returns the text
    // written. Does nothing and returns none while !available().
    std::optional<std::string> updateDatabasesConfigurationsFile(const std::string& working_copy_path);
    // At the first alias equal to an earlier one: shows the "Error" window and returns true.
    bool hasDuplicateAlias();

    // The four buttons; each keeps the content's scroll position. Each first copies what was typed into the records;
    // the three that act on one block then act on it by its position. None reads or writes a file.
    void btnAddDatabase();
    void btnRemoveDatabase(std::size_t db_index);
    void btnAddReportType(std::size_t db_index);
    void btnRemoveReportType(std::size_t db_index, std::size_t report_type_index);

    // Every text box of the section, for the editor's resizing.
    std::vector<EditorTextBox*> textBoxes() const;
    // The width in characters that the boxes drawn from now on get.
    void setTextboxWidth(int characters) { m_textbox_width = characters; }

    std::vector<DatabaseEntry> databases_list;
    QFrame* fr_databases_section = nullptr;
    QLabel* lbl_databases_message = nullptr;
    QPushButton* btn_add_database = nullptr;

  signals:
    // A box's text changed or the section was redrawn: the boxes need refitting soon.
    void boxesChanged();
    // A button redrew the section: the boxes need refitting now, before the scroll position is restored.
    void refitRequested();
    // The user changed the list: typed into a box, changed a type or a service, or added or removed something.
    void edited();

  private:
    // Notes the scroll position, runs change (reporting a failure in an "Error" window), redraws unless change
    // returned false, finishes the pending layout and scrolls back.
    void keepingScrollPosition(const QString& what, const std::function<bool()>& change);
    // The blocks and "Add Database" from the records.
    void buildList(QVBoxLayout* layout);
    // One framed block per database: its remove button, its value rows and its report types.
    void buildBlock(std::size_t index, QVBoxLayout* layout);
    // The rows from "Alias:" to "Mapservice:"; returns the grid row that follows them.
    int buildValueRows(std::size_t index, QGridLayout* grid);
    QFrame* buildReportTypes(std::size_t index, QFrame* block);
    QFrame* buildReportType(std::size_t index, std::size_t r, QWidget* parent);
    EditorTextBox* newTextBox(const std::optional<std::string>& value, QWidget* parent, const char* name) const;
    QComboBox* newTypeBox(const std::optional<std::string>& type, QWidget* parent) const;
    // A check box bound to one service flag of database index's record.
    QCheckBox* newFlagBox(std::size_t index, const char* name, database_parameter_manager::Service service);
    void showMessage(const QString& message, QVBoxLayout* layout);
    // After a removal the keyboard goes on at the next block (or report type), else the previous one, else at the
    // button that adds one; the pressed button is gone.
    void focusAfterRemovingDatabase(std::size_t db_index);
    void focusAfterRemovingReportType(std::size_t db_index, std::size_t report_type_index);

    QVBoxLayout* m_host;
    QScrollArea* m_canvas;
    int m_textbox_width = 1;
    bool m_has_databases_parameter = true;
    Unavailable m_unavailable = Unavailable::None;
    database_parameter_manager::DatabasesList m_records;
    // Why the last text loaded is not a list; none when it is one.
    std::optional<std::string> m_list_error;
};
