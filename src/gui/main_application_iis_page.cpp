// main_application_iis_page.cpp: the main window's IIS page (declared in main_application.h), the wizard's last page,
// which lists the product's IIS applications and creates or updates them in the IIS site and application pool that
// the administrator gives.
#include "main_application.h"
#include "wizard_application.h"

#include "app_data.h"
#include "background_task.h"
#include "configuration_parameter_manager.h"
#include "file_selector_widget.h"
#include "iis_apps_manager.h"
#include "message_windows.h"
#include "pack.h"
#include "popups.h"
#include "widget_style.h"
#include "window_pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QString IIS_TASK = QStringLiteral("IIS App creation");

// What the result window of the IIS set-up says: the script's output, or, for a failure without any output to
// show, what is known (an empty "Error" says nothing at all).
QString resultMessage(int exitCode, const QString& output)
{
    if (exitCode == 0 || !output.trimmed().isEmpty()) return output;
    return QStringLiteral("PowerShell ended with exit code %1 and wrote no output.").arg(exitCode);
}

// An IIS application name: the whole name where the page has room for it, otherwise elided in the middle, and the
// whole name as its tooltip. An administrator's name of hundreds of characters must not widen the window (and every
// other page with it) beyond the screen.
class ElidedNameLabel : public QLabel
{
  public:
    ElidedNameLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Asks for no more room than the rest of the page needs anyway; a longer name gives way.
    QSize minimumSizeHint() const override
    {
        const QSize whole = QLabel::minimumSizeHint();
        return {std::min(whole.width(), widget_style::charsWidth(this, MINIMUM_CHARACTERS)), whole.height()};
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                              foregroundRole());
    }

  private:
    static constexpr double MINIMUM_CHARACTERS = 20;
};

// A row of the page: a label and, 10 pixels to its right, an entry of 50 characters.
QFrame* entryRow(QWidget* root, const QString& frameName, QLabel*& label, const QString& labelName,
                 const QString& labelText, QLineEdit*& entry, const QString& entryName, const QString& value)
{
    QFrame* frame = widget_style::groovedFrame(root, frameName);
    label = widget_style::plainLabel(labelText, frame, labelName);
    entry = new QLineEdit(value, frame);
    entry->setObjectName(entryName);
    entry->setFixedWidth(widget_style::charsWidth(entry, 50) + 8);
    auto* row = new QHBoxLayout(frame);
    const int inner = 5 + frame->lineWidth();
    row->setContentsMargins(inner, inner, inner, inner);
    row->setSpacing(10);
    row->addWidget(label);
    row->addWidget(entry);
    row->addStretch(1);
    return frame;
}

pack::Options packedAt(int left, int top, int right, int bottom, bool fill_x)
{
    pack::Options options;
    options.left = left;
    options.top = top;
    options.right = right;
    options.bottom = bottom;
    options.fill_x = fill_x;
    options.anchor = Qt::AlignLeft;
    return options;
}

// The heading frame: the title and the text under it.
QFrame* headingFrame(QWidget* root, QLabel*& title, QLabel*& text)
{
    auto* frame = new QFrame(root);
    frame->setObjectName(QStringLiteral("fr_create_IIS_text"));
    auto* heading = new QVBoxLayout(frame);
    heading->setContentsMargins(5, 5, 5, 5);
    heading->setSpacing(0);
    title = widget_style::plainLabel(QStringLiteral("Create IIS-Applications"), frame,
                                     QStringLiteral("lbl_create_IIS_title"));
    QFont titleFont = title->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    title->setFont(titleFont);
    title->setContentsMargins(0, 10, 0, 10);
    heading->addWidget(title, 0, Qt::AlignLeft);
    text = widget_style::plainLabel(
        QStringLiteral("By clicking \"Create\", the IIS-Applications listed below will be created.\nIf "
                       "IIS-Applications with these names already exist, they will be updated."),
        frame, QStringLiteral("lbl_create_IIS_text"));
    heading->addWidget(text, 0, Qt::AlignLeft);
    return frame;
}

// The list frame: per IIS application its label, the picture and its name.
QFrame* applicationList(QWidget* root, const std::vector<std::pair<std::string, std::string>>& apps,
                        const QPixmap& icon)
{
    QFrame* frame = widget_style::groovedFrame(root, QStringLiteral("fr_create_IIS_text_list"));
    auto* list = new QGridLayout(frame);
    const int inner = 5 + frame->lineWidth();
    list->setContentsMargins(inner, inner, inner, inner);
    list->setHorizontalSpacing(0);
    // The names' column takes what the frame has left; a name shorter than that keeps to the left.
    list->setColumnStretch(2, 1);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto& [label, name] = apps[i];
        const int row = static_cast<int>(i);
        const QString number = QString::number(row);
        list->addWidget(widget_style::plainLabel(QString::fromStdString(label) + QLatin1Char(':'), frame,
                                                 QStringLiteral("lbl_iis_app_label_") + number),
                        row, 0, Qt::AlignLeft);
        QLabel* picture = widget_style::plainLabel(QString(), frame, QStringLiteral("img_iis_app_") + number);
        picture->setPixmap(icon);
        picture->setContentsMargins(7, 0, 0, 0);
        list->addWidget(picture, row, 1, Qt::AlignLeft);
        auto* shown = new ElidedNameLabel(QString::fromStdString(name), frame);
        shown->setObjectName(QStringLiteral("lbl_iis_app_name_") + number);
        list->addWidget(shown, row, 2);
    }
    return frame;
}

QFrame* siteRow(QWidget* root, QLabel*& label, QLineEdit*& entry)
{
    return entryRow(root, QStringLiteral("fr_site_entry"), label, QStringLiteral("lbl_site_name"),
                    QStringLiteral("IIS Site:                      "), entry, QStringLiteral("ent_site_name"),
                    QStringLiteral("Default Web Site"));
}

QFrame* poolRow(QWidget* root, QLabel*& label, QLineEdit*& entry)
{
    return entryRow(root, QStringLiteral("fr_apppool_entry"), label, QStringLiteral("lbl_apppool_name"),
                    QStringLiteral("IIS App Pool Name:"), entry, QStringLiteral("ent_apppool_name"),
                    QStringLiteral("Tarvik"));
}

// The root folder of the IIS applications with the "Create /\nUpdate" button on its right.
FileSelectorWidget* folderSelector(QWidget* root, const QString& folder, QPushButton*& create)
{
    auto* selector = new FileSelectorWidget(root, QStringLiteral("Rootfolder for IIS Applications:"), folder, 45);
    selector->setObjectName(QStringLiteral("fr_IIS_path"));
    create = new QPushButton(QStringLiteral("Create /\n&Update"), selector->fr_right);
    create->setObjectName(QStringLiteral("btn_generate_iis_apps"));
    widget_style::setButtonWidthChars(create, 13);
    auto* right = new QVBoxLayout(selector->fr_right);
    right->setContentsMargins(0, 5, 0, 5);
    right->addWidget(create);
    return selector;
}

// The site and pool rows' labels take the width of the wider one, so that both entries start at the same place
// (their texts alone line up only in a font whose blanks are as wide as the letters they stand for).
void alignRows(QLabel* siteLabel, QLabel* poolLabel)
{
    const int width = std::max(siteLabel->sizeHint().width(), poolLabel->sizeHint().width());
    siteLabel->setFixedWidth(width);
    poolLabel->setFixedWidth(width);
}

// Top to bottom; the navigation bar follows at the bottom of the window.
void packPage(QFrame* heading, QFrame* list, QFrame* site, QFrame* pool, FileSelectorWidget* folder)
{
    pack::pack(heading, packedAt(5, 2, 5, 2, false));
    pack::pack(list, packedAt(10, 10, 10, 0, true));
    pack::pack(site, packedAt(10, 10, 10, 0, true));
    pack::pack(pool, packedAt(10, 10, 10, 0, true));
    pack::pack(folder, packedAt(10, 10, 10, 5, true));
}

} // namespace

void MainApplication::initIISGeneratorWindow()
{
    // Everything that can fail is read before anything is built, so a failed visit leaves no half-built page.
    IIS_app_name_list.clear();
    const std::vector<std::pair<std::string, std::string>> apps =
        iis_apps_manager::readIISAppNames(wizard_application::current());
    if (!iis_apps_manager::enoughIISAppNames(apps.size())) {
        throw std::runtime_error(std::string(app_data::CONFIG_FILENAME) +
                                 ": the \"IIS-Applications\" paragraph lists " + std::to_string(apps.size()) +
                                 (apps.size() == 1 ? " IIS application" : " IIS applications") +
                                 ", but three are needed (web app, web API, report templates).");
    }
    const QPixmap icon =
        window_pictures::loadPicture(QString::fromUtf8(app_data::IISAPP_ICON_FILENAME), 2, root->devicePixelRatioF());
    img_IISApp = icon;

    pack::renew(fr_create_IIS_text, headingFrame(root, lbl_create_IIS_title, lbl_create_IIS_text));
    pack::renew(fr_create_IIS_text_list, applicationList(root, apps, img_IISApp));
    for (const auto& app : apps)
        IIS_app_name_list.push_back(app.second);

    if (!fr_site_entry) fr_site_entry = siteRow(root, lbl_site_name, ent_site_name);
    if (!fr_apppool_entry) fr_apppool_entry = poolRow(root, lbl_apppool_name, ent_apppool_name);
    alignRows(lbl_site_name, lbl_apppool_name);
    if (!fr_IIS_path) {
        const std::string importFolder =
            configuration_parameter_manager::readRootFolderpaths(wizard_application::current()).second;
        fr_IIS_path = folderSelector(root, QString::fromStdString(importFolder), btn_generate_iis_apps);
        connect(btn_generate_iis_apps, &QPushButton::clicked, this, &MainApplication::btnGenerateIISApps);
    } else if (fr_IIS_path->get_value().isEmpty()) {
        fr_IIS_path->set_value(QString::fromStdString(
            configuration_parameter_manager::readRootFolderpaths(wizard_application::current()).second));
    }

    createNavigationBar([this] { backInIISGeneratorWindow(); }, QStringLiteral("&Finish"),
                        [this] { closeWindow(root); });

    packPage(fr_create_IIS_text, fr_create_IIS_text_list, fr_site_entry, fr_apppool_entry, fr_IIS_path);
}

int MainApplication::iisPageWidth() const
{
    // The page is built on a window of its own that is never shown, from the same parts and packed the same way.
    QWidget scratch;
    scratch.setFont(root->font());
    QLabel* title = nullptr;
    QLabel* text = nullptr;
    QLabel* siteLabel = nullptr;
    QLineEdit* site = nullptr;
    QLabel* poolLabel = nullptr;
    QLineEdit* pool = nullptr;
    QPushButton* create = nullptr;
    std::vector<std::pair<std::string, std::string>> apps;
    QPixmap icon;
    try {
        apps = iis_apps_manager::readIISAppNames(wizard_application::current());
        icon = window_pictures::loadPicture(QString::fromUtf8(app_data::IISAPP_ICON_FILENAME), 2);
    } catch (...) {
        // The page says what is wrong when it is visited; its list is left out of the measure until then.
        apps.clear();
    }
    QFrame* siteFrame = siteRow(&scratch, siteLabel, site);
    QFrame* poolFrame = poolRow(&scratch, poolLabel, pool);
    alignRows(siteLabel, poolLabel);
    packPage(headingFrame(&scratch, title, text), applicationList(&scratch, apps, icon), siteFrame, poolFrame,
             folderSelector(&scratch, QString(), create));
    return scratch.minimumSizeHint().width();
}

// Tolerates members that a failed show operation did not build yet (null) and frames that are not packed.
void MainApplication::forgetIISGeneratorWindow() const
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

void MainApplication::btnGenerateIISApps() const
{
    // Taken now, unchanged: what is typed while the task runs does not reach it.
    const std::vector<std::string> names = IIS_app_name_list;
    const std::string folder = fr_IIS_path->get_value().toStdString();
    const std::string site = ent_site_name->text().toStdString();
    const std::string pool = ent_apppool_name->text().toStdString();
    if (!iis_apps_manager::enoughIISAppNames(names.size())) {
        message_windows::showError(IIS_TASK,
                                   QStringLiteral("The IIS set-up needs three IIS application names (web app, "
                                                  "web API, report templates) in configurations.xml."));
        return;
    }
    // An empty name would reach the script as '' (the pool as 'IIS:\AppPools\'); nothing is written or run.
    for (const auto& [value, field] : {std::pair{site, "IIS Site"}, std::pair{pool, "IIS App Pool Name"}}) {
        if (QString::fromStdString(value).trimmed().isEmpty()) {
            message_windows::showError(
                IIS_TASK,
                QStringLiteral("The field \"%1\" is empty. Please enter a name.").arg(QString::fromUtf8(field)));
            return;
        }
    }
    // A PowerShell that never returns must not hold the program: "Stop", Esc and closing the busy or the main window
    // offer to end it, with everything it started.
    auto stop = std::make_shared<process_util::StopSignal>();
    message_windows::runReportingErrors(IIS_TASK, [&] {
        runBackgroundTask<std::pair<int, std::string>>(
            root, QStringLiteral("IIS App creation in progress..."), QStringLiteral("Creating the IIS applications..."),
            IIS_TASK,
            [names, folder, site, pool, stop] {
                return iis_apps_manager::CreateIIsApps(wizard_application::current(), names, folder, site, pool,
                                                       stop.get());
            },
            [](const std::pair<int, std::string>& result) {
                new SimpleMessagePopup(result.first == 0 ? QStringLiteral("Success") : QStringLiteral("Error"),
                                       resultMessage(result.first, QString::fromStdString(result.second)));
            },
            StopOffer{QStringLiteral("Stop IIS App creation"),
                      QStringLiteral("The IIS set-up is still running. Do you want to stop it?\nPowerShell and the "
                                     "programs it started will be ended; IIS may be left partly set up."),
                      [stop] { stop->stop(); }});
    });
}
