// One copy per user: the first copy listens on a per-user local socket; a
// second copy hands its command line over and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// A hand-over message as it travels: the tag and the length of the command
// line (both 32 bits, little-endian), then the command line in UTF-8.
struct HandOverFrame {
  enum Status {
    Incomplete,  // more bytes are needed
    TooLong,     // the length is above the limit: refused unread
    Foreign,     // complete, but not tagged as ours
    Message,     // complete and ours: `text` holds the command line
  } status = Incomplete;
  QString text;     // up to the first NUL
  qint64 size = 0;  // bytes the whole frame takes (Foreign, Message)
};
HandOverFrame decode_hand_over(QByteArrayView bytes, quint32 tag, quint32 max_length);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr quint32 kTag = 0x0BADF00D;
  static constexpr quint32 kAccepted = 56045;
  // A command line longer than this is refused unread.
  static constexpr quint32 kMaxMessage = 64 * 1024;

  // `folder` holds the lock file and the socket (the per-user runtime folder
  // unless a test names another).
  explicit SingleInstance(const QString& folder = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this copy is the first one (it holds the lock).
  bool acquire();
  // Sends `command_line` to the running copy; true when it answered 56045.
  bool hand_over(const QString& command_line, quint32 tag = kTag, int timeout_ms = -1);

  // For a copy that is not the first: hands `command_line` over to the copy
  // that holds the lock, waiting as long as that copy's intake takes. When
  // that copy ends without an answer, the one holding the lock by then gets
  // it, or this copy takes the lock itself: never does a copy go on as a
  // program beside the one holding the lock.
  enum class Outcome {
    HandedOver,  // answered 56045: this copy ends
    Acquired,    // this copy holds the lock now and is the program
    NoAnswer,    // a copy holds the lock and took nothing for `give_up_ms`
  };
  Outcome hand_over_or_acquire(const QString& command_line, int give_up_ms = 60000);
  // Starts listening; every accepted message's text goes to `receiver` (on
  // this thread, from the event loop, one message at a time), and the reply
  // is sent after it returned, if the sender still waits for it.
  bool listen(std::function<void(const QString&)> receiver);
  // Called by the receiver: answers the message it is taking now, before it
  // returns (once what the answer promises is sure); no answer follows then.
  void answer_now();

  QString socket_path() const { return folder_ + "/VondrixUploader.sock"; }
  // How a message's delivery is started from the event loop (by default a
  // queued call; the program has it wait until no message box is open).
  void set_scheduler(std::function<void(std::function<void()>)> schedule) {
    schedule_ = std::move(schedule);
  }
  // How long a peer may take to deliver its message before it is dropped.
  void set_read_timeout_ms(int ms) { read_timeout_ms_ = ms; }

 private:
  void on_connection();
  void on_data(QLocalSocket* socket);
  void deliver_next();
  // Sends the message over a connected socket and waits for the reply.
  static bool send_and_wait(QLocalSocket& socket, const QString& command_line, quint32 tag,
                            int timeout_ms);

  struct Pending {
    QPointer<QLocalSocket> socket;
    QString text;
  };

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  std::function<void(const QString&)> receiver_;
  void schedule_delivery();

  std::function<void(std::function<void()>)> schedule_;
  std::deque<Pending> pending_;
  bool delivering_ = false;
  // The message being delivered, and whether it has had its answer.
  QPointer<QLocalSocket> answering_;
  bool answered_ = false;
  int read_timeout_ms_ = 5000;
};
