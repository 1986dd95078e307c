// A queue grid with its editor, a run control and a recording view, without
// the main window around them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <ostream>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "support/print_qt.h"
#include "support/run_support.h"
#include "support/wait.h"
#include "text/language.h"
#include "text/number_format.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/queue_edit.h"
#include "ui/queue_model.h"

// Wires a queue, its model, a grid, a run control and the queue editor together by hand on a
// temporary folder, with a recording view in place of the window. Tests fill the queue with
// queue_row or queue_rows, pick rows with select, call the editor and then read the queue, the run
// control's book and the view. Paths the editor hands on arrive in the virtual intake, and error
// texts arrive in shown_errors_. The objects hold plain pointers to one another, so SetUp builds
// them from the queue upwards.
class QueueEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    app_dir.clear();
    apply_english_texts();
    ASSERT_TRUE(dir_.isValid());
    // The trailing slash is part of the value: file names such as ~queue.tmp are appended to it
    // directly.
    app_dir = dir_.path() + "/";
    settings_.general.save_queue = false;
    settings_.upload.file_on_top = false;
    queue_ = std::make_unique<UploadQueue>();
    model_ = std::make_unique<QueueModel>(queue_.get());
    grid_ = std::make_unique<GridView>();
    grid_->setModel(model_.get());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->resize(500, 300);
    rc_ = std::make_unique<RunControl>(queue_.get(), &view_, settings_, 400);
    editor_ = std::make_unique<QueueEditor>(queue_.get(), grid_.get(), rc_.get(), &view_,
                                            [this](const QString& p) { intake(p); });
    set_error_display([this](const QString& m) { shown_errors_ << m; });
  }

  // The error display captures this fixture, so it is taken out first. The editor goes before the
  // grid, run control and queue it points to, and the queue goes last.
  void TearDown() override {
    set_error_display({});
    editor_.reset();
    grid_.reset();
    rc_.reset();
    model_.reset();
    queue_.reset();
  }

  virtual void intake(const QString& path) { intake_log_ << path; }

  // A row the way the intake adds it (no file behind it unless made).
  void queue_row(const QString& name, double kb) {
    queue_row_as_intake(*queue_, dir_.path() + "/" + name, kb);
  }
  void queue_rows(int n, double kb = 100) {
    for (int i = 0; i < n; ++i) queue_row(QString("f%1").arg(i), kb);
  }
  QStringList names() const {
    QStringList l;
    for (int r = 0; r < queue_->row_count(); ++r) l << queue_->name(r);
    return l;
  }
  // Selects exactly `rows`; the current row is the last of them.
  void select(const QList<int>& rows) {
    auto* sm = grid_->selectionModel();
    sm->clearSelection();
    // Without a Clear flag each step adds its row to the selection and makes it current.
    for (int r : rows)
      sm->setCurrentIndex(model_->index(r, COL_FILENAME),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QList<int> selected() const {
    QList<int> l;
    for (const QModelIndex& i : grid_->selectionModel()->selectedRows()) l << i.row();
    std::sort(l.begin(), l.end());
    return l;
  }
  // The search also descends into the Move File submenu; an unknown name gives null.
  QAction* action(const char* name) const { return editor_->menu()->findChild<QAction*>(name); }

  QTemporaryDir dir_;
  std::unique_ptr<UploadQueue> queue_;
  std::unique_ptr<QueueModel> model_;  // the grid's, over queue_
  std::unique_ptr<GridView> grid_;
  RecordingView view_;
  Settings settings_;  // the settings in force, handed to the run control
  std::unique_ptr<RunControl> rc_;
  std::unique_ptr<QueueEditor> editor_;
  QStringList intake_log_;
  QStringList shown_errors_;
};
