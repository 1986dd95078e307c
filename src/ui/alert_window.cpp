/*
 * Shows a small frameless panel that slides up from the bottom edge of the primary screen's work
 * area and down again. popup() starts both the slide and a one-shot timer; the timer or the close
 * button leads to slide_away(), while a press on the panel itself emits clicked() and hides it
 * without a slide. One animation serves both directions, so each new movement stops the one before
 * it and sets its own start and end.
 */
#include "ui/alert_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "text/language.h"

namespace {
constexpr int slide_ms = 250;
}

AlertWindow::AlertWindow(QWidget* parent, int close_delay_ms)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      close_delay_ms_(close_delay_ms) {
  setObjectName("finish_alert");
  // The fixed size also feeds resting_position(), which needs the final width and height before
  // the first show.
  setFixedSize(211, 76);
  setCursor(Qt::PointingHandCursor);
  // Lets the panel appear without taking the keyboard focus from the window the user is working
  // in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      "#finish_alert { background: white; border: 1px solid #5a9bd5; }"
      "#finish_alert_header_bar { background: #5a9bd5; }"
      "#finish_alert_header { color: white; font-weight: bold; padding-left: 6px; }"
      "#finish_alert_close { color: white; border: none; font-weight: bold; padding: 0 6px; }"
      "#finish_alert_close:hover { background: #3f7fbf; }"
      "#finish_alert_line1, #finish_alert_line2 { color: #1e6fb8; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 6);
  layout->setSpacing(2);

  auto* header_bar = new QWidget(this);
  header_bar->setObjectName("finish_alert_header_bar");
  header_bar->setAttribute(Qt::WA_StyledBackground);
  header_bar->setFixedHeight(22);
  auto* header_row = new QHBoxLayout(header_bar);
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(0);
  auto* header = new QLabel(msg(Msg::NotifyTitle).isEmpty() ? QStringLiteral("Upload Finished")
                                                              : msg(Msg::NotifyTitle),
                            header_bar);
  header->setObjectName("finish_alert_header");
  close_button_ = new QToolButton(header_bar);
  close_button_->setObjectName("finish_alert_close");
  close_button_->setText(QStringLiteral("✕"));
  close_button_->setAccessibleName(msg(Msg::NameCloseNotification));
  close_button_->setCursor(Qt::ArrowCursor);
  close_button_->setAutoRaise(true);
  close_button_->setFixedHeight(22);
  connect(close_button_, &QToolButton::clicked, this, [this] {
    // Without this the pending timeout could call slide_away() again and restart the slide partway
    // down.
    close_timer_->stop();
    slide_away();
  });
  header_row->addWidget(header, 1);
  header_row->addWidget(close_button_);
  layout->addWidget(header_bar);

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
  connect(close_timer_, &QTimer::timeout, this, &AlertWindow::slide_away);
  slide_ = new QPropertyAnimation(this, "pos", this);
  slide_->setDuration(slide_ms);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QPropertyAnimation::finished, this, [this] {
    // The end value tells the directions apart: a slide that ended at the resting place leaves the
    // panel up, one that ended below it hides the panel. Stopping an animation early does not emit
    // finished, so an interrupted slide does not get here.
    if (slide_->endValue().toPoint() != resting_position()) hide();
  });
}

void AlertWindow::set_lines(const QString& line1, const QString& line2) {
  line1_->setText(line1);
  line2_->setText(line2);
  // The title and the close button's name are read again because the language may have changed
  // since construction; an empty message leaves the earlier text in place.
  if (auto* header = findChild<QLabel*>("finish_alert_header");
      header && !msg(Msg::NotifyTitle).isEmpty())
    header->setText(msg(Msg::NotifyTitle));
  if (!msg(Msg::NameCloseNotification).isEmpty())
    close_button_->setAccessibleName(msg(Msg::NameCloseNotification));
}

QPoint AlertWindow::resting_position() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return pos();
  const QRect area = screen->availableGeometry();
  // QRect's right() and bottom() are the last pixel inside the area: a 1920 x 1040 work area at
  // 0,0 gives x = 1919 - 211 - 16 = 1692 and y = 1039 - 76 = 963.
  return {area.right() - width() - 16, area.bottom() - height()};
}

// In from below the bottom of the work area, up to the resting place.
void AlertWindow::popup() {
  const QPoint rest = resting_position();
  slide_->stop();
  move(rest.x(), rest.y() + height());
  show();
  raise();
  slide_->setStartValue(pos());
  slide_->setEndValue(rest);
  slide_->start();
  // The delay runs from the start of the slide in, so of the default 5000 ms about 4750 are spent
  // at rest. Calling popup() again restarts the count.
  close_timer_->start(close_delay_ms_);
}

void AlertWindow::slide_away() {
  if (!isVisible()) return;
  slide_->stop();
  // Starts from the current position, so a panel still on its way in turns back without a jump.
  slide_->setStartValue(pos());
  slide_->setEndValue(QPoint(pos().x(), resting_position().y() + height()));
  slide_->start();
}

void AlertWindow::mousePressEvent(QMouseEvent*) {
  close_timer_->stop();
  slide_->stop();
  emit clicked();
  hide();
}
