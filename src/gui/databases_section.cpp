// databases_section.cpp: drawing the databases section of the configurations editor and its four buttons.
#include "databases_section.h"

#include "editor_textbox.h"
#include "message_windows.h"
#include "popups.h"
#include "text_util.h"
#include "widget_style.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace dpm = database_parameter_manager;

namespace {

// Draws the database list as blocks of widgets, with m_records as the data behind them.
// databases_list[i] and m_records[i] stand for the same database, and the buttons remember these
// positions, so every change to the number of databases or report types needs a full redraw. Typed
// text stays in the widgets until updateDatabasesList copies it back; a button therefore copies
// first, then edits the records, then redraws, all inside keepingScrollPosition. Loading a new
// list skips the copying, since it replaces the records.
constexpr const char* LIGHT_GREY = "#d3d3d3";

// A missing value and an empty one look the same afterwards: both give an empty text.
QString fromOptional(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

// An edit of the list that found no block at the position pressed changed nothing; why is raised, so the
// button's "Error" window says it and the section is not redrawn.
void throwOnEditFailure(dpm::EditResult result, std::size_t db_index, std::size_t report_type_index = 0)
{
    // There is no default branch, so a compiler can warn when a new result is added without a
    // case; the throw after the switch catches a value that matches none.
    switch (result) {
    case dpm::EditResult::Done:
        return;
    case dpm::EditResult::NoSuchDatabase:
        // Positions count from 0 in the code and from 1 in messages: db_index 0 is reported as
        // database number 1.
        throw std::runtime_error("the database list has no database number " + std::to_string(db_index + 1) + ".");
    case dpm::EditResult::NoSuchReportType:
        throw std::runtime_error("database number " + std::to_string(db_index + 1) + " has no report type number " +
                                 std::to_string(report_type_index + 1) + ".");
    }
    throw std::runtime_error("the database list was not changed.");
}

// Texts pass through here on their way from the widgets to the records, so the alias check and the
// saved list see the trimmed form.
std::string trimmed(const QString& text)
{
    return text_util::trimWhitespace(text.toStdString());
}

} // namespace

// Draws nothing yet. The frame appears with the first loadDatabasesList or renderDatabasesSection,
// so the owner can set the box width and the parameter flag in between.
DatabasesSection::DatabasesSection(QVBoxLayout* host, QScrollArea* canvas, QObject* parent)
    : QObject(parent), m_host(host), m_canvas(canvas)
{
}

// Replaces the whole frame with one built from m_records; widgets are not updated in place. Text
// that was typed but not copied back by updateDatabasesList is lost here.
void DatabasesSection::renderDatabasesSection()
{
    int position = -1;
    if (fr_databases_section) {
        // Taken before the removal. The same index then puts the new frame where the old one
        // stood, before the stretch the editor adds at the end; -1 means there was no frame and
        // the new one is appended.
        position = m_host->indexOf(fr_databases_section);
        // The button that asked for this redraw may live in the old frame: hide it now, delete it once its signal
        // has returned.
        m_host->removeWidget(fr_databases_section);
        fr_databases_section->hide();
        fr_databases_section->deleteLater();
    }
    // The entries point to widgets of the old frame, which is about to be deleted. Clearing them
    // now keeps textBoxes and updateDatabasesList from reaching those widgets, also when only a
    // message is drawn below.
    databases_list.clear();
    lbl_databases_message = nullptr;
    btn_add_database = nullptr;

    fr_databases_section = new QFrame;
    fr_databases_section->setObjectName(QStringLiteral("fr_databases_section"));
    auto* layout = new QVBoxLayout(fr_databases_section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(15 + 20);
    layout->addWidget(widget_style::groupHeading(QStringLiteral("Databases"), fr_databases_section), 0, Qt::AlignLeft);
    layout->addSpacing(10);

    // The missing parameter is tested before the parse error: without a place to store a list, its
    // form does not matter. Both cases leave databases_list empty and draw no buttons.
    if (!m_has_databases_parameter) {
        m_unavailable = Unavailable::NoDatabasesParameter;
        showMessage(QStringLiteral("configurations.xml has no parameter \"Databases\", so there is no database list "
                                   "to edit here. The other parameters can be edited and saved as usual."),
                    layout);
    } else if (m_list_error) {
        m_unavailable = Unavailable::NotAList;
        showMessage(QStringLiteral("The value of the parameter \"Databases\" is not a well-formed database list, "
                                   "so it cannot be edited here:\n") +
                        QString::fromStdString(*m_list_error) +
                        QStringLiteral("\nSaving keeps the stored value as it is. Uploading a configuration with "
                                       "a valid database list replaces it."),
                    layout);
    } else {
        m_unavailable = Unavailable::None;
        buildList(layout);
    }

    if (position >= 0)
        m_host->insertWidget(position, fr_databases_section, 0, Qt::AlignLeft);
    else
        m_host->addWidget(fr_databases_section, 0, Qt::AlignLeft);
    // Shown now rather than when the event loop comes round, so that the scroll range can count it at once.
    if (const QWidget* content = m_host->parentWidget(); content && content->isVisible()) fr_databases_section->show();
    // One signal for the whole redraw, in the message cases too; the owner answers it by
    // scheduling a fit.
    emit boxesChanged();
}

// A malformed text does not throw out of here: it turns into the message that
// renderDatabasesSection shows. Either way the previous records are gone and the section is
// redrawn.
void DatabasesSection::loadDatabasesList(const std::string& text)
{
    try {
        m_records = dpm::parseDatabasesList(text, "the parameter \"Databases\"");
        m_list_error.reset();
    } catch (const std::exception& e) {
        // The assignment above did not happen, so the old list is still there; without this it
        // would stay behind the error message.
        m_records.clear();
        m_list_error = e.what();
    }
    renderDatabasesSection();
}

void DatabasesSection::buildList(QVBoxLayout* layout)
{
    // Sized once before the blocks are built. buildBlock and its helpers hold references into this
    // vector, and growing it block by block could move the entries. The redraw has just cleared
    // it, so every entry starts fresh.
    databases_list.resize(m_records.size());
    for (std::size_t i = 0; i < databases_list.size(); ++i)
        buildBlock(i, layout);
    layout->addSpacing(15);
    btn_add_database = new QPushButton(QStringLiteral("Add &Database"), fr_databases_section);
    btn_add_database->setObjectName(QStringLiteral("btn_add_database"));
    connect(btn_add_database, &QPushButton::clicked, this, &DatabasesSection::btnAddDatabase);
    layout->addWidget(btn_add_database, 0, Qt::AlignHCenter);
}

void DatabasesSection::showMessage(const QString& message, QVBoxLayout* layout)
{
    lbl_databases_message = widget_style::plainLabel(message, fr_databases_section);
    lbl_databases_message->setObjectName(QStringLiteral("lbl_databases_message"));
    lbl_databases_message->setWordWrap(true);
    // The height of a word-wrapped label depends on its width; a fixed width gives the layout a
    // definite height for it.
    lbl_databases_message->setFixedWidth(700);
    layout->addWidget(lbl_databases_message, 0, Qt::AlignLeft);
}

EditorTextBox* DatabasesSection::newTextBox(const std::optional<std::string>& value, QWidget* parent,
                                            const char* name) const
{
    auto* box = new EditorTextBox(boxValue(value), parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setSizeInCharacters(m_textbox_width, calculateTextboxHeight(boxValue(value), m_textbox_width) + 1);
    connect(box, &QPlainTextEdit::textChanged, this, &DatabasesSection::boxesChanged);
    connect(box, &QPlainTextEdit::textChanged, this, &DatabasesSection::edited);
    return box;
}

// Lays out one database in a two-column grid: the remove button in row 0, the values from row 1
// on, the report types last. The frame is stored in the entry first, because the helpers take it
// from there as the parent of their widgets.
void DatabasesSection::buildBlock(std::size_t index, QVBoxLayout* layout)
{
    DatabaseEntry& entry = databases_list[index];
    entry.fr_database = new QFrame(fr_databases_section);
    entry.fr_database->setObjectName(QStringLiteral("fr_database_%1").arg(index));
    widget_style::setGrooved(entry.fr_database);
    QFrame* block = entry.fr_database;
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(1, 5 + 5, 1, 5 + 5);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, 255);

    entry.btn_remove_database = new QPushButton(QStringLiteral("Re&move Database"), block);
    entry.btn_remove_database->setObjectName(QStringLiteral("btn_remove_database"));
    // The position is captured by value. It stays right because each added or removed database
    // leads to a redraw, which makes new buttons with new positions.
    connect(entry.btn_remove_database, &QPushButton::clicked, this, [this, index] { btnRemoveDatabase(index); });
    grid->addWidget(entry.btn_remove_database, 0, 1, Qt::AlignRight);

    // Eight values take rows 1 to 8, so this is 9, the row of the report types. Another addRow
    // call moves them down by itself.
    const int row = buildValueRows(index, grid);
    grid->addWidget(widget_style::plainLabel(QStringLiteral("ReportTypes:"), block), row, 0,
                    Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(buildReportTypes(index, block), row, 1, Qt::AlignLeft);

    layout->addWidget(block, 0, Qt::AlignLeft);
}

// Fills the entry with the widgets that updateDatabasesList later reads, and returns the first
// free row. addRow advances the counter, so the order of the calls is the order on screen.
int DatabasesSection::buildValueRows(std::size_t index, QGridLayout* grid)
{
    DatabaseEntry& entry = databases_list[index];
    const dpm::DatabaseRecord& record = m_records[index];
    QFrame* block = entry.fr_database;
    int row = 1;
    auto addRow = [&](const QString& text, QWidget* widget) {
        grid->addWidget(widget_style::plainLabel(text, block), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(widget, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };

    entry.txb_alias = newTextBox(record.alias, block, "txb_alias");
    addRow(QStringLiteral("Alias:"), entry.txb_alias);
    entry.cmb_type = newTypeBox(record.type, block);
    addRow(QStringLiteral("Type:"), entry.cmb_type);
    entry.txb_interlis_model_path = newTextBox(record.interlisModelPath, block, "txb_interlis_model_path");
    addRow(QStringLiteral("Interlis Model Path:"), entry.txb_interlis_model_path);
    entry.txb_connection_string = newTextBox(record.connectionString, block, "txb_connection_string");
    addRow(QStringLiteral("Connection String:"), entry.txb_connection_string);
    entry.txb_user = newTextBox(record.user, block, "txb_user");
    addRow(QStringLiteral("User:"), entry.txb_user);

    entry.chk_dialog = newFlagBox(index, "chk_dialog", dpm::Service::Dialog);
    addRow(QStringLiteral("Dialogservice:"), entry.chk_dialog);
    entry.chk_report = newFlagBox(index, "chk_report", dpm::Service::Report);
    addRow(QStringLiteral("Reportservice:"), entry.chk_report);
    entry.chk_map = newFlagBox(index, "chk_map", dpm::Service::Map);
    addRow(QStringLiteral("Mapservice:"), entry.chk_map);
    return row;
}

QComboBox* DatabasesSection::newTypeBox(const std::optional<std::string>& type, QWidget* parent) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cmb_type"));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Free text arrives exactly as typed: the default completer would turn "MS" into "MSSQL", ignoring case.
    box->setCompleter(nullptr);
    box->addItems({QStringLiteral("MSSQL"), QStringLiteral("PostGIS")});
    box->setMinimumContentsLength(20);
    box->setEditText(fromOptional(type));
    connect(box, &QComboBox::editTextChanged, this, &DatabasesSection::edited);
    return box;
}

QCheckBox* DatabasesSection::newFlagBox(std::size_t index, const char* name, dpm::Service service)
{
    auto* box = new QCheckBox(databases_list[index].fr_database);
    box->setObjectName(QString::fromUtf8(name));
    const dpm::DatabaseRecord& record = m_records[index];
    box->setChecked(service == dpm::Service::Dialog   ? record.dialog
                    : service == dpm::Service::Report ? record.report
                                                      : record.map);
    // The flags are bound to their boxes directly; nothing needs copying later.
    connect(box, &QCheckBox::toggled, this, [this, index, service](bool checked) {
        (void)dpm::setService(m_records, index, service, checked);
        emit edited();
    });
    return box;
}

QFrame* DatabasesSection::buildReportTypes(std::size_t index, QFrame* block)
{
    DatabaseEntry& entry = databases_list[index];
    auto* fr_report_types = new QFrame(block);
    fr_report_types->setObjectName(QStringLiteral("fr_report_types"));
    auto* report_types = new QVBoxLayout(fr_report_types);
    report_types->setContentsMargins(0, 0, 0, 0);
    report_types->setSpacing(0);
    // Drawn in the order of the records, because buildReportType appends to vectors of the entry
    // that are later read by position.
    for (std::size_t r = 0; r < m_records[index].reportTypes.size(); ++r) {
        report_types->addSpacing(10);
        report_types->addWidget(buildReportType(index, r, fr_report_types), 0, Qt::AlignLeft);
        report_types->addSpacing(10);
    }
    entry.btn_add_report_type = new QPushButton(QStringLiteral("Add &Report Type"), fr_report_types);
    entry.btn_add_report_type->setObjectName(QStringLiteral("btn_add_report_type"));
    connect(entry.btn_add_report_type, &QPushButton::clicked, this, [this, index] { btnAddReportType(index); });
    report_types->addSpacing(5);
    // At the left edge in every block, whether or not report types stand above it.
    report_types->addWidget(entry.btn_add_report_type, 0, Qt::AlignLeft);
    report_types->addSpacing(5);
    return fr_report_types;
}

// Draws report type r of a database and appends its two boxes and its remove button to the entry.
// It must be called once for each r, in rising order, or the positions in those vectors no longer
// match the records.
QFrame* DatabasesSection::buildReportType(std::size_t index, std::size_t r, QWidget* parent)
{
    DatabaseEntry& entry = databases_list[index];
    const dpm::ReportType& report_type = m_records[index].reportTypes[r];
    auto* fr_report_type = new QFrame(parent);
    fr_report_type->setObjectName(QStringLiteral("fr_report_type_%1").arg(r));
    // Labels draw no background of their own, so they stand on the frame's light grey.
    fr_report_type->setAutoFillBackground(true);
    QPalette palette = fr_report_type->palette();
    palette.setColor(QPalette::Window, QColor(LIGHT_GREY));
    fr_report_type->setPalette(palette);
    auto* inner = new QVBoxLayout(fr_report_type);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* first_row = new QHBoxLayout;
    first_row->addWidget(widget_style::plainLabel(QStringLiteral("Alias:"), fr_report_type));
    first_row->addStretch();
    auto* btn_remove = new QPushButton(QStringLiteral("Remove Report &Type"), fr_report_type);
    btn_remove->setObjectName(QStringLiteral("btn_remove_report_type"));
    // Both positions are needed, since r counts only within its own database; they hold until the
    // next redraw.
    connect(btn_remove, &QPushButton::clicked, this, [this, index, r] { btnRemoveReportType(index, r); });
    first_row->addWidget(btn_remove);
    inner->addLayout(first_row);
    EditorTextBox* alias_box = newTextBox(report_type.alias, fr_report_type, "txb_report_type_alias");
    inner->addWidget(alias_box, 0, Qt::AlignLeft);
    inner->addWidget(widget_style::plainLabel(QStringLiteral("Prefix:"), fr_report_type), 0, Qt::AlignLeft);
    EditorTextBox* prefix_box = newTextBox(report_type.prefix, fr_report_type, "txb_report_type_prefix");
    inner->addWidget(prefix_box, 0, Qt::AlignLeft);
    // Alias first, then prefix: updateDatabasesList relies on this pairing, and swapping the two
    // lines would exchange the values on saving.
    entry.report_type_boxes.push_back(alias_box);
    entry.report_type_boxes.push_back(prefix_box);
    entry.btn_remove_report_type.push_back(btn_remove);
    return fr_report_type;
}

// Covers just the widgets measured in characters, not the type list or the check boxes. The
// pointers are borrowed from the current frame, so the result must not be kept across a redraw.
std::vector<EditorTextBox*> DatabasesSection::textBoxes() const
{
    std::vector<EditorTextBox*> boxes;
    for (const DatabaseEntry& entry : databases_list) {
        boxes.insert(boxes.end(),
                     {entry.txb_alias, entry.txb_interlis_model_path, entry.txb_connection_string, entry.txb_user});
        boxes.insert(boxes.end(), entry.report_type_boxes.begin(), entry.report_type_boxes.end());
    }
    return boxes;
}

// Moves typed values from the widgets into m_records. It must run while both still have the same
// layout, that is, before a record is added or removed. The check boxes are missing here because
// they write to the records themselves. When only a message is shown, there are no entries and the
// loop does nothing.
void DatabasesSection::updateDatabasesList()
{
    // The blocks and the records correspond one to one: every index below exists, so every result is Done.
    for (std::size_t i = 0; i < databases_list.size(); ++i) {
        const DatabaseEntry& entry = databases_list[i];
        const auto set = [this, i](dpm::DatabaseField field, const QString& text) {
            (void)dpm::setField(m_records, i, field, trimmed(text));
        };
        set(dpm::DatabaseField::Alias, entry.txb_alias->typedText());
        set(dpm::DatabaseField::Type, entry.cmb_type->currentText());
        set(dpm::DatabaseField::InterlisModelPath, entry.txb_interlis_model_path->typedText());
        set(dpm::DatabaseField::ConnectionString, entry.txb_connection_string->typedText());
        set(dpm::DatabaseField::User, entry.txb_user->typedText());
        // The boxes lie in one flat vector, two for each report type: r = 0 reads boxes 0 and 1, r
        // = 1 reads boxes 2 and 3.
        for (std::size_t r = 0; r < m_records[i].reportTypes.size(); ++r) {
            (void)dpm::setReportTypeField(m_records, i, r, dpm::ReportTypeField::Alias,
                                          trimmed(entry.report_type_boxes[2 * r]->typedText()));
            (void)dpm::setReportTypeField(m_records, i, r, dpm::ReportTypeField::Prefix,
                                          trimmed(entry.report_type_boxes[2 * r + 1]->typedText()));
        }
    }
}

std::optional<std::string> DatabasesSection::updateDatabasesConfigurationsFile(const std::string& working_copy_path)
{
    // No value tells the editor that there is no list to check or save; the working copy is then
    // left alone.
    if (!available()) return std::nullopt;
    // The records keep the copied texts even if writing the file fails afterwards.
    updateDatabasesList();
    return dpm::updateDatabasesConfigurationsFile(working_copy_path, m_records);
}

// Looks at m_records, not at the boxes, so updateDatabasesList has to run first. It stops at the
// first repetition and shows the message itself; callers only have to give up.
bool DatabasesSection::hasDuplicateAlias()
{
    // A missing alias counts as a value too, so two databases without one are duplicates. The
    // comparison is exact: "Main" and "main" may stand side by side.
    std::set<std::optional<std::string>> seen;
    for (const dpm::DatabaseRecord& record : m_records) {
        if (!seen.insert(record.alias).second) {
            new SimpleMessagePopup(QStringLiteral("Error"), QStringLiteral("All Database Alias must be unique."));
            return true;
        }
    }
    return false;
}

void DatabasesSection::keepingScrollPosition(const QString& what, const std::function<bool()>& change)
{
    QScrollBar* bar = m_canvas->verticalScrollBar();
    const int total = bar->maximum() + bar->pageStep();
    const double top = total > 0 ? static_cast<double>(bar->value()) / total : 0.0;

    bool redraw = false;
    const bool ran = message_windows::runReportingErrors(what, [&] { redraw = change(); });
    if (!ran || !redraw) return;
    renderDatabasesSection();
    emit edited();
    // The new boxes are refitted now rather than 100 ms later, which would move the content once more.
    emit refitRequested();

    // Let the new section take its place so that the scroll range is the new one, then scroll back.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int new_total = bar->maximum() + bar->pageStep();
    bar->setValue(static_cast<int>(std::lround(top * new_total)));
}

void DatabasesSection::btnAddDatabase()
{
    keepingScrollPosition(QStringLiteral("Adding a database"), [this] {
        // Copied first, so the search below sees the aliases as they stand in the boxes: a block
        // renamed a moment ago no longer blocks a new one.
        updateDatabasesList();
        for (const dpm::DatabaseRecord& record : m_records) {
            if (record.alias == dpm::NEW_DATABASE_ALIAS) {
                new SimpleMessagePopup(QStringLiteral("Error"),
                                       QStringLiteral("There is already a database with the alias \"New Database\"."));
                // No redraw follows. The records already hold the typed texts and the boxes still
                // show them.
                return false;
            }
        }
        dpm::addDatabase(m_records);
        return true;
    });
    // The new block is the last one; it comes into view if the kept position does not show it, and the keyboard
    // goes on in it (the button that was pressed is gone).
    if (!databases_list.empty() && m_records.back().alias == dpm::NEW_DATABASE_ALIAS) {
        // Runs after the old position was restored, which it may override. It also runs after a
        // refusal if the existing "New Database" is the last block, and so leads to the one that
        // needs another alias.
        m_canvas->ensureWidgetVisible(databases_list.back().fr_database, 0, 0);
        databases_list.back().txb_alias->setFocus();
    }
}

void DatabasesSection::btnRemoveDatabase(std::size_t db_index)
{
    keepingScrollPosition(QStringLiteral("Removing the database"), [this, db_index] {
        updateDatabasesList();
        throwOnEditFailure(dpm::removeDatabaseAt(m_records, db_index), db_index);
        return true;
    });
    focusAfterRemovingDatabase(db_index);
}

void DatabasesSection::focusAfterRemovingDatabase(std::size_t db_index)
{
    if (databases_list.empty()) {
        if (btn_add_database) btn_add_database->setFocus();
        return;
    }
    databases_list[std::min(db_index, databases_list.size() - 1)].txb_alias->setFocus();
}

void DatabasesSection::focusAfterRemovingReportType(std::size_t db_index, std::size_t report_type_index)
{
    if (db_index >= databases_list.size()) return;
    const DatabaseEntry& entry = databases_list[db_index];
    const std::size_t left = entry.report_type_boxes.size() / 2;
    if (left == 0) {
        entry.btn_add_report_type->setFocus();
        return;
    }
    entry.report_type_boxes[2 * std::min(report_type_index, left - 1)]->setFocus();
}

// Changes only the records and the drawing; the file is written when the editor saves or checks
// for changes. The same holds for the other three buttons.
void DatabasesSection::btnAddReportType(std::size_t db_index)
{
    keepingScrollPosition(QStringLiteral("Adding a report type"), [this, db_index] {
        updateDatabasesList();
        throwOnEditFailure(dpm::addReportTypeAt(m_records, db_index), db_index);
        return true;
    });
    // The keyboard goes on in the new report type (the button that was pressed is gone).
    if (db_index < databases_list.size() && databases_list[db_index].report_type_boxes.size() >= 2) {
        const auto& boxes = databases_list[db_index].report_type_boxes;
        // The last two boxes belong to the newest report type, and the first of them is its alias:
        // with three report types there are 6 boxes, and box 4 gets the keyboard.
        boxes[boxes.size() - 2]->setFocus();
    }
}

void DatabasesSection::btnRemoveReportType(std::size_t db_index, std::size_t report_type_index)
{
    keepingScrollPosition(QStringLiteral("Removing the report type"), [this, db_index, report_type_index] {
        updateDatabasesList();
        throwOnEditFailure(dpm::removeReportTypeAt(m_records, db_index, report_type_index), db_index,
                           report_type_index);
        return true;
    });
    focusAfterRemovingReportType(db_index, report_type_index);
}
