// main_application.h: the wizard's main window: its pages, their widgets and the navigation between them.
#pragma once

#include "configuration_parameter_manager.h"
#include "operation_lock.h"
#include "transfer_messages.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class FileSelectorWidget;
class OptionMenu;
class PlaceFrame;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class MainApplication : public QObject
{
    Q_OBJECT
  public:
    enum class Page { Parameter, DatabaseParameter, IISGenerator };

    // Sets up root (size, title, icon), shows the parameter page and shows root. Throws when the page cannot be
    // built; the caller then ends the program.
    explicit MainApplication(QWidget* window);

    // Pages: each show operation builds or re-shows its page, each hide operation un-packs what it packed.
    void initParameterWindow();
    void forgetParameterWindow();
    void initDatabaseParameterWindow();
    void forgetDatabaseParameterWindow();
    void initIISGeneratorWindow();
    void forgetIISGeneratorWindow() const;

    // Navigation.
    void nextInParameterWindow();
    void nextInDatabaseParameterWindow();
    void backInDatabaseParameterWindow();
    void backInIISGeneratorWindow();

    // Buttons of the transfer pages.
    void BtnExportButton();
    void BtnImportButton();
    void openConfigEditor();

    // Destroys window; given the main window, ends the program with every secondary window.
    static void closeWindow(QWidget* window);

    // Writes the two folders and the two versions as the widgets show them into configurations.xml.
    void saveTransferSettings() const;

    Page currentPage() const { return m_page; }

    QWidget* root;

    // Transfer pages, kept across visits.
    FileSelectorWidget* fr_export = nullptr;
    QLabel* lbl_export_version = nullptr;
    OptionMenu* opt_export = nullptr;
    FileSelectorWidget* fr_import = nullptr;
    QLabel* lbl_import_version = nullptr;
    OptionMenu* opt_import = nullptr;

    // Transfer pages, built anew on every visit.
    QPixmap img_arrow;
    QPixmap img_file;
    PlaceFrame* fr_export_arrow = nullptr;
    QLabel* arrow_image = nullptr;
    QPushButton* btn_export = nullptr;
    QFrame* fr_txt = nullptr;
    QLabel* file_image = nullptr;
    QPushButton* btn_edit = nullptr;
    QLabel* lbl_txt_filename = nullptr;
    PlaceFrame* fr_import_arrow = nullptr;
    QLabel* arrow_image_2 = nullptr;
    QPushButton* btn_import = nullptr;

    // Navigation bar, built anew on every visit; the middle button is btn_next or btn_finish.
    QFrame* fr_navigate = nullptr;
    QPushButton* btn_back = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* btn_finish = nullptr;
    QPushButton* btn_close = nullptr;

    // IIS page, built anew on every visit.
    QFrame* fr_create_IIS_text = nullptr;
    QLabel* lbl_create_IIS_title = nullptr;
    QLabel* lbl_create_IIS_text = nullptr;
    QFrame* fr_create_IIS_text_list = nullptr;
    QPixmap img_IISApp;
    // IIS page, kept across visits: the site and pool names last while the program runs.
    QFrame* fr_site_entry = nullptr;
    QLabel* lbl_site_name = nullptr;
    QLineEdit* ent_site_name = nullptr;
    QFrame* fr_apppool_entry = nullptr;
    QLabel* lbl_apppool_name = nullptr;
    QLineEdit* ent_apppool_name = nullptr;
    FileSelectorWidget* fr_IIS_path = nullptr;
    QPushButton* btn_generate_iis_apps = nullptr;
    // The IIS application names that the page lists, in the order of configurations.xml; rebuilt on every visit.
    std::vector<std::string> IIS_app_name_list;

    // "Create /\nUpdate": runs the IIS set-up with the names, folder, site and pool as they are at this moment.
    void btnGenerateIISApps() const;

    // How long export and import wait for the locks of another run (10 seconds unless set).
    void setLockWait(std::chrono::milliseconds wait) { m_lock_wait = wait; }

  private:
    // Opens the configurations editor over the main window (read_only: configurations.xml may not be written).
    void showConfigEditor(bool read_only) const;

    // The width the IIS page needs, measured on a copy of its parts that is never shown.
    int iisPageWidth() const;

    // The transfer pages' content, shared by both pages; navigation differs.
    void buildTransferPage();
    // The export and import folder selectors with their version menus, built once and kept across visits.
    void buildFolderSelectors();
    // Reads both pictures of the page anew, then builds the export and import arrows with their buttons.
    void buildTransferArrows();
    // The frame of the configurations file: its picture, the "edit" button over it and its name.
    void buildConfigFileFrame();
    // The keyboard's order on the transfer pages, as they are laid out.
    void setTransferTabOrder();
    void forgetTransferPage() const;
    // Builds a new navigation bar: "< Back" (disabled when back is empty), the middle button, "Close".
    void createNavigationBar(const std::function<void()>& back, const QString& middleText,
                             const std::function<void()>& middle);
    void showPage(Page page);
    // Gives the keyboard focus to the first entry of the page shown.
    void focusFirstField();
    void hidePage(Page page);
    // Hides the current page and shows the next one; when showing fails, the previous page is shown again and an
    // "Error" window tells why.
    void switchPage(Page next);
    // Runs an export (exporting) or import as a background task that holds the locks of the application folder
    // and of the installation while it stores the settings and runs.
    void runTransferTask(const QString& busyTitle, const QString& busyText, const QString& failedWhat, bool exporting);
    // On the worker: the export or import itself, and the window that tells its result.
    static transfer_messages::Shown runTransfer(const application::Application& app,
                                                const configuration_parameter_manager::TransferSettingsUpdate& settings,
                                                bool exporting, std::chrono::milliseconds lock_wait);

    Page m_page = Page::Parameter;
    std::chrono::milliseconds m_lock_wait = operation_lock::WAIT_LIMIT;
};
