// editor_bench.cpp: how long the configurations editor takes to open, to refit its boxes and to answer a click in its
// databases section, on a generated configurations.xml with 1,000 parameters and 50 databases. Run offscreen on a
// screen wider than 1,420 pixels (QT_QPA_PLATFORM=offscreen:configfile=tests/data/screens/desktop.json).
#include "config_editor.h"
#include "database_parameter_manager.h"
#include "databases_section.h"
#include "editor_textbox.h"
#include "synthetic_installation.h"
#include "xml_text.h"

#include "application.h"
#include "wizard_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dpm = database_parameter_manager;

namespace {

constexpr int PRIORITIES = 10;
constexpr int PARAGRAPHS = 10;
constexpr int PARAMETERS = 10; // per paragraph: 1,000 in all
constexpr int DATABASES = 50;
constexpr int RUNS = 5;
constexpr int LIST_EDITS = 200;

// Values of every kind the editor meets: short, long enough to wrap, several lines, empty.
std::string value(int i)
{
    switch (i % 4) {
    case 0:
        return "value " + std::to_string(i);
    case 1:
        return std::string(150 + i % 100, 'x');
    case 2:
        return "first line " + std::to_string(i) + "\nsecond line\nthird line";
    default:
        return "\n";
    }
}

std::string generatedConfiguration()
{
    dpm::DatabasesList databases;
    for (int d = 0; d < DATABASES; ++d) {
        databases.push_back({"Database " + std::to_string(d),
                             d % 2 ? "PostGIS" : "MSSQL",
                             "D:\\Models\\Model_" + std::to_string(d) + ".ili",
                             "Server=sql" + std::to_string(d) + ";Database=db" + std::to_string(d) +
                                 ";Encrypt=True;TrustServerCertificate=True",
                             "user" + std::to_string(d),
                             true,
                             d % 2 == 0,
                             true,
                             {{"Report A", "RA"}, {"Report B", "RB"}}});
    }
    std::string xml = "<configurations>\n\t<parameters>\n";
    int n = 0;
    for (int p = 0; p < PRIORITIES; ++p) {
        xml += "\t\t<priority name=\"Group " + std::to_string(p) + "\">\n";
        for (int q = 0; q < PARAGRAPHS; ++q) {
            xml += "\t\t\t<p name=\"Paragraph " + std::to_string(p) + "." + std::to_string(q) + "\">\n";
            for (int r = 0; r < PARAMETERS; ++r, ++n) {
                xml += "\t\t\t\t<parameter name=\"Parameter " + std::to_string(n) + "\">" + xmlEscaped(value(n)) +
                       "</parameter>\n";
            }
            xml += "\t\t\t</p>\n";
        }
        xml += "\t\t</priority>\n";
    }
    xml += "\t\t<priority name=\"Connections\">\n\t\t\t<p name=\"Databases\">\n\t\t\t\t<parameter name=\"Databases\">" +
           xmlEscaped(dpm::createTreeFromDatabasesList(databases)) + "</parameter>\n\t\t\t</p>\n\t\t</priority>\n";
    xml += "\t</parameters>\n</configurations>";
    return xml;
}

// Processor time of this thread: on a busy machine it shows what the editor itself costs, apart from waiting.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The database list's part of one "Add Report Type" click, without the widgets: what was typed is set into the list
// value box by box and the report type added in memory; no file is read or written. The report type is taken away
// again, so that every round starts from the same list.
void listPartOfAddReportType(dpm::DatabasesList& list, const dpm::DatabasesList& typed)
{
    using dpm::DatabaseField;
    bool done = true;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const dpm::DatabaseRecord& record = typed[i];
        for (const auto& [field, value] :
             {std::pair{DatabaseField::Alias, &record.alias}, std::pair{DatabaseField::Type, &record.type},
              std::pair{DatabaseField::InterlisModelPath, &record.interlisModelPath},
              std::pair{DatabaseField::ConnectionString, &record.connectionString},
              std::pair{DatabaseField::User, &record.user}})
            done &= dpm::setField(list, i, field, value->value_or("")) == dpm::EditResult::Done;
        for (std::size_t r = 0; r < record.reportTypes.size(); ++r) {
            const dpm::ReportType& report_type = record.reportTypes[r];
            done &= dpm::setReportTypeField(list, i, r, dpm::ReportTypeField::Alias, report_type.alias.value_or("")) ==
                    dpm::EditResult::Done;
            done &= dpm::setReportTypeField(list, i, r, dpm::ReportTypeField::Prefix,
                                            report_type.prefix.value_or("")) == dpm::EditResult::Done;
        }
    }
    done &= dpm::addReportTypeAt(list, 0) == dpm::EditResult::Done;
    done &= dpm::removeReportTypeAt(list, 0, list[0].reportTypes.size() - 1) == dpm::EditResult::Done;
    if (!done) std::abort();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A window never opens larger than its screen, so the editor would open narrower than 1,100 pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->availableGeometry().width() < 1440) {
        std::fprintf(stderr, "editor_bench needs a screen at least 1,440 pixels wide, for example "
                             "QT_QPA_PLATFORM=offscreen:configfile=tests/data/screens/desktop.json\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    std::filesystem::current_path(folder.path().toStdString());
    std::ofstream("configurations.xml", std::ios::binary) << generatedConfiguration();
    wizard_application::use(application::Application(folder.path().toStdString()));

    std::vector<double> show_ms;
    std::vector<double> resize_ms;
    std::vector<double> show_cpu_ms;
    std::vector<double> resize_cpu_ms;
    std::vector<double> click_ms;
    std::vector<double> click_cpu_ms;
    std::size_t boxes = 0;
    dpm::DatabasesList typed;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer clock;
        clock.start();
        double cpu = threadCpuMs();
        auto* editor = new ConfigEditor(nullptr);
        // The first complete show: every pending layout done and the visible part painted.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        editor->repaint();
        show_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        show_cpu_ms.push_back(threadCpuMs() - cpu);
        boxes = editor->parameter_textbox_dict.size() + editor->databases_section->textBoxes().size();

        editor->resize(1420, 600);
        clock.restart();
        cpu = threadCpuMs();
        editor->resize_textboxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        editor->repaint();
        resize_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        resize_cpu_ms.push_back(threadCpuMs() - cpu);
        if (editor->parameter_textbox_dict.begin()->second->widthInCharacters() != 137) {
            std::fprintf(stderr, "the resize pass did not widen the boxes\n");
            return 1;
        }

        // One "Add Report Type" click in the first block: the list changed, the section drawn anew and painted. The
        // report type is taken away again untimed, so that every run starts from the same list.
        clock.restart();
        cpu = threadCpuMs();
        editor->databases_section->btnAddReportType(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        editor->repaint();
        click_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        click_cpu_ms.push_back(threadCpuMs() - cpu);
        if (editor->databases_section->databases_list.front().report_type_boxes.size() != 6) {
            std::fprintf(stderr, "the click did not add a report type\n");
            return 1;
        }
        editor->databases_section->btnRemoveReportType(0, 2);
        typed = editor->databases_section->records();

        editor->closeWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The list's part of a click alone, many times over: the typed values are those of the editor just closed.
    dpm::DatabasesList list = typed;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < LIST_EDITS; ++i)
        listPartOfAddReportType(list, typed);
    const double list_edit_us = static_cast<double>(clock.nsecsElapsed()) / 1e3 / LIST_EDITS;

    std::printf("configurations editor, %d parameters and %d databases (%zu text boxes), %d runs\n",
                PRIORITIES * PARAGRAPHS * PARAMETERS, DATABASES, boxes, RUNS);
    std::printf("first complete show (goal: under 1000 ms): first run %.1f ms, median %.1f ms, best %.1f ms; "
                "processor time median %.1f ms\n",
                show_ms.front(), median(show_ms), *std::min_element(show_ms.begin(), show_ms.end()),
                median(show_cpu_ms));
    std::printf("one resize pass, 1100 -> 1420 pixels (goal: under 100 ms): median %.1f ms, best %.1f ms; "
                "processor time median %.1f ms\n",
                median(resize_ms), *std::min_element(resize_ms.begin(), resize_ms.end()), median(resize_cpu_ms));
    std::printf("one \"Add Report Type\" click, %d databases: median %.1f ms, best %.1f ms; processor time median "
                "%.1f ms\n",
                DATABASES, median(click_ms), *std::min_element(click_ms.begin(), click_ms.end()), median(click_cpu_ms));
    std::printf("the database list's part of that click alone, %d times: %.1f us each\n", LIST_EDITS, list_edit_us);
    return 0;
}
