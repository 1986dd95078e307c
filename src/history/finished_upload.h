// A finished upload as the run reports it: the one event the history, the
// links box and the command line's output are made from.
#pragma once

#include <QDateTime>
#include <QString>

struct FinishedUpload {
  QString path;           // the file as it was queued
  QString name;           // its file name
  qint64 sent_bytes = 0;  // the size of the file as it was sent
  QString download_link;
  QString delete_link;
  QDateTime time;  // when the service's answer came (local time)
};

// The size as the history and the command line show it: MB with two decimals.
QString size_mb_text(qint64 bytes);
