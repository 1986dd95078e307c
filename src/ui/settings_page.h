// The Settings tab of the main window: six pages of settings controls, the
// value phase of the start-up apply, and the change codes through which every
// control reports a change (the variable is updated and settings.ini written).
//
// settings_page.cpp        the page itself: hooks, handlers, keys and leaving
// settings_page_build.cpp  building the six pages and their captions
// settings_page_codes.cpp  the change codes
// settings_page_apply.cpp  the value phase of the start-up apply
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class AccountChecks;
struct Settings;

// A titled group of radio buttons with an item index (-1: none chosen).
// Changing the index, by a click or from code, emits itemClicked once; a click
// on the item already chosen emits nothing.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent);
  int itemIndex() const { return index_; }
  void setItemIndex(int index);
  QAbstractButton* item(int i) const;

 signals:
  void itemClicked(int index);

 private:
  QButtonGroup* buttons_;
  int index_ = -1;
};

// Every change a settings control reports. Each is also named by a code,
// the page's vocabulary, spelled once in settings_page_codes.cpp.
enum class Change {
  PremiumEnabled,
  PremiumDisabled,
  TroviansEnable,
  TroviansDisable,
  Username,
  Password,
  History,
  HistoryNo,
  Autozip,
  AutozipNo,
  MaxRate,
  AlwaysTray,
  AlwaysTrayOff,
  CheckUpdate,
  CheckUpdateOff,
  SoundOn,
  SoundOff,
  SoundPath,
  AlphablendEnabled,
  AlphablendDisabled,
  AlphablendValue,
  AutozipAt,
  Archiver,
  Network,
  SaveQueue,
  SaveQueueOff,
  NotifyOn,
  NotifyOff,
  CopyLinks,
  CopyLinksNo,
  DesktopNotify,
  DesktopNotifyNo,
  LanguageEnglish,
  LanguageGerman,
  FileOnTop,
  FileOnTopNo,
  SendBuffer,
  RecvBuffer,
  ContextMenu,
  ContextMenuNo,
  StayOnTop,
  StayOnTopOff,
  ProxyEnable,
  ProxyDisable,
  ProxyServer,
  ProxyPort,
  ProxyAuthEnable,
  ProxyAuthDisable,
  ProxyUsername,
  ProxyPassword,
  AutoUploadOn,
  AutoUploadOff,
  Simultaneous,  // the last: the table of codes checks its size against it
};
// The code of a change, and the change a code names (none for an unknown code).
QString change_code(Change change);
std::optional<Change> change_named(const QString& code);

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // What the page needs from the window around it. Every hook may be left
  // empty; the page then does without that effect.
  struct Hooks {
    // Window transparency: 1.0 when off, else the track bar value / 255.
    std::function<void(double opacity)> set_window_opacity;
    // Topmost layer on/off; the window is neither moved, sized nor activated.
    std::function<void(bool on_top)> set_stay_on_top;
    // Re-register (or remove) the shell verbs after a change of the option.
    std::function<void()> update_shell_verbs;
    // Look for the archiver (may fill the archiver setting and save the settings).
    std::function<void()> find_archiver;
    // The "..." button: let the user pick the archiver; returns the path or "".
    std::function<QString()> choose_archiver;
    // Start one account check of kind "premium" or "trovian". Empty: the page
    // starts it itself with its account checks.
    std::function<void(const QString& kind)> start_account_check;
    // The account panel ("Free User", "Try to login ..", the check's result).
    std::function<void(const QString& text)> show_login_panel;
    // Let pending window messages be processed.
    std::function<void()> process_messages;
  };

  // `settings`: the settings in force, which the page shows and changes (and
  // saves); `checks`: the program's account checks, whose answers the page
  // shows (and whose expiry question it asks). Both owned by the caller and
  // outliving the page.
  SettingsPage(Settings& settings, AccountChecks& checks, QWidget* parent = nullptr);
  ~SettingsPage() override;

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  Hooks& hooks() { return hooks_; }

  // Updates the settings and controls the change names, then writes the
  // settings file - also for an unknown code, and also when the update threw
  // (the error is passed on after the file is written).
  void change_setting(Change change);
  void change_setting(const QString& code);

  // A stored value the start-up apply could not use and replaced by its
  // default. An empty section and key: a step failed, `value` says why.
  struct UnusableValue {
    QString section, key, value;
  };
  // The value phase of the start-up apply: puts the loaded variables into the
  // controls and the window options. A stored value that cannot be used (a
  // number that is not one, a language the program lacks) is taken as its
  // default and returned; the remaining steps run all the same. The saved
  // queue, the account check and the server query are the window's part.
  std::vector<UnusableValue> apply_values();

  // The login type chosen on the Login page: -1 none, 0 premium, 1 Trovian.
  int selected_account_kind() const;
  void set_save_queue_checked(bool checked);
  // "Use the desktop's notifications" can be chosen only where the
  // desktop's notification service answered.
  void set_desktop_notifications_available(bool available);

  // Copies this page's captions and hints from the message texts.
  void apply_captions();

  // Handlers, public so the window and tests can drive them as a click does.
  void account_kind_clicked(int index);
  void login_clicked();
  void get_account_clicked();
  void reset_login_clicked();
  void sound_clicked(bool checked);
  void language_clicked(int index);
  void help_button_click(int which);  // 1 send buffer, 2 receive buffer, 3 network
  // Shows the note under the password when the field holds one and the site
  // or the upload host (both receive it) is reached over plain HTTP.
  void update_password_note();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Settings& settings_;
  AccountChecks& checks_;
  QWidget* build_login_page();
  QWidget* build_general_page();
  QWidget* build_upload_page();
  QWidget* build_display_page();
  QWidget* build_connection_page();
  QWidget* build_proxy_page();
  QCheckBox* check_box(const char* name, const QString& text, bool checked,
                       std::optional<Change> on, std::optional<Change> off);
  QLabel* label(const char* name, const QString& text);
  QLabel* head_label(const char* name, const QString& text);
  QLineEdit* edit(const char* name);
  QToolButton* help_button(int which);
  void number_field_left(QLineEdit* field);
  void run_change(const Change* change);  // null: an unknown code
  void apply_change(Change change);
  void start_check(const QString& kind);
  void show_panel(const QString& text);
  void set_opacity_from(int position);

  Hooks hooks_;

 public:
  // The controls, named as the program names them (also their objectName).
  QTabWidget* settings_tabs = nullptr;
  QWidget* login_page = nullptr;
  QWidget* general_page = nullptr;
  QWidget* upload_page = nullptr;
  QWidget* display_page = nullptr;
  QWidget* connection_page = nullptr;
  QWidget* proxy_page = nullptr;

  QLabel *login_head1 = nullptr, *login_head2 = nullptr, *login_head3 = nullptr;
  RadioGroup* account_kind_choice = nullptr;
  QLabel *username_label = nullptr, *password_label = nullptr;
  QLineEdit *username_edit = nullptr, *password_edit = nullptr;
  // Under the password while it would travel in the clear (update_password_note).
  QLabel* password_plain_note = nullptr;
  QPushButton *login_button = nullptr, *reset_login_button = nullptr;

  QLabel *general_head1 = nullptr, *general_head2 = nullptr;
  QCheckBox *history_check = nullptr, *save_queue_check = nullptr, *always_tray_check = nullptr,
            *update_on_start_check = nullptr, *autozip_check = nullptr;
  QLineEdit* autozip_size_edit = nullptr;
  QLineEdit* archiver_path_edit = nullptr;
  QPushButton* archiver_browse_button = nullptr;

  QLabel *upload_head1 = nullptr, *upload_head2 = nullptr;
  QCheckBox *file_on_top_check = nullptr, *notify_check = nullptr, *sound_check = nullptr,
            *auto_upload_check = nullptr;
  QCheckBox *copy_links_check = nullptr, *desktop_notify_check = nullptr;
  QLabel* simultaneous_label = nullptr;
  QSpinBox* simultaneous_spin = nullptr;  // files uploaded at the same time

  QLabel *display_head1 = nullptr, *display_head2 = nullptr;
  QCheckBox* alphablend_check = nullptr;
  QSlider* alphablend_slider = nullptr;
  RadioGroup* language_choice = nullptr;
  QCheckBox *stay_on_top_check = nullptr, *context_menu_check = nullptr;

  QLabel *connection_head1 = nullptr, *connection_head2 = nullptr;
  QComboBox *send_buffer_list = nullptr, *recv_buffer_list = nullptr, *network_list = nullptr;
  QLabel *max_rate_label = nullptr, *max_rate_unit_label = nullptr, *network_label = nullptr;
  QLineEdit* max_rate_edit = nullptr;
  QToolButton *send_buffer_help = nullptr, *recv_buffer_help = nullptr, *network_help = nullptr;

  QLabel *proxy_head1 = nullptr, *proxy_head2 = nullptr;
  QCheckBox *proxy_check = nullptr, *proxy_auth_check = nullptr;
  QLineEdit *proxy_server_edit = nullptr, *proxy_port_edit = nullptr, *proxy_user_edit = nullptr,
            *proxy_password_edit = nullptr;
  QLabel* proxy_password_label = nullptr;
  QLabel *proxy_server_label = nullptr, *proxy_port_label = nullptr, *proxy_user_label = nullptr;
  QLabel *send_buffer_label = nullptr, *recv_buffer_label = nullptr;
  QLabel *archiver_label = nullptr, *autozip_unit_label = nullptr;
  QLabel* get_account = nullptr;  // the "Get an Account!" link
};

// The modal expiry question of the premium check, through the Dialogs seam;
// true for Yes (the check then sets upload_though_expired). The settings page
// installs it as the account check's question.
bool ask_upload_though_expired();
