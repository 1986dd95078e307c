#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>
#include <QVariantMap>

#include "platform/desktop_notifications.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");

// The "image-data" hint: (iiibiiay) width, height, row stride, alpha,
// bits per sample, channels, pixels.
struct ImageData {
  int width = 0, height = 0, stride = 0;
  bool alpha = true;
  int bits = 8, channels = 4;
  QByteArray pixels;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ImageData& image) {
  arg.beginStructure();
  arg << image.width << image.height << image.stride << image.alpha << image.bits << image.channels
      << image.pixels;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ImageData& image) {
  arg.beginStructure();
  arg >> image.width >> image.height >> image.stride >> image.alpha >> image.bits >>
      image.channels >> image.pixels;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(ImageData)

struct DesktopNotifications::Bus {
  QDBusConnection connection{QString()};
  QString private_name;  // set when the connection is this object's own
};

DesktopNotifications::DesktopNotifications(const QString& bus_address, QObject* parent)
    : QObject(parent), bus_(std::make_unique<Bus>()) {
  qDBusRegisterMetaType<ImageData>();
  if (bus_address.isEmpty()) {
    bus_->connection = QDBusConnection::sessionBus();
  } else {
    bus_->private_name = QStringLiteral("vx-notifications-") + QUuid::createUuid().toString();
    bus_->connection = QDBusConnection::connectToBus(bus_address, bus_->private_name);
  }
  if (bus_->connection.isConnected()) {
    bus_->connection.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(action_invoked(uint, QString)));
  }
}

DesktopNotifications::~DesktopNotifications() {
  if (bus_->connection.isConnected()) {
    bus_->connection.disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(action_invoked(uint, QString)));
  }
  if (!bus_->private_name.isEmpty()) QDBusConnection::disconnectFromBus(bus_->private_name);
}

void DesktopNotifications::probe() {
  if (!bus_->connection.isConnected()) {
    available_ = false;
    QMetaObject::invokeMethod(
        this, [this] { emit probed(false); }, Qt::QueuedConnection);
    return;
  }
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(bus_->connection.asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    available_ = !w->isError();
    emit probed(available_);
  });
}

void DesktopNotifications::show(const QString& app_name, const QString& desktop_entry,
                                const QString& title, const QString& body, const Image& image) {
  if (!bus_->connection.isConnected()) {
    available_ = false;
    QMetaObject::invokeMethod(
        this, [this] { emit refused(); }, Qt::QueuedConnection);
    return;
  }
  QVariantMap hints;
  if (!desktop_entry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), desktop_entry);
  if (image.width > 0 && image.height > 0 && !image.rgba.isEmpty()) {
    ImageData data;
    data.width = image.width;
    data.height = image.height;
    data.stride = image.bytes_per_line;
    data.pixels = image.rgba;
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(data));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  // A service without actions ignores them; one with them sends
  // ActionInvoked when the notification is clicked.
  call << app_name << uint(0) << QString() << title << body << QStringList{kDefaultAction, title}
       << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_->connection.asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      available_ = false;
      emit refused();
      return;
    }
    available_ = true;
    last_id_ = reply.value();
    emit shown();
  });
}

void DesktopNotifications::action_invoked(uint id, const QString& action_key) {
  if (id != 0 && id == last_id_ && action_key == kDefaultAction) emit clicked();
}
