// databases_section.h: the configurations editor's databases section: one framed block per database of the working
// copy configurations_databases.xml, with buttons to add and remove databases and report types.
#pragma once

#include "database_parameter_manager.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class ConfigEditor;
class EditorTextBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One database of the section: its values as plain data, paired with the widgets that edit them.
struct DatabaseEntry
{
    database_parameter_manager::DatabaseRecord record;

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
    // The section is drawn at the end of host, a layout of the editor's content.
    DatabasesSection(ConfigEditor* editor, QVBoxLayout* host);

    // Why the list cannot be edited (shown instead of the blocks until the next drawing that succeeds).
    enum class Unavailable { None, NoDatabasesParameter, NotAList };

    // (Re)draws the section from the working copy. When the configuration has no "Databases" parameter
    // (has_databases_parameter false) or the working copy is not a well-formed database list, the section shows a
    // message instead of the blocks and available() turns false.
    void renderDatabasesSection();
    void setHasDatabasesParameter(bool has_databases_parameter) { m_has_databases_parameter = has_databases_parameter; }
    bool available() const { return m_unavailable == Unavailable::None; }

    // Copies what was typed into the records (trimmed of white space of every kind).
    void updateDatabasesList();
    // updateDatabasesList, then rewrites the working copy from the records. Does nothing while !available().
    void updateDatabasesConfigurationsFile();
    // At the first alias equal to an earlier one: shows the "Error" window and returns true.
    bool hasDuplicateAlias();

    // The four buttons; each keeps the content's scroll position. The three that act on one block first copy what
    // was typed into the working copy, then act on the block by its position.
    void btnAddDatabase();
    void btnRemoveDatabase(std::size_t db_index);
    void btnAddReportType(std::size_t db_index);
    void btnRemoveReportType(std::size_t db_index, std::size_t report_type_index);

    // Every text box of the section, for the editor's resizing.
    std::vector<EditorTextBox*> textBoxes() const;

    std::vector<DatabaseEntry> databases_list;
    QFrame* fr_databases_section = nullptr;
    QLabel* lbl_databases_message = nullptr;
    QPushButton* btn_add_database = nullptr;

  private:
    // Notes the scroll position, runs change (reporting a failure in an "Error" window), redraws unless change
    // returned false, finishes the pending layout and scrolls back.
    void keepingScrollPosition(const QString& what, const std::function<bool()>& change);
    void buildBlock(std::size_t index, QVBoxLayout* layout);
    void showMessage(const QString& message, QVBoxLayout* layout);

    ConfigEditor* m_editor;
    QVBoxLayout* m_host;
    bool m_has_databases_parameter = true;
    Unavailable m_unavailable = Unavailable::None;
};
