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
    // Throws platform::FileError when configurations.xml cannot be read or the working copy not written. read_only:
    // configurations.xml may not be written; the editor shows its values with a line that says so, and nothing in
    // it can be changed or saved.
    explicit ConfigEditor(QWidget* root, bool read_only = false);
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

    // Whether something was typed, uploaded or changed in the database list since the editor opened or last saved;
    // the title then begins with "*".
    bool isModified() const { return m_modified; }
    bool isReadOnly() const { return m_read_only; }

    QMenuBar* menu_bar = nullptr;
    QAction* act_save = nullptr;
    QAction* act_upload = nullptr;
    QAction* act_download = nullptr;
    QShortcut* sc_save = nullptr;
    // Over the content: why the editor is read-only, hidden otherwise.
    QLabel* lbl_read_only = nullptr;
    QScrollArea* main_canvas = nullptr;
    QWidget* second_frame = nullptr;
    // Parameter name -> its text box, for every parameter but "Databases".
    std::map<std::string, EditorTextBox*> parameter_textbox_dict;
    DatabasesSection* databases_section = nullptr;
    QTimer* resize_timer = nullptr;
    // Under the content: what the last save did.
    QLabel* lbl_status = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The headings and boxes of every parameter; returns the stored database list, none without a "Databases"
    // parameter.
    std::optional<std::string> buildParameterSection(QVBoxLayout* layout);
    std::map<std::string, std::string> boxTexts() const;
    // The "File" menu, the shortcuts of the window and Esc.
    void buildMenu(QVBoxLayout* window_layout);
    void connectShortcuts();
    void setModified(bool modified);
    // Nothing can be typed, pressed or saved; Download stays.
    void makeReadOnly() const;
    // The widget that took the keyboard focus comes into view when it is in the content.
    void showFocusedWidget(QWidget* now);

    // The configuration the editor shows and saves, and the working copy of its database list.
    std::string m_config_path;
    std::string m_working_copy_path;
    int m_txb_width = 1;
    bool m_has_databases_parameter = false;
    bool m_close_confirmed = false;
    bool m_read_only = false;
    bool m_modified = false;
    // Edits count from the end of the construction on (building the boxes fills them).
    bool m_tracking = false;
    QMetaObject::Connection m_focus_connection;
};
