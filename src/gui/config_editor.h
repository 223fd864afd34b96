// config_editor.h: the configurations editor: every parameter of configurations.xml in a self-sizing text box under
// its headings, the databases section, saving, uploading values from another file, download and closing.
#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>

class DatabasesSection;
class EditorTextBox;
class QAction;
class QLabel;
class QMenuBar;
class QScrollArea;
class QShortcut;
class QTimer;
class QVBoxLayout;

class ConfigEditor : public QWidget
{
    Q_OBJECT
  public:
    // Opens the editor over root (which may be null). Writes the stored database list into the working copy.
    // Throws platform::FileError when configurations.xml cannot be read or the working copy not written.
    explicit ConfigEditor(QWidget* root);
    ~ConfigEditor() override;

    // Restarts the 100 ms wait after which resize_textboxes runs; every size change of the window calls it, so a
    // burst of changes gives one resize, 100 ms after the last.
    void schedule_resize_textboxes() const;
    // Fits every text box to the window's current width: txb_width characters wide, as many lines as its content.
    void resize_textboxes();
    // Scrolls the content by wheelScrollUnits(delta) units of a tenth of the visible height each.
    void _on_mousewheel(int delta) const;
    int scrollUnitPixels() const;

    // "Save" and Ctrl+S. saveXml returns whether everything was saved; failures show an "Error" window.
    void btnSaveXml();
    bool saveXml();
    // "Upload..": loads the values of another configuration file into the boxes and the database list.
    void btnUploadXml();
    // "Download..": saves a copy of configurations.xml as stored to the Downloads folder.
    static void btnDownloadXml();
    // The close button: closes at once without unsaved changes, else asks UnsavedChangesPopup.
    void onClosing();
    // Closes the editor without any question.
    void closeWithoutAsking();

    QMenuBar* menu_bar = nullptr;
    QAction* act_save = nullptr;
    QAction* act_upload = nullptr;
    QAction* act_download = nullptr;
    QShortcut* sc_save = nullptr;
    QScrollArea* main_canvas = nullptr;
    QWidget* second_frame = nullptr;
    // Parameter name -> its text box, for every parameter but "Databases".
    std::map<std::string, EditorTextBox*> parameter_textbox_dict;
    DatabasesSection* databases_section = nullptr;
    QTimer* resize_timer = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The headings and boxes of every parameter; returns the stored database list, none without a "Databases"
    // parameter.
    std::optional<std::string> buildParameterSection(QVBoxLayout* layout);
    std::map<std::string, std::string> boxTexts() const;

    // The configuration the editor shows and saves, and the working copy of its database list.
    std::string m_config_path;
    std::string m_working_copy_path;
    int m_txb_width = 1;
    bool m_has_databases_parameter = false;
    bool m_close_confirmed = false;
};
