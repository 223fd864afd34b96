// main_application.cpp: the main window, the two transfer pages and the navigation between the pages.
#include "main_application.h"

#include "app_data.h"
#include "background_task.h"
#include "config_editor.h"
#include "configuration_parameter_manager.h"
#include "file_selector_widget.h"
#include "import_backup.h"
#include "import_export_popup.h"
#include "installer_utils.h"
#include "message_windows.h"
#include "operation_lock.h"
#include "option_menu.h"
#include "pack.h"
#include "platform.h"
#include "platform_files.h"
#include "popups.h"
#include "transfer_messages.h"
#include "transfer_run.h"
#include "widget_style.h"
#include "window_pictures.h"
#include "window_placement.h"
#include "window_setup.h"
#include "wizard_application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds the main window and moves the user through its pages by hiding one set of packed frames
// and showing another. Both transfer pages share the same widgets and differ only in their
// navigation bar. switchPage drives every page change through hidePage and showPage and goes back
// to the old frames when showing fails. Export and import read the page's fields on the UI thread,
// run on a worker and end in an ImportExportPopup. m_page names the page on screen and changes
// only once the new page is completely built.
QString pageName(MainApplication::Page page)
{
    switch (page) {
    case MainApplication::Page::Parameter:
        return QStringLiteral("the parameter page");
    case MainApplication::Page::DatabaseParameter:
        return QStringLiteral("the database parameter page");
    case MainApplication::Page::IISGenerator:
        return QStringLiteral("the IIS page");
    }
    // Reached only by a value outside the enumeration, since each named page returns inside the
    // switch; the name is then empty.
    return {};
}

// Closes the main window's secondary windows together with it, and ends the event loop.
class RootCloseFilter : public QObject
{
  public:
    using QObject::QObject;

  protected:
    // Acts on the close event and then lets it through: the base filter returns false, so the main
    // window still handles its own closing. Events of other types pass untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // The watched window is left out because it is already in the middle of closing;
                // hidden windows need no close.
                if (window != watched && window->isVisible()) window->close();
            }
            // After this, exec returns in main, which calls waitForBackgroundTasks before the
            // process ends.
            QCoreApplication::quit();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The controller is a QObject child of the window, and the window deletes itself when closed, so
// both go together. Code that may run later than that, such as the worker in runTransferTask, must
// not rely on a plain this pointer.
MainApplication::MainApplication(QWidget* window) : QObject(window), root(window)
{
    setObjectName(QStringLiteral("MainApplication"));
    root->setObjectName(QStringLiteral("root"));
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->resize(450, 500);
    root->setWindowTitle(QStringLiteral(" Tarvik Installer"));
    window_pictures::applyWindowIcon(root);
    root->installEventFilter(new RootCloseFilter(this));
    window_placement::setMainWindow(root);
    window_setup::enterPressesFocusedButton(root);
    // The first page is built directly rather than through switchPage, as there is no earlier page
    // to return to. An exception here therefore leaves the constructor.
    initParameterWindow();
    m_page = Page::Parameter;
    // One width for all pages, the widest page's, so that changing pages never makes the window wider or narrower;
    // never wider than the screen, where "Next >" and "Close" could not be reached.
    const int widest = std::max({root->width(), root->minimumSizeHint().width(), iisPageWidth()});
    // With a widest page of 700 pixels the window becomes 700 wide on a 1920-pixel screen but 640
    // on a 640-pixel one. The height is not touched.
    root->resize(std::min(widest, window_placement::availableScreenArea(root).width()), root->height());
    focusFirstField();
    root->show();
}

// Depends on m_page, so it must run after m_page has been set to the page now shown. On both
// transfer pages the first field is the export folder entry.
void MainApplication::focusFirstField()
{
    QWidget* first = m_page == Page::IISGenerator ? static_cast<QWidget*>(ent_site_name)
                                                  : static_cast<QWidget*>(fr_export->ent_folderpath);
    // A field that has not been built is null, and the focus then stays where it was.
    if (first) first->setFocus();
}

// The folder selectors are built once and kept, so typed folders and chosen versions survive a
// page change. The arrows and the file frame are made anew on each visit. buildTransferArrows must
// come before buildConfigFileFrame, because it loads img_file, which the latter displays.
void MainApplication::buildTransferPage()
{
    if (!fr_export || !fr_import) buildFolderSelectors();
    buildTransferArrows();
    buildConfigFileFrame();

    // The order of these calls is the order on screen from top to bottom: export folder, arrow,
    // configuration file, arrow, import folder.
    fr_export->pack(10, 10);
    pack::pack(fr_export_arrow, pack::Options{});
    pack::pack(fr_txt, pack::padded(10, 10));
    pack::pack(fr_import_arrow, pack::Options{});
    fr_import->pack(10, 10);
}

void MainApplication::buildFolderSelectors()
{
    // Folders and versions are read before the first widget is created, so a failed read leaves
    // the selector members as they were.
    const auto [exportFolder, importFolder] =
        configuration_parameter_manager::readRootFolderpaths(wizard_application::current());
    const auto [exportVersion, importVersion] =
        configuration_parameter_manager::readTRVVersions(wizard_application::current());
    QStringList versions;
    for (const std::string& version : wizard_application::current().catalogue().versions_list)
        versions << QString::fromStdString(version);

    // The widget parameters are references to pointers, so each call fills the members it was
    // given. Label and menu are children of the selector's free right frame and therefore live
    // exactly as long as the selector.
    const auto makeSelector = [&](FileSelectorWidget*& selector, QLabel*& label, OptionMenu*& menu, const QString& name,
                                  const QString& text, const std::string& folder, const std::string& version) {
        selector = new FileSelectorWidget(root, text, QString::fromStdString(folder), 47);
        selector->setObjectName(QStringLiteral("fr_") + name);
        label = new QLabel(QStringLiteral("  Version:"), selector->fr_right);
        label->setObjectName(QStringLiteral("lbl_") + name + QStringLiteral("_version"));
        menu = new OptionMenu(selector->fr_right, versions, QString::fromStdString(version));
        menu->setObjectName(QStringLiteral("opt_") + name);
        auto* column = new QVBoxLayout(selector->fr_right);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(label, 0, Qt::AlignLeft);
        column->addWidget(menu, 0, Qt::AlignLeft);
    };
    makeSelector(fr_export, lbl_export_version, opt_export, QStringLiteral("export"),
                 QStringLiteral("Rootfolder for export:"), exportFolder, exportVersion);
    makeSelector(fr_import, lbl_import_version, opt_import, QStringLiteral("import"),
                 QStringLiteral("Rootfolder for import:"), importFolder, importVersion);
}

void MainApplication::buildTransferArrows()
{
    // Pictures are read again on every visit; both are read before anything new is built.
    const qreal ratio = root->devicePixelRatioF();
    const QPixmap arrow = window_pictures::loadPicture(QString::fromUtf8(app_data::ARROW_DOWN_FILENAME), 8, ratio);
    const QPixmap file = window_pictures::loadPicture(QString::fromUtf8(app_data::FILE_IMAGE_FILENAME), 10, ratio);
    // Reached only when both pictures have loaded; a failure above leaves the old pictures and
    // frames in place, which switchPage needs in order to bring the previous page back.
    img_arrow = arrow;
    img_file = file;

    const auto makeArrow = [&](PlaceFrame*& frame, QLabel*& picture, QPushButton*& button, const QString& frameName,
                               const QString& pictureName, const QString& buttonName, const QString& text) {
        // From here on the frame member names the new frame; the picture and button members are
        // replaced along with it, so pointers to the old ones must not be kept across visits.
        pack::renew(frame, new PlaceFrame(root));
        frame->setObjectName(frameName);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(10, 10, 10, 10);
        picture = new QLabel(frame);
        picture->setObjectName(pictureName);
        picture->setPixmap(img_arrow);
        layout->addWidget(picture);
        button = new QPushButton(text, frame);
        button->setObjectName(buttonName);
        // The button is placed by the frame and not added to the layout, so the layout takes its
        // size from the picture alone and the button can lie over it.
        frame->placeTopCentre(button, 0.5, 0.25);
    };
    makeArrow(fr_export_arrow, arrow_image, btn_export, QStringLiteral("fr_export_arrow"),
              QStringLiteral("arrow_image"), QStringLiteral("btn_export"), QStringLiteral("e&xport"));
    makeArrow(fr_import_arrow, arrow_image_2, btn_import, QStringLiteral("fr_import_arrow"),
              QStringLiteral("arrow_image_2"), QStringLiteral("btn_import"), QStringLiteral("&import"));
    // The buttons are new on each visit, so they have to be connected each time; the connections
    // of the old ones end with those buttons.
    connect(btn_export, &QPushButton::clicked, this, &MainApplication::BtnExportButton);
    connect(btn_import, &QPushButton::clicked, this, &MainApplication::BtnImportButton);
}

void MainApplication::buildConfigFileFrame()
{
    pack::renew(fr_txt, widget_style::groovedFrame(root));
    fr_txt->setObjectName(QStringLiteral("fr_txt"));
    auto* grid = new QGridLayout(fr_txt);
    const int inner = 5 + fr_txt->lineWidth();
    grid->setContentsMargins(inner, inner, inner, inner);
    grid->setSpacing(0);
    file_image = new QLabel(fr_txt);
    file_image->setObjectName(QStringLiteral("file_image"));
    file_image->setPixmap(img_file);
    // The picture covers rows 0 to 2, and the file name goes into row 3 below it.
    grid->addWidget(file_image, 0, 0, 3, 1, Qt::AlignCenter);
    // The "edit" button lies over the lower part of the picture, 5 pixels above its bottom edge.
    auto* editHolder = new QWidget(fr_txt);
    editHolder->setObjectName(QStringLiteral("fr_edit_holder"));
    auto* editLayout = new QHBoxLayout(editHolder);
    editLayout->setContentsMargins(0, 0, 0, 5);
    btn_edit = new QPushButton(QStringLiteral("&edit"), editHolder);
    btn_edit->setObjectName(QStringLiteral("btn_edit"));
    widget_style::setButtonWidthChars(btn_edit, 3.5);
    editLayout->addWidget(btn_edit);
    // The holder shares row 2 with the picture. It was created after the picture under the same
    // parent, so it is stacked on top and the button stays visible and clickable.
    grid->addWidget(editHolder, 2, 0, Qt::AlignHCenter | Qt::AlignBottom);
    lbl_txt_filename = new QLabel(QString::fromUtf8(app_data::CONFIG_FILENAME), fr_txt);
    lbl_txt_filename->setObjectName(QStringLiteral("lbl_txt_filename"));
    grid->addWidget(lbl_txt_filename, 3, 0, Qt::AlignHCenter);
    connect(btn_edit, &QPushButton::clicked, this, &MainApplication::openConfigEditor);
}

// Takes the frames off the window without deleting them, so that switchPage can show them again.
// The two selectors are checked first because pack_forget is called on the object itself.
void MainApplication::forgetTransferPage() const
{
    if (fr_export) fr_export->pack_forget();
    pack::packForget(fr_export_arrow);
    pack::packForget(fr_txt);
    pack::packForget(fr_import_arrow);
    if (fr_import) fr_import->pack_forget();
    pack::packForget(fr_navigate);
}

// Replaces the bar with one for the page being shown. An empty back function means there is no
// earlier page, and the button is then disabled rather than left out, so the row keeps its shape
// on all pages.
void MainApplication::createNavigationBar(const std::function<void()>& back, const QString& middleText,
                                          const std::function<void()>& middle)
{
    pack::renew(fr_navigate, widget_style::groovedFrame(root));
    fr_navigate->setObjectName(QStringLiteral("fr_navigate"));
    auto* row = new QHBoxLayout(fr_navigate);
    const int line = fr_navigate->lineWidth();
    // The line width is added to each margin: a line of 1 pixel gives 11 at the sides and 16 above
    // and below.
    row->setContentsMargins(10 + line, 15 + line, 10 + line, 15 + line);
    row->setSpacing(0);

    btn_back = new QPushButton(QStringLiteral("< &Back"), fr_navigate);
    btn_back->setObjectName(QStringLiteral("btn_back"));
    auto* middleButton = new QPushButton(middleText, fr_navigate);
    const bool finish = middleText == QStringLiteral("&Finish");
    middleButton->setObjectName(finish ? QStringLiteral("btn_finish") : QStringLiteral("btn_next"));
    btn_next = finish ? nullptr : middleButton;
    btn_finish = finish ? middleButton : nullptr;
    btn_close = new QPushButton(QStringLiteral("&Close"), fr_navigate);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    for (QPushButton* button : {btn_back, middleButton, btn_close})
        widget_style::setButtonWidthChars(button, 10);

    // The stretch takes up the spare width and pushes the buttons to the right edge.
    row->addStretch(1);
    row->addWidget(btn_back);
    row->addWidget(middleButton);
    row->addSpacing(4);
    row->addWidget(btn_close);

    if (back) {
        // connect stores its own copy of the function, so the caller's temporary may end when this
        // method returns. With this as context, the connection is dropped if the controller is
        // destroyed.
        connect(btn_back, &QPushButton::clicked, this, back);
    } else {
        btn_back->setEnabled(false);
    }
    connect(middleButton, &QPushButton::clicked, this, middle);
    // Closing goes through the window's close event, so RootCloseFilter also closes the secondary
    // windows.
    connect(btn_close, &QPushButton::clicked, this, [this] { closeWindow(root); });

    pack::Options options;
    options.fill_x = true;
    options.at_bottom = true;
    pack::pack(fr_navigate, options);
}

void MainApplication::initParameterWindow()
{
    buildTransferPage();
    createNavigationBar({}, QStringLiteral("&Next >"), [this] { nextInParameterWindow(); });
    // Has to come last, because the tab order includes buttons of both the transfer page and the
    // navigation bar.
    setTransferTabOrder();
}

void MainApplication::setTransferTabOrder()
{
    // As on screen, top to bottom; the buttons built anew on each visit would otherwise come after the kept ones.
    const QList<QWidget*> order{
        fr_export->ent_folderpath, fr_export->btn_select_folderpath, opt_export, btn_export, btn_edit, btn_import,
        fr_import->ent_folderpath, fr_import->btn_select_folderpath, opt_import, btn_back,   btn_next, btn_close};
    // Links each widget to the one before it; the 12 widgets give 11 pairs. All of them must exist
    // by now.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainApplication::forgetParameterWindow()
{
    forgetTransferPage();
}

// Same content as the parameter page, including the kept selectors; here "Back" works and "Next"
// leads to the IIS page.
void MainApplication::initDatabaseParameterWindow()
{
    buildTransferPage();
    createNavigationBar([this] { backInDatabaseParameterWindow(); }, QStringLiteral("&Next >"),
                        [this] { nextInDatabaseParameterWindow(); });
    setTransferTabOrder();
}

void MainApplication::forgetDatabaseParameterWindow()
{
    forgetTransferPage();
}

void MainApplication::showPage(Page page)
{
    switch (page) {
    case Page::Parameter:
        initParameterWindow();
        break;
    case Page::DatabaseParameter:
        initDatabaseParameterWindow();
        break;
    case Page::IISGenerator:
        initIISGeneratorWindow();
        break;
    }
}

void MainApplication::hidePage(Page page)
{
    switch (page) {
    case Page::Parameter:
        forgetParameterWindow();
        break;
    case Page::DatabaseParameter:
        forgetDatabaseParameterWindow();
        break;
    case Page::IISGenerator:
        forgetIISGeneratorWindow();
        break;
    }
}

// Either ends on the next page or returns to the previous one with an error message. Exceptions
// from building the page stop here and do not reach the button's click handler.
void MainApplication::switchPage(Page next)
{
    const Page previous = m_page;
    // The frames of the page being left are only hidden, so a failed change shows them again as they were. Building
    // them anew would read the same pictures and files that may just have failed. The show operations read
    // everything that can fail before they replace a frame, so the members still name the previous visit's widgets.
    const pack::Snapshot shown = pack::snapshot(root);
    // The snapshot must be taken before this call; afterwards the frames are off the window and
    // there would be nothing left to record.
    hidePage(previous);
    try {
        showPage(next);
        // Set only after showPage has succeeded, so a failure leaves m_page on the old page;
        // focusFirstField then reads the new value.
        m_page = next;
        focusFirstField();
    } catch (...) {
        const QString reason = message_windows::exceptionText(std::current_exception());
        // The old page is put back before the error is shown, so the user is not left with an
        // empty window behind the message.
        pack::restore(root, shown);
        message_windows::showError(QStringLiteral("Showing ") + pageName(next), reason);
    }
}

void MainApplication::nextInParameterWindow()
{
    // If saving fails, the error has been reported and the user stays on this page with the
    // entered values intact.
    if (!message_windows::runReportingErrors(QStringLiteral("Saving the transfer settings"),
                                             [this] { saveTransferSettings(); })) {
        return;
    }
    switchPage(Page::DatabaseParameter);
}

void MainApplication::nextInDatabaseParameterWindow()
{
    if (!message_windows::runReportingErrors(QStringLiteral("Saving the transfer settings"),
                                             [this] { saveTransferSettings(); })) {
        return;
    }
    switchPage(Page::IISGenerator);
}

void MainApplication::backInDatabaseParameterWindow()
{
    switchPage(Page::Parameter);
}

// Reads the widgets directly, so it may only be called on the UI thread. It throws when the lock
// or the write fails, and each caller decides how to report that. The locks are a local object and
// are held until the write has finished.
void MainApplication::saveTransferSettings() const
{
    // On the window's own thread it does not wait: while another run holds configurations.xml, the "Error" says so.
    const application::Application& app = wizard_application::current();
    operation_lock::Locks locks(std::chrono::milliseconds(0));
    locks.lockApplicationFolder(app);
    configuration_parameter_manager::writeTransferSettings(
        app, {fr_export->get_value().toStdString(), fr_import->get_value().toStdString(),
              opt_export->value().toStdString(), opt_import->value().toStdString()});
}

// Shared by both directions; exporting selects the run and the label used in messages. The outer
// runReportingErrors covers a failure to start the task, while the worker lambda turns expected
// failures into a Shown result. The last lambda opens the popup for either outcome.
void MainApplication::runTransferTask(const QString& busyTitle, const QString& busyText, const QString& failedWhat,
                                      bool exporting)
{
    // The window may be closed while the worker runs. QPointer then becomes null, where a raw
    // pointer would dangle.
    QPointer<MainApplication> self(this);
    const std::chrono::milliseconds lock_wait = m_lock_wait;
    // The label text is copied here, on the UI thread, because the worker must not touch widgets.
    const QString folderLabel = exporting ? fr_export->lbl_folderpath->text() : fr_import->lbl_folderpath->text();
    message_windows::runReportingErrors(failedWhat, [&] {
        runBackgroundTask<transfer_messages::Shown>(
            root, busyTitle, busyText, failedWhat,
            [self, exporting, lock_wait, failedWhat, folderLabel] {
                // The values are read after the busy window has opened, so they cannot change any more.
                const auto settings = onUiThread([self] {
                    // Checked on the UI thread, where the window is also destroyed, so it cannot
                    // disappear between this test and the reads below.
                    if (!self) throw std::runtime_error("the main window was closed");
                    return configuration_parameter_manager::TransferSettingsUpdate{
                        self->fr_export->get_value().toStdString(), self->fr_import->get_value().toStdString(),
                        self->opt_export->value().toStdString(), self->opt_import->value().toStdString()};
                });
                const application::Application& app = wizard_application::current();
                // What went wrong in a way the user can mend is said in full; other failures as "<what> failed".
                try {
                    // This lambda does not capture the controller, so runTransfer has to remain a
                    // static member; from here on the run no longer depends on the window.
                    return runTransfer(app, settings, exporting, lock_wait);
                } catch (const transfer_run::RequestError& error) {
                    // Returned rather than thrown, so a refusal appears in the same result popup
                    // as a success. The three handlers cover only these types; another exception
                    // leaves the lambda.
                    return transfer_messages::requestRefused(failedWhat, folderLabel, error);
                } catch (const configuration_transfer::ImportRefused& refused) {
                    return transfer_messages::importRefused(refused);
                } catch (const transfer_run::ImportFailed& failure) {
                    return transfer_messages::importFailed(failure, app.folder());
                }
            },
            [](const transfer_messages::Shown& shown) {
                new ImportExportPopup(shown.title, shown.message, shown.undo_command);
            });
    });
}

// Runs on the worker thread and works only from its arguments, without widgets. Both folders and
// versions are passed whatever the direction, so an export also stores the import side. Exceptions
// are left to runTransferTask.
transfer_messages::Shown
MainApplication::runTransfer(const application::Application& app,
                             const configuration_parameter_manager::TransferSettingsUpdate& settings, bool exporting,
                             std::chrono::milliseconds lock_wait)
{
    // The same run as the command's: the settings stored first under the locks, the root folder rule, and for an
    // import a backup under backups/ of the application folder (the latest kept).
    if (exporting)
        return transfer_messages::exportDone(
            transfer_run::runExport(app, {std::nullopt, std::nullopt, settings, false, lock_wait, {}}));
    transfer_run::ImportRequest request;
    request.settings = settings;
    // The backup location is built from the application folder, not the current directory.
    request.backup.under = app.path(import_backup::WIZARD_BACKUPS_FOLDERNAME);
    request.backup.keep_latest = import_backup::WIZARD_BACKUPS_KEPT;
    request.lock_wait = lock_wait;
    return transfer_messages::importDone(transfer_run::runImport(app, request), app.folder());
}

void MainApplication::BtnExportButton()
{
    runTransferTask(QStringLiteral("Export in progress..."),
                    QStringLiteral("Reading the configuration out of the installation..."), QStringLiteral("Export"),
                    true);
}

void MainApplication::BtnImportButton()
{
    runTransferTask(QStringLiteral("Import in progress..."),
                    QStringLiteral("Writing the configuration into the installation..."), QStringLiteral("Import"),
                    false);
}

// Decides first whether the file can be written, then saves, then opens the editor, and only then
// reports. For example, while another run holds the lock, saving fails at once, the editor still
// opens, and the save error follows. In read-only mode saving is skipped, so saveFailure stays
// empty.
void MainApplication::openConfigEditor()
{
    // A configurations.xml that its user made read-only opens in a read-only editor, which says so in one line;
    // the settings of the page are not saved (they cannot be), and no "Error" speaks of a save nobody asked for.
    bool read_only = false;
    try {
        platform::checkWritable(wizard_application::current().configPath());
    } catch (const platform::FileError&) {
        read_only = true;
    }
    // Otherwise the editor opens even when the settings cannot be saved (another run holds the file, say), so that
    // the values can at least be read; the "Error" comes over it, to be read first.
    QString saveFailure;
    if (!read_only) {
        try {
            saveTransferSettings();
        } catch (...) {
            saveFailure = message_windows::exceptionText(std::current_exception());
        }
    }
    QString openFailure;
    // Both failures are kept as text and not thrown on, because this runs as a click handler and
    // Qt does not support exceptions passing through its event loop.
    try {
        showConfigEditor(read_only);
    } catch (...) {
        openFailure = message_windows::exceptionText(std::current_exception());
    }
    if (!saveFailure.isEmpty()) message_windows::showError(QStringLiteral("Saving the transfer settings"), saveFailure);
    // A file that cannot be read fails both in the same words; once is enough.
    if (!openFailure.isEmpty() && openFailure != saveFailure)
        message_windows::showError(QStringLiteral("Opening the configurations editor"), openFailure);
}

void MainApplication::showConfigEditor(bool read_only) const
{
    // The pointer is not stored, so the editor has to manage its own lifetime.
    new ConfigEditor(root, read_only);
}

// Accepts null. For the main window this only starts the closing: the close event sets off
// RootCloseFilter, and the deletion follows from WA_DeleteOnClose.
void MainApplication::closeWindow(QWidget* window)
{
    if (window) window->close();
}
