// editor_test_util.h: configurations.xml and database lists for the editor tests, and the editor test set-up: an
// editor left open is closed without asking.
#pragma once

#include "window_test_case.h"

#include "config_editor.h"
#include "configuration_editor_data.h"
#include "database_parameter_manager.h"
#include "databases_section.h"
#include "editor_textbox.h"
#include "popups.h"
#include "xml_text.h"

#include <QApplication>
#include <QLabel>
#include <QPointF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editor_test {

namespace fs = std::filesystem;
namespace ced = configuration_editor_data;
namespace dpm = database_parameter_manager;

// A parameter element: name and text (absent: an element without text).
struct Param
{
    std::string name;
    std::optional<std::string> text;
};

// configurations.xml with one group "Required" holding paragraph "Values" with params, and, when databases is
// given, a paragraph "Databases" with the "Databases" parameter.
inline std::string configuration(const std::vector<Param>& params, const std::optional<std::string>& databases)
{
    std::string xml = "<configurations>\n\t<parameters>\n\t\t<priority name=\"Required\">\n\t\t\t<p name=\"Values\">\n";
    for (const Param& param : params) {
        xml += "\t\t\t\t<parameter name=\"" + xmlEscaped(param.name) + "\"";
        xml += param.text ? ">" + xmlEscaped(*param.text) + "</parameter>\n" : "/>\n";
    }
    xml += "\t\t\t</p>\n";
    if (databases) {
        // The database list is itself a document, held here as the escaped text of one parameter.
        // Pass the unescaped text, such as the result of list(); escaping it beforehand would
        // escape it twice.
        xml += "\t\t\t<p name=\"Databases\">\n\t\t\t\t<parameter name=\"Databases\">" + xmlEscaped(*databases) +
               "</parameter>\n\t\t\t</p>\n";
    }
    xml += "\t\t</priority>\n\t</parameters>\n</configurations>";
    return xml;
}

// A record with fixed values for all but the alias, the connection and the report types. The
// values are given by position, so they depend on the order of DatabaseRecord's members.
inline dpm::DatabaseRecord database(const std::string& alias, const std::string& connection,
                                    std::vector<dpm::ReportType> report_types = {})
{
    return {alias, "MSSQL", "", connection, "", true, false, true, std::move(report_types)};
}

// Uses the application's own writer, so the text can be compared with what the editor stores or
// passed to configuration() as databases.
inline std::string list(const dpm::DatabasesList& records)
{
    return dpm::createTreeFromDatabasesList(records);
}

// Empty when no such popup is open, so a test that expects a message fails on the comparison
// instead of on a null pointer.
inline QString popupMessage()
{
    auto* popup = gui_test::topLevel<SimpleMessagePopup>(QStringLiteral("SimpleMessagePopup"));
    return popup ? popup->lbl_message->text() : QString();
}

// The number of display lines the box's text takes at its current width.
inline int displayLines(EditorTextBox* box)
{
    int lines = 0;
    // A block is one paragraph, and its layout holds one line for each wrapped row: a paragraph
    // wrapped into three rows and a short one give 4. A block not yet laid out adds 0.
    for (QTextBlock block = box->document()->firstBlock(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// Sends a wheel turn to the middle of the widget. Delta is the vertical angle in eighths of a
// degree, so 120 is one notch of a usual mouse, and a positive value turns away from the user.
// sendEvent delivers at once, so the effect can be checked on return and the event can live on the
// stack.
inline void wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

class EditorTestCase : public WindowTestCase
{
  protected:
    fs::path app() const { return folder->app(); }
    fs::path downloads() const { return folder->downloads(); }

    std::string stored() const { return readFile(app() / "configurations.xml"); }
    std::string workingCopy() const { return readFile(app() / "configurations_databases.xml"); }
    // Parses the file again on each call and takes the first parameter of that name. The path is
    // relative, so the current directory must be the application folder, whereas stored() builds
    // the full path. The warning tells a missing parameter from one whose value is merely
    // unexpected.
    std::optional<std::string> storedValue(const std::string& name) const
    {
        for (const auto& value : ced::readParameters("configurations.xml"))
            if (value.name == name) return value.text;
        qWarning("no parameter %s", name.c_str());
        return std::nullopt;
    }

    void useConfiguration(const std::string& xml) { writeFile(app() / "configurations.xml", xml); }

    // The editor has no parent, which makes it a top-level widget; that is how beforeClosing finds
    // it, so a test may leave it open.
    ConfigEditor* openEditor()
    {
        auto* editor = new ConfigEditor(nullptr);
        return editor;
    }

    // Looks up with at(), so a mistyped name does not quietly add an empty entry to the editor's
    // own map.
    static EditorTextBox* box(ConfigEditor* editor, const std::string& name)
    {
        return editor->parameter_textbox_dict.at(name);
    }

    static DatabasesSection* section(ConfigEditor* editor) { return editor->databases_section; }

    static std::vector<std::string> aliasesInList(ConfigEditor* editor)
    {
        std::vector<std::string> aliases;
        // The marker keeps a record without an alias apart from one whose alias is empty.
        for (const auto& record : section(editor)->records())
            aliases.push_back(record.alias.value_or("<absent>"));
        return aliases;
    }

    // The top edge of the view as a share of the whole content, whose height is maximum plus one
    // page. With value 300, maximum 900 and page 300 it is 300 / 1200 = 0.25; scrolled to the end
    // it is 0.75, not 1.
    static double scrollFraction(ConfigEditor* editor)
    {
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        return static_cast<double>(bar->value()) / (bar->maximum() + bar->pageStep());
    }

    // An editor would ask about unsaved changes; it is closed without asking, every other window as usual.
    void beforeClosing() override
    {
        // topLevelWidgets returns a list of its own, so closing an editor does not change what the
        // loop walks over.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* editor = qobject_cast<ConfigEditor*>(window)) editor->closeWithoutAsking();
        }
    }
    // Keeps processing events until no editor is left or the wait times out, since a closed window
    // may be deleted only later by the event loop; an editor that stays fails the test instead of
    // leaking into the next.
    void afterClosing() override { QTRY_COMPARE(gui_test::countTopLevels(QStringLiteral("ConfigEditor")), 0); }
};

} // namespace editor_test
