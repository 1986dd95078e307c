// The finish notification: a small top-most panel at the bottom right of the
// screen that closes itself after five seconds; a click restores the window.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

class AlertWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AlertWindow(QWidget* parent = nullptr);
  void popup();
  void set_lines(const QString& line1, const QString& line2);
  int close_delay_ms() const { return 5000; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* line1_ = nullptr;
  QLabel* line2_ = nullptr;
  QTimer* close_timer_ = nullptr;
};
