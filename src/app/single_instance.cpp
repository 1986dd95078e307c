#include "app/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

QString default_folder() {
  // Qt hands out a runtime folder only when it is the user's own with mode
  // 0700. Without one, a folder below the user's home: never a shared place
  // such as /tmp, where another user could take the name first.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/VondrixUploader";
  QDir().mkpath(dir);
  return dir;
}

// Only a peer running as the same user may hand anything over.
bool same_user(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const auto fd = socket->socketDescriptor();
  if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

QByteArray u32(quint32 v) {
  QByteArray b(4, Qt::Uninitialized);
  qToLittleEndian(v, b.data());
  return b;
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? default_folder() : folder) {
  QDir().mkpath(folder_);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::acquire() {
  lock_ = std::make_unique<QLockFile>(folder_ + "/VondrixUploader.lock");
  lock_->setStaleLockTime(0);  // a lock whose owner died is taken over
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}

bool SingleInstance::hand_over(const QString& command_line, quint32 tag, int timeout_ms) {
  QLocalSocket socket;
  // The first copy may still be starting (several copies started at once from
  // a file manager): try for a while before giving up.
  QElapsedTimer t;
  t.start();
  for (;;) {
    socket.connectToServer(socket_path());
    if (socket.waitForConnected(500)) break;
    if (t.elapsed() > 10000) return false;
    QThread::msleep(100);
  }
  return send_and_wait(socket, command_line, tag, timeout_ms);
}

bool SingleInstance::send_and_wait(QLocalSocket& socket, const QString& command_line, quint32 tag,
                                   int timeout_ms) {
  // The listener must run as this user too; anyone else gets nothing.
  if (!same_user(&socket)) return false;
  QByteArray text = command_line.toUtf8();
  text.append('\0');
  socket.write(u32(tag) + u32(quint32(text.size())) + text);
  if (!socket.waitForBytesWritten(5000)) return false;
  // The reply comes after the first copy's intake ran, which may wait for the
  // user to answer a message box.
  QByteArray reply;
  while (reply.size() < 4) {
    if (!socket.waitForReadyRead(timeout_ms)) break;
    reply += socket.readAll();
  }
  return reply.size() >= 4 && qFromLittleEndian<quint32>(reply.constData()) == kAccepted;
}

SingleInstance::Outcome SingleInstance::hand_over_or_acquire(const QString& command_line,
                                                             int give_up_ms) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(socket_path());
    if (socket.waitForConnected(500)) {
      if (send_and_wait(socket, command_line, kTag, -1)) return Outcome::HandedOver;
      // No answer: the copy ended meanwhile (a logout, a kill). Its lock is
      // free now or another copy took it; the file goes to whoever holds it.
      waited.restart();
    }
    // Nobody listens: the holder is still starting, or it has ended.
    if (acquire()) return Outcome::Acquired;
    if (waited.elapsed() > give_up_ms) return Outcome::NoAnswer;
    QThread::msleep(100);
  }
}

bool SingleInstance::listen(std::function<void(const QString&)> receiver) {
  receiver_ = std::move(receiver);
  QLocalServer::removeServer(socket_path());  // we hold the lock: any old socket is stale
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socket_path())) return false;
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
  return true;
}

void SingleInstance::on_connection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!same_user(socket)) {
      socket->abort();
      continue;
    }
    // A peer that says nothing (or too little) is dropped after the time limit.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(read_timeout_ms_);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { on_data(socket); });
    if (socket->bytesAvailable() > 0) on_data(socket);
  }
}

HandOverFrame decode_hand_over(QByteArrayView bytes, quint32 tag, quint32 max_length) {
  HandOverFrame frame;
  if (bytes.size() < 8) return frame;
  const quint32 length = qFromLittleEndian<quint32>(bytes.data() + 4);
  if (length > max_length) {
    frame.status = HandOverFrame::TooLong;
    return frame;
  }
  if (bytes.size() < qint64(8) + length) return frame;
  frame.size = qint64(8) + length;
  if (qFromLittleEndian<quint32>(bytes.data()) != tag) {
    frame.status = HandOverFrame::Foreign;
    return frame;
  }
  QByteArrayView data = bytes.sliced(8, length);
  const qsizetype zero = data.indexOf('\0');
  if (zero >= 0) data = data.first(zero);
  frame.status = HandOverFrame::Message;
  frame.text = QString::fromUtf8(data);
  return frame;
}

void SingleInstance::on_data(QLocalSocket* socket) {
  if (socket->property("vx_done").toBool()) return;
  const HandOverFrame frame =
      decode_hand_over(socket->peek(8 + qint64(kMaxMessage)), kTag, kMaxMessage);
  if (frame.status == HandOverFrame::TooLong) {
    socket->abort();
    return;
  }
  if (frame.status == HandOverFrame::Incomplete) return;
  socket->setProperty("vx_done", true);
  if (auto* timer = socket->findChild<QTimer*>()) timer->stop();
  socket->read(frame.size);
  if (frame.status == HandOverFrame::Foreign) {
    // Not our message: answered, but it never reaches the intake.
    socket->write(u32(0));
    socket->flush();
    socket->disconnectFromServer();
    return;
  }
  // The intake may open a message box, whose event loop can see this socket
  // disconnect and delete it; so nothing runs inside the socket's signal. The
  // message waits its turn and is handed on from the event loop.
  pending_.push_back({QPointer<QLocalSocket>(socket), frame.text});
  schedule_delivery();
}

void SingleInstance::schedule_delivery() {
  QPointer<SingleInstance> self(this);
  if (schedule_)
    schedule_([self] {
      if (self) self->deliver_next();
    });
  else
    QMetaObject::invokeMethod(this, &SingleInstance::deliver_next, Qt::QueuedConnection);
}

void SingleInstance::deliver_next() {
  // One message at a time: a hand-over that arrives while the intake of the
  // one before waits for the user is delivered after it.
  if (delivering_ || pending_.empty()) return;
  Pending next = pending_.front();
  pending_.pop_front();
  delivering_ = true;
  answering_ = next.socket;
  answered_ = false;
  try {
    if (receiver_) receiver_(next.text);
  } catch (...) {
    delivering_ = false;
    answering_ = nullptr;
    throw;
  }
  delivering_ = false;
  answer_now();
  answering_ = nullptr;
  if (!pending_.empty()) schedule_delivery();
}

void SingleInstance::answer_now() {
  if (answered_) return;
  answered_ = true;
  // A peer that gave up or was ended meanwhile gets no reply.
  if (answering_ && answering_->state() == QLocalSocket::ConnectedState) {
    answering_->write(u32(kAccepted));
    answering_->flush();
    answering_->disconnectFromServer();
  }
}
