// main_application_iis_page.cpp: the main window's IIS page (declared in main_application.h), the wizard's last page,
// which lists the product's IIS applications and creates or updates them in the IIS site and application pool that
// the administrator gives.
#include "main_application.h"

#include "app_data.h"
#include "background_task.h"
#include "configuration_parameter_manager.h"
#include "file_selector_widget.h"
#include "iis_apps_manager.h"
#include "pack.h"
#include "popups.h"
#include "window_util.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace {

const QString IIS_TASK = QStringLiteral("IIS App creation");

// A row of the page: a label and, 10 pixels to its right, an entry of 50 characters.
QFrame* entryRow(QWidget* root, const QString& frameName, QLabel*& label, const QString& labelName,
                 const QString& labelText, QLineEdit*& entry, const QString& entryName, const QString& value)
{
    QFrame* frame = window_util::groovedFrame(root, frameName);
    label = window_util::plainLabel(labelText, frame, labelName);
    entry = new QLineEdit(value, frame);
    entry->setObjectName(entryName);
    entry->setFixedWidth(window_util::charsWidth(entry, 50) + 8);
    auto* row = new QHBoxLayout(frame);
    const int inner = 5 + frame->lineWidth();
    row->setContentsMargins(inner, inner, inner, inner);
    row->setSpacing(10);
    row->addWidget(label);
    row->addWidget(entry);
    row->addStretch(1);
    return frame;
}

pack::Options packedAt(int left, int top, int right, int bottom, bool fillX)
{
    pack::Options options;
    options.left = left;
    options.top = top;
    options.right = right;
    options.bottom = bottom;
    options.fillX = fillX;
    options.anchor = Qt::AlignLeft;
    return options;
}

} // namespace

void MainApplication::initIISGeneratorWindow()
{
    // Everything that can fail is read before anything is built, so a failed visit leaves no half-built page.
    IIS_app_name_list.clear();
    const std::vector<std::pair<std::string, std::string>> apps = iis_apps_manager::readIISAppNames();
    if (!iis_apps_manager::enoughIISAppNames(apps.size())) {
        throw std::runtime_error(std::string(app_data::CONFIG_FILENAME) +
                                 ": the \"IIS-Applications\" paragraph lists " + std::to_string(apps.size()) +
                                 (apps.size() == 1 ? " IIS application" : " IIS applications") +
                                 ", but three are needed (web app, web API, report templates).");
    }
    const QPixmap icon = window_util::loadPicture(QString::fromUtf8(app_data::IISAPP_ICON_FILENAME), 2);
    img_IISApp = icon;

    pack::renew(fr_create_IIS_text, new QFrame(root));
    fr_create_IIS_text->setObjectName(QStringLiteral("fr_create_IIS_text"));
    auto* heading = new QVBoxLayout(fr_create_IIS_text);
    heading->setContentsMargins(5, 5, 5, 5);
    heading->setSpacing(0);
    lbl_create_IIS_title = window_util::plainLabel(QStringLiteral("Create IIS-Applications"), fr_create_IIS_text,
                                                   QStringLiteral("lbl_create_IIS_title"));
    QFont titleFont = lbl_create_IIS_title->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    lbl_create_IIS_title->setFont(titleFont);
    lbl_create_IIS_title->setContentsMargins(0, 10, 0, 10);
    heading->addWidget(lbl_create_IIS_title, 0, Qt::AlignLeft);
    lbl_create_IIS_text = window_util::plainLabel(
        QStringLiteral("By clicking \"Create\", the IIS-Applications listed below will be created.\nIf "
                       "IIS-Applications with these names already exist, they will be updated."),
        fr_create_IIS_text, QStringLiteral("lbl_create_IIS_text"));
    heading->addWidget(lbl_create_IIS_text, 0, Qt::AlignLeft);

    pack::renew(fr_create_IIS_text_list, window_util::groovedFrame(root, QStringLiteral("fr_create_IIS_text_list")));
    auto* list = new QGridLayout(fr_create_IIS_text_list);
    const int inner = 5 + fr_create_IIS_text_list->lineWidth();
    list->setContentsMargins(inner, inner, inner, inner);
    list->setHorizontalSpacing(0);
    list->setColumnStretch(3, 1);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto& [label, name] = apps[i];
        const int row = static_cast<int>(i);
        const QString number = QString::number(row);
        list->addWidget(window_util::plainLabel(QString::fromStdString(label) + QLatin1Char(':'),
                                                fr_create_IIS_text_list, QStringLiteral("lbl_iis_app_label_") + number),
                        row, 0, Qt::AlignLeft);
        QLabel* picture =
            window_util::plainLabel(QString(), fr_create_IIS_text_list, QStringLiteral("img_iis_app_") + number);
        picture->setPixmap(img_IISApp);
        picture->setContentsMargins(7, 0, 0, 0);
        list->addWidget(picture, row, 1, Qt::AlignLeft);
        list->addWidget(window_util::plainLabel(QString::fromStdString(name), fr_create_IIS_text_list,
                                                QStringLiteral("lbl_iis_app_name_") + number),
                        row, 2, Qt::AlignLeft);
        IIS_app_name_list.push_back(name);
    }

    if (!fr_site_entry) {
        fr_site_entry = entryRow(root, QStringLiteral("fr_site_entry"), lbl_site_name, QStringLiteral("lbl_site_name"),
                                 QStringLiteral("IIS Site:                      "), ent_site_name,
                                 QStringLiteral("ent_site_name"), QStringLiteral("Default Web Site"));
    }
    if (!fr_apppool_entry) {
        fr_apppool_entry = entryRow(root, QStringLiteral("fr_apppool_entry"), lbl_apppool_name,
                                    QStringLiteral("lbl_apppool_name"), QStringLiteral("IIS App Pool Name:"),
                                    ent_apppool_name, QStringLiteral("ent_apppool_name"), QStringLiteral("Tarvik"));
    }
    if (!fr_IIS_path) {
        const std::string importFolder = configuration_parameter_manager::readRootFolderpaths().second;
        fr_IIS_path = new FileSelectorWidget(root, QStringLiteral("Rootfolder for IIS Applications:"),
                                             QString::fromStdString(importFolder), 45);
        fr_IIS_path->setObjectName(QStringLiteral("fr_IIS_path"));
        btn_generate_iis_apps = new QPushButton(QStringLiteral("Create /\nUpdate"), fr_IIS_path->fr_right);
        btn_generate_iis_apps->setObjectName(QStringLiteral("btn_generate_iis_apps"));
        window_util::setButtonWidthChars(btn_generate_iis_apps, 13);
        auto* right = new QVBoxLayout(fr_IIS_path->fr_right);
        right->setContentsMargins(0, 5, 0, 5);
        right->addWidget(btn_generate_iis_apps);
        connect(btn_generate_iis_apps, &QPushButton::clicked, this, &MainApplication::btnGenerateIISApps);
    } else if (fr_IIS_path->get_value().isEmpty()) {
        fr_IIS_path->set_value(QString::fromStdString(configuration_parameter_manager::readRootFolderpaths().second));
    }

    createNavigationBar([this] { backInIISGeneratorWindow(); }, QStringLiteral("Finish"),
                        [this] { closeWindow(root); });

    pack::pack(fr_create_IIS_text, packedAt(5, 2, 5, 2, false));
    pack::pack(fr_create_IIS_text_list, packedAt(10, 10, 10, 0, true));
    pack::pack(fr_site_entry, packedAt(10, 10, 10, 0, true));
    pack::pack(fr_apppool_entry, packedAt(10, 10, 10, 0, true));
    pack::pack(fr_IIS_path, packedAt(10, 10, 10, 5, true));
}

// Tolerates members that a failed show operation did not build yet (null) and frames that are not packed.
void MainApplication::forgetIISGeneratorWindow()
{
    pack::packForget(fr_create_IIS_text);
    pack::packForget(fr_create_IIS_text_list);
    pack::packForget(fr_site_entry);
    pack::packForget(fr_apppool_entry);
    if (fr_IIS_path) fr_IIS_path->pack_forget();
    pack::packForget(fr_navigate);
}

void MainApplication::backInIISGeneratorWindow()
{
    switchPage(Page::Parameter);
}

void MainApplication::btnGenerateIISApps()
{
    // Taken now, unchanged: what is typed while the task runs does not reach it.
    const std::vector<std::string> names = IIS_app_name_list;
    const std::string folder = fr_IIS_path->get_value().toStdString();
    const std::string site = ent_site_name->text().toStdString();
    const std::string pool = ent_apppool_name->text().toStdString();
    if (!iis_apps_manager::enoughIISAppNames(names.size())) {
        window_util::showError(IIS_TASK, QStringLiteral("The IIS set-up needs three IIS application names (web app, "
                                                        "web API, report templates) in configurations.xml."));
        return;
    }
    // An empty name would reach the script as '' (the pool as 'IIS:\AppPools\'); nothing is written or run.
    for (const auto& [value, field] : {std::pair{site, "IIS Site"}, std::pair{pool, "IIS App Pool Name"}}) {
        if (QString::fromStdString(value).trimmed().isEmpty()) {
            window_util::showError(
                IIS_TASK,
                QStringLiteral("The field \"%1\" is empty. Please enter a name.").arg(QString::fromUtf8(field)));
            return;
        }
    }
    window_util::runReportingErrors(IIS_TASK, [&] {
        runBackgroundTask<std::pair<int, std::string>>(
            root, QStringLiteral("IIS App creation in progress..."), IIS_TASK,
            [names, folder, site, pool] { return iis_apps_manager::CreateIIsApps(names, folder, site, pool); },
            [](const std::pair<int, std::string>& result) {
                new SimpleMessagePopup(result.first == 0 ? QStringLiteral("Success") : QStringLiteral("Error"),
                                       QString::fromStdString(result.second));
            });
    });
}
