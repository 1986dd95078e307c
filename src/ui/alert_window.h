// The finish notification: a small top-most panel that slides in at the bottom
// right of the screen and slides away by itself after five seconds. A click on
// it restores the window; its close button only closes it.
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;

class AlertWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AlertWindow(QWidget* parent = nullptr, int close_delay_ms = 5000);
  void popup();
  void set_lines(const QString& line1, const QString& line2);
  int close_delay_ms() const { return close_delay_ms_; }
  // Where the panel rests while it is shown.
  QPoint resting_position() const;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void slide_away();

  QLabel* line1_ = nullptr;
  QLabel* line2_ = nullptr;
  QToolButton* close_button_ = nullptr;
  QTimer* close_timer_ = nullptr;
  QPropertyAnimation* slide_ = nullptr;
  int close_delay_ms_;
};
