// config_editor.cpp: the configurations editor window, its parameter section, saving, upload, download and closing.
#include "config_editor.h"

#include "app_data.h"
#include "choosers.h"
#include "configuration_editor_data.h"
#include "database_parameter_manager.h"
#include "databases_section.h"
#include "downloads.h"
#include "editor_textbox.h"
#include "installer_utils.h"
#include "message_windows.h"
#include "operation_lock.h"
#include "popups.h"
#include "unsaved_changes_popup.h"
#include "widget_style.h"
#include "window_placement.h"
#include "window_setup.h"
#include "wizard_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ced = configuration_editor_data;
namespace dpm = database_parameter_manager;

namespace {

constexpr int WINDOW_WIDTH = 1100;
constexpr int WINDOW_HEIGHT = 600;
constexpr int RESIZE_DELAY_MS = 100;
// A minimum, not a fixed width: a longer parameter name widens its own label and moves the box of
// that row alone to the right, since every row has its own layout.
constexpr int LABEL_COLUMN_WIDTH = 260;
const QString EDITOR_TITLE = QStringLiteral("Configurations editor");

} // namespace

// The order of the construction matters. The parameter section is built first because it finds out
// whether there is a "Databases" parameter and returns its text, which the databases section needs
// before it is drawn. Read-only mode is applied once both sections are filled, and edits are
// tracked only after the window has been placed.
ConfigEditor::ConfigEditor(QWidget* root, bool read_only)
    : QWidget(root, Qt::Window), m_config_path(wizard_application::current().configPath()),
      m_working_copy_path(wizard_application::current().path(app_data::CONFIG_DATABASES_FILENAME)),
      m_read_only(read_only)
{
    setObjectName(QStringLiteral("ConfigEditor"));
    window_setup::setupSecondaryWindow(this, EDITOR_TITLE);
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    // schedule_resize_textboxes uses this timer without a null check, so it must exist before any
    // box signal is connected. The resize above does no harm: Qt delivers the resize event of a
    // hidden window only when it is shown.
    resize_timer = new QTimer(this);
    resize_timer->setObjectName(QStringLiteral("resize_timer"));
    resize_timer->setSingleShot(true);
    resize_timer->setInterval(RESIZE_DELAY_MS);
    connect(resize_timer, &QTimer::timeout, this, &ConfigEditor::resize_textboxes);

    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 0);
    window_layout->setSpacing(0);
    buildMenu(window_layout);

    lbl_read_only = widget_style::plainLabel(
        QStringLiteral("configurations.xml is read-only: the editor shows its values, but nothing can be changed or "
                       "saved (nor were the folders and versions of the page)."),
        this, QStringLiteral("lbl_read_only"));
    lbl_read_only->setContentsMargins(10, 6, 10, 6);
    lbl_read_only->setVisible(m_read_only);
    window_layout->addWidget(lbl_read_only);

    main_canvas = new QScrollArea(this);
    main_canvas->setObjectName(QStringLiteral("main_canvas"));
    main_canvas->setFrameShape(QFrame::NoFrame);
    main_canvas->setWidgetResizable(true);
    main_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text box width is worked out from the width of the window, not of the viewport. A bar
    // that came and went with the content would change the room for the boxes without changing
    // that result.
    main_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area itself takes no keyboard focus: Tab goes from the last button straight to the first box.
    main_canvas->setFocusPolicy(Qt::NoFocus);
    window_layout->addWidget(main_canvas);

    lbl_status = widget_style::plainLabel(QString(), this, QStringLiteral("lbl_status"));
    lbl_status->setContentsMargins(10, 3, 10, 3);
    window_layout->addWidget(lbl_status);

    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    second_frame = new QWidget;
    second_frame->setObjectName(QStringLiteral("second_frame"));
    auto* content = new QVBoxLayout(second_frame);
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(0);
    // In its place before it is filled: moving a frame with thousands of widgets into the scroll area costs time.
    main_canvas->setWidget(second_frame);

    // The width the toolkit reports now, before the first show; the first resize corrects it if need be.
    m_txb_width = usableTextboxWidth(width());
    // Needs m_txb_width from the line above for the first box sizes, and sets
    // m_has_databases_parameter for the lines below.
    const std::optional<std::string> stored_list = buildParameterSection(content);

    databases_section = new DatabasesSection(content, main_canvas, this);
    // Changes in the section's boxes wait for the timer like typing does, while refitRequested
    // refits at once.
    connect(databases_section, &DatabasesSection::boxesChanged, this, &ConfigEditor::schedule_resize_textboxes);
    connect(databases_section, &DatabasesSection::refitRequested, this, &ConfigEditor::resize_textboxes);
    connect(databases_section, &DatabasesSection::edited, this, [this] { setModified(true); });
    databases_section->setTextboxWidth(m_txb_width);
    databases_section->setHasDatabasesParameter(m_has_databases_parameter);
    // A "Databases" parameter without text gives "" here and is loaded as a list; only a
    // configuration without that parameter gives no value and takes the other branch.
    if (stored_list)
        databases_section->loadDatabasesList(*stored_list);
    else
        databases_section->renderDatabasesSection();
    // Keeps the content at the top when it is shorter than the window; the section is inserted before it.
    content->addStretch(1);
    // makeReadOnly visits only the widgets that exist when it is called, so it has to follow the
    // filling of both sections.
    if (m_read_only) makeReadOnly();
    connectShortcuts();

    // Last, so that a failure above leaves no filter behind: the wheel scrolls the editor wherever the pointer is.
    qApp->installEventFilter(this);
    m_focus_connection = connect(qApp, &QApplication::focusChanged, this,
                                 [this](QWidget* /*old*/, QWidget* now) { showFocusedWidget(now); });
    window_setup::enterPressesFocusedButton(this);
    window_setup::openMenuBarOnF10(this, menu_bar);
    window_placement::showOverMainWindow(this);
    // Until here setModified returns at once, so filling the boxes and loading the list cannot put
    // the "*" in the title.
    m_tracking = true;
    // The keyboard starts in the first box, in the order of the window.
    if (const auto boxes = second_frame->findChildren<EditorTextBox*>(); !boxes.isEmpty()) boxes.first()->setFocus();
}

void ConfigEditor::buildMenu(QVBoxLayout* window_layout)
{
    menu_bar = new QMenuBar(this);
    menu_bar->setObjectName(QStringLiteral("menu_bar"));
    QMenu* file_menu = menu_bar->addMenu(QStringLiteral("&File"));
    act_save = file_menu->addAction(QStringLiteral("&Save"));
    act_save->setObjectName(QStringLiteral("act_save"));
    // Shown in the menu; the window's own Ctrl+S (sc_save) is what the keyboard reaches while the menu is closed.
    act_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // With the default window context this action and sc_save would both claim Ctrl+S, and Qt
    // treats such a clash as ambiguous instead of triggering either of them.
    act_save->setShortcutContext(Qt::WidgetShortcut);
    act_upload = file_menu->addAction(QStringLiteral("&Upload.."));
    act_upload->setObjectName(QStringLiteral("act_upload"));
    act_download = file_menu->addAction(QStringLiteral("&Download.."));
    act_download->setObjectName(QStringLiteral("act_download"));
    window_layout->setMenuBar(menu_bar);
    connect(act_save, &QAction::triggered, this, &ConfigEditor::btnSaveXml);
    connect(act_upload, &QAction::triggered, this, &ConfigEditor::btnUploadXml);
    connect(act_download, &QAction::triggered, this, &ConfigEditor::btnDownloadXml);
}

void ConfigEditor::connectShortcuts()
{
    sc_save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    sc_save->setObjectName(QStringLiteral("sc_save"));
    connect(sc_save, &QShortcut::activated, this, &ConfigEditor::btnSaveXml);
    // makeReadOnly disables the menu action but not this shortcut, so Ctrl+S is switched off here.
    sc_save->setEnabled(!m_read_only);
    // Esc closes as the close button does: at once without unsaved changes, otherwise through the question.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("sc_close"));
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Text boxes become read-only instead of disabled, so their text can still be selected and copied.
// Buttons and drop-down lists have no such state and are disabled. The search covers second_frame
// at any depth, which leaves the menu bar to the two lines for its actions.
void ConfigEditor::makeReadOnly() const
{
    act_save->setEnabled(false);
    act_upload->setEnabled(false);
    for (EditorTextBox* box : second_frame->findChildren<EditorTextBox*>())
        box->setReadOnly(true);
    for (QWidget* widget : second_frame->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) widget->setEnabled(false);
    }
}

// Records that an edit happened, not that the values differ: typing a letter and deleting it again
// leaves the "*" in place. onClosing therefore compares the real contents instead of asking this
// flag.
void ConfigEditor::setModified(bool modified)
{
    if (!m_tracking || m_read_only) return;
    m_modified = modified;
    setWindowTitle(modified ? QStringLiteral("*") + EDITOR_TITLE : EDITOR_TITLE);
    // The "Saved to" line no longer describes what the boxes hold once something has been edited.
    if (modified) lbl_status->clear();
}

// focusChanged reports for the whole application, with null when no widget has the focus. Other
// windows, and widgets of this one outside the scrolled content such as the menu bar, are passed
// over.
void ConfigEditor::showFocusedWidget(QWidget* now)
{
    if (!now || now->window() != this || !second_frame->isAncestorOf(now)) return;
    main_canvas->ensureWidgetVisible(now, 10, 10);
}

ConfigEditor::~ConfigEditor()
{
    // Taking the window apart moves the focus; this window is no longer there to show it.
    disconnect(m_focus_connection);
    qApp->removeEventFilter(this);
}

// Walks the priorities, their paragraphs and their parameters in the order of the tree, adding a
// heading for each of the first two and a row for each parameter. "Databases" gets no row; its
// text goes to the working copy and back to the constructor, which hands it to the databases
// section.
std::optional<std::string> ConfigEditor::buildParameterSection(QVBoxLayout* layout)
{
    std::optional<std::string> stored_list;
    const std::vector<ced::Priority> tree = ced::readHeadingTree(m_config_path);
    for (const ced::Priority& priority : tree) {
        layout->addSpacing(20);
        layout->addWidget(widget_style::groupHeading(QString::fromStdString(priority.name), second_frame), 0,
                          Qt::AlignLeft);
        layout->addSpacing(10);
        for (const ced::Paragraph& paragraph : priority.paragraphs) {
            layout->addSpacing(20);
            layout->addWidget(widget_style::paragraphHeading(QString::fromStdString(paragraph.name), second_frame), 0,
                              Qt::AlignLeft);
            layout->addSpacing(10);
            for (const ced::ParameterValue& parameter : paragraph.parameters) {
                if (parameter.name == ced::DATABASES_PARAMETER) {
                    // Only the first "Databases" is the list; names are unique in a sound file.
                    if (!m_has_databases_parameter) {
                        // The empty text keeps "parameter present but without a value" apart from
                        // "no such parameter", which is returned as no value at all.
                        stored_list = parameter.text.value_or("");
                        dpm::writeToDatabasesConfigurations(m_working_copy_path, *stored_list);
                    }
                    m_has_databases_parameter = true;
                    continue;
                }
                // Boxes are found and saved by name, so a repeated name gets one box only, holding
                // the first value.
                if (parameter_textbox_dict.contains(parameter.name)) continue;
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 5, 0, 5);
                row->setSpacing(0);
                auto* label = new QLabel(QString::fromStdString(parameter.name) + QLatin1Char(':'), second_frame);
                label->setTextFormat(Qt::PlainText);
                label->setMinimumWidth(LABEL_COLUMN_WIDTH);
                row->addWidget(label);
                // Stays optional, so that the box is told whether the parameter had any text.
                const std::optional<QString> value = boxValue(parameter.text);
                auto* box = new EditorTextBox(value, second_frame);
                box->setObjectName(QString::fromStdString(parameter.name));
                // One line more than resize_textboxes gives: a value that needs 3 lines starts
                // with 4, and the first refit after the window is shown sets it to 3.
                box->setSizeInCharacters(m_txb_width, calculateTextboxHeight(value, m_txb_width) + 1);
                connect(box, &QPlainTextEdit::textChanged, this, &ConfigEditor::schedule_resize_textboxes);
                connect(box, &QPlainTextEdit::textChanged, this, [this] { setModified(true); });
                row->addWidget(box);
                row->addStretch(1);
                layout->addLayout(row);
                parameter_textbox_dict.emplace(parameter.name, box);
            }
        }
    }
    return stored_list;
}

void ConfigEditor::schedule_resize_textboxes() const
{
    resize_timer->start();
}

// Takes the new width first, passes it to the databases section and then fits the boxes of both
// sections. Boxes that change size or place send events through eventFilter, which schedules
// another pass; a pass that changes nothing sends none, so the refitting comes to rest.
void ConfigEditor::resize_textboxes()
{
    // A direct call, as from refitRequested, already does the work of a pass that is still
    // waiting.
    resize_timer->stop();
    m_txb_width = usableTextboxWidth(width());
    databases_section->setTextboxWidth(m_txb_width);
    auto fit = [this](EditorTextBox* box) {
        box->setSizeInCharacters(m_txb_width, calculateTextboxHeight(box->content(), m_txb_width));
    };
    for (const auto& [name, box] : parameter_textbox_dict)
        fit(box);
    for (EditorTextBox* box : databases_section->textBoxes())
        fit(box);
}

// A viewport 500 pixels high gives a unit of 50. Below 10 pixels the division gives 0, and the
// lower bound of 1 keeps the wheel working.
int ConfigEditor::scrollUnitPixels() const
{
    return std::max(1, main_canvas->viewport()->height() / 10);
}

void ConfigEditor::_on_mousewheel(int delta) const
{
    QScrollBar* bar = main_canvas->verticalScrollBar();
    // The scroll bar limits the value to its own range, so no check for the top or the end is
    // needed. With a unit of 50 pixels, two units move the content by 100.
    bar->setValue(bar->value() + wheelScrollUnits(delta) * scrollUnitPixels());
}

void ConfigEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    schedule_resize_textboxes();
}

// Installed on the application, so it sees the events of every widget and must pass on whatever it
// does not handle. Size and place changes are only noted and go on to their widget; a vertical
// wheel turn is used up here.
bool ConfigEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Any widget of the editor that changes size or place (scrolling moves the content frame) refits the boxes.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        schedule_resize_textboxes();
        return false;
    }
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        // A drop-down list that is open scrolls itself.
        if (static_cast<QWidget*>(watched)->window()->windowType() == Qt::Popup) return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A purely horizontal wheel movement has no vertical part and is left to the widget under
        // the pointer.
        if (delta == 0) return false;
        _on_mousewheel(delta);
        // Used up, so a text box under the pointer does not scroll itself and a drop-down list
        // does not change its choice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Saving and the check for unsaved changes both take their values from here, so they judge the
// same text.
std::map<std::string, std::string> ConfigEditor::boxTexts() const
{
    std::map<std::string, std::string> texts;
    for (const auto& [name, box] : parameter_textbox_dict)
        texts.emplace(name, box->typedText().toStdString());
    return texts;
}

void ConfigEditor::btnSaveXml()
{
    saveXml();
}

// The flag is set by the last step alone. An error reported by runReportingErrors and the early
// return for a duplicate alias, which raises nothing, both leave it false, and then the "*" and
// the status line stay as they were.
bool ConfigEditor::saveXml()
{
    bool saved = false;
    message_windows::runReportingErrors(QStringLiteral("Saving"), [this, &saved] {
        // The window's own thread does not wait: while another run holds configurations.xml, the "Error" says so.
        operation_lock::Locks locks(std::chrono::milliseconds(0));
        // Held until the end of the lambda, so one lock covers the writing of both the working
        // copy and configurations.xml.
        locks.lockApplicationFolder(wizard_application::current());
        // The working copy takes what was typed even when the aliases stop the save.
        const std::optional<std::string> databases_text =
            databases_section->updateDatabasesConfigurationsFile(m_working_copy_path);
        // A duplicate alias stops the whole save, the ordinary parameters included.
        if (databases_text && databases_section->hasDuplicateAlias()) return;
        ced::saveParameterValues(m_config_path, boxTexts(), databases_text, &wizard_application::current().catalogue());
        saved = true;
    });
    if (saved) {
        setModified(false);
        lbl_status->setText(QStringLiteral("Saved to configurations.xml at ") +
                            QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.'));
    }
    return saved;
}

// Checks the chosen file completely before anything in the editor changes, then writes the working
// copy, fills the boxes and redraws the databases section. configurations.xml itself is not
// written here; that takes a save.
void ConfigEditor::btnUploadXml()
{
    const QString path = chooseFile(this, QStringLiteral("Open"), QString());
    if (path.isEmpty()) return;
    const QString file_name = QStringLiteral("\"") + path + QStringLiteral("\"");

    std::vector<ced::ParameterValue> values;
    if (!message_windows::runReportingErrors(QStringLiteral("Uploading"),
                                             [&] { values = ced::readParameters(path.toStdString()); })) {
        return;
    }

    // The file must bring a database list the section can draw; otherwise nothing at all is taken from it.
    const auto databases = std::find_if(values.begin(), values.end(), [](const ced::ParameterValue& value) {
        return value.name == ced::DATABASES_PARAMETER;
    });
    // Required even when configurations.xml has no "Databases" of its own and the list will not be
    // taken.
    if (databases == values.end()) {
        new SimpleMessagePopup(QStringLiteral("Error"),
                               file_name + QStringLiteral(" has no parameter \"Databases\". Nothing was uploaded."));
        return;
    }
    try {
        // The parsed list is not kept; the call is made for the exception it raises on a malformed
        // text.
        dpm::parseDatabasesList(databases->text.value_or(""), "the parameter \"Databases\"");
    } catch (const std::exception& e) {
        new SimpleMessagePopup(QStringLiteral("Error"),
                               QStringLiteral("The value of the parameter \"Databases\" in ") + file_name +
                                   QStringLiteral(" is not a well-formed database list. Nothing was uploaded.\n") +
                                   QString::fromUtf8(e.what()));
        return;
    }

    QStringList ignored;
    // Comes before the boxes are filled, so a working copy that cannot be written leaves the
    // editor's boxes untouched.
    const bool written = message_windows::runReportingErrors(QStringLiteral("Uploading"), [&] {
        if (m_has_databases_parameter)
            dpm::writeToDatabasesConfigurations(m_working_copy_path, databases->text.value_or(""));
    });
    if (!written) return;
    // Parameters that the file does not name keep the text in their boxes; one that it names
    // without a value empties its box.
    for (const ced::ParameterValue& value : values) {
        if (value.name == ced::DATABASES_PARAMETER) continue;
        const auto box = parameter_textbox_dict.find(value.name);
        if (box == parameter_textbox_dict.end()) {
            ignored << QString::fromStdString(value.name);
            continue;
        }
        box->second->replaceText(QString::fromStdString(value.text.value_or("")));
    }
    if (m_has_databases_parameter)
        databases_section->loadDatabasesList(databases->text.value_or(""));
    else
        databases_section->renderDatabasesSection();

    // Both notes can apply to the same upload, so they are collected and shown in one window, with
    // a blank line between them.
    QStringList notes;
    if (!m_has_databases_parameter) {
        notes << QStringLiteral("The database list of ") + file_name +
                     QStringLiteral(" was not taken: configurations.xml has no parameter \"Databases\" to hold it.");
    }
    if (!ignored.isEmpty()) {
        notes << QStringLiteral("These parameters of ") + file_name +
                     QStringLiteral(" have no box in the editor and were ignored:\n") + ignored.join(QLatin1Char('\n'));
    }
    if (!notes.isEmpty()) new SimpleMessagePopup(QStringLiteral("Upload"), notes.join(QStringLiteral("\n\n")));
}

void ConfigEditor::btnDownloadXml()
{
    // Tells a file that cannot be read from one that is empty, since the returned text alone could
    // be "" in either case.
    bool read = false;
    const std::string content = wizard_application::current().readAppFile(app_data::CONFIG_FILENAME, &read);
    if (!read) {
        message_windows::showError(QStringLiteral("Download"),
                                   QStringLiteral("configurations.xml cannot be read (see the log)."));
        return;
    }
    downloadFile(app_data::CONFIG_FILENAME, content);
}

// Runs from the event loop after closeEvent has refused the close. It brings the working copy up
// to date, compares the boxes and the list with configurations.xml, and then either closes or
// asks.
void ConfigEditor::onClosing()
{
    bool unsaved = true;
    QString failure;
    try {
        const std::optional<std::string> databases_text =
            databases_section->updateDatabasesConfigurationsFile(m_working_copy_path);
        // The window stays open and no question is asked while two databases share an alias.
        if (databases_text && databases_section->hasDuplicateAlias()) return;
        unsaved = ced::hasUnsavedChanges(m_config_path, boxTexts(), databases_text);
    } catch (const std::exception& e) {
        // When the comparison itself fails the answer is unknown: say why, and ask, so the user can still leave with
        // "No" (and "Yes" shows why saving fails).
        failure = QString::fromUtf8(e.what());
        unsaved = true;
    }
    if (!unsaved) {
        closeWithoutAsking();
        return;
    }
    // The question outlives this method, and its answers run later, when the editor may already be
    // gone. Both callbacks check the pointer first; for a vanished editor the first returns true,
    // as there is nothing left to save.
    const QPointer<ConfigEditor> editor(this);
    new UnsavedChangesPopup(
        QStringLiteral("Unsaved changes"), QStringLiteral("Do you want to save the changes?"),
        [editor] { return !editor || editor->saveXml(); },
        [editor] {
            if (editor) editor->closeWithoutAsking();
        });
    // Shown after the question, so that it is read first.
    if (!failure.isEmpty()) message_windows::showError(QStringLiteral("Checking for unsaved changes"), failure);
}

void ConfigEditor::closeWithoutAsking()
{
    // Must be set before close(), which calls closeEvent directly; otherwise that would refuse the
    // close and queue onClosing again.
    m_close_confirmed = true;
    close();
}

// Closing takes two passes. The first is refused and queues onClosing; when that or the user's
// answer leads to closeWithoutAsking, the second finds m_close_confirmed set and is accepted.
void ConfigEditor::closeEvent(QCloseEvent* event)
{
    if (m_close_confirmed) {
        event->accept();
        return;
    }
    // Asking may open further windows; that happens after this event has been answered.
    event->ignore();
    // Queued with the editor as receiver, so Qt drops the call if the editor is destroyed before
    // it runs.
    QMetaObject::invokeMethod(this, &ConfigEditor::onClosing, Qt::QueuedConnection);
}
