// The desktop's own notifications: on Linux the freedesktop notification
// service on the session bus. Where none answers, the program shows its own
// notification window instead. Main thread only; every answer comes later
// through a signal, so nothing here waits for the bus: the bus is asked
// whether it speaks at all (with a bound) before it is connected to, at the
// first probe() or show(), never in the constructor.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  // An image sent with the notification: RGBA, 8 bits a channel, rows of
  // `bytes_per_line` bytes.
  struct Image {
    int width = 0;
    int height = 0;
    int bytes_per_line = 0;
    QByteArray rgba;
  };

  // `bus_address` empty: the user's session bus; otherwise that bus (tests).
  explicit DesktopNotifications(const QString& bus_address = {}, QObject* parent = nullptr);
  ~DesktopNotifications() override;

  // Asks whether a notification service answers; `probed` follows.
  void probe();
  // A service answered the last probe or took the last notification.
  bool available() const { return available_; }

  // Sends one notification; `shown` or `refused` follows. `desktop_entry`
  // names the program's menu entry (the desktop may take its icon and name
  // from there); `image` is the program's icon.
  void show(const QString& app_name, const QString& desktop_entry, const QString& title,
            const QString& body, const Image& image);

 signals:
  void probed(bool available);
  void shown();
  // No service took the notification (no bus, no service, an error).
  void refused();
  // The user clicked the last notification sent (where the service offers
  // actions).
  void clicked();

 private slots:
  void action_invoked(uint id, const QString& action_key);

 private:
  // Runs `then` (always from the event loop) once it is known whether the
  // bus answers, asking it first if nobody has.
  void when_bus_known(std::function<void()> then);
  void ask_next_endpoint();
  void bus_known(bool answered, const QString& address);
  void probe_service();
  void send(const QString& app_name, const QString& desktop_entry, const QString& title,
            const QString& body, const Image& image);
  struct Bus;
  std::unique_ptr<Bus> bus_;
  bool available_ = false;
  uint last_id_ = 0;
};
