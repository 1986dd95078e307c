#include "ui/alert_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

AlertWindow::AlertWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("finish_alert");
  setFixedSize(211, 76);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setStyleSheet(
      "#finish_alert { background: white; border: 1px solid #5a9bd5; }"
      "#finish_alert_header { background: #5a9bd5; color: white; font-weight: bold; padding-left: "
      "6px; }"
      "QLabel { color: #1e6fb8; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 6);
  layout->setSpacing(2);
  auto* header = new QLabel("Upload Finished", this);
  header->setObjectName("finish_alert_header");
  header->setFixedHeight(22);
  layout->addWidget(header);
  line1_ = new QLabel(this);
  line1_->setObjectName("finish_alert_line1");
  line1_->setAlignment(Qt::AlignCenter);
  line2_ = new QLabel(this);
  line2_->setObjectName("finish_alert_line2");
  line2_->setAlignment(Qt::AlignCenter);
  layout->addWidget(line1_);
  layout->addWidget(line2_);
  close_timer_ = new QTimer(this);
  close_timer_->setSingleShot(true);
  connect(close_timer_, &QTimer::timeout, this, &QWidget::hide);
}

void AlertWindow::set_lines(const QString& line1, const QString& line2) {
  line1_->setText(line1);
  line2_->setText(line2);
}

void AlertWindow::popup() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - 16, area.bottom() - height());
  }
  show();
  raise();
  close_timer_->start(close_delay_ms());
}

void AlertWindow::mousePressEvent(QMouseEvent*) {
  emit clicked();
  hide();
}
