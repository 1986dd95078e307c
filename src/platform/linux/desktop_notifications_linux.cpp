#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <functional>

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

// How long a bus may take to answer the first line of its handshake.
constexpr int kBusAnswerMs = 5000;

// One address of a bus address list ("unix:path=/run/user/1000/bus"),
// as a socket can reach it.
struct BusEndpoint {
  QString address;     // the single address, for QDBusConnection::connectToBus
  QString local_name;  // a unix socket: its path, or its abstract name
  bool abstract = false;
  QString host;  // tcp
  quint16 port = 0;
};

// The addresses of a bus address list a client can connect to: unix
// sockets (path, abstract name, the runtime folder's bus) and tcp.
// Others (autolaunch, launchd, nonce-tcp, ...) are passed over.
QList<BusEndpoint> bus_endpoints(const QString& list) {
  QList<BusEndpoint> out;
  for (const QString& entry : list.split(';', Qt::SkipEmptyParts)) {
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0) continue;
    const QString transport = entry.left(colon);
    QHash<QString, QString> keys;
    for (const QString& pair : entry.mid(colon + 1).split(',', Qt::SkipEmptyParts)) {
      const qsizetype eq = pair.indexOf('=');
      if (eq > 0)
        keys.insert(pair.left(eq), QUrl::fromPercentEncoding(pair.mid(eq + 1).toLatin1()));
    }
    BusEndpoint e;
    e.address = entry;
    if (transport == "unix" && keys.contains("path")) {
      e.local_name = keys.value("path");
    } else if (transport == "unix" && keys.contains("abstract")) {
      e.local_name = keys.value("abstract");
      e.abstract = true;
    } else if (transport == "unix" && keys.value("runtime") == "yes") {
      const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
      if (runtime.isEmpty()) continue;
      e.local_name = runtime + "/bus";
      e.address = "unix:path=" + e.local_name;
    } else if (transport == "tcp" && keys.contains("host") && keys.contains("port")) {
      e.host = keys.value("host");
      bool ok = false;
      e.port = keys.value("port").toUShort(&ok);
      if (!ok) continue;
    } else {
      continue;
    }
    out << e;
  }
  return out;
}

// The session bus's address list: the environment's, else the bus in the
// user's runtime folder (where libdbus looks too); empty when there is none.
QString session_bus_address() {
  const QString env = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!env.isEmpty()) return env;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime + "/bus").exists()) return "unix:path=" + runtime + "/bus";
  return {};
}

}  // namespace

Q_DECLARE_METATYPE(ImageData)

// Connecting to a bus is done by Qt in one blocking step, and a socket that
// accepts and then says nothing holds that step for ever. So a bus is first
// asked, without waiting, whether it speaks at all: the first line of its
// handshake (our AUTH, its OK or REJECTED) must come within kBusAnswerMs.
// Only a bus that answered is connected to.
struct DesktopNotifications::Bus {
  enum class State { Unknown, Asking, Connected, Failed };
  State state = State::Unknown;
  QString address_list;
  QList<BusEndpoint> endpoints;
  QDBusConnection connection{QString()};
  QString private_name;  // the connection is this object's own
  // What waits for the outcome of asking (probe(), show()).
  std::vector<std::function<void()>> waiting;
  QPointer<QIODevice> socket;
  QTimer* timer = nullptr;
};

DesktopNotifications::DesktopNotifications(const QString& bus_address, QObject* parent)
    : QObject(parent), bus_(std::make_unique<Bus>()) {
  qDBusRegisterMetaType<ImageData>();
  // Nothing here touches the bus: the window is built without waiting for it.
  bus_->address_list = bus_address.isEmpty() ? session_bus_address() : bus_address;
  bus_->endpoints = bus_endpoints(bus_->address_list);
  bus_->timer = new QTimer(this);
  bus_->timer->setSingleShot(true);
  connect(bus_->timer, &QTimer::timeout, this, [this] { ask_next_endpoint(); });
}

DesktopNotifications::~DesktopNotifications() {
  if (bus_->socket) bus_->socket->deleteLater();
  if (bus_->connection.isConnected()) {
    bus_->connection.disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(action_invoked(uint, QString)));
  }
  if (!bus_->private_name.isEmpty()) QDBusConnection::disconnectFromBus(bus_->private_name);
}

void DesktopNotifications::when_bus_known(std::function<void()> then) {
  switch (bus_->state) {
    case Bus::State::Connected:
    case Bus::State::Failed:
      // Always later, never within the caller's own call.
      QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
      return;
    case Bus::State::Asking:
      bus_->waiting.push_back(std::move(then));
      return;
    case Bus::State::Unknown:
      bus_->waiting.push_back(std::move(then));
      bus_->state = Bus::State::Asking;
      ask_next_endpoint();
      return;
  }
}

// Asks the next address of the list; a bus that answers is connected to,
// and with none left to ask there is no bus.
void DesktopNotifications::ask_next_endpoint() {
  bus_->timer->stop();
  if (bus_->socket) {
    bus_->socket->disconnect(this);
    bus_->socket->deleteLater();
  }
  if (bus_->endpoints.isEmpty()) return bus_known(false, {});
  const BusEndpoint e = bus_->endpoints.takeFirst();
  QIODevice* device = nullptr;
  const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::getuid())).toHex();
  const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
  if (!e.local_name.isEmpty()) {
    auto* local = new QLocalSocket(this);
    if (e.abstract) local->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    connect(local, &QLocalSocket::connected, this, [local, hello] { local->write(hello); });
    connect(local, &QLocalSocket::errorOccurred, this, [this] { ask_next_endpoint(); });
    local->connectToServer(e.local_name);
    device = local;
  } else {
    auto* tcp = new QTcpSocket(this);
    connect(tcp, &QTcpSocket::connected, this, [tcp, hello] { tcp->write(hello); });
    connect(tcp, &QTcpSocket::errorOccurred, this, [this] { ask_next_endpoint(); });
    tcp->connectToHost(e.host, e.port);
    device = tcp;
  }
  bus_->socket = device;
  const QString address = e.address;
  connect(device, &QIODevice::readyRead, this, [this, device, address] {
    if (!device->canReadLine()) return;
    const QByteArray line = device->readLine();
    // OK, REJECTED or ERROR: a bus that speaks. Anything else is no bus.
    if (line.startsWith("OK ") || line.startsWith("REJECTED") || line.startsWith("ERROR")) {
      bus_->timer->stop();
      device->disconnect(this);
      device->deleteLater();
      return bus_known(true, address);
    }
    ask_next_endpoint();
  });
  bus_->timer->start(kBusAnswerMs);
}

void DesktopNotifications::bus_known(bool answered, const QString& address) {
  if (answered) {
    bus_->private_name = QStringLiteral("vx-notifications-") + QUuid::createUuid().toString();
    bus_->connection = QDBusConnection::connectToBus(address, bus_->private_name);
  }
  if (bus_->connection.isConnected()) {
    bus_->state = Bus::State::Connected;
    bus_->connection.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(action_invoked(uint, QString)));
  } else {
    bus_->state = Bus::State::Failed;
  }
  for (auto& then : std::exchange(bus_->waiting, {})) then();
}

void DesktopNotifications::probe() {
  when_bus_known([this] { probe_service(); });
}

void DesktopNotifications::probe_service() {
  if (!bus_->connection.isConnected()) {
    available_ = false;
    emit probed(false);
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
  when_bus_known([=, this] { send(app_name, desktop_entry, title, body, image); });
}

void DesktopNotifications::send(const QString& app_name, const QString& desktop_entry,
                                const QString& title, const QString& body, const Image& image) {
  if (!bus_->connection.isConnected()) {
    available_ = false;
    emit refused();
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
