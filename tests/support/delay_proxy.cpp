/*
 * Runs the proxy program as a child and learns its port from its standard output, the same stream
 * that later reports connections. The constructor consumes lines up to the port announcement,
 * accepted() gathers what follows, and the destructor ends the child.
 */
#include "support/delay_proxy.h"

#include <QRegularExpression>

#include "support/program_binary.h"

namespace vx::test {

DelayProxy::DelayProxy(quint16 target_port, int delay_ms, const QStringList& extra) {
  process_.start(built_program("vx-delay-proxy"),
                 QStringList{"--listen", "127.0.0.1:0", "--to", QString("127.0.0.1:%1").arg(target_port),
                             "--delay", QString::number(delay_ms)} +
                     extra);
  if (!process_.waitForStarted(10000)) return;
  const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
  // Ends at the port line, after 30 seconds of silence or when the child exits; the last two leave
  // port_ at 0.
  while (port_ == 0 && (process_.canReadLine() || process_.waitForReadyRead(30000))) {
    const QRegularExpressionMatch m = listening.match(QString::fromUtf8(process_.readLine()));
    if (m.hasMatch()) port_ = static_cast<quint16>(m.captured(1).toUInt());
  }
}

DelayProxy::~DelayProxy() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

int DelayProxy::accepted() {
  // Each connection is one line, written and flushed when it is accepted.
  process_.waitForReadyRead(200);
  // readAll() drains the stream, so earlier output is kept to count the whole run.
  output_ += QString::fromUtf8(process_.readAll());
  static const QRegularExpression line("^accepted \\d+$", QRegularExpression::MultilineOption);
  return static_cast<int>(output_.count(line));
}

}  // namespace vx::test
