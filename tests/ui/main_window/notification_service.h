// A small freedesktop notification service of the test's own: it takes the
// well-known name on the given bus, records every Notify call and can send
// ActionInvoked as a desktop does when its notification is clicked.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

struct RecordedNotification {
  QString app_name, icon, summary, body;
  QStringList actions;
  QVariantMap hints;
  int timeout = 0;
  uint id = 0;
};

class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // `capabilities` as the desktop would list them ("actions", "body", ...).
  NotificationService(const QString& bus_address, QStringList capabilities)
      : bus_(QDBusConnection::connectToBus(bus_address, "notification-service")),
        capabilities_(std::move(capabilities)) {}
  ~NotificationService() override {
    bus_.unregisterService("org.freedesktop.Notifications");
    bus_.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("notification-service");
  }

  bool start() {
    if (!bus_.isConnected()) return false;
    if (!bus_.objectRegisteredAt("/org/freedesktop/Notifications") &&
        !bus_.registerObject("/org/freedesktop/Notifications", this,
                             QDBusConnection::ExportAllSlots))
      return false;
    return bus_.registerService("org.freedesktop.Notifications");
  }
  // The desktop's service goes away (a notification daemon that ended).
  void stop() { bus_.unregisterService("org.freedesktop.Notifications"); }

  void click(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << QStringLiteral("default");
    bus_.send(signal);
  }

  QList<RecordedNotification> received;
  int capability_questions = 0;

 public slots:
  QStringList GetCapabilities() {
    ++capability_questions;
    return capabilities_;
  }
  uint Notify(const QString& app_name, uint replaces_id, const QString& icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int timeout) {
    Q_UNUSED(replaces_id);
    received.append({app_name, icon, summary, body, actions, hints, timeout,
                     static_cast<uint>(received.size() + 41)});
    return received.last().id;
  }
  void CloseNotification(uint) {}
  QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
    vendor = "vx-test";
    version = "1";
    spec = "1.2";
    return "vx-test-notifications";
  }

 private:
  QDBusConnection bus_;
  QStringList capabilities_;
};

// The "image-data" hint as the service receives it: (iiibiiay).
struct ReceivedImage {
  int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
  bool alpha = false;
  QByteArray pixels;
};

inline ReceivedImage read_image_hint(const QVariant& hint) {
  ReceivedImage image;
  const QDBusArgument arg = hint.value<QDBusArgument>();
  arg.beginStructure();
  arg >> image.width >> image.height >> image.stride >> image.alpha >> image.bits >>
      image.channels >> image.pixels;
  arg.endStructure();
  return image;
}
